// "100% Identical Files" over a generated tree: one whole scan without a window (listing, sizes, first
// blocks, pairwise content comparison, properties and tags of the files grouped, read meanwhile), and
// its comparison phase alone, beside `jdupes -r` on the same tree in the same run. "File Size (equal
// file sizes)" reads the properties and tags of every file that shares its size before it compares.
// bench/identical-files.sh makes the tree and names it in VORELANE_BENCH_TREE.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/fingerprint/AnalysisPools.h"
#include "engine/results/DFinder.h"
#include "engine/scan/DFinderThread.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/audio/AudioLib.h"

extern char** environ;

namespace {

std::string Tree() {
  const char* tree = std::getenv("VORELANE_BENCH_TREE");
  return tree ? tree : "";
}

using TClock = std::chrono::steady_clock;

// Times the comparison phase from the scan's own signals: the progress bar is set to its second half
// when comparing starts, and the status text announces the results when it ends.
class TPhaseClock : public TScanObserver {
 public:
  void SetProgressBar(int Position, int Max) override {
    if (Position == 0) PreprocessStart = TClock::now();
    if (Position > 0 && Position * 2 == Max) CompareStart = TClock::now();
  }
  void SetStatusText(const std::string& Text) override {
    if (Text == "Preparing results...") CompareEnd = TClock::now();
  }
  double CompareSeconds() const { return Seconds(CompareStart, CompareEnd); }
  double PreprocessSeconds() const { return Seconds(PreprocessStart, CompareStart); }
  TClock::time_point PreprocessStart{}, CompareStart{}, CompareEnd{};

 private:
  static double Seconds(TClock::time_point A, TClock::time_point B) {
    return std::chrono::duration<double>(B - A).count();
  }
};

// One whole scan by Method per iteration; with CompareOnly the iteration's time is that of the
// comparison phase.
void Scan(benchmark::State& state, TFindMode Method, bool CompareOnly = false) {
  TSettings settings(false);
  settings.FindMode = Method;
  TDFinder engine;
  Settings = &settings;
  Finder = &engine;
  std::size_t groups = 0, files = 0;
  double listing = 0, preprocessing = 0;
  for (auto _ : state) {
    engine.Folders = {TFolderEntry{Tree() + "/", 0}};
    AbortScan = false;
    TPhaseClock clock;
    const auto start = TClock::now();
    TDFinderThread thread(&clock);
    thread.Start();
    thread.WaitFor();
    if (CompareOnly) state.SetIterationTime(clock.CompareSeconds());
    groups = engine.Groups.size();
    files = static_cast<std::size_t>(engine.GetDuplicateFileCount());
    listing = std::chrono::duration<double>(clock.PreprocessStart - start).count();
    preprocessing = clock.PreprocessSeconds();
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.counters["files"] = static_cast<double>(files);
  // Where the last run's time went before its comparisons.
  state.counters["listing_s"] = listing;
  state.counters["phase1_s"] = preprocessing;
  Finder = nullptr;
  Settings = nullptr;
}

void BM_IdenticalFilesScan(benchmark::State& state) { Scan(state, fmIdenticalFiles); }
void BM_IdenticalFilesCompare(benchmark::State& state) { Scan(state, fmIdenticalFiles, true); }
// The same scan without the content comparison: listing, first blocks, properties and tags.
void BM_FileSizeScan(benchmark::State& state) { Scan(state, fmFileSize); }

// The reference: the same question asked of a dedicated duplicate finder, output discarded.
void BM_JdupesReference(benchmark::State& state) {
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string tree = Tree();
    char arg0[] = "jdupes", arg1[] = "-r", arg2[] = "-q";
    char* argv[] = {arg0, arg1, arg2, tree.data(), nullptr};
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, "jdupes", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (err != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) {
      state.SkipWithError("jdupes could not be run");
      return;
    }
  }
}

double Fastest(const std::vector<double>& Runs) { return *std::min_element(Runs.begin(), Runs.end()); }

// Prints each contender's figures as usual and, at the end, our fastest run over the reference's: on a
// shared machine the fastest run is the one least disturbed by others.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "fastest")
        Seconds[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto ref = Seconds.find("BM_JdupesReference");
    if (ref == Seconds.end() || ref->second <= 0) return;
    const auto ratio = [&](const char* name, const char* text) {
      const auto ours = Seconds.find(name);
      if (ours != Seconds.end()) std::printf("%s / jdupes -r: %.2fx\n", text, ours->second / ref->second);
    };
    ratio("BM_IdenticalFilesCompare", "identical-files compare phase (goal <= 1.0)");
    ratio("BM_IdenticalFilesScan", "identical-files whole scan");
  }

 private:
  std::map<std::string, double> Seconds;
};

}  // namespace

// One run per repetition; the repetitions of all contenders are taken in turn (main asks for that).
#define VL_CONTENDER(Name, Timing)            \
  BENCHMARK(Name)                             \
      ->Unit(benchmark::kMillisecond)         \
      ->Timing()                              \
      ->Iterations(1)                         \
      ->Repetitions(7)                        \
      ->ComputeStatistics("fastest", Fastest) \
      ->DisplayAggregatesOnly(true)
VL_CONTENDER(BM_IdenticalFilesScan, UseRealTime);
VL_CONTENDER(BM_IdenticalFilesCompare, UseManualTime);
VL_CONTENDER(BM_FileSizeScan, UseRealTime);
VL_CONTENDER(BM_JdupesReference, UseRealTime);

int main(int argc, char** argv) {
  if (Tree().empty()) {
    std::printf("bench_IdenticalFilesBench: run through bench/identical-files.sh, which makes its tree\n");
    return 0;
  }
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  CreateGlobalPools();
  AudioInit(0, 44100, 0);
  // Both read the tree once before timing, so that neither pays for a cold page cache alone.
  {
    TSettings settings(false);
    settings.FindMode = fmIdenticalFiles;
    TDFinder engine;
    Settings = &settings;
    Finder = &engine;
    engine.Folders = {TFolderEntry{Tree() + "/", 0}};
    TDFinderThread thread;
    thread.Start();
    thread.WaitFor();
    Finder = nullptr;
    Settings = nullptr;
  }
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  AudioFree();
  FreeGlobalPools();
  return 0;
}
