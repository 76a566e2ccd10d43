// The fingerprint cache with 100 000 entries: load time, look-ups per second and memory, each beside a
// reference measured in the same run (reading the same files whole; a bare hash-map probe plus a copy
// of the fingerprint bytes).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/DImage.h"
#include "engine/FingerPrint.h"
#include "engine/Storage.h"

namespace {

namespace fs = std::filesystem;

constexpr int EntryCount = 100000;

// The entries' paths, sizes and times; the cache files are written once and read by every benchmark.
struct TBenchEntry {
  std::string Path;
  std::int64_t Size;
  FILETIME LastWriteTime;
};

struct TBenchCache {
  fs::path Folder;
  std::vector<TBenchEntry> Entries;

  TBenchCache() {
    char Template[] = "/tmp/vorelane-bench-cache-XXXXXX";
    Folder = ::mkdtemp(Template);
    TStorage Cache(Folder.string(), "Bench");
    TDImage Image("/", "x", 0, FILETIME{}, FILETIME{}, FILETIME{});
    Image.Channels = 2;
    for (int i = 0; i < EntryCount; ++i) {
      Entries.push_back({"/home/user/Music/Artist " + std::to_string(i % 997) + "/Album " + std::to_string(i % 31) +
                             "/Track " + std::to_string(i) + ".mp3",
                         4000000 + i, FILETIME{static_cast<std::uint32_t>(i), 0x01D00000}});
      Use(Image, Entries.back());
      Image.Duration = 180 + i % 100;
      TFingerPrint& Print = *Image.FingerPrint;
      Print.Length = 1000;
      for (int f = 0; f < AnalysedFrames; ++f) {
        Print.Dom[f] = (f + i) % 64;
        for (int b = 0; b < FingerPrintBands; ++b) Print.Fit[f][b] = (f * b + i) % 4;
      }
      Cache.Store(Image);
    }
    Cache.Save();
  }
  ~TBenchCache() { fs::remove_all(Folder); }

  // Points the one record used by the look-ups at an entry, as the scan's records would be.
  static void Use(TDImage& Image, const TBenchEntry& Entry) {
    Image.SetFullName(Entry.Path);
    Image.Size = Entry.Size;
    Image.LastWriteTime = Entry.LastWriteTime;
  }
};

TBenchCache& Data() {
  static TBenchCache Instance;
  return Instance;
}

// One sized read per file: what any loader that holds the files whole must at least do.
std::vector<std::uint8_t> ReadAll(const fs::path& Path) {
  std::vector<std::uint8_t> Bytes(fs::file_size(Path));
  std::FILE* File = std::fopen(Path.c_str(), "rb");
  if (File) {
    if (std::fread(Bytes.data(), 1, Bytes.size(), File) != Bytes.size()) Bytes.clear();
    std::fclose(File);
  }
  return Bytes;
}

long MaxRssKb() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_maxrss;
}

void BM_ReadFilesWhole_Reference(benchmark::State& State) {
  auto& D = Data();
  for (auto _ : State) {
    auto Idx = ReadAll(D.Folder / "Bench.idx");
    auto Dat = ReadAll(D.Folder / "Bench.dat");
    benchmark::DoNotOptimize(Idx.data());
    benchmark::DoNotOptimize(Dat.data());
  }
  State.SetItemsProcessed(State.iterations() * EntryCount);
}

void BM_LoadCache(benchmark::State& State) {
  auto& D = Data();
  std::size_t Bytes = 0;
  for (auto _ : State) {
    TStorage Cache(D.Folder.string(), "Bench");
    if (Cache.Index.size() != EntryCount) State.SkipWithError("cache did not load");
    Bytes = Cache.DatStream.capacity() + Cache.IdxStream.capacity();
  }
  State.SetItemsProcessed(State.iterations() * EntryCount);
  State.counters["stream_MB"] = static_cast<double>(Bytes) / 1e6;
  State.counters["max_rss_MB"] = static_cast<double>(MaxRssKb()) / 1e3;
}

void BM_Lookup_Reference(benchmark::State& State) {
  auto& D = Data();
  std::unordered_map<std::string, std::size_t> Map;
  std::vector<std::uint8_t> Records(static_cast<std::size_t>(EntryCount) * CacheFingerPrintSize);
  for (int i = 0; i < EntryCount; ++i) Map.emplace(D.Entries[i].Path, i);
  std::vector<std::uint8_t> Out(CacheFingerPrintSize);
  TDImage Image("/", "x", 0, FILETIME{}, FILETIME{}, FILETIME{});
  int i = 0;
  for (auto _ : State) {
    TBenchCache::Use(Image, D.Entries[i]);
    auto It = Map.find(Image.GetDisplayFullName());
    std::memcpy(Out.data(), Records.data() + It->second * CacheFingerPrintSize, CacheFingerPrintSize);
    benchmark::DoNotOptimize(Out.data());
    i = (i + 1) % EntryCount;
  }
  State.SetItemsProcessed(State.iterations());
}

void BM_Fetch(benchmark::State& State) {
  auto& D = Data();
  TStorage Cache(D.Folder.string(), "Bench");
  TDImage Image("/", "x", 0, FILETIME{}, FILETIME{}, FILETIME{});
  int i = 0;
  for (auto _ : State) {
    TBenchCache::Use(Image, D.Entries[i]);
    if (!Cache.Fetch(Image)) State.SkipWithError("miss");
    i = (i + 1) % EntryCount;
  }
  State.SetItemsProcessed(State.iterations());
}

BENCHMARK(BM_ReadFilesWhole_Reference)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadCache)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Lookup_Reference)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Fetch)->Unit(benchmark::kNanosecond);

// Prints each measured benchmark's time as a ratio to its reference.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const auto& R : Runs) Times[R.benchmark_name()] = R.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::pair<const char*, const char*> Pairs[] = {
        {"BM_LoadCache/iterations:5", "BM_ReadFilesWhole_Reference/iterations:5"},
        {"BM_Fetch", "BM_Lookup_Reference"},
    };
    for (const auto& [Measured, Reference] : Pairs)
      if (Times.count(Measured) && Times.count(Reference) && Times[Reference] > 0)
        std::printf("ratio %s / %s = %.2f\n", Measured, Reference, Times[Measured] / Times[Reference]);
  }

private:
  std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Data();
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
}
