#pragma once
// One opened audio file: demuxer and decoder of one family, handing out decoded blocks.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// The containers and codecs that one create-file entry accepts.
struct AudioFamily {
  const char* Demuxers;  // FFmpeg demuxer names, comma-separated
  std::span<const AVCodecID> Codecs;
};

// Decoded samples in the decoder's own format; the pointers stay valid until the next call.
struct AudioBlock {
  const std::uint8_t* const* Planes = nullptr;  // one plane per channel, or one for packed data
  int Samples = 0;
  AVSampleFormat Format = AV_SAMPLE_FMT_NONE;
  int Rate = 0;
  const AVChannelLayout* Layout = nullptr;
};

class AudioDecoder {
 public:
  AudioDecoder() = default;
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;
  ~AudioDecoder();

  // AUDIO_OK or the AudioError that says why the file is refused.
  int Open(const std::string& path, const AudioFamily& family);

  int SampleRate() const { return FCodec->sample_rate; }
  int Channels() const { return FCodec->ch_layout.nb_channels; }
  std::uint32_t OrigRes() const { return FOrigRes; }
  // Length in samples per channel, -1 when the container does not tell.
  std::int64_t Frames();

  // AUDIO_OK with the next block, AUDIO_ERROR_ENDED at the end, or the error.
  int Next(AudioBlock* block);
  // Positions so that the next block starts at sample `frame` (as near as the container allows).
  int Seek(std::int64_t frame);

  // Starts the deadline of one open, read or seek.
  void BeginCall();

 private:
  static int InterruptCallback(void* self);
  bool Interrupted() const;
  int TrimAfterSeek(AudioBlock* block);
  int CountFrames();

  AVFormatContext* FFormat = nullptr;
  AVCodecContext* FCodec = nullptr;
  AVPacket* FPacket = nullptr;
  AVFrame* FFrame = nullptr;
  int FStream = -1;
  std::uint32_t FOrigRes = 0;
  std::int64_t FFrames = -1;
  bool FCountFrames = false;  // the container only guessed FFrames
  bool FFlushing = false;
  int FBadInRow = 0;
  std::int64_t FSeekTarget = -1;  // sample the next block must start at, after a seek
  std::vector<const std::uint8_t*> FPlanes;
  std::chrono::steady_clock::time_point FDeadline{};
  bool FHasDeadline = false;
};
