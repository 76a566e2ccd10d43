// Comparison by sound of one large cluster of alike files (10 000 and 20 000 re-encodings and copies
// of one piece, as the same jingle or a sample pack copied many times): the scan's comparison in tiles
// beside the reference, a comparison task per file with the pairs joined in file order, on every
// processor. Each is run in a process of its own, so that each peak memory is its own.
// Goals: the tiled comparison's peak at most 2 x the reference's, its time at most 1.5 x, and its
// groups, IDs and scores exactly the reference's.
#include <cstdio>
#include <vector>

#include "ComparisonSupport.h"

namespace {

using namespace bench;

// Every file alike every other: re-encodings of one piece a little apart (every tenth an exact copy),
// of about one duration, so that no pair fails the duration pre-filter and every pair is scored.
TFileRecords Cluster(std::size_t Count) {
  TRandom rng{Count};
  TFingerPrint piece = RandomPrint(rng);
  piece.Pack();
  TFileRecords files;
  files.reserve(Count);
  for (std::size_t i = 0; i < Count; ++i) {
    auto file = std::make_unique<TDImage>("/samples/pack " + std::to_string(i % 100) + "/",
                                          "jingle " + std::to_string(i) + ".wav", 2000000, FILETIME{},
                                          FILETIME{}, FILETIME{});
    file->Channels = 2;
    file->Duration = 200 + static_cast<std::int32_t>(rng.Next() % 3);
    if (i % 10 == 0)
      file->FingerPrint->Assign(piece);
    else
      file->FingerPrint->Assign(Reencoded(piece, static_cast<std::int32_t>(rng.Next() % 150), rng));
    files.push_back(std::move(file));
  }
  return files;
}

struct TRun {
  std::size_t Count;
  bool Tiled;
};

struct TFigures {
  double Seconds = 0, PeakMB = 0, RecordsMB = 0, Load = 0;
  std::size_t GroupCount = 0, Grouped = 0;
  std::uint64_t Digest = 0;
};

TFigures Measure(const void* Argument) {
  const TRun& run = *static_cast<const TRun*>(Argument);
  TFigures figures;
  TFileRecords files = Cluster(run.Count);
  figures.RecordsMB = PeakMB();
  figures.Load = LoadAverage();
  double pairs = 0, cpu = 0;
  figures.Seconds = run.Tiled ? TiledRun(files, pairs, cpu) : ReferenceRun(files);
  figures.PeakMB = PeakMB();
  figures.GroupCount = Finder->Groups.size();
  for (const auto& group : Finder->Groups) figures.Grouped += group->Count();
  figures.Digest = OutcomeDigest(files);
  return figures;
}

}  // namespace

int main() {
  TSettings settings(false);
  settings.Similarity = 70.0f;
  TDFinder finder;
  Settings = &settings;
  Finder = &finder;

  std::printf("%u threads; one cluster of alike files, every pair scored\n", Threads());
  std::printf("%7s %-10s %9s %8s %10s %7s %8s %5s\n", "files", "path", "seconds", "peak MB", "records MB",
              "groups", "grouped", "load");
  bool met = true;
  for (const std::size_t count : {10000u, 20000u}) {
    TRun perFile{count, false}, tiled{count, true};
    const TFigures reference = MeasureApart(&Measure, &perFile);
    const TFigures f = MeasureApart(&Measure, &tiled);
    for (const auto& [name, row] : {std::pair{"per file", &reference}, std::pair{"tiled", &f}})
      std::printf("%7zu %-10s %9.2f %8.0f %10.0f %7zu %8zu %5.1f\n", count, name, row->Seconds, row->PeakMB,
                  row->RecordsMB, row->GroupCount, row->Grouped, row->Load);
    const double memory = f.PeakMB / reference.PeakMB, time = f.Seconds / reference.Seconds;
    const bool identical = f.Digest == reference.Digest && f.Grouped == count;
    std::printf(
        "%7zu tiled / per file: peak %.2f x (goal <= 2), time %.2f x (goal <= 1.5); groups, IDs and scores "
        "%s\n",
        count, memory, time, identical ? "identical" : "DIFFER");
    std::fflush(stdout);
    met = met && memory <= 2.0 && time <= 1.5 && identical;
  }
  std::printf("cluster goals %s\n", met ? "met" : "NOT MET");
  Finder = nullptr;
  Settings = nullptr;
  return 0;
}
