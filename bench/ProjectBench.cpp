// Opening a project of 200 000 files: its time beside reading the same file whole and beside making
// the same records without a file, and its peak memory beside the latter, each reference measured in
// the same run.
// "--write N FILE" writes a project of N files; "--load FILE" opens one and prints its peak memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "engine/results/DFinder.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "engine/store/ProjectReader.h"

namespace {

namespace fs = std::filesystem;

constexpr int FileCount = 200000;

// Groups of three files, with paths, sizes and scores as a scan of a music library leaves them.
struct TRecords {
  std::vector<std::unique_ptr<TDImage>> Files;
  std::vector<std::unique_ptr<TDGroup>> Groups;
  std::vector<TFolderEntry> Folders{{"/home/user/Music/", 0}, {"/media/backup/Music/", 1}};

  explicit TRecords(int Count) {
    Files.reserve(static_cast<std::size_t>(Count));
    for (int i = 0; i < Count; ++i) {
      if (i % 3 == 0) {
        Groups.push_back(std::make_unique<TDGroup>());
        Groups.back()->ID = static_cast<std::int32_t>(Groups.size());
      }
      const std::string Folder = std::string(i % 2 ? "/media/backup/Music/" : "/home/user/Music/") +
                                 "Artist " + std::to_string(i % 997) + "/";
      auto File = std::make_unique<TDImage>(Folder, "Track " + std::to_string(i) + ".mp3", 4000000 + i,
                                            FILETIME{static_cast<std::uint32_t>(i), 0x01D00000},
                                            FILETIME{7, 0x01D00000}, FILETIME{9, 0x01D00000});
      File->Similarity = 0.9123f;
      File->BitRate = 320;
      File->SampleRate = 44100;
      File->BitsPerSample = 16;
      File->Channels = 2;
      File->Duration = 180 + i % 100;
      File->CheckState = i % 3 ? fcsAutoChecked : fcsUnchecked;
      File->Group = Groups.back().get();
      Groups.back()->Add(File.get());
      Files.push_back(std::move(File));
    }
  }
};

long StatusKb(const char* Field) {
  std::FILE* File = std::fopen("/proc/self/status", "r");
  char Line[256];
  long Value = -1;
  const std::size_t Length = std::strlen(Field);
  while (File && std::fgets(Line, sizeof Line, File))
    if (std::strncmp(Line, Field, Length) == 0 && Line[Length] == ':') Value = std::atol(Line + Length + 1);
  if (File) std::fclose(File);
  return Value;
}

int WriteProject(int Count, const std::string& FileName) {
  TProject Project;
  std::string Error;
  {
    const TRecords Records(Count);
    const std::string Bytes =
        EncodeProjectFile(ComposeProjectDocument(Records.Groups, Records.Folders, "Default"));
    std::FILE* File = std::fopen(FileName.c_str(), "wb");
    if (!File || std::fwrite(Bytes.data(), 1, Bytes.size(), File) != Bytes.size()) Error = "cannot write";
    if (File) std::fclose(File);
  }
  if (!Error.empty()) std::fprintf(stderr, "%s: %s\n", FileName.c_str(), Error.c_str());
  return Error.empty() ? 0 : 1;
}

// Prints the files loaded and the peak resident bytes of this process.
int LoadOnce(const std::string& FileName) {
  TDFinder Engine;
  TProject Project;
  std::string Error;
  if (!LoadProject(FileName, Engine, Project, Error)) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  std::printf("%zu %.0f\n", Engine.Files.size(), static_cast<double>(StatusKb("VmHWM")) * 1024.0);
  return 0;
}

// Prints the peak resident bytes of making the records of Count files, as the reference of a load.
int MakeRecordsOnce(int Count) {
  const TRecords Records(Count);
  std::printf("%zu %.0f\n", Records.Files.size(), static_cast<double>(StatusKb("VmHWM")) * 1024.0);
  return 0;
}

struct TBenchProject {
  fs::path Folder;
  fs::path File;
  TBenchProject() {
    char Template[] = "/tmp/vorelane-bench-project-XXXXXX";
    Folder = ::mkdtemp(Template);
    File = Folder / "Bench.vlpf";
    if (WriteProject(FileCount, File.string()) != 0) std::exit(1);
  }
  ~TBenchProject() { fs::remove_all(Folder); }
};

TBenchProject& Data() {
  static TBenchProject Instance;
  return Instance;
}

// The peak resident bytes a child run of this program prints second.
double PeakOf(const char* Program, const std::string& Arguments) {
  const std::string Command = "'" + std::string(Program) + "' " + Arguments;
  std::FILE* Child = ::popen(Command.c_str(), "r");
  double Files = 0, Peak = -1;
  if (Child && std::fscanf(Child, "%lf %lf", &Files, &Peak) != 2) Peak = -1;
  if (Child) ::pclose(Child);
  return Peak;
}

void PrintMemory(const char* Program) {
  const std::string File = "'" + Data().File.string() + "'";
  const double Loaded = PeakOf(Program, "--load " + File);
  const double Made = PeakOf(Program, "--records " + std::to_string(FileCount));
  std::printf(
      "project of %d files (%.0f MB): peak memory of opening it %.0f MB, of making its records %.0f MB\n",
      FileCount, static_cast<double>(fs::file_size(Data().File)) / 1048576.0, Loaded / 1048576.0,
      Made / 1048576.0);
  if (Made > 0) std::printf("ratio peak memory open / records = %.2f\n", Loaded / Made);
}

// One read of the whole file: what any reader of it must at least do.
void BM_ReadFileWhole_Reference(benchmark::State& State) {
  const fs::path& File = Data().File;
  std::vector<char> Bytes(fs::file_size(File));
  for (auto _ : State) {
    std::FILE* In = std::fopen(File.c_str(), "rb");
    if (!In || std::fread(Bytes.data(), 1, Bytes.size(), In) != Bytes.size()) State.SkipWithError("read");
    if (In) std::fclose(In);
    benchmark::DoNotOptimize(Bytes.data());
  }
  State.SetItemsProcessed(State.iterations() * FileCount);
}

// The records a project of FileCount files holds, made without a file: what any reader must at least make.
void BM_MakeRecords_Reference(benchmark::State& State) {
  for (auto _ : State) {
    const TRecords Records(FileCount);
    benchmark::DoNotOptimize(Records.Files.data());
  }
  State.SetItemsProcessed(State.iterations() * FileCount);
}

void BM_OpenProject(benchmark::State& State) {
  for (auto _ : State) {
    TDFinder Engine;
    TProject Project;
    std::string Error;
    if (!LoadProject(Data().File.string(), Engine, Project, Error) || Engine.Files.size() != FileCount)
      State.SkipWithError("project did not load");
  }
  State.SetItemsProcessed(State.iterations() * FileCount);
}

BENCHMARK(BM_ReadFileWhole_Reference)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MakeRecords_Reference)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening a project against reading its file whole and against making its records alone.
const std::vector<std::pair<std::string, std::string>> RatioPairs = {
    {"BM_OpenProject/iterations:3", "BM_ReadFileWhole_Reference/iterations:3"},
    {"BM_OpenProject/iterations:3", "BM_MakeRecords_Reference/iterations:3"},
};

}  // namespace

int main(int argc, char** argv) {
  static TSettings Options(false);
  Settings = &Options;
  if (argc == 4 && std::string(argv[1]) == "--write") return WriteProject(std::atoi(argv[2]), argv[3]);
  if (argc == 3 && std::string(argv[1]) == "--load") return LoadOnce(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--records") return MakeRecordsOnce(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  Data();
  TTimeRatioReporter Reporter(RatioPairs);
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  PrintMemory(argv[0]);
  benchmark::Shutdown();
}
