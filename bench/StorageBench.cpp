// The fingerprint cache with 100 000 entries: load time, look-ups per second and memory, each beside a
// reference measured in the same run (reading the same files whole; a bare hash-map probe plus a copy
// of the fingerprint bytes).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchSupport.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DImage.h"
#include "engine/store/Storage.h"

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
      Entries.push_back({"/home/user/Music/Artist " + std::to_string(i % 997) + "/Album " +
                             std::to_string(i % 31) + "/Track " + std::to_string(i) + ".mp3",
                         4000000 + i, FILETIME{static_cast<std::uint32_t>(i), 0x01D00000}});
      Use(Image, Entries.back());
      Fingerprint(Image, i);
      Cache.Store(Image);
    }
    Cache.Save();
  }
  ~TBenchCache() { fs::remove_all(Folder); }

  static TBenchEntry Entry(int I) {
    return {"/home/user/Music/Artist " + std::to_string(I % 997) + "/Album " + std::to_string(I % 31) +
                "/Track " + std::to_string(I) + ".mp3",
            4000000 + I, FILETIME{static_cast<std::uint32_t>(I), 0x01D00000}};
  }

  // The properties and fingerprint of entry I, as a scan would have made them.
  static void Fingerprint(TDImage& Image, int I) {
    Image.Channels = 2;
    Image.Duration = 180 + I % 100;
    TFingerPrint Print;
    Print.Length = 1000;
    for (int f = 0; f < AnalysedFrames; ++f) {
      Print.Dom[f] = (f + I) % 64;
      for (int b = 0; b < FingerPrintBands; ++b) Print.Fit[f][b] = (f * b + I) % 4;
    }
    Image.FingerPrint->Assign(Print);
  }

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

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const std::string& Field) {
  std::FILE* File = std::fopen("/proc/self/status", "r");
  char Line[256];
  long Value = -1;
  while (File && std::fgets(Line, sizeof Line, File))
    if (std::strncmp(Line, (Field + ":").c_str(), Field.size() + 1) == 0)
      Value = std::atol(Line + Field.size() + 1);
  if (File) std::fclose(File);
  return Value;
}

// The peak resident memory of one of the runs below, each in a process of its own started afresh from
// this program, so that no run's peak is another's.
double PeakBytesOf(const char* Program, const std::string& Run, const fs::path& Folder) {
  const std::string Command =
      "'" + std::string(Program) + "' --memory-run " + Run + " '" + Folder.string() + "'";
  std::FILE* Child = ::popen(Command.c_str(), "r");
  double Peak = -1;
  if (Child && std::fscanf(Child, "%lf", &Peak) != 1) Peak = -1;
  if (Child) ::pclose(Child);
  return Peak;
}

// The same entries as the cache in Folder (its paths are made again, not read from it).
std::vector<TBenchEntry> EntriesOf() {
  std::vector<TBenchEntry> Entries;
  for (int i = 0; i < EntryCount; ++i) Entries.push_back(TBenchCache::Entry(i));
  return Entries;
}

// One memory run: "none" looks up every entry in an empty cache, "loaded" in the cache of Folder,
// "stored" stores them all in an empty cache and saves it. Prints the peak resident bytes.
int MemoryRun(const std::string& Run, const fs::path& Folder) {
  const std::vector<TBenchEntry> Entries = EntriesOf();
  const fs::path Scratch = Folder / ("memory-" + Run);
  fs::remove_all(Scratch);
  fs::create_directories(Scratch);
  {
    TStorage Cache(Run == "loaded" ? Folder.string() : Scratch.string(), "Bench");
    TDImage Image("/", "x", 0, FILETIME{}, FILETIME{}, FILETIME{});
    for (int i = 0; i < EntryCount; ++i) {
      TBenchCache::Use(Image, Entries[static_cast<std::size_t>(i)]);
      if (Run == "stored") {
        TBenchCache::Fingerprint(Image, i);
        Cache.Store(Image);
      } else {
        Cache.Fetch(Image);
      }
    }
    if (Run == "stored") Cache.Save();
    std::printf("%.0f\n", static_cast<double>(StatusKb("VmHWM")) * 1024.0);
  }
  fs::remove_all(Scratch);
  return 0;
}

// Memory per entry of a cache of EntryCount entries beyond an empty one doing the same look-ups:
// loaded and asked for every entry, and filled by stores and saved.
void PrintMemoryPerEntry(const char* Program) {
  auto& D = Data();
  const double None = PeakBytesOf(Program, "none", D.Folder);
  const double Loaded = PeakBytesOf(Program, "loaded", D.Folder);
  const double Stored = PeakBytesOf(Program, "stored", D.Folder);
  double Names = 0;
  for (const auto& Entry : D.Entries) Names += static_cast<double>(Entry.Path.size());
  Names /= EntryCount;
  std::printf(
      "cache memory per entry beyond its %.0f-byte file name, peak over %d entries against an empty "
      "cache:\n  loaded and looked up %.0f bytes, stored and saved %.0f bytes   (goal <= 1024)\n",
      Names, EntryCount, (Loaded - None) / EntryCount - Names, (Stored - None) / EntryCount - Names);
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
  for (auto _ : State) {
    TStorage Cache(D.Folder.string(), "Bench");
    if (Cache.Index.size() != EntryCount) State.SkipWithError("cache did not load");
  }
  State.SetItemsProcessed(State.iterations() * EntryCount);
}

// One write per file of what a save writes: what any writer of the whole pair must at least do.
void BM_WriteFilesWhole_Reference(benchmark::State& State) {
  auto& D = Data();
  const auto Idx = ReadAll(D.Folder / "Bench.idx"), Dat = ReadAll(D.Folder / "Bench.dat");
  for (auto _ : State)
    for (const auto* Bytes : {&Idx, &Dat}) {
      std::FILE* File = std::fopen((D.Folder / "Copy").c_str(), "wb");
      if (!File || std::fwrite(Bytes->data(), 1, Bytes->size(), File) != Bytes->size())
        State.SkipWithError("write");
      if (File) std::fclose(File);
    }
  State.SetItemsProcessed(State.iterations() * EntryCount);
}

// A save after one new entry: every record is written again from the entries held.
void BM_SaveCache(benchmark::State& State) {
  auto& D = Data();
  const fs::path Folder = D.Folder / "save";
  fs::create_directories(Folder);
  fs::copy_file(D.Folder / "Bench.idx", Folder / "Bench.idx", fs::copy_options::overwrite_existing);
  fs::copy_file(D.Folder / "Bench.dat", Folder / "Bench.dat", fs::copy_options::overwrite_existing);
  TStorage Cache(Folder.string(), "Bench");
  TDImage Image("/", "new.mp3", 1, FILETIME{}, FILETIME{}, FILETIME{});
  for (auto _ : State) {
    Cache.Store(Image);  // the pair is no longer the one on disk
    Cache.Save();
  }
  State.SetItemsProcessed(State.iterations() * EntryCount);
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
BENCHMARK(BM_WriteFilesWhole_Reference)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveCache)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lookup_Reference)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Fetch)->Unit(benchmark::kNanosecond);

// Each measured run against the reference it is read with.
const std::vector<std::pair<std::string, std::string>> RatioPairs = {
    {"BM_LoadCache/iterations:5", "BM_ReadFilesWhole_Reference/iterations:5"},
    {"BM_SaveCache/iterations:3", "BM_WriteFilesWhole_Reference/iterations:3"},
    {"BM_Fetch", "BM_Lookup_Reference"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--memory-run") return MemoryRun(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  Data();
  TTimeRatioReporter Reporter(RatioPairs);
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  PrintMemoryPerEntry(argv[0]);
  benchmark::Shutdown();
}
