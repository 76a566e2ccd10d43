// Opening a file with FFmpeg for one family, decoding blocks, counting frames and exact seeking.
#include "platform/audio/AudioDecoder.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "platform/audio/AudioLib.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/dict.h>
}

namespace {

std::atomic<const std::atomic<bool>*> g_abortFlag{nullptr};
std::atomic<std::uint32_t> g_timeoutMs{60000};

// A few bad packets are skipped as players do; a run of them means the file is not audio.
constexpr int kMaxBadPacketsInRow = 8;

int OpenError(int averror) {
  switch (averror) {
    case AVERROR(ENOENT):
    case AVERROR(EACCES):
    case AVERROR(EISDIR):
    case AVERROR(ENOTDIR):
    case AVERROR(EIO):
      return AUDIO_ERROR_FILEOPEN;
    case AVERROR(ENOMEM):
      return AUDIO_ERROR_MEM;
    case AVERROR_EXIT:
      return AUDIO_ERROR_ABORTED;
    default:
      return AUDIO_ERROR_FILEFORM;
  }
}

bool HasCodec(const AudioFamily& family, AVCodecID id) {
  for (AVCodecID c : family.Codecs) {
    if (c == id) return true;
  }
  return false;
}

}  // namespace

void AudioSetInterrupt(const std::atomic<bool>* abortFlag, std::uint32_t timeoutMs) {
  g_abortFlag.store(abortFlag);
  g_timeoutMs.store(timeoutMs);
}

AudioDecoder::~AudioDecoder() {
  av_frame_free(&FFrame);
  av_packet_free(&FPacket);
  avcodec_free_context(&FCodec);
  avformat_close_input(&FFormat);
}

void AudioDecoder::BeginCall() {
  const std::uint32_t ms = g_timeoutMs.load(std::memory_order_relaxed);
  FHasDeadline = ms != 0;
  if (FHasDeadline) FDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

bool AudioDecoder::Interrupted() const {
  const std::atomic<bool>* flag = g_abortFlag.load(std::memory_order_relaxed);
  if (flag && flag->load(std::memory_order_relaxed)) return true;
  return FHasDeadline && std::chrono::steady_clock::now() > FDeadline;
}

int AudioDecoder::InterruptCallback(void* self) {
  return static_cast<const AudioDecoder*>(self)->Interrupted() ? 1 : 0;
}

int AudioDecoder::Open(const std::string& path, const AudioFamily& family) {
  BeginCall();
  // A pipe would block the open for good and a device would never end: only regular files.
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return AUDIO_ERROR_FILEOPEN;
  FFormat = avformat_alloc_context();
  if (!FFormat) return AUDIO_ERROR_MEM;
  FFormat->interrupt_callback = {&AudioDecoder::InterruptCallback, this};
  AVDictionary* options = nullptr;
  // Only the named file is read: no other protocol, and no demuxer outside the family, so a
  // playlist or concat script under an audio name opens nothing else.
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", family.Demuxers, 0);
  // A name with a colon must not be taken for a protocol prefix.
  const std::string url = "file:" + path;
  int r = avformat_open_input(&FFormat, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (r < 0) return Interrupted() ? AUDIO_ERROR_ABORTED : OpenError(r);
  r = avformat_find_stream_info(FFormat, nullptr);
  if (r < 0) return Interrupted() ? AUDIO_ERROR_ABORTED : OpenError(r);

  FStream = av_find_best_stream(FFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (FStream < 0) return AUDIO_ERROR_FILEFORM;
  for (unsigned i = 0; i < FFormat->nb_streams; ++i) {
    if (static_cast<int>(i) != FStream) FFormat->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVStream* st = FFormat->streams[FStream];
  const AVCodecParameters* par = st->codecpar;
  if (!HasCodec(family, par->codec_id)) return AUDIO_ERROR_CODEC;
  const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
  if (!decoder) return AUDIO_ERROR_CODEC;
  FCodec = avcodec_alloc_context3(decoder);
  FPacket = av_packet_alloc();
  FFrame = av_frame_alloc();
  if (!FCodec || !FPacket || !FFrame) return AUDIO_ERROR_MEM;
  if (avcodec_parameters_to_context(FCodec, par) < 0) return AUDIO_ERROR_FILEFORM;
  FCodec->pkt_timebase = st->time_base;
  FCodec->thread_count = 1;  // the scan runs one decoder per core already
  if (avcodec_open2(FCodec, decoder, nullptr) < 0) return AUDIO_ERROR_CODEC;
  if (FCodec->sample_rate <= 0 || FCodec->ch_layout.nb_channels <= 0 || FCodec->ch_layout.nb_channels > 64)
    return AUDIO_ERROR_FILEFORM;

  const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
  if (desc && (desc->props & AV_CODEC_PROP_LOSSLESS)) {
    const int bits =
        FCodec->bits_per_raw_sample > 0 ? FCodec->bits_per_raw_sample : par->bits_per_coded_sample;
    FOrigRes = bits > 0 ? static_cast<std::uint32_t>(bits) : 0;
  }
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    FFrames = av_rescale_q(st->duration, st->time_base, AVRational{1, FCodec->sample_rate});
  } else if (FFormat->duration != AV_NOPTS_VALUE && FFormat->duration > 0) {
    FFrames = av_rescale_q(FFormat->duration, AV_TIME_BASE_Q, AVRational{1, FCodec->sample_rate});
  }
  FCountFrames = FFormat->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE ||
                 av_match_list(FFormat->iformat->name, "mpc,mpc8", ',') > 0;
  return AUDIO_OK;
}

std::int64_t AudioDecoder::Frames() {
  if (FCountFrames) {
    FCountFrames = false;
    CountFrames();  // when it fails, the container's guess stands
  }
  return FFrames;
}

// Where the container's length is a guess (raw ADTS, AC-3 and MPEG audio without a header,
// Musepack), the packets are counted: a file of 30 s must not be taken for a shorter one. Only
// when the length is asked for, and only before the first read, so decoding alone never pays.
int AudioDecoder::CountFrames() {
  BeginCall();
  const AVStream* st = FFormat->streams[FStream];
  std::int64_t total = 0;
  int r;
  while ((r = av_read_frame(FFormat, FPacket)) >= 0) {
    if (FPacket->stream_index == FStream && FPacket->duration > 0) total += FPacket->duration;
    av_packet_unref(FPacket);
  }
  if (Interrupted()) return AUDIO_ERROR_ABORTED;
  if (total > 0) FFrames = av_rescale_q(total, st->time_base, AVRational{1, FCodec->sample_rate});
  return Seek(0);
}

int AudioDecoder::Next(AudioBlock* block) {
  FCountFrames = false;
  for (;;) {
    if (Interrupted()) return AUDIO_ERROR_ABORTED;
    int r = avcodec_receive_frame(FCodec, FFrame);
    if (r == 0) {
      FBadInRow = 0;
      block->Samples = FFrame->nb_samples;
      block->Format = static_cast<AVSampleFormat>(FFrame->format);
      block->Rate = FFrame->sample_rate;
      block->Layout = &FFrame->ch_layout;
      const int planes = av_sample_fmt_is_planar(block->Format) ? FFrame->ch_layout.nb_channels : 1;
      FPlanes.assign(FFrame->extended_data, FFrame->extended_data + planes);
      block->Planes = FPlanes.data();
      if (FSeekTarget >= 0 && TrimAfterSeek(block) == 0) continue;
      if (block->Samples <= 0) continue;
      return AUDIO_OK;
    }
    if (r == AVERROR_EOF) return AUDIO_ERROR_ENDED;
    if (r != AVERROR(EAGAIN)) {
      if (++FBadInRow >= kMaxBadPacketsInRow) return AUDIO_ERROR_BROKEN;
      continue;
    }
    if (FFlushing) return AUDIO_ERROR_ENDED;

    r = av_read_frame(FFormat, FPacket);
    if (r == AVERROR_EOF) {
      FFlushing = true;
      avcodec_send_packet(FCodec, nullptr);
      continue;
    }
    if (r < 0) {
      if (Interrupted()) return AUDIO_ERROR_ABORTED;
      if (r == AVERROR_INVALIDDATA && ++FBadInRow < kMaxBadPacketsInRow) continue;
      return AUDIO_ERROR_BROKEN;
    }
    if (FPacket->stream_index == FStream) {
      r = avcodec_send_packet(FCodec, FPacket);
      if (r < 0 && r != AVERROR(EAGAIN) && ++FBadInRow >= kMaxBadPacketsInRow) {
        av_packet_unref(FPacket);
        return AUDIO_ERROR_BROKEN;
      }
    }
    av_packet_unref(FPacket);
  }
}

// Drops the part of the first block after a seek that lies before the target; 0 = drop it all.
int AudioDecoder::TrimAfterSeek(AudioBlock* block) {
  const AVStream* st = FFormat->streams[FStream];
  std::int64_t ts = FFrame->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) {
    FSeekTarget = -1;
    return block->Samples;
  }
  if (st->start_time != AV_NOPTS_VALUE) ts -= st->start_time;
  const std::int64_t start = av_rescale_q(ts, st->time_base, AVRational{1, FCodec->sample_rate});
  const std::int64_t drop = FSeekTarget - start;
  if (drop >= block->Samples) return 0;
  FSeekTarget = -1;
  if (drop <= 0) return block->Samples;
  const int bytes = av_get_bytes_per_sample(block->Format);
  const int step = av_sample_fmt_is_planar(block->Format) ? bytes : bytes * FFrame->ch_layout.nb_channels;
  for (auto& p : FPlanes) p += drop * step;
  block->Samples -= static_cast<int>(drop);
  return block->Samples;
}

int AudioDecoder::Seek(std::int64_t frame) {
  Frames();  // counting moves the demuxer, so it comes first
  BeginCall();
  const AVStream* st = FFormat->streams[FStream];
  std::int64_t ts = av_rescale_q(frame, AVRational{1, FCodec->sample_rate}, st->time_base);
  if (st->start_time != AV_NOPTS_VALUE) ts += st->start_time;
  int r = avformat_seek_file(FFormat, FStream, INT64_MIN, ts, ts, 0);
  if (r < 0) r = av_seek_frame(FFormat, FStream, ts, AVSEEK_FLAG_BACKWARD);
  if (r < 0) return Interrupted() ? AUDIO_ERROR_ABORTED : AUDIO_ERROR_POSITION;
  avcodec_flush_buffers(FCodec);
  FFlushing = false;
  FBadInRow = 0;
  FSeekTarget = frame;
  return AUDIO_OK;
}
