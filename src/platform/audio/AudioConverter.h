#pragma once
// Reads a decoder's output in one fixed format: sample rate, channel count and sample type.
#include <cstdint>
#include <vector>

extern "C" {
#include <libswresample/swresample.h>
}

#include "platform/audio/AudioDecoder.h"

struct AudioFormat {
  int Rate = 0;
  int Channels = 0;
  AVSampleFormat Sample = AV_SAMPLE_FMT_FLT;  // packed: U8, S16 or FLT

  int FrameBytes() const { return Channels * av_get_bytes_per_sample(Sample); }
};

class AudioConverter {
 public:
  AudioConverter(AudioDecoder& decoder, AudioFormat out) : Decoder(decoder), Out(out) {}
  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;
  ~AudioConverter() { swr_free(&Swr); }

  const AudioFormat& Format() const { return Out; }

  // Fills `bytes` (whole frames) unless the audio ends first: the bytes written, 0 at the end,
  // or minus an AudioError. The resampler is flushed at the end, so no tail is lost.
  std::int64_t Read(std::uint8_t* dst, std::size_t bytes);

  // Forgets what is buffered; the decoder has been moved.
  void Reset();

 private:
  int Configure(const AudioBlock& block);
  int Convert(const AudioBlock* block);

  AudioDecoder& Decoder;
  AudioFormat Out;
  SwrContext* Swr = nullptr;
  int InRate = 0;
  int InChannels = 0;
  AVSampleFormat InSample = AV_SAMPLE_FMT_NONE;
  std::vector<std::uint8_t> Pending;
  std::size_t PendingPos = 0;
  bool DecoderEnded = false;
  bool Ended = false;
};
