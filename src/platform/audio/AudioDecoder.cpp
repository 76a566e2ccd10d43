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
  for (AVCodecID c : family.codecs) {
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
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&codec_);
  avformat_close_input(&format_);
}

void AudioDecoder::BeginCall() {
  const std::uint32_t ms = g_timeoutMs.load(std::memory_order_relaxed);
  hasDeadline_ = ms != 0;
  if (hasDeadline_) deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

bool AudioDecoder::Interrupted() const {
  const std::atomic<bool>* flag = g_abortFlag.load(std::memory_order_relaxed);
  if (flag && flag->load(std::memory_order_relaxed)) return true;
  return hasDeadline_ && std::chrono::steady_clock::now() > deadline_;
}

int AudioDecoder::InterruptCallback(void* self) {
  return static_cast<const AudioDecoder*>(self)->Interrupted() ? 1 : 0;
}

int AudioDecoder::Open(const std::string& path, const AudioFamily& family) {
  BeginCall();
  // A pipe would block the open for good and a device would never end: only regular files.
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return AUDIO_ERROR_FILEOPEN;
  format_ = avformat_alloc_context();
  if (!format_) return AUDIO_ERROR_MEM;
  format_->interrupt_callback = {&AudioDecoder::InterruptCallback, this};
  AVDictionary* options = nullptr;
  // Only the named file is read: no other protocol, and no demuxer outside the family, so a
  // playlist or concat script under an audio name opens nothing else.
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", family.demuxers, 0);
  // A name with a colon must not be taken for a protocol prefix.
  const std::string url = "file:" + path;
  int r = avformat_open_input(&format_, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (r < 0) return Interrupted() ? AUDIO_ERROR_ABORTED : OpenError(r);
  r = avformat_find_stream_info(format_, nullptr);
  if (r < 0) return Interrupted() ? AUDIO_ERROR_ABORTED : OpenError(r);

  stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream_ < 0) return AUDIO_ERROR_FILEFORM;
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVStream* st = format_->streams[stream_];
  const AVCodecParameters* par = st->codecpar;
  if (!HasCodec(family, par->codec_id)) return AUDIO_ERROR_CODEC;
  const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
  if (!decoder) return AUDIO_ERROR_CODEC;
  codec_ = avcodec_alloc_context3(decoder);
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (!codec_ || !packet_ || !frame_) return AUDIO_ERROR_MEM;
  if (avcodec_parameters_to_context(codec_, par) < 0) return AUDIO_ERROR_FILEFORM;
  codec_->pkt_timebase = st->time_base;
  codec_->thread_count = 1;  // the scan runs one decoder per core already
  if (avcodec_open2(codec_, decoder, nullptr) < 0) return AUDIO_ERROR_CODEC;
  if (codec_->sample_rate <= 0 || codec_->ch_layout.nb_channels <= 0 || codec_->ch_layout.nb_channels > 64)
    return AUDIO_ERROR_FILEFORM;

  const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
  if (desc && (desc->props & AV_CODEC_PROP_LOSSLESS)) {
    const int bits =
        codec_->bits_per_raw_sample > 0 ? codec_->bits_per_raw_sample : par->bits_per_coded_sample;
    origRes_ = bits > 0 ? static_cast<std::uint32_t>(bits) : 0;
  }
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    frames_ = av_rescale_q(st->duration, st->time_base, AVRational{1, codec_->sample_rate});
  } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
    frames_ = av_rescale_q(format_->duration, AV_TIME_BASE_Q, AVRational{1, codec_->sample_rate});
  }
  countFrames_ = format_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE ||
                 av_match_list(format_->iformat->name, "mpc,mpc8", ',') > 0;
  return AUDIO_OK;
}

std::int64_t AudioDecoder::Frames() {
  if (countFrames_) {
    countFrames_ = false;
    CountFrames();  // when it fails, the container's guess stands
  }
  return frames_;
}

// Where the container's length is a guess (raw ADTS, AC-3 and MPEG audio without a header,
// Musepack), the packets are counted: a file of 30 s must not be taken for a shorter one. Only
// when the length is asked for, and only before the first read, so decoding alone never pays.
int AudioDecoder::CountFrames() {
  BeginCall();
  const AVStream* st = format_->streams[stream_];
  std::int64_t total = 0;
  int r;
  while ((r = av_read_frame(format_, packet_)) >= 0) {
    if (packet_->stream_index == stream_ && packet_->duration > 0) total += packet_->duration;
    av_packet_unref(packet_);
  }
  if (Interrupted()) return AUDIO_ERROR_ABORTED;
  if (total > 0) frames_ = av_rescale_q(total, st->time_base, AVRational{1, codec_->sample_rate});
  return Seek(0);
}

int AudioDecoder::Next(AudioBlock* block) {
  countFrames_ = false;
  for (;;) {
    if (Interrupted()) return AUDIO_ERROR_ABORTED;
    int r = avcodec_receive_frame(codec_, frame_);
    if (r == 0) {
      badInRow_ = 0;
      block->samples = frame_->nb_samples;
      block->format = static_cast<AVSampleFormat>(frame_->format);
      block->rate = frame_->sample_rate;
      block->layout = &frame_->ch_layout;
      const int planes = av_sample_fmt_is_planar(block->format) ? frame_->ch_layout.nb_channels : 1;
      planes_.assign(frame_->extended_data, frame_->extended_data + planes);
      block->planes = planes_.data();
      if (seekTarget_ >= 0 && TrimAfterSeek(block) == 0) continue;
      if (block->samples <= 0) continue;
      return AUDIO_OK;
    }
    if (r == AVERROR_EOF) return AUDIO_ERROR_ENDED;
    if (r != AVERROR(EAGAIN)) {
      if (++badInRow_ >= kMaxBadPacketsInRow) return AUDIO_ERROR_BROKEN;
      continue;
    }
    if (flushing_) return AUDIO_ERROR_ENDED;

    r = av_read_frame(format_, packet_);
    if (r == AVERROR_EOF) {
      flushing_ = true;
      avcodec_send_packet(codec_, nullptr);
      continue;
    }
    if (r < 0) {
      if (Interrupted()) return AUDIO_ERROR_ABORTED;
      if (r == AVERROR_INVALIDDATA && ++badInRow_ < kMaxBadPacketsInRow) continue;
      return AUDIO_ERROR_BROKEN;
    }
    if (packet_->stream_index == stream_) {
      r = avcodec_send_packet(codec_, packet_);
      if (r < 0 && r != AVERROR(EAGAIN) && ++badInRow_ >= kMaxBadPacketsInRow) {
        av_packet_unref(packet_);
        return AUDIO_ERROR_BROKEN;
      }
    }
    av_packet_unref(packet_);
  }
}

// Drops the part of the first block after a seek that lies before the target; 0 = drop it all.
int AudioDecoder::TrimAfterSeek(AudioBlock* block) {
  const AVStream* st = format_->streams[stream_];
  std::int64_t ts = frame_->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) {
    seekTarget_ = -1;
    return block->samples;
  }
  if (st->start_time != AV_NOPTS_VALUE) ts -= st->start_time;
  const std::int64_t start = av_rescale_q(ts, st->time_base, AVRational{1, codec_->sample_rate});
  const std::int64_t drop = seekTarget_ - start;
  if (drop >= block->samples) return 0;
  seekTarget_ = -1;
  if (drop <= 0) return block->samples;
  const int bytes = av_get_bytes_per_sample(block->format);
  const int step = av_sample_fmt_is_planar(block->format) ? bytes : bytes * frame_->ch_layout.nb_channels;
  for (auto& p : planes_) p += drop * step;
  block->samples -= static_cast<int>(drop);
  return block->samples;
}

int AudioDecoder::Seek(std::int64_t frame) {
  Frames();  // counting moves the demuxer, so it comes first
  BeginCall();
  const AVStream* st = format_->streams[stream_];
  std::int64_t ts = av_rescale_q(frame, AVRational{1, codec_->sample_rate}, st->time_base);
  if (st->start_time != AV_NOPTS_VALUE) ts += st->start_time;
  int r = avformat_seek_file(format_, stream_, INT64_MIN, ts, ts, 0);
  if (r < 0) r = av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD);
  if (r < 0) return Interrupted() ? AUDIO_ERROR_ABORTED : AUDIO_ERROR_POSITION;
  avcodec_flush_buffers(codec_);
  flushing_ = false;
  badInRow_ = 0;
  seekTarget_ = frame;
  return AUDIO_OK;
}
