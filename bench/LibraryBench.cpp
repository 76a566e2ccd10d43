// Comparison by sound over synthetic music libraries of 2x10^4, 10^5 and 10^6 files on every
// processor: the pairs the duration pre-filter lets through, pairs per second and wall time of the
// scan's comparison, and the peak memory of the records and the comparison together. Durations are
// those of music (2 to 8 minutes, most near 4); 3 % of the files are re-encodings of another one,
// scored near the 70 % threshold. At 10^5 the groups are checked against the reference run, a
// comparison task per file with the pairs joined in file order, whose rate is printed beside.
// Goals: pairs/s at 10^6 at least that at 2x10^4; the 10^6 comparison within 10 minutes and 2 GB.
// Each library is made and compared in a process of its own, so that each peak is its own.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ComparisonSupport.h"

namespace {

using namespace bench;

TFileRecords Library(std::size_t Count) {
  TRandom rng{Count};
  TFileRecords files;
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

struct TFigures {
  double Pairs = 0, Seconds = 1e30, CpuSeconds = 1e30, ReferenceSeconds = 0, PeakMB = 0, Load = 0;
  std::size_t GroupCount = 0;
  int Identical = -1;  // -1 not checked
};

struct TSize {
  std::size_t Count;
  int Runs;
  bool Reference;
};

TFigures Measure(const void* Argument) {
  const TSize& size = *static_cast<const TSize*>(Argument);
  TFigures figures;
  TFileRecords files = Library(size.Count);
  figures.Load = LoadAverage();
  for (int run = 0; run < size.Runs; ++run) {
    double cpu = 0;
    figures.Seconds = std::min(figures.Seconds, TiledRun(files, figures.Pairs, cpu));
    figures.CpuSeconds = std::min(figures.CpuSeconds, cpu);
  }
  figures.PeakMB = PeakMB();
  const auto tiled = Groups(files);
  figures.GroupCount = tiled.size();
  if (size.Reference) {
    figures.ReferenceSeconds = ReferenceRun(files);
    figures.Identical = Groups(files) == tiled;
  }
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
  const TSize sizes[] = {{20000, 5, false}, {100000, 2, true}, {1000000, 1, false}, {20000, 5, false}};
  std::map<std::size_t, TFigures> all;
  for (const TSize& size : sizes) {
    const TFigures f = MeasureApart(&Measure, &size);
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
