// Resampling and remixing decoded blocks into the fixed output format, then handing out its bytes.
#include "platform/audio/AudioConverter.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/AudioLib.h"

extern "C" {
#include <libavutil/opt.h>
}

int AudioConverter::Configure(const AudioBlock& block) {
  swr_free(&swr_);
  AVChannelLayout outLayout{};
  AVChannelLayout inLayout{};
  av_channel_layout_default(&outLayout, out_.channels);
  if (av_channel_layout_copy(&inLayout, block.layout) < 0) return AUDIO_ERROR_MEM;
  // A layout the container left unspecified is taken as the default one for its channel count.
  if (inLayout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&inLayout, inLayout.nb_channels);
  int r = swr_alloc_set_opts2(&swr_, &outLayout, out_.sample, out_.rate, &inLayout, block.format, block.rate,
                              0, nullptr);
  av_channel_layout_uninit(&outLayout);
  av_channel_layout_uninit(&inLayout);
  if (r < 0 || !swr_) return AUDIO_ERROR_MEM;
  // Pinned, so that the same file gives the same samples whatever the library's defaults are.
  av_opt_set_int(swr_, "resampler", SWR_ENGINE_SWR, 0);
  av_opt_set_int(swr_, "filter_size", 32, 0);
  av_opt_set_int(swr_, "phase_shift", 10, 0);
  av_opt_set_int(swr_, "linear_interp", 1, 0);
  av_opt_set_int(swr_, "exact_rational", 1, 0);
  av_opt_set_double(swr_, "cutoff", 0.97, 0);
  av_opt_set_int(swr_, "filter_type", SWR_FILTER_TYPE_KAISER, 0);
  av_opt_set_int(swr_, "kaiser_beta", 9, 0);
  av_opt_set_int(swr_, "dither_method", SWR_DITHER_NONE, 0);
  av_opt_set_int(swr_, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);

  const int in = block.layout->nb_channels;
  // Mono is the plain mean of the channels, and a mono source plays at full level on every
  // output channel; the library's own matrices would scale both by surround mixing levels.
  if ((out_.channels == 1 && in > 1) || (in == 1 && out_.channels > 1)) {
    std::vector<double> matrix(static_cast<std::size_t>(out_.channels) * in,
                               out_.channels == 1 ? 1.0 / in : 1.0);
    if (swr_set_matrix(swr_, matrix.data(), in) < 0) return AUDIO_ERROR_FORMAT;
  }
  if (swr_init(swr_) < 0) return AUDIO_ERROR_FORMAT;
  inRate_ = block.rate;
  inChannels_ = in;
  inSample_ = block.format;
  return AUDIO_OK;
}

// Converts one block (or, with none, what the resampler still holds) into pending_.
int AudioConverter::Convert(const AudioBlock* block) {
  const int room = swr_get_out_samples(swr_, block ? block->samples : 0);
  if (room < 0) return AUDIO_ERROR_BROKEN;
  pending_.resize(static_cast<std::size_t>(room + 16) * out_.FrameBytes());
  std::uint8_t* outPlanes[1] = {pending_.data()};
  const int got = swr_convert(swr_, outPlanes, room + 16,
                              block ? const_cast<const std::uint8_t**>(block->planes) : nullptr,
                              block ? block->samples : 0);
  if (got < 0) return AUDIO_ERROR_BROKEN;
  pending_.resize(static_cast<std::size_t>(got) * out_.FrameBytes());
  pendingPos_ = 0;
  return AUDIO_OK;
}

std::int64_t AudioConverter::Read(std::uint8_t* dst, std::size_t bytes) {
  std::size_t done = 0;
  while (done < bytes) {
    if (pendingPos_ < pending_.size()) {
      const std::size_t n = std::min(bytes - done, pending_.size() - pendingPos_);
      std::memcpy(dst + done, pending_.data() + pendingPos_, n);
      pendingPos_ += n;
      done += n;
      continue;
    }
    if (ended_) break;
    if (decoderEnded_) {
      // Drain the resampler's delay line; it answers 0 once nothing is left.
      if (!swr_) {
        ended_ = true;
        continue;
      }
      if (int r = Convert(nullptr)) return -r;
      if (pending_.empty()) ended_ = true;
      continue;
    }
    AudioBlock block;
    int r = decoder_.Next(&block);
    if (r == AUDIO_ERROR_ENDED) {
      decoderEnded_ = true;
      continue;
    }
    if (r != AUDIO_OK) return -r;
    if (!swr_ || block.rate != inRate_ || block.format != inSample_ ||
        block.layout->nb_channels != inChannels_) {
      if ((r = Configure(block)) != AUDIO_OK) return -r;
    }
    if ((r = Convert(&block)) != AUDIO_OK) return -r;
  }
  return static_cast<std::int64_t>(done);
}

void AudioConverter::Reset() {
  swr_free(&swr_);
  pending_.clear();
  pendingPos_ = 0;
  decoderEnded_ = false;
  ended_ = false;
}
