// Decoding the first 30 seconds of a file to 8000 Hz mono float chunks: the audio layer (entry,
// mixer, 32768-byte reads) against a bare FFmpeg decode-and-resample loop, per family.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/AudioLib.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace fs = std::filesystem;

namespace {

// 30 seconds at 8000 Hz, so 240000 mono samples; both decode loops stop once their running count
// reaches this, and a benchmark run that gets fewer is marked as an error.
constexpr std::size_t kSamples = 30 * 8000;

// One format under test: the name used in run names and the ratio table, the fixture path under
// the fixtures folder, and the create function used by the audio-layer path only (the bare path
// finds its decoder by probing the file).
struct Family {
  const char* Name;
  const char* File;
  AudioCreateFileFn Open;
};

const Family kFamilies[] = {
    {"mp3", "formats/song.mp3", AudioStreamCreateFile},
    {"mp2", "formats/song.mp2", AudioStreamCreateFile},
    {"wav", "formats/song.wav", AudioStreamCreateFile},
    {"ogg", "formats/song.ogg", AudioStreamCreateFile},
    {"aiff", "formats/song.aiff", AudioStreamCreateFile},
    {"flac", "formats/song.flac", AudioFlacStreamCreateFile},
    {"wma", "formats/song.wma", AudioWmaStreamCreateFile},
    {"wv", "formats/song.wv", AudioWvStreamCreateFile},
    {"mpc", "formats/song.mpc", AudioMpcStreamCreateFile},
    {"aac", "formats/song.aac", AudioAacStreamCreateFile},
    {"m4a", "formats/song.m4a", AudioMp4StreamCreateFile},
    {"ac3", "formats/song.ac3", AudioAc3StreamCreateFile},
    {"alac", "formats/song-alac.m4a", AudioAlacStreamCreateFile},
    {"tta", "formats/song.tta", AudioTtaStreamCreateFile},
};

// VORELANE_FIXTURES, else the fixtures folder of the build this program belongs to.
fs::path FixturesDir() {
  if (const char* env = std::getenv("VORELANE_FIXTURES"); env && *env) return env;
  // Otherwise the folder above the one holding the running executable, found through the Linux
  // /proc link.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "fixtures";
}

// Returns the number of mono float samples read through the mixer, reading until kSamples are
// reached or the mixer gives no more; the stream and mixer are created and freed on every call, so
// their setup is part of each timing.
std::size_t DecodeOurs(const Family& f, const std::string& path, std::vector<float>& buffer) {
  const AudioHandle stream =
      f.Open(path, AUDIO_UNICODE | AUDIO_STREAM_DECODE | AUDIO_SAMPLE_FLOAT | AUDIO_SAMPLE_MONO);
  const AudioHandle mixer =
      AudioMixerStreamCreate(8000, 1, AUDIO_MIXER_END | AUDIO_STREAM_DECODE | AUDIO_SAMPLE_FLOAT);
  AudioMixerStreamAddChannel(mixer, stream, AUDIO_MIXER_CHAN_DOWNMIX);
  std::size_t total = 0;
  while (total < kSamples) {
    // The length is in bytes: 32768 bytes are 8192 floats, exactly the buffer BM_Ours allocates.
    const std::uint32_t n = AudioChannelGetData(mixer, buffer.data(), 32768);
    // Zero ends the loop, and so does any value above the 32768 bytes asked for, since that cannot
    // be a byte count.
    if (n == 0 || n > 32768) break;
    // Bytes to samples at 4 bytes per mono float: a full read of 32768 bytes adds 8192, so 30 full
    // reads pass 240000.
    total += n / 4;
  }
  // The mixer is freed before the stream that was added to it.
  AudioStreamFree(mixer);
  AudioStreamFree(stream);
  return total;
}

std::size_t DecodeBare(const std::string& path, std::vector<float>& buffer) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return 0;
  avformat_find_stream_info(fmt, nullptr);
  const AVCodec* codec = nullptr;
  // Picks the audio stream and its decoder; packets of other streams are skipped below.
  const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(ctx, fmt->streams[index]->codecpar);
  avcodec_open2(ctx, codec, nullptr);
  SwrContext* swr = nullptr;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  // Converts from whatever layout, sample format and rate the decoder reports to mono float at
  // 8000 Hz, the same target as the mixer path.
  swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, 8000, &ctx->ch_layout, ctx->sample_fmt,
                      ctx->sample_rate, 0, nullptr);
  swr_init(swr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::size_t total = 0;
  while (total < kSamples && av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == index && avcodec_send_packet(ctx, pkt) >= 0) {
      // One packet can yield several frames, so frames are taken until the decoder has none ready.
      while (avcodec_receive_frame(ctx, frame) >= 0) {
        auto* out = reinterpret_cast<std::uint8_t*>(buffer.data());
        // Every call writes to the start of the buffer: the output is only counted, never kept,
        // and the capacity is in samples, one float each for mono.
        const int n = swr_convert(swr, &out, static_cast<int>(buffer.size()),
                                  const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (n > 0) total += static_cast<std::size_t>(n);
      }
    }
    // Every packet is released, skipped ones included, so pkt can be reused on the next read.
    av_packet_unref(pkt);
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  swr_free(&swr);
  avcodec_free_context(&ctx);
  avformat_close_input(&fmt);
  return total;
}

void BM_Ours(benchmark::State& state, const Family& f) {
  const std::string path = (FixturesDir() / f.File).string();
  // 8192 floats, the 32768 bytes DecodeOurs reads at a time.
  std::vector<float> buffer(8192);
  for (auto _ : state) {
    if (DecodeOurs(f, path, buffer) < kSamples) state.SkipWithError("decode fell short");
  }
}

void BM_Bare(benchmark::State& state, const Family& f) {
  const std::string path = (FixturesDir() / f.File).string();
  std::vector<float> buffer(1 << 16);
  for (auto _ : state) {
    if (DecodeBare(path, buffer) < kSamples) state.SkipWithError("decode fell short");
  }
}

// Processor time of this thread in milliseconds, e.g. 2 s and 500000000 ns give 2500 ms; time
// other threads spend is not counted.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The two loops taken in turn, the fastest run of each kept: on a shared machine the minimum is
// what the code costs, the rest is other people's load.
void PrintRatios() {
  constexpr int kRounds = 7;
  std::printf(
      "\nfirst 30 s to 8000 Hz mono, fastest of %d alternating runs, thread CPU time (goal <= 1.10)\n",
      kRounds);
  std::printf("  %-5s %10s %10s %7s\n", "", "ours", "bare", "ratio");
  std::vector<float> buffer(1 << 16);
  for (const Family& f : kFamilies) {
    const std::string path = (FixturesDir() / f.File).string();
    // Start far above any real time so the first round becomes the minimum.
    double ours = 1e30, bare = 1e30;
    for (int r = 0; r < kRounds; ++r) {
      // Each round times the bare loop and then the audio layer, so both see about the same load.
      double t = ThreadCpuMs();
      DecodeBare(path, buffer);
      bare = std::min(bare, ThreadCpuMs() - t);
      t = ThreadCpuMs();
      DecodeOurs(f, path, buffer);
      ours = std::min(ours, ThreadCpuMs() - t);
    }
    // The ratio is ours over bare, e.g. 11 ms against 10 ms prints 1.10, just at the goal; nothing
    // here checks the goal.
    std::printf("  %-5s %7.2f ms %7.2f ms %7.2f\n", f.Name, ours, bare, ours / bare);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Silences FFmpeg's log so it does not mix into the benchmark output.
  av_log_set_level(AV_LOG_QUIET);
  // The fixtures count only when their .complete marker exists.
  if (!fs::exists(FixturesDir() / ".complete")) {
    std::fprintf(stderr, "AudioDecodeBench: no fixtures in %s (scripts/make-fixtures)\n",
                 FixturesDir().c_str());
    return 1;
  }
  // The audio layer is set up before any benchmark or PrintRatios creates a stream, and freed only
  // after both.
  AudioInit(0, 44100, 0);
  // Each family gets two runs named like BM_Bare/mp3; f refers to an element of the static table,
  // so it outlives the runs.
  for (const Family& f : kFamilies) {
    benchmark::RegisterBenchmark((std::string("BM_Bare/") + f.Name).c_str(), BM_Bare, f)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_Ours/") + f.Name).c_str(), BM_Ours, f)
        ->Unit(benchmark::kMillisecond);
  }
  // Parses the benchmark flags after registration; a filter limits the registered runs but not
  // PrintRatios, which covers every family.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintRatios();
  AudioFree();
  benchmark::Shutdown();
  return 0;
}
