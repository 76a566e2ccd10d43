// The scan without a window: its entry point, the switch checks, and TDFinder's run from list files
// to the result file.
#include "engine/run/CommandLine.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "engine/base/FileTimes.h"
#include "engine/base/Files.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/Switches.h"
#include "engine/base/ThreadPool.h"
#include "engine/base/WordMatch.h"
#include "engine/collect/FindFile.h"
#include "engine/compare/Comparer.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DFinder.h"
#include "engine/scan/FingerprintTask.h"
#include "engine/settings/Log.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Storage.h"
#include "engine/store/TextFiles.h"
#include "platform/FreeNames.h"

namespace {

// The search record of one existing regular file, or false.
bool StatFile(const std::string& Path, TSearchRec& Rec) {
  return ReadSearchRec(AT_FDCWD, Path.c_str(), Rec) && !(Rec.Attr & faDirectory);
}

// A list line as a full path: without a long-path prefix, relative lines taken from the current folder,
// "." and ".." resolved by their text, so one file has one display path and one cache key.
std::string FullPathOfLine(const std::string& Line) {
  std::string Path = StripLongPathPrefix(Line);
  if (Path.empty()) return Path;
  if (Path.front() != '/') Path = (std::filesystem::current_path() / Path).string();
  return FoldPathText(Path);
}

bool HasWildcard(const std::string& Name) { return Name.find_first_of("*?") != std::string::npos; }

// The result file has one record per line and no escape: a path holding a line break cannot be
// written into it whole.
bool HoldsLineBreak(const std::string& Path) { return Path.find_first_of("\r\n") != std::string::npos; }

// The path on one line of a message: its line breaks shown as \r and \n.
std::string OnOneLine(const std::string& Path) {
  std::string Text;
  for (char C : Path)
    Text += C == '\n' ? std::string("\\n") : C == '\r' ? std::string("\\r") : std::string(1, C);
  return Text;
}

// The first regular file of Folder, in name order, whose name matches Mask ("*" and "?"). What a
// stopped run left half written beside a file is no match, as the folder scan lists none.
bool FirstMatch(const std::string& Folder, const std::string& Mask, TSearchRec& Rec) {
  std::error_code Ec;
  std::vector<std::string> Names;
  for (std::filesystem::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
    std::string Name = It->path().filename().string();
    if (MatchesMask(Name, Mask) && !IsFileWrittenBeside(Name)) Names.push_back(std::move(Name));
  }
  std::sort(Names.begin(), Names.end());
  for (const std::string& Name : Names)
    if (StatFile(Folder + Name, Rec)) return true;
  return false;
}

std::int32_t Processors() {
  return static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

std::uint8_t PriorityIndex() { return Settings ? static_cast<std::uint8_t>(Settings->Priority) : 2; }

bool HasFingerPrint(const TDImage& File) {
  return File.Channels != 0 && File.FingerPrint && File.FingerPrint->Valid();
}

bool SamePhysicalFile(const TDImage& A, const TDImage& B) {
  return (A.Device != 0 || A.Inode != 0) && A.Device == B.Device && A.Inode == B.Inode;
}

// The score as a percentage with one decimal, the same in every locale: 0.875 -> "87.5%".
std::string ScoreText(float Score) {
  const double Tenths = std::nearbyint(static_cast<double>(Score) * 1000.0);
  char Buffer[32];
  auto [End, Ec] = std::to_chars(Buffer, Buffer + sizeof Buffer, Tenths / 10.0, std::chars_format::fixed, 1);
  if (Ec != std::errc()) return "?";
  return std::string(Buffer, End) + "%";
}

// Only a result file (or a link standing in its place) is removed: never a folder, even an empty one.
void RemoveStaleResult(const std::string& ResultFile) {
  std::error_code Ec;
  if (ResultFile.empty()) return;
  const auto Kind = std::filesystem::symlink_status(ResultFile, Ec).type();
  if (Kind == std::filesystem::file_type::regular || Kind == std::filesystem::file_type::symlink)
    std::filesystem::remove(ResultFile, Ec);
}

// The run once the switch checks passed.
int RunChecked(TDFinder& Engine, const std::string& CachePath) {
  std::error_code ec;
  // The result file replaces what "-log" names, and a failing run removes it: never a folder's place.
  if (std::filesystem::is_directory(Engine.ResultFile, ec)) {
    LogAndTell("*** Error: \"-log\" names a folder, not a result file: " + Engine.ResultFile);
    return ExitResultFileFailed;
  }
  return Engine.RunCommandLine(CachePath);
}

}  // namespace

bool FindListLine(const std::string& Line, std::string& Folder, TSearchRec& Rec) {
  // No file name holds a NUL: the system would look the path up only as far as it.
  if (Line.find('\0') != std::string::npos) return false;
  const std::string Path = FullPathOfLine(Line);
  if (Path.empty()) return false;
  Folder = Path.substr(0, Path.rfind('/') + 1);
  if (StatFile(Path, Rec)) return true;
  const std::string Name = Path.substr(Folder.size());
  return HasWildcard(Name) && FirstMatch(Folder, Name, Rec);
}

int CheckCommandLineSwitches(const std::vector<std::string>& args, TDFinder& Engine, std::string& cachePath,
                             std::string* Reason) {
  int exitCode = 0;
  std::string why;
  const auto fail = [&](int Code, std::string Text) {
    exitCode = Code;
    why = "*** Error: " + std::move(Text);
  };
  std::string value;

  if (GetSwitchValue(args, "-src_list", value)) Engine.SrcListFile = value;
  std::error_code ec;
  if (value.empty())
    fail(ExitSourceListMissing, "\"-src_list\" is missing or has no value: no source list file");
  else if (!std::filesystem::is_regular_file(value, ec))
    fail(ExitSourceListMissing, "Could not find \"-src_list\" file: " + value);

  if (GetSwitchValue(args, "-target_list", value)) Engine.TargetListFile = value;

  if (GetSwitchValue(args, "-log", value)) Engine.ResultFile = value;
  if (TrimBlanks(value).empty()) fail(ExitResultFileMissing, "\"-log\" is missing or blank: no result file");

  if (Settings) {
    // The stored similarity is never used here: "-s" or 70. A number too large for any integer is
    // simply above 100: it finds nothing.
    float similarity = 70;
    if (GetSwitchValue(args, "-s", value) && IsAllDigits(value)) {
      similarity = 0;
      for (char c : value) similarity = std::min(similarity * 10 + static_cast<float>(c - '0'), 1e6f);
    }
    Settings->Similarity = similarity;
  }

  cachePath.clear();
  if (!GetSwitchValue(args, "-db", cachePath))
    fail(ExitCacheMissing, "\"-db\" is missing: no fingerprint cache");

  if (HasSwitch(args, "-p")) Engine.PSwitch = true;
  if (Reason) *Reason = why;
  return exitCode;
}

int RunCommandLineMode(const std::vector<std::string>& params, const std::string& wholeCommandLine) {
  auto settings = std::make_unique<TSettings>();
  Settings = settings.get();
  auto finder = std::make_unique<TDFinder>();
  Finder = finder.get();
  std::unique_ptr<TLog> log;
  if (Settings->EnableLog) {
    log = std::make_unique<TLog>();
    log->SetMessageMode(lmmSimple);
    log->SetFileName(DefaultLogFileName());
    AppLog = log.get();
  }

  int exitCode = 0;
  try {
    LogIfEnabled("Command line: " + wholeCommandLine);
    std::string cachePath, reason;
    exitCode = CheckCommandLineSwitches(params, *Finder, cachePath, &reason);
    if (exitCode == 0)
      exitCode = RunChecked(*Finder, cachePath);
    else
      LogAndTell(reason);
  } catch (...) {
    // Whatever the scan raised, the run ends normally with the checks' result.
  }

  Finder = nullptr;
  finder.reset();
  FreeCache();
  Settings = nullptr;
  settings.reset();
  AppLog = nullptr;
  log.reset();
  return exitCode;
}

void TDFinder::LoadFileList(std::vector<std::string>& List, std::vector<std::unique_ptr<TDImage>>& Records) {
  // For the whole load the engine's list is Records, so that AddFile and RemoveFile act on it; each
  // list has its own identities, so a file may be a source and a target at once.
  std::set<std::pair<std::uint64_t, std::uint64_t>> OwnIdentities;
  std::swap(Files, Records);
  std::swap(Identities, OwnIdentities);
  struct TRestore {
    TDFinder& F;
    std::vector<std::unique_ptr<TDImage>>& Records;
    std::set<std::pair<std::uint64_t, std::uint64_t>>& Ids;
    ~TRestore() {
      std::swap(F.Files, Records);
      std::swap(F.Identities, Ids);
      F.FileCount = static_cast<std::int32_t>(F.Files.size());
    }
  } Restore{*this, Records, OwnIdentities};

  {
    TThreadPool Pool(Processors(), PriorityIndex(), LogIfEnabled);
    std::size_t i = 0;
    while (i < List.size()) {
      TDImage* Image = nullptr;
      try {
        TSearchRec Rec;
        std::string Folder;
        if (!FindListLine(List[i], Folder, Rec)) {
          List.erase(List.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        if (HoldsLineBreak(Folder + Rec.Name)) {
          LogAndTell("*** Left out: the result file cannot hold a path with a line break: " +
                     OnOneLine(Folder + Rec.Name));
          List.erase(List.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        Image = AddFile(std::make_unique<TDImage>(Folder, Rec));
        FileCount = static_cast<std::int32_t>(Files.size());
        if (!Image) {  // a second name of a file already listed
          List.erase(List.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        FetchOrFingerprint(*Image, Pool, TCacheHitFacts::hfNone);
        ++i;
      } catch (const std::exception& E) {
        List.erase(List.begin() + static_cast<std::ptrdiff_t>(i));
        if (Image) RemoveFile(Image);
        LogIfEnabled(std::string("*** Error: ") + E.what());
      }
    }
  }  // the pool waits for its running tasks

  for (std::size_t i = Files.size(); i-- > 0;)
    if (!HasFingerPrint(*Files[i])) RemoveFile(Files[i].get());
}

int TDFinder::RunCommandLine(const std::string& CachePath) {
  ClearResults();
  AbortScan = false;
  try {
    std::error_code Ec;
    if (!std::filesystem::is_regular_file(SrcListFile, Ec)) {
      LogAndTell("*** Error: Could not find \"-src_list\" file: " + SrcListFile);
      RemoveStaleResult(ResultFile);
      return ExitSourceListMissing;
    }
    std::vector<std::string> SourceLines = LoadTextLines(SrcListFile);
    const bool Blank = CachePath.find_first_not_of(" \t") == std::string::npos;
    const bool NoFolder = CachePath.find('/') == std::string::npos;
    if (Blank || NoFolder || CachePath.back() == '/') {
      LogAndTell("*** Error: \"-db\" " +
                 (Blank      ? std::string("has no cache path")
                  : NoFolder ? "\"" + CachePath + "\" has no folder"
                             : "\"" + CachePath + "\" has no file name") +
                 ": it takes the path of the fingerprint cache with its folder, such as ./" +
                 (Blank || !NoFolder ? std::string("prints") : CachePath));
      RemoveStaleResult(ResultFile);
      return ExitCacheFailed;
    }

    {
      std::lock_guard<std::mutex> Lock(CacheLock);
      Cache.reset();
      try {
        Cache = TStorage::AtPath(CachePath);
      } catch (const std::exception& E) {
        Cache.reset();
        LogAndTell(std::string("*** Error: ") + E.what());
        RemoveStaleResult(ResultFile);
        return ExitCacheFailed;
      }
      if (!Cache->LoadError().empty())
        LogIfEnabled("*** Cache \"" + CachePath +
                     "\" could not be read and starts empty: " + Cache->LoadError());
    }

    std::vector<std::unique_ptr<TDImage>> Sources;
    std::vector<std::string> TargetLines;
    if (!TargetListFile.empty() && std::filesystem::is_regular_file(TargetListFile, Ec))
      TargetLines = LoadTextLines(TargetListFile);

    if (!SourceLines.empty()) LoadFileList(SourceLines, Sources);
    if (!TargetLines.empty()) LoadFileList(TargetLines, Files);

    int ExitCode = 0;
    {
      std::lock_guard<std::mutex> Lock(CacheLock);
      try {
        Cache->Save();
      } catch (const std::exception& E) {
        // The fingerprints are in the records: the comparison still runs, but the run says it failed.
        LogAndTell(std::string("*** Error: the cache could not be saved: ") + E.what());
        ExitCode = ExitCacheFailed;
      }
      Cache.reset();
    }

    const bool AgainstTargets = !TargetLines.empty() && !Files.empty();
    const bool AmongSources = TargetLines.empty() && Files.empty();
    {
      // Among the sources, pairs join in source order, so the groups are the same on every run.
      TThreadPool Pool(Processors(), PriorityIndex(), LogIfEnabled);
      if (AmongSources) TListComparison(Sources, SimilarityThreshold()).Run(Pool, {});
      for (std::size_t i = 0; i < Sources.size() && AgainstTargets; ++i) {
        auto Task = std::make_unique<TComparer>(Sources[i].get(), -1, &Files, true);
        Pool.Queue(TPoolTask{&CompareTask, Task.get()});
        Task.release();  // the task frees itself
      }
    }

    // Targets join groups without their own group link: a group's list says who is held.
    std::unordered_set<const TDImage*> Held;
    for (const auto& G : Groups) Held.insert(G->Items.begin(), G->Items.end());
    for (std::size_t i = Files.size(); i-- > 0;)
      if (!Held.count(Files[i].get())) RemoveFile(Files[i].get());

    // Groups in source order: with targets the tasks finish in any order.
    std::unordered_map<const TDImage*, std::size_t> SourceOrder;
    for (std::size_t i = 0; i < Sources.size(); ++i) SourceOrder[Sources[i].get()] = i;
    auto OrderOf = [&](const std::unique_ptr<TDGroup>& G) {
      const auto It = G->Items.empty() ? SourceOrder.end() : SourceOrder.find(G->Items.front());
      return It == SourceOrder.end() ? Sources.size() : It->second;
    };
    std::stable_sort(Groups.begin(), Groups.end(),
                     [&](const auto& A, const auto& B) { return OrderOf(A) < OrderOf(B); });

    std::vector<std::string> Lines;
    for (const auto& G : Groups) {
      if (G->Items.empty()) continue;
      const TDImage& Source = *G->Items.front();
      std::vector<std::string> Duplicates;
      for (std::size_t k = 1; k < G->Items.size(); ++k) {
        const TDImage& File = *G->Items[k];
        // One physical file named in both lists is never its own duplicate.
        if (SamePhysicalFile(Source, File) || !HasFingerPrint(Source) || !HasFingerPrint(File)) continue;
        Duplicates.push_back("*** DUPLICATE " + std::to_string(Duplicates.size() + 1) + " (SIMILARITY " +
                             ScoreText(Source.FingerPrint->Similarity(*File.FingerPrint)) +
                             ") *** : " + File.GetDisplayFullName());
      }
      if (Duplicates.empty()) continue;
      Lines.push_back("* DUPLICATES OF * : " + Source.GetDisplayFullName());
      Lines.insert(Lines.end(), Duplicates.begin(), Duplicates.end());
    }
    Groups.clear();  // they refer to the run's own source records

    try {
      WriteFileAtomically(ResultFile, JoinCrLfLines(Lines));
    } catch (const std::exception& E) {
      LogAndTell(std::string("*** Error: ") + E.what());
      RemoveStaleResult(ResultFile);
      return ExitResultFileFailed;
    }
    return ExitCode;
  } catch (const std::exception& E) {
    LogAndTell(std::string("*** Error: ") + E.what());
  } catch (...) {
    LogAndTell("*** Error: the scan stopped on an unknown error");
  }
  {
    std::lock_guard<std::mutex> Lock(CacheLock);
    Cache.reset();
  }
  Groups.clear();
  RemoveStaleResult(ResultFile);
  return ExitScanFailed;
}
