// Opening and saving a project of 200 000 files: opening beside reading the same file whole and beside
// making the same records without a file, saving beside writing the same bytes whole and beside
// opening; the peak memory of each beside that of making the records; each reference measured in the
// same run.
// "--write N FILE" writes a project of N files; "--load FILE" opens one and prints its peak memory;
// "--save N FILE" makes the records of N files, saves them and prints its peak memory and the seconds
// the save took.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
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
  TDFinder Engine;
  std::vector<std::unique_ptr<TDImage>>& Files = Engine.Files;
  std::vector<std::unique_ptr<TDGroup>>& Groups = Engine.Groups;
  std::vector<TFolderEntry>& Folders = Engine.Folders;

  explicit TRecords(int Count) {
    Folders = {{"/home/user/Music/", 0}, {"/media/backup/Music/", 1}};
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
  const TRecords Records(Count);
  TProject Project;
  Project.CacheName = "Default";
  std::string Error;
  if (Project.SaveAs(FileName, Error, &Records.Engine)) return 0;
  std::fprintf(stderr, "%s\n", Error.c_str());
  return 1;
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

// Prints the files saved, the peak resident bytes of making their records and saving them, and the
// seconds the save took.
int SaveOnce(int Count, const std::string& FileName) {
  const TRecords Records(Count);
  TProject Project;
  std::string Error;
  const auto Start = std::chrono::steady_clock::now();
  if (!Project.SaveAs(FileName, Error, &Records.Engine)) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  const std::chrono::duration<double> Took = std::chrono::steady_clock::now() - Start;
  std::printf("%zu %.0f %.3f\n", Records.Files.size(), static_cast<double>(StatusKb("VmHWM")) * 1024.0,
              Took.count());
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
  const double Saved = PeakOf(
      Program, "--save " + std::to_string(FileCount) + " '" + (Data().Folder / "Saved.vlpf").string() + "'");
  std::printf(
      "project of %d files (%.0f MB): peak memory of opening it %.0f MB, of saving it %.0f MB, of making its "
      "records %.0f MB\n",
      FileCount, static_cast<double>(fs::file_size(Data().File)) / 1048576.0, Loaded / 1048576.0,
      Saved / 1048576.0, Made / 1048576.0);
  if (Made > 0) {
    std::printf("ratio peak memory open / records = %.2f\n", Loaded / Made);
    std::printf("ratio peak memory save / records = %.2f\n", Saved / Made);
  }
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

// One write of the project's bytes, made safe on disk: what any writer of it must at least do.
void BM_WriteFileWhole_Reference(benchmark::State& State) {
  const std::string Bytes = [] {
    std::FILE* In = std::fopen(Data().File.c_str(), "rb");
    std::string Read(fs::file_size(Data().File), '\0');
    if (!In || std::fread(Read.data(), 1, Read.size(), In) != Read.size()) Read.clear();
    if (In) std::fclose(In);
    return Read;
  }();
  const fs::path Out = Data().Folder / "Whole.vlpf";
  for (auto _ : State) {
    std::FILE* File = std::fopen(Out.c_str(), "wb");
    if (!File || std::fwrite(Bytes.data(), 1, Bytes.size(), File) != Bytes.size() || std::fflush(File) != 0 ||
        ::fsync(::fileno(File)) != 0)
      State.SkipWithError("write");
    if (File) std::fclose(File);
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

void BM_SaveProject(benchmark::State& State) {
  static const TRecords Records(FileCount);
  const std::string File = (Data().Folder / "Saved.vlpf").string();
  for (auto _ : State) {
    TProject Project;
    std::string Error;
    if (!Project.SaveAs(File, Error, &Records.Engine)) State.SkipWithError("project not saved");
  }
  State.SetItemsProcessed(State.iterations() * FileCount);
}

BENCHMARK(BM_ReadFileWhole_Reference)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MakeRecords_Reference)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteFileWhole_Reference)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening a project against reading its file whole and against making its records alone; saving it
// against writing its bytes whole and against opening it.
const std::vector<std::pair<std::string, std::string>> RatioPairs = {
    {"BM_OpenProject/iterations:3", "BM_ReadFileWhole_Reference/iterations:3"},
    {"BM_OpenProject/iterations:3", "BM_MakeRecords_Reference/iterations:3"},
    {"BM_SaveProject/iterations:3", "BM_WriteFileWhole_Reference/iterations:3"},
    {"BM_SaveProject/iterations:3", "BM_OpenProject/iterations:3"},
};

}  // namespace

int main(int argc, char** argv) {
  static TSettings Options(false);
  Settings = &Options;
  if (argc == 4 && std::string(argv[1]) == "--write") return WriteProject(std::atoi(argv[2]), argv[3]);
  if (argc == 3 && std::string(argv[1]) == "--load") return LoadOnce(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--records") return MakeRecordsOnce(std::atoi(argv[2]));
  if (argc == 4 && std::string(argv[1]) == "--save") return SaveOnce(std::atoi(argv[2]), argv[3]);
  benchmark::Initialize(&argc, argv);
  Data();
  TTimeRatioReporter Reporter(RatioPairs);
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  PrintMemory(argv[0]);
  benchmark::Shutdown();
}
