// A whole audio scan over a generated corpus (bench/make-corpus: a few hundred files of 35 s to 4 min
// in mixed formats, some re-encodings of one another), each figure beside a reference of the same run:
//  - the fingerprint phase against a bare in-process FFmpeg decode of the same first 30 s to 8000 Hz
//    mono on the same number of threads (goal: at most 1.3 x that floor), and against
//    `fpcalc -length 30` over the same files in 8 processes (goal: at least 3 x faster);
//  - the comparison phase for 20 000 synthetic fingerprints, pairs per second, against the plain
//    score formula over the same pairs on the same threads;
//  - a rescan of the unchanged corpus with a cache against the first scan with it (goal >= 50 x).
// The corpus goes to <build>/bench-corpus (VORELANE_BENCH_CORPUS overrides), made when missing.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/ThreadPool.h"
#include "engine/compare/Comparer.h"
#include "engine/fingerprint/AnalysisPools.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/scan/DFinderThread.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/audio/AudioLib.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Converts a steady_clock duration to fractional seconds; every figure this benchmark keeps goes
// through it.
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// hardware_concurrency may report 0 when it cannot tell; the max keeps at least one worker and one
// pool thread.
unsigned Threads() { return std::max(1u, std::thread::hardware_concurrency()); }

fs::path Corpus;
// Sorted paths of the corpus's visible regular files, filled once by PrepareCorpus; the decode
// floor and the fpcalc run both walk this list.
std::vector<std::string> CorpusFiles;
std::map<std::string, double> Figures;  // seconds (or rates) by name, for the closing ratios

// Times the phases of one scan from the requests the scan makes.
class TPhaseClock : public TScanObserver {
 public:
  // Position 0 stamps the start of the first phase and any other position stamps the second. Each
  // call overwrites its stamp, so the last call of each kind is what RunScan measures from.
  void SetProgressBar(int Position, int) override { (Position == 0 ? Phase1 : Phase2) = Clock::now(); }
  void ScanEnded(TScanOutcome) override { End = Clock::now(); }
  Clock::time_point Phase1, Phase2, End;
};

struct TScanTimes {
  double Whole, Fingerprint, Compare;
  std::size_t Groups, Files;
};

// Whole runs from before the scan thread is built until ScanEnded. Fingerprint spans the two
// progress stamps and Compare runs from the second stamp to the end, so Fingerprint plus Compare
// is Whole less the start-up before the first stamp.
TScanTimes RunScan(const std::string& CacheName) {
  // Cleared first so the group and file counts returned belong to this scan alone.
  Finder->ClearResults();
  Finder->Folders = {TFolderEntry{Corpus.string() + "/", 0}};
  // Reset so a scan never starts already stopped by an earlier request.
  AbortScan = false;
  TPhaseClock clock;
  const auto start = Clock::now();
  TDFinderThread thread(&clock, CacheName);
  thread.Start();
  thread.WaitFor();
  return {Seconds(clock.End - start), Seconds(clock.Phase2 - clock.Phase1), Seconds(clock.End - clock.Phase2),
          Finder->Groups.size(), Finder->Files.size()};
}

// ---- the floor: open, decode and resample the first 30 s to 8000 Hz mono float, nothing else
std::size_t BareDecode(const std::string& Path) {
  // Returns the mono samples produced, or 0 when the file cannot be opened or has no decodable
  // audio; the sum of these counts keeps the work from being optimised away.
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, Path.c_str(), nullptr, nullptr) < 0) return 0;
  std::size_t samples = 0;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<float> out(16384);
  const AVCodec* decoder = nullptr;
  // Stream info is read before the best audio stream is picked; a failure there leaves stream at
  // -1, and only the cleanup runs.
  const int stream = avformat_find_stream_info(format, nullptr) >= 0
                         ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0)
                         : -1;
  if (stream >= 0 && decoder && (codec = avcodec_alloc_context3(decoder)) &&
      avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) >= 0 &&
      avcodec_open2(codec, decoder, nullptr) >= 0) {
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    // Whatever layout, sample format and rate the decoder gives become one channel of float at
    // 8000 Hz.
    swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, 8000, &codec->ch_layout, codec->sample_fmt,
                        codec->sample_rate, 0, nullptr);
    if (swr && swr_init(swr) >= 0) {
      // 240000 is 30 s at 8000 Hz. The limit is checked once per packet, so the last packet can
      // carry the count slightly past it.
      while (samples < 240000 && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) {
          while (avcodec_receive_frame(codec, frame) >= 0) {
            std::uint8_t* dst = reinterpret_cast<std::uint8_t*>(out.data());
            // One plane suffices because the output is mono float; 16384 samples is the room each
            // conversion gets.
            const int n =
                swr_convert(swr, &dst, static_cast<int>(out.size()),
                            const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
            if (n > 0) samples += static_cast<std::size_t>(n);
          }
        }
        // Every packet read is unreferenced, including those of other streams or ones the decoder
        // refused, so none are held across reads.
        av_packet_unref(packet);
      }
    }
  }
  // One cleanup serves every path, including early failures where some of these pointers are still
  // null.
  swr_free(&swr);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return samples;
}

double ParallelBareDecode() {
  // next hands out file indices, so each thread pulls the next file nobody has taken; total sums
  // the sample counts.
  std::atomic<std::size_t> next{0}, total{0};
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < Threads(); ++t)
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < CorpusFiles.size();) total += BareDecode(CorpusFiles[i]);
    });
  for (auto& w : workers) w.join();
  benchmark::DoNotOptimize(total.load());
  // The time includes starting and joining the threads.
  return Seconds(Clock::now() - start);
}

// ---- 20 000 synthetic fingerprints of 35 s to 4 min, and their unpacked forms for the plain formula
struct TSynthetic {
  std::unique_ptr<TFileRecords> Files;
  std::vector<TFingerPrint> Prints;
};

TSynthetic SyntheticFiles(int Count) {
  TSynthetic made{std::make_unique<TFileRecords>(),
                  std::vector<TFingerPrint>(static_cast<std::size_t>(Count))};
  // A fixed seed gives the same library every time, so the plain and the fast run score identical
  // pairs.
  std::mt19937 rng(20000);
  for (int i = 0; i < Count; ++i) {
    auto file = std::make_unique<TDImage>("/music/", "f" + std::to_string(i) + ".mp3", 1000, FILETIME{},
                                          FILETIME{}, FILETIME{});
    // Durations fall in 35..240 s; for example rng() % 206 = 65 gives 100 s and a Length of 3000.
    file->Duration = 35 + static_cast<std::int32_t>(rng() % 206);
    file->Channels = 2;
    TFingerPrint& print = made.Prints[static_cast<std::size_t>(i)];
    print.Length = file->Duration * 30;
    for (int f = 0; f < AnalysedFrames; ++f) {
      // Fit values are 0..3 and Dom values 0..63.
      for (int b = 0; b < FingerPrintBands; ++b) print.Fit[f][b] = static_cast<std::int32_t>(rng() % 4);
      print.Dom[f] = static_cast<std::int32_t>(rng() % 64);
    }
    // Pack runs before Assign hands the print to the record; the same object stays in Prints for
    // the plain formula.
    print.Pack();
    file->FingerPrint->Assign(print);
    made.Files->push_back(std::move(file));
  }
  return made;
}

// The plain formula over the same pairs, with the same pre-filter, on the same pool.
struct TPlainTask {
  const TSynthetic* Library;
  std::size_t Index;
  double Threshold;
  static std::atomic<std::size_t> Passing;
  static void Run(void* p) {
    // CompareAll allocates each task with new; the unique_ptr deletes it when Run returns.
    std::unique_ptr<TPlainTask> task(static_cast<TPlainTask*>(p));
    const TFileRecords& files = *task->Library->Files;
    const TDImage& a = *files[task->Index];
    std::size_t passing = 0;
    // Only later files are paired with Index, so across all tasks each unordered pair is
    // considered once.
    for (std::size_t j = task->Index + 1; j < files.size(); ++j) {
      if (!DurationsMayMatch(a.Duration, files[j]->Duration, task->Threshold)) continue;
      passing += ReferenceSimilarity(task->Library->Prints[task->Index], task->Library->Prints[j]) >=
                 task->Threshold;
    }
    // Counted locally and added once per task, so the shared atomic is touched once per file
    // rather than once per pair.
    Passing += passing;
  }
};
std::atomic<std::size_t> TPlainTask::Passing{0};

double CompareAll(const TSynthetic& Library, bool Plain) {
  const TFileRecords& files = *Library.Files;
  const auto start = Clock::now();
  if (Plain) {
    // The pool exists only inside this branch, so its destruction comes before the clock is read
    // and is part of the measured time.
    TThreadPool pool(static_cast<std::int32_t>(Threads()), 3);
    // The last file is not queued because it has no later partner. The threshold is a fraction:
    // Similarity 85 gives 0.85.
    for (std::size_t i = 0; i + 1 < files.size(); ++i)
      pool.Queue(TPoolTask{&TPlainTask::Run, new TPlainTask{&Library, i, Settings->Similarity / 100.0}});
  } else {
    TThreadPool pool(static_cast<std::int32_t>(Threads()), 3);
    TListComparison(files, SimilarityThreshold()).Run(pool, {});
  }
  return Seconds(Clock::now() - start);
}

// The machine is shared: each contender runs a few times and its best run counts.
void Keep(const std::string& Name, double Value) {
  // Keeps the smallest value per name: runs of 2.1, 1.9 and 2.0 s leave 1.9.
  const auto it = Figures.find(Name);
  Figures[Name] = it == Figures.end() ? Value : std::min(it->second, Value);
}

void BM_FirstScan(benchmark::State& State) {
  for (auto _ : State) {
    // The iteration time is the whole scan; the phase times go to Figures for the closing ratios.
    const TScanTimes t = RunScan({});
    State.SetIterationTime(t.Whole);
    Keep("fingerprint", t.Fingerprint);
    Keep("compare", t.Compare);
    State.counters["files"] = static_cast<double>(CorpusFiles.size());
    State.counters["groups"] = static_cast<double>(t.Groups);
    State.counters["fingerprint_s"] = t.Fingerprint;
    State.counters["compare_s"] = t.Compare;
  }
}

void BM_BareDecodeFloor(benchmark::State& State) {
  for (auto _ : State) {
    const double s = ParallelBareDecode();
    State.SetIterationTime(s);
    Keep("bare", s);
  }
}

void BM_Fpcalc8(benchmark::State& State) {
  const std::string list = (fs::temp_directory_path() / "vorelane-bench-files.txt").string();
  if (FILE* f = std::fopen(list.c_str(), "w")) {
    // Each path ends in a NUL to match xargs -0, so names with spaces or quotes pass through
    // whole.
    for (const auto& p : CorpusFiles) std::fprintf(f, "%s%c", p.c_str(), '\0');
    std::fclose(f);
  }
  // -n 1 runs one fpcalc per file and -P 8 keeps eight running at once; the measured time includes
  // every process start.
  const std::string command = "xargs -0 -P 8 -n 1 fpcalc -length 30 < '" + list + "' > /dev/null 2>&1";
  for (auto _ : State) {
    const auto start = Clock::now();
    // The exit status is not examined, only kept from being optimised away.
    const int rc = std::system(command.c_str());
    benchmark::DoNotOptimize(rc);
    const double s = Seconds(Clock::now() - start);
    State.SetIterationTime(s);
    Keep("fpcalc", s);
  }
}

void BM_Compare20000(benchmark::State& State) {
  // Built once and shared by the Arg(0) and Arg(1) runs, so both compare the same 20000 prints.
  static const auto files = SyntheticFiles(20000);
  const bool plain = State.range(0) != 0;
  // 20000 × 19999 / 2 = 199 990 000 unordered pairs.
  const double pairs = 20000.0 * 19999.0 / 2.0;
  for (auto _ : State) {
    // Cleared before each run so results of an earlier comparison do not carry over.
    Finder->ClearResults();
    const double s = CompareAll(files, plain);
    State.SetIterationTime(s);
    Keep(plain ? "compare_plain" : "compare_fast", s);
    State.counters["pairs_per_s"] = pairs / s;
  }
  State.SetLabel(plain ? "plain formula" : "scan's comparison task");
}

void BM_Rescan(benchmark::State& State) {
  for (auto _ : State) {
    const fs::path folder = Settings->CacheFolder;
    // Removing the Bench pair makes the first scan fill the cache from nothing; the second scan
    // then finds it.
    fs::remove(folder / "Bench.idx");
    fs::remove(folder / "Bench.dat");
    const TScanTimes first = RunScan("Bench");
    const TScanTimes again = RunScan("Bench");
    State.SetIterationTime(again.Whole);
    Keep("rescan", again.Whole);
    Keep("cached_first", first.Whole);
    State.counters["first_s"] = first.Whole;
    // For example, 40 s for the first scan and 0.5 s for the rescan give 80.
    State.counters["ratio"] = first.Whole / again.Whole;
  }
}

bool PrepareCorpus(const char* Argv0) {
  const char* env = std::getenv("VORELANE_BENCH_CORPUS");
  // The build folder is two levels above the executable: build/bench/ScanBench gives build.
  const fs::path build = fs::absolute(Argv0).parent_path().parent_path();
  Corpus = env && *env ? fs::path(env) : build / "bench-corpus";
  // .complete marks a finished corpus; without it the generator script runs again.
  if (!fs::exists(Corpus / ".complete")) {
    const char* source = std::getenv("VORELANE_SOURCE_DIR");
    // The script is looked for under VORELANE_SOURCE_DIR, or under the current folder when that
    // variable is unset or empty.
    const fs::path script = fs::path(source && *source ? source : ".") / "bench/make-corpus";
    std::fprintf(stderr, "generating %s ...\n", Corpus.c_str());
    const std::string command = "'" + script.string() + "' '" + Corpus.string() + "'";
    if (std::system(command.c_str()) != 0) return false;
  }
  // Dot-files, .complete among them, are left out of the list.
  for (const auto& e : fs::directory_iterator(Corpus))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.')
      CorpusFiles.push_back(e.path().string());
  // In the order the scan lists them, so that both meet the same long files last.
  std::sort(CorpusFiles.begin(), CorpusFiles.end());
  // Every contender finds the files in the page cache, not only the ones that run later.
  std::vector<char> block(1 << 20);
  for (const auto& path : CorpusFiles)
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      // Reading stops at the first short read, which is the end of the file or an error.
      while (std::fread(block.data(), 1, block.size(), f) == block.size()) {
      }
      std::fclose(f);
    }
  // An empty corpus returns false, and main exits with 1.
  return !CorpusFiles.empty();
}

}  // namespace

int main(int argc, char** argv) {
  // Initialize removes the library's own flags from argv; argv[0] stays for finding the build
  // folder.
  benchmark::Initialize(&argc, argv);
  if (!PrepareCorpus(argv[0])) {
    std::fprintf(stderr, "no benchmark corpus\n");
    return 1;
  }
  TSettings settings(false);
  TDFinder finder;
  // The engine reads Settings and Finder as globals, so both point at these locals before the
  // pools and audio start; they are cleared only after FreeGlobalPools.
  Settings = &settings;
  Finder = &finder;
  char cacheTemplate[] = "/tmp/vorelane-bench-scan-XXXXXX";
  // mkdtemp gives a fresh folder, so no cache from an earlier run is found; it is removed at the
  // end.
  settings.CacheFolder = std::string(::mkdtemp(cacheTemplate)) + "/";
  CreateGlobalPools();
  AudioInit(0, 44100, 0);

  constexpr int Runs = 3;
  benchmark::RegisterBenchmark("Scan/first", BM_FirstScan)
      ->Iterations(1)
      ->Repetitions(Runs)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Decode30s/bare-ffmpeg", BM_BareDecodeFloor)
      ->Iterations(1)
      ->Repetitions(Runs)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Fingerprint/fpcalc-8-processes", BM_Fpcalc8)
      ->Iterations(1)
      ->Repetitions(Runs)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  // Without Repetitions each argument runs once, so Keep sees a single value for compare_fast and
  // for compare_plain.
  benchmark::RegisterBenchmark("Compare20000", BM_Compare20000)
      ->Arg(0)
      ->Arg(1)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Scan/rescan-with-cache", BM_Rescan)
      ->Iterations(1)
      ->Repetitions(Runs)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  auto ratio = [](const char* a, const char* b) {
    // Returns 0 when either figure is missing or the divisor is 0, instead of dividing.
    return Figures.count(a) && Figures.count(b) && Figures[b] > 0 ? Figures[a] / Figures[b] : 0.0;
  };
  std::printf("\n%zu files, %u threads\n", CorpusFiles.size(), Threads());
  // Figures[...] inserts 0 for a figure never kept, so a benchmark that did not run prints as 0.
  std::printf("fingerprint phase %.2f s / bare FFmpeg decode %.2f s = %.2f x   (goal <= 1.3)\n",
              Figures["fingerprint"], Figures["bare"], ratio("fingerprint", "bare"));
  std::printf("fpcalc -length 30, 8 processes %.2f s / fingerprint phase = %.2f x faster   (goal >= 3)\n",
              Figures["fpcalc"], ratio("fpcalc", "fingerprint"));
  // The pair rate comes from the best fast comparison time.
  std::printf("comparison, 20000 fingerprints: %.3g pairs/s; plain formula %.2f x slower\n",
              20000.0 * 19999.0 / 2.0 / Figures["compare_fast"], ratio("compare_plain", "compare_fast"));
  std::printf("rescan with cache %.3f s / first scan with cache %.2f s: %.0f x   (goal >= 50)\n",
              Figures["rescan"], Figures["cached_first"], ratio("cached_first", "rescan"));
  FreeGlobalPools();
  Finder = nullptr;
  Settings = nullptr;
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing at exit.
  fs::remove_all(settings.CacheFolder, ec);
  return 0;
}
