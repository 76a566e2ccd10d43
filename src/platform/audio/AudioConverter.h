#pragma once
// Reads a decoder's output in one fixed format: sample rate, channel count and sample type.
#include <cstdint>
#include <vector>

extern "C" {
#include <libswresample/swresample.h>
}

#include "platform/audio/AudioDecoder.h"

struct AudioFormat {
  int rate = 0;
  int channels = 0;
  AVSampleFormat sample = AV_SAMPLE_FMT_FLT;  // packed: U8, S16 or FLT

  int FrameBytes() const { return channels * av_get_bytes_per_sample(sample); }
};

class AudioConverter {
 public:
  AudioConverter(AudioDecoder& decoder, AudioFormat out) : decoder_(decoder), out_(out) {}
  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;
  ~AudioConverter() { swr_free(&swr_); }

  const AudioFormat& Format() const { return out_; }

  // Fills `bytes` (whole frames) unless the audio ends first: the bytes written, 0 at the end,
  // or minus an AudioError. The resampler is flushed at the end, so no tail is lost.
  std::int64_t Read(std::uint8_t* dst, std::size_t bytes);

  // Forgets what is buffered; the decoder has been moved.
  void Reset();

 private:
  int Configure(const AudioBlock& block);
  int Convert(const AudioBlock* block);

  AudioDecoder& decoder_;
  AudioFormat out_;
  SwrContext* swr_ = nullptr;
  int inRate_ = 0;
  int inChannels_ = 0;
  AVSampleFormat inSample_ = AV_SAMPLE_FMT_NONE;
  std::vector<std::uint8_t> pending_;
  std::size_t pendingPos_ = 0;
  bool decoderEnded_ = false;
  bool ended_ = false;
};
