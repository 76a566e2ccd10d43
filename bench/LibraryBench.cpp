// Comparison by sound over synthetic music libraries of 2x10^4, 10^5 and 10^6 files on every
// processor: the pairs the duration pre-filter lets through, pairs per second and wall time of the
// scan's comparison, and the peak memory of the records and the comparison together. Durations are
// those of music (2 to 8 minutes, most near 4); 3 % of the files are re-encodings of another one,
// scored near the 70 % threshold. At 10^5 the groups are checked against the reference run, a
// comparison task per file with the pairs joined in file order, whose rate is printed beside.
// Goals: pairs/s at 10^6 at least that at 2x10^4; the 10^6 comparison within 10 minutes and 2 GB.
// Each library is made and compared in a process of its own, so that each peak is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/ThreadPool.h"
#include "engine/compare/Comparer.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/settings/SettingsUnit.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time of every thread of the process so far: the machine is shared, and what the others
// take slows the wall clock but not this.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double LoadAverage() {
  double load = 0;
  return getloadavg(&load, 1) == 1 ? load : -1;
}

unsigned Threads() { return std::max(1u, std::thread::hardware_concurrency()); }

long StatusKb(const char* Field) {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  char line[256];
  long value = -1;
  const std::size_t length = std::strlen(Field);
  while (file && std::fgets(line, sizeof line, file))
    if (std::strncmp(line, Field, length) == 0 && line[length] == ':') value = std::atol(line + length + 1);
  if (file) std::fclose(file);
  return value;
}

struct TRandom {
  std::uint64_t State;
  std::uint64_t Next() {  // splitmix64
    std::uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
  double Normal() {
    return std::sqrt(-2.0 * std::log(1.0 - Uniform())) * std::cos(6.283185307179586 * Uniform());
  }
};

TFingerPrint RandomPrint(TRandom& Rng) {
  TFingerPrint print;
  print.Length = 5400;
  for (int f = 0; f < AnalysedFrames; ++f) {
    std::uint64_t bits = Rng.Next();
    for (int b = 0; b < FingerPrintBands; ++b, bits >>= 2)
      print.Fit[f][b] = static_cast<std::int32_t>(bits & 3);
    print.Dom[f] = static_cast<std::int32_t>(bits & 63);
  }
  return print;
}

// A re-encoding of Base: fits moved one step at a time until the penalty reaches Target.
TFingerPrint Reencoded(const TFingerPrint& Base, std::int32_t Target, TRandom& Rng) {
  TFingerPrint print = Base;
  print.Pack();
  while (KeyPenalty(Base.Key(), print.Key()) < Target) {
    for (int k = 0; k < 8; ++k) {
      auto& v = print.Fit[Rng.Next() % ComparedFrames][Rng.Next() % FingerPrintBands];
      v = v == 3 ? 2 : v == 0 ? 1 : v + ((Rng.Next() & 1) ? 1 : -1);
    }
    print.Pack();
  }
  return print;
}

TImageList Library(std::size_t Count) {
  TRandom rng{Count};
  TImageList files;
  files.reserve(Count);
  std::vector<TFingerPrint> originals;
  std::vector<std::size_t> originalOf;
  for (std::size_t i = 0; i < Count; ++i) {
    auto file = std::make_unique<TDImage>("/music/Artist " + std::to_string(i % 5000) + "/",
                                          "Track " + std::to_string(i) + ".mp3", 5000000, FILETIME{},
                                          FILETIME{}, FILETIME{});
    file->Channels = 2;
    if (i > 100 && rng.Uniform() < 0.03) {
      const std::size_t source = originalOf[rng.Next() % originalOf.size()];
      const auto target = static_cast<std::int32_t>(450 + rng.Next() % 400);  // 646 passes at 70 %
      TFingerPrint print;
      files[source]->FingerPrint->Unpack(print);
      file->FingerPrint->Assign(Reencoded(print, target, rng));
      file->Duration = files[source]->Duration + static_cast<std::int32_t>(rng.Next() % 3) - 1;
    } else {
      const double seconds = 230.0 * std::exp(0.3 * rng.Normal());
      file->Duration = static_cast<std::int32_t>(std::clamp(seconds, 120.0, 480.0));
      TFingerPrint print = RandomPrint(rng);
      print.Pack();
      file->FingerPrint->Assign(print);
      originalOf.push_back(i);
    }
    files.push_back(std::move(file));
  }
  return files;
}

// Groups as lists of places with each file's score: what must equal the reference's.
std::vector<std::vector<std::pair<std::size_t, float>>> Groups(const TImageList& Files) {
  std::map<const TDImage*, std::size_t> place;
  for (std::size_t i = 0; i < Files.size(); ++i) place[Files[i].get()] = i;
  std::vector<std::vector<std::pair<std::size_t, float>>> groups;
  for (const auto& group : Finder->Groups) {
    groups.emplace_back();
    for (const TDImage* file : *group) groups.back().emplace_back(place.at(file), file->Similarity);
  }
  return groups;
}

void Forget(TImageList& Files) {
  Finder->Groups.clear();
  for (auto& file : Files) file->Group = nullptr, file->Similarity = 0;
}

struct TFigures {
  double Pairs = 0, Seconds = 1e30, CpuSeconds = 1e30, ReferenceSeconds = 0, PeakMB = 0, Load = 0;
  std::size_t GroupCount = 0;
  int Identical = -1;  // -1 not checked
};

double TiledRun(TImageList& Files, double& Pairs, double& Cpu) {
  Forget(Files);
  const double cpu = CpuSeconds();
  const auto start = Clock::now();
  TListComparison comparison(Files, SimilarityThreshold());
  {
    TThreadPool pool(static_cast<std::int32_t>(Threads()), 3);
    comparison.Run(pool, {});
  }
  Pairs = static_cast<double>(comparison.PairsConsidered());
  Cpu = CpuSeconds() - cpu;
  return Seconds(Clock::now() - start);
}

double ReferenceRun(TImageList& Files) {
  Forget(Files);
  const auto start = Clock::now();
  {
    TOrderedPairs ordered(Files);
    TThreadPool pool(static_cast<std::int32_t>(Threads()), 3);
    for (std::size_t i = 0; i + 1 < Files.size(); ++i) {
      auto* task = new TComparer(Files[i].get(), static_cast<std::int32_t>(i), &Files, false);
      task->Ordered = &ordered;
      pool.Queue(TPoolTask{&CompareTask, task});
    }
  }
  return Seconds(Clock::now() - start);
}

TFigures Measure(std::size_t Count, int Runs, bool CheckReference) {
  TFigures figures;
  TImageList files = Library(Count);
  figures.Load = LoadAverage();
  for (int run = 0; run < Runs; ++run) {
    double cpu = 0;
    figures.Seconds = std::min(figures.Seconds, TiledRun(files, figures.Pairs, cpu));
    figures.CpuSeconds = std::min(figures.CpuSeconds, cpu);
  }
  figures.PeakMB = static_cast<double>(StatusKb("VmHWM")) / 1024.0;
  const auto tiled = Groups(files);
  figures.GroupCount = tiled.size();
  if (CheckReference) {
    figures.ReferenceSeconds = ReferenceRun(files);
    figures.Identical = Groups(files) == tiled;
  }
  return figures;
}

// Measures in a child process: each library's peak is its own.
TFigures MeasureApart(std::size_t Count, int Runs, bool CheckReference) {
  int channel[2];
  TFigures figures;
  if (::pipe(channel) != 0) return figures;
  const pid_t child = ::fork();
  if (child == 0) {
    const TFigures made = Measure(Count, Runs, CheckReference);
    (void)!::write(channel[1], &made, sizeof made);
    ::_exit(0);
  }
  ::close(channel[1]);
  if (child < 0 || ::read(channel[0], &figures, sizeof figures) != sizeof figures) figures = TFigures{};
  ::close(channel[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return figures;
}

}  // namespace

int main() {
  TSettings settings(false);
  settings.Similarity = 70.0f;
  TDFinder finder;
  Settings = &settings;
  Finder = &finder;

  std::printf(
      "%u threads; record %zu bytes + compact fingerprint %zu bytes; blocks of %zu rows, tiles of %zu keys\n",
      Threads(), sizeof(TDImage), sizeof(TCompactFingerPrint), TListComparison::RowsPerBlock,
      TListComparison::TileSlots);
  std::printf("%9s %12s %11s %9s %15s %7s %8s %5s\n", "files", "pairs", "pairs/s", "seconds", "pairs/cpu-s",
              "groups", "peak MB", "load");
  // The small library once more after the large one: the fastest of its runs counts, so that the
  // ratio of the two compares runs under about the same load.
  const struct {
    std::size_t Count;
    int Runs;
    bool Reference;
  } sizes[] = {{20000, 5, false}, {100000, 2, true}, {1000000, 1, false}, {20000, 5, false}};
  std::map<std::size_t, TFigures> all;
  for (const auto& size : sizes) {
    const TFigures f = MeasureApart(size.Count, size.Runs, size.Reference);
    std::printf("%9zu %12.4g %11.4g %9.2f %15.4g %7zu %8.0f %5.1f\n", size.Count, f.Pairs,
                f.Pairs / f.Seconds, f.Seconds, f.Pairs / f.CpuSeconds, f.GroupCount, f.PeakMB, f.Load);
    if (f.Identical >= 0)
      std::printf("          reference run (a task per file): %.4g pairs/s, %.2f s; groups and scores %s\n",
                  f.Pairs / f.ReferenceSeconds, f.ReferenceSeconds, f.Identical ? "identical" : "DIFFER");
    std::fflush(stdout);
    TFigures& kept = all[size.Count];
    if (kept.Pairs == 0) kept = f;
    kept.Seconds = std::min(kept.Seconds, f.Seconds);
    kept.CpuSeconds = std::min(kept.CpuSeconds, f.CpuSeconds);
  }
  const TFigures &small = all[20000], &large = all[1000000];
  std::printf(
      "pairs/s at 10^6 / at 2x10^4: %.2f on the wall clock, %.2f per processor second   (goal >= 1; the "
      "wall clock follows the machine's load)\n",
      (large.Pairs / large.Seconds) / (small.Pairs / small.Seconds),
      (large.Pairs / large.CpuSeconds) / (small.Pairs / small.CpuSeconds));
  std::printf("10^6 comparison: %.0f s   (goal <= 600), peak %.0f MB with the records   (goal <= 2048)\n",
              large.Seconds, large.PeakMB);
  Finder = nullptr;
  Settings = nullptr;
  return 0;
}
