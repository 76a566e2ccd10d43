// Resampling and remixing decoded blocks into the fixed output format, then handing out its bytes.
#include "platform/audio/AudioConverter.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/AudioLib.h"

extern "C" {
#include <libavutil/opt.h>
}

int AudioConverter::Configure(const AudioBlock& block) {
  swr_free(&Swr);
  AVChannelLayout outLayout{};
  AVChannelLayout inLayout{};
  av_channel_layout_default(&outLayout, Out.Channels);
  if (av_channel_layout_copy(&inLayout, block.Layout) < 0) return AUDIO_ERROR_MEM;
  // A layout the container left unspecified is taken as the default one for its channel count.
  if (inLayout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&inLayout, inLayout.nb_channels);
  int r = swr_alloc_set_opts2(&Swr, &outLayout, Out.Sample, Out.Rate, &inLayout, block.Format, block.Rate, 0,
                              nullptr);
  av_channel_layout_uninit(&outLayout);
  av_channel_layout_uninit(&inLayout);
  if (r < 0 || !Swr) return AUDIO_ERROR_MEM;
  // Pinned, so that the same file gives the same samples whatever the library's defaults are.
  av_opt_set_int(Swr, "resampler", SWR_ENGINE_SWR, 0);
  av_opt_set_int(Swr, "filter_size", 32, 0);
  av_opt_set_int(Swr, "phase_shift", 10, 0);
  av_opt_set_int(Swr, "linear_interp", 1, 0);
  av_opt_set_int(Swr, "exact_rational", 1, 0);
  av_opt_set_double(Swr, "cutoff", 0.97, 0);
  av_opt_set_int(Swr, "filter_type", SWR_FILTER_TYPE_KAISER, 0);
  av_opt_set_int(Swr, "kaiser_beta", 9, 0);
  av_opt_set_int(Swr, "dither_method", SWR_DITHER_NONE, 0);
  av_opt_set_int(Swr, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);

  const int in = block.Layout->nb_channels;
  // Mono is the plain mean of the channels, and a mono source plays at full level on every
  // output channel; the library's own matrices would scale both by surround mixing levels.
  if ((Out.Channels == 1 && in > 1) || (in == 1 && Out.Channels > 1)) {
    std::vector<double> matrix(static_cast<std::size_t>(Out.Channels) * in,
                               Out.Channels == 1 ? 1.0 / in : 1.0);
    if (swr_set_matrix(Swr, matrix.data(), in) < 0) return AUDIO_ERROR_FORMAT;
  }
  if (swr_init(Swr) < 0) return AUDIO_ERROR_FORMAT;
  InRate = block.Rate;
  InChannels = in;
  InSample = block.Format;
  return AUDIO_OK;
}

// Converts one block (or, with none, what the resampler still holds) into Pending.
int AudioConverter::Convert(const AudioBlock* block) {
  const int room = swr_get_out_samples(Swr, block ? block->Samples : 0);
  if (room < 0) return AUDIO_ERROR_BROKEN;
  Pending.resize(static_cast<std::size_t>(room + 16) * Out.FrameBytes());
  std::uint8_t* outPlanes[1] = {Pending.data()};
  const int got = swr_convert(Swr, outPlanes, room + 16,
                              block ? const_cast<const std::uint8_t**>(block->Planes) : nullptr,
                              block ? block->Samples : 0);
  if (got < 0) return AUDIO_ERROR_BROKEN;
  Pending.resize(static_cast<std::size_t>(got) * Out.FrameBytes());
  PendingPos = 0;
  return AUDIO_OK;
}

std::int64_t AudioConverter::Read(std::uint8_t* dst, std::size_t bytes) {
  std::size_t done = 0;
  while (done < bytes) {
    if (PendingPos < Pending.size()) {
      const std::size_t n = std::min(bytes - done, Pending.size() - PendingPos);
      std::memcpy(dst + done, Pending.data() + PendingPos, n);
      PendingPos += n;
      done += n;
      continue;
    }
    if (Ended) break;
    if (DecoderEnded) {
      // Drain the resampler's delay line; it answers 0 once nothing is left.
      if (!Swr) {
        Ended = true;
        continue;
      }
      if (int r = Convert(nullptr)) return -r;
      if (Pending.empty()) Ended = true;
      continue;
    }
    AudioBlock block;
    int r = Decoder.Next(&block);
    if (r == AUDIO_ERROR_ENDED) {
      DecoderEnded = true;
      continue;
    }
    if (r != AUDIO_OK) return -r;
    if (!Swr || block.Rate != InRate || block.Format != InSample || block.Layout->nb_channels != InChannels) {
      if ((r = Configure(block)) != AUDIO_OK) return -r;
    }
    if ((r = Convert(&block)) != AUDIO_OK) return -r;
  }
  return static_cast<std::int64_t>(done);
}

void AudioConverter::Reset() {
  swr_free(&Swr);
  Pending.clear();
  PendingPos = 0;
  DecoderEnded = false;
  Ended = false;
}
