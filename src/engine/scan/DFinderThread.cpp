// The scan's stages in order: listing, reading or fingerprinting, comparing, saving the cache, results;
// with pause, resume and stop.
#include "engine/scan/DFinderThread.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "engine/base/Files.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/MemPools.h"
#include "engine/base/ProgramInfo.h"
#include "engine/base/SuperFastHash.h"
#include "engine/base/ThreadPool.h"
#include "engine/compare/Comparer.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/scan/CreateAudioStream.h"
#include "engine/scan/FileProbes.h"
#include "engine/scan/FingerprintTask.h"
#include "engine/settings/Log.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Storage.h"
#include "platform/PathHelpers.h"

namespace {

// A decoder that has not answered for this long is given up through the audio layer's interrupt.
constexpr std::uint32_t DecodeDeadlineMs = 20000;

// A worker pool of the phase at hand; failed and long-running tasks go to the log.
std::unique_ptr<TThreadPool> NewPool(unsigned Processors, int PriorityIndex) {
  return std::make_unique<TThreadPool>(static_cast<std::int32_t>(Processors),
                                       static_cast<std::uint8_t>(PriorityIndex), LogIfEnabled);
}

bool IsFolder(const std::string& Path) {
  std::error_code ec;
  return std::filesystem::is_directory(Path, ec);
}

// Why a listed folder cannot be walked: empty when it can, else what the log says of it. A folder the
// user may not list or enter would give no file at all, as one that is gone.
std::string ListedFolderProblem(const std::string& Path) {
  struct stat st {};
  const bool found = ::stat(Path.c_str(), &st) == 0;
  const int error = errno;
  if (found ? !S_ISDIR(st.st_mode) : error == ENOENT || error == ENOTDIR)
    return "*** Listed folder not found: " + Path;
  if (!found || ::faccessat(AT_FDCWD, Path.c_str(), R_OK | X_OK, AT_EACCESS) != 0)
    return "*** Listed folder cannot be read: " + Path + " (" + std::strerror(found ? errno : error) + ")";
  return {};
}

}  // namespace

void TScanObserver::NewPath(const std::string&, int, bool& Abort) {
  if (AbortScan.load()) Abort = true;
}

TDFinderThread::TDFinderThread(TScanObserver* Observer, std::string CacheName)
    : Observer(Observer ? Observer : &DefaultObserver), CacheName(std::move(CacheName)) {}

TDFinderThread::~TDFinderThread() {
  if (!Thread.joinable()) return;
  if (Thread.get_id() == std::this_thread::get_id()) {
    Thread.detach();
    return;
  }
  Terminate();
  Thread.join();
}

void TDFinderThread::Start() {
  if (Thread.joinable() || Done.load()) return;
  Thread = std::thread(&TDFinderThread::ThreadMain, this);
}

void TDFinderThread::SetPriority(int Index) {
  PriorityIndex = std::clamp(Index, 0, 6);
  if (ThreadId.load() != 0) ApplyPriority();
}

void TDFinderThread::ApplyPriority() {
  const int tid = ThreadId.load();
  if (tid == 0) return;
  sched_param param{};
  // A raise the system refuses (no privilege) leaves the thread as it is.
  if (PriorityIndex == 0) {
    sched_setscheduler(tid, SCHED_IDLE, &param);
  } else {
    sched_setscheduler(tid, SCHED_OTHER, &param);
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid),
                WorkerNiceValue(static_cast<std::uint8_t>(PriorityIndex)));
  }
}

void TDFinderThread::Pause() {
  std::lock_guard<std::mutex> lock(GateLock);
  PauseRequested = true;
}

void TDFinderThread::Resume() {
  {
    std::lock_guard<std::mutex> lock(GateLock);
    PauseRequested = false;
    // A Pause that follows before the thread has left the gate must be acknowledged again.
    PausedAck = false;
  }
  GateSignal.notify_all();
}

bool TDFinderThread::IsPausedAndIdle() const {
  // The thread replaces its pool only outside the gate, and it is inside while PausedAck holds.
  std::lock_guard<std::mutex> lock(GateLock);
  return PausedAck && (!Pool || Pool->Busy() == 0);
}

void TDFinderThread::Terminate() {
  TerminateRequested = true;
  GateSignal.notify_all();
}

void TDFinderThread::WaitFor() {
  if (Thread.joinable() && Thread.get_id() != std::this_thread::get_id()) Thread.join();
}

bool TDFinderThread::Aborted() const { return AbortScan.load() || TerminateRequested.load(); }

bool TDFinderThread::CheckPoint() {
  if (PauseRequested.load()) {
    std::unique_lock<std::mutex> lock(GateLock);
    while (PauseRequested && !Aborted()) {
      if (!PausedAck.exchange(true)) {
        lock.unlock();
        Observer->Paused();
        lock.lock();
        continue;
      }
      // Stop sets AbortScan without a signal of ours, so the gate also looks at the flag now and then.
      GateSignal.wait_for(lock, std::chrono::milliseconds(50));
      Rounds.fetch_add(1);
    }
    PausedAck = false;
  }
  return Aborted();
}

void TDFinderThread::ThreadMain() {
  ThreadId = static_cast<int>(syscall(SYS_gettid));
  ApplyPriority();
  TScanOutcome outcome = TScanOutcome::soFailed;
  try {
    outcome = Execute();
  } catch (const std::exception& e) {
    LogIfEnabled(std::string("*** ERROR Scanning *** ") + e.what());
  } catch (...) {
  }
  // Whatever ended the scan, nothing of it may outlive the thread.
  try {
    Pool.reset();
    {
      std::lock_guard<std::mutex> lock(CacheLock);
      Cache.reset();
    }
    AudioSetInterrupt(nullptr, 0);
    CloseLog();
  } catch (...) {
  }
  ScanOutcome = outcome;
  Done = true;
  try {
    Observer->ScanEnded(outcome);
  } catch (...) {
    // Nothing may leave the thread body.
  }
}

void TDFinderThread::CloseLog() {
  if (!OwnLog) return;
  AppLog = nullptr;
  OwnLog.reset();
}

TScanOutcome TDFinderThread::Execute() {
  Method = Settings ? Settings->FindMode : fmAudioCompare;
  PropertiesLater = Method == fmIdenticalFiles && !PropertiesFirst;
  Finder->ClearResults();
  Finder->ResultFindMode = Method;
  Finder->ResultTagTypes = Settings ? Settings->TagTypes : 15;
  if (Finder->Folders.empty()) return TScanOutcome::soFinished;

  Finder->Phase = spCollecting;
  Processors = Workers > 0 ? Workers : std::max(1u, std::thread::hardware_concurrency());
  if (Settings && Settings->EnableLog) {
    OwnLog = std::make_unique<TLog>();
    OwnLog->SetMessageMode(lmmSimple);
    OwnLog->SetFileName(DefaultLogFileName());
    OwnLog->Open();
    AppLog = OwnLog.get();
    LogBlockIfEnabled(GetSystemInformation());
  }
  AudioSetInterrupt(&AbortScan, DecodeDeadlineMs);
  if (Method == fmAudioCompare) {
    Pool = NewPool(Processors, PriorityIndex);
    if (!CacheName.empty() && !OpenCache()) return TScanOutcome::soFailed;
  }

  CollectFiles();

  Finder->FileCount = static_cast<std::int32_t>(Finder->Files.size());
  Finder->Progress = 0;
  Finder->Phase = spPreprocessing;
  if (!Aborted()) {
    Observer->SetProgressBar(0, 2 * Finder->FileCount);
    LogIfEnabled("Starting scan...");
  }
  if (Method == fmAudioCompare) {
    PreprocessAudio();
  } else {
    BlockPool = std::make_unique<TByteArrayPool>(static_cast<std::int32_t>(Processors) + 1, 1048576);
    CompareOptions = TDFinder::CompareOptionsFromSettings();
    PreprocessOther();
  }
  if (Aborted()) LogIfEnabled("Aborted by user");
  if (Method == fmAudioCompare) {
    Pool.reset();
    SaveCache();
  }

  if (!Aborted()) CompareAndPrepareResults();

  Finder->Phase = spDone;
  const bool aborted = Aborted();
  if (aborted) LogIfEnabled("Aborted by user");
  return aborted ? TScanOutcome::soStopped : TScanOutcome::soFinished;
}

void TDFinderThread::CompareAndPrepareResults() {
  if (Method == fmAudioCompare) {
    // Files without a usable fingerprint leave before the counter is set, so progress never passes
    // its whole.
    Finder->RemoveFiles(
        [](const TDImage& f) { return f.Channels == 0 || !f.FingerPrint || !f.FingerPrint->Valid(); });
  }
  Finder->FileCount = static_cast<std::int32_t>(Finder->Files.size());
  Observer->SetProgressBar(Finder->FileCount, 2 * Finder->FileCount);
  Finder->Progress = Finder->FileCount.load();
  Finder->Phase = spComparing;
  if (PropertiesLater)
    CompareAndReadGroupedFiles();
  else
    CompareFiles();
  if (!Aborted()) Observer->SetStatusText("Preparing results...");
  PrepareResults();
}

bool TDFinderThread::OpenCache() {
  std::string error;
  {
    std::lock_guard<std::mutex> lock(CacheLock);
    Cache.reset();
    try {
      Cache = std::make_unique<TStorage>(Settings ? Settings->CacheFolder : DefaultCacheFolder(), CacheName);
    } catch (const std::exception& e) {
      Cache.reset();
      error = e.what();
      if (error.empty()) error = "The fingerprint cache cannot be opened.";
    }
    // A damaged cache starts empty and would be replaced when saved: say so rather than do it silently.
    if (Cache && !Cache->LoadError().empty())
      LogIfEnabled("*** Cache \"" + CacheName +
                   "\" could not be read and starts empty: " + Cache->LoadError());
  }
  if (error.empty()) return true;
  Observer->ShowError(error);
  Pool.reset();
  CloseLog();
  return false;
}

void TDFinderThread::CollectFiles() {
  LogIfEnabled("Retreiving file list...");
  TFindFile* search = FileSearch;
  if (!search) {
    OwnSearch = std::make_unique<TFindFile>();
    search = OwnSearch.get();
  }
  // The window keeps the masks of the chosen file types; a search without any would list nothing.
  if (search->Filters.empty() && Settings) {
    std::vector<std::string> masks;
    Settings->FillMasks(masks);
    search->SetFilters(masks);
  }
  search->Recurse = Settings ? Settings->Recurse : true;
  search->Abort = false;
  search->OnNewPath = [this](TFindFile*, const std::string& NewPath, int FilesCount, bool& Abort) {
    CheckPoint();
    Observer->NewPath(NewPath, FilesCount, Abort);
    if (Aborted()) Abort = true;
  };

  // Links resolved, and folders inside other listed folders dropped when subfolders are walked: each
  // is walked once, through the outer folder. Without subfolders the outer folder does not reach it,
  // and only a folder listed twice is dropped. Of two equal entries the one nearer the end goes.
  std::vector<std::string> folders;
  for (const TFolderEntry& entry : Finder->Folders) {
    const std::string problem = ListedFolderProblem(entry.Path);
    if (problem.empty()) {
      folders.push_back(entry.Path);
      continue;
    }
    // Not passed over in silence: without it the results would read as if it held no duplicates.
    Finder->MissingFolders.push_back(entry.Path);
    LogIfEnabled(problem);
  }
  for (std::size_t i = folders.size(); i-- > 0;) {
    const std::string target = ResolveReparsePoint(folders[i]);
    if (target.empty() || target == folders[i]) continue;
    if (std::find(folders.begin(), folders.end(), target) != folders.end())
      folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(i));
    else
      folders[i] = target;
  }
  const auto covers = [recurse = search->Recurse](const std::string& outer, const std::string& inner) {
    return PathIsInFolder(inner, outer) && (recurse || PathIsInFolder(outer, inner));
  };
  for (std::size_t i = folders.size(); i-- > 0;) {
    for (std::size_t j = folders.size(); j-- > 0;) {
      if (j != i && covers(folders[j], folders[i])) {
        folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }

  search->Filter = Settings ? Settings->Filter.get() : nullptr;
  search->SkipSystemFolders = false;
  search->SkipEmptyFiles = true;
  search->OnNewFileEvent = [this](const std::string& Path, const TSearchRec& Rec) { FileFound(Path, Rec); };
  search->Attributes = static_cast<TAttrOptions>(search->Attributes & ~AttrBit(ffSystem));
  search->Folders.clear();
  for (const std::string& folder : folders)
    if (IsFolder(folder)) search->Folders.push_back(AddLongPathPrefix(folder));
  if (!search->Folders.empty()) search->Execute();
  search->OnNewPath = nullptr;
  search->OnNewFileEvent = nullptr;
  search->Files.clear();
  LogIfEnabled("File list retreived.");
}

void TDFinderThread::FileFound(const std::string& Path, const TSearchRec& SearchRec) {
  TDImage* image = Finder->AddFile(std::make_unique<TDImage>(Path, SearchRec));
  if (image && (Method == fmIdenticalFiles || Method == fmFileSize)) {
    auto& bucket = Finder->SizeIndex[std::to_string(image->Size)];
    if (!bucket) bucket = std::make_unique<TDGroup>();
    bucket->Add(image);
  }
  Finder->FileCount = static_cast<std::int32_t>(Finder->Files.size());
}

void TDFinderThread::PreprocessAudio() {
  for (std::size_t i = 0; i < Finder->Files.size() && !CheckPoint(); ++i) {
    try {
      FetchOrFingerprint(*Finder->Files[i], *Pool, TCacheHitFacts::hfProgressAndFolders);
    } catch (...) {
      // One file's failure never ends the scan; the file stays with what it has.
    }
  }
}

void TDFinderThread::PreprocessOther() {
  const bool bySize = Method == fmIdenticalFiles || Method == fmFileSize;
  std::vector<TDImage*> files;
  // The sizes the search found: a file whose probe reads its size again stays in the count it was in.
  std::vector<std::int64_t> sizes;
  files.reserve(Finder->Files.size());
  sizes.reserve(Finder->Files.size());
  for (const auto& file : Finder->Files) {
    files.push_back(file.get());
    sizes.push_back(file->Size);
  }
  // Files left of each size: a file that no other file shares its size with is dropped before anything
  // of it is read. Files are dropped from the list at the end; until then these counts stand for it.
  std::unordered_map<std::int64_t, std::int32_t> left;
  std::vector<std::uint8_t> wanted(files.size(), 1);
  if (bySize) {
    for (const std::int64_t size : sizes) ++left[size];
    for (std::size_t i = 0; i < files.size(); ++i) wanted[i] = left[sizes[i]] >= 2;
  }
  std::unordered_set<const TDImage*> dropped;
  Pool = NewPool(Processors, PriorityIndex);
  {
    const std::uint8_t work =
        (bySize ? TFileProbes::pwHash : 0) | (PropertiesLater ? 0 : TFileProbes::pwRead);
    TFileProbes probes(*Finder, files, std::move(wanted), work, *Pool, static_cast<int>(Processors));
    std::int32_t kept = 0;  // the file's index in the list as it would stand with the dropped ones gone
    for (std::size_t i = 0; i < files.size() && !CheckPoint(); ++i) {
      TDImage& file = *files[i];
      bool keep = true;
      try {
        keep = KeepPreprocessed(file, probes, i, kept, bySize && left[sizes[i]] < 2);
      } catch (...) {
        keep = true;  // the file stays as it is
      }
      if (keep) {
        ++kept;
        continue;
      }
      dropped.insert(&file);
      if (bySize) --left[sizes[i]];
      Finder->FileCount.fetch_sub(1);
    }
  }
  Pool.reset();
  Finder->RemoveFiles([&](const TDImage& file) { return dropped.count(&file) != 0; },
                      TDFinder::KeepFileCount);
}

bool TDFinderThread::KeepPreprocessed(TDImage& File, TFileProbes& Probes, std::size_t Index,
                                      std::int32_t Kept, bool Alone) {
  using TStage = TFileProbes::TStage;
  const bool bySize = Method == fmIdenticalFiles || Method == fmFileSize;
  if (bySize) {
    Finder->Progress = Kept;
    if (Alone) return false;
    LogIfEnabled("Processing file: " + File.GetFullName());
  }
  const TFileProbes::TOutcome outcome = Probes.Wait(Index);
  if (outcome.Size >= 0) File.Size = outcome.Size;
  // A probe the stop kept from running leaves the file as it is, and so does an error while hashing.
  if (outcome.Stage == TStage::Skipped || (outcome.Raised && outcome.Stage == TStage::Hashing)) return true;
  if (bySize && !outcome.Hashed) return false;
  Finder->Progress = Kept;
  SetFolderFacts(File);
  return PropertiesLater || outcome.Raised || outcome.Read;
}

// Only files with an identical one can be grouped, so "100% Identical Files" reads the properties and
// tags of those alone, on the pool while it goes on comparing. A file that cannot be read leaves, as it
// would have left phase 1; when one did, the comparison runs again without it (on the blocks hashed
// already), so the groups are those of a scan that never compared it: a file it joined to a group may
// now stay alone.
void TDFinderThread::CompareAndReadGroupedFiles() {
  std::unordered_set<const TDImage*> unread;  // or not read before a stop
  Pool = NewPool(Processors, PriorityIndex);
  {
    TFileProbes reads(*Finder, {}, {}, TFileProbes::pwRead, *Pool, static_cast<int>(Processors));
    std::vector<TDImage*> handed;
    std::unordered_map<const TDGroup*, std::size_t> handedOf;  // members of each group handed
    CompareFiles([&](TDImage& File) {
      // Only the group of the file compared can have grown, and only at its end.
      if (!File.Group) return;
      std::size_t& count = handedOf[File.Group];
      for (; count < File.Group->Items.size(); ++count) {
        handed.push_back(File.Group->Items[count]);
        reads.Add(handed.back());
      }
    });
    for (std::size_t i = 0; i < handed.size(); ++i) {
      CheckPoint();  // a pause holds here; after a stop, the reads not begun come back skipped
      const TFileProbes::TOutcome outcome = reads.Wait(i);
      if (outcome.Size >= 0) handed[i]->Size = outcome.Size;
      // An error while reading leaves the file as it is, as in phase 1.
      if (outcome.Stage == TFileProbes::TStage::Skipped || (!outcome.Raised && !outcome.Read))
        unread.insert(handed[i]);
    }
  }
  Pool.reset();
  if (unread.empty()) return;
  if (Aborted()) {
    // A stopped scan keeps what it found of the files it read.
    LeaveGroups(unread);
    return;
  }
  Finder->Groups.clear();
  for (const auto& file : Finder->Files) {
    file->Group = nullptr;
    file->Similarity = 0;
  }
  Finder->RemoveFiles([&](const TDImage& file) { return unread.count(&file) != 0; });
  Finder->Progress = Finder->FileCount.load();
  CompareFiles();
}

void TDFinderThread::LeaveGroups(const std::unordered_set<const TDImage*>& Files) {
  for (const auto& file : Finder->Files)
    if (file->Group && Files.count(file.get())) {
      file->Group->Remove(file.get());
      file->Group = nullptr;
    }
  std::erase_if(Finder->Groups, [](const std::unique_ptr<TDGroup>& group) {
    if (group->Count() >= 2) return false;
    for (TDImage* file : *group) file->Group = nullptr;
    return true;
  });
}

void TDFinderThread::SaveCache() {
  std::string error;
  {
    std::lock_guard<std::mutex> lock(CacheLock);
    if (!Cache) return;
    try {
      Cache->Save();
    } catch (const std::exception& e) {
      error = e.what();
    }
    Cache.reset();
  }
  if (error.empty()) return;
  // The fingerprints are in the records: the scan goes on to compare, only the cache is not updated.
  LogIfEnabled("*** ERROR Saving cache *** " + error);
  Observer->ShowError(error);
}

void TDFinderThread::CompareFiles(const std::function<void(TDImage&)>& Compared) {
  const std::int32_t count = Finder->FileCount;
  if (Method == fmAudioCompare) {
    Pool = NewPool(Processors, PriorityIndex);
    TListComparison comparison(Finder->Files, SimilarityThreshold());
    comparison.Run(*Pool, [this](std::int32_t Files) {
      if (CheckPoint()) return true;
      Finder->Progress.fetch_add(Files);
      return false;
    });
    Pool.reset();
    return;
  }
  for (std::int32_t i = 0; i + 1 < count && !CheckPoint(); ++i) {
    Finder->Progress.fetch_add(1);
    try {
      CompareWithLater(i, count);
    } catch (...) {
      // One file's failure never ends the scan.
    }
    if (Compared) Compared(*Finder->Files[static_cast<std::size_t>(i)]);
  }
}

void TDFinderThread::CompareWithLater(std::int32_t Index, std::int32_t Count) {
  auto& files = Finder->Files;
  TDImage& a = *files[static_cast<std::size_t>(Index)];
  if (CompareOptions.FindMode == fmIdenticalFiles) {
    // Only files of one size can be identical, and two grouped files are never joined: the rest are
    // passed over. The blocks the comparisons will ask for are read and hashed several files at a time.
    std::vector<TDImage*> others;
    for (std::int32_t j = Index + 1; j < Count; ++j) {
      TDImage* b = files[static_cast<std::size_t>(j)].get();
      if (b->Size == a.Size && !(a.Group && b->Group) && !TDFinder::IsSelfScanPair(a, *b))
        others.push_back(b);
    }
    a.HashAhead(
        others, *BlockPool, [](void* self) { return static_cast<TDFinderThread*>(self)->Aborted(); }, this);
    for (TDImage* b : others) {
      if (Aborted()) break;
      Finder->ComparePair(a, *b, CompareOptions, *BlockPool);
    }
    return;
  }
  for (std::int32_t j = Index + 1; j < Count && !Aborted(); ++j) {
    TDImage& b = *files[static_cast<std::size_t>(j)];
    if (!TDFinder::IsSelfScanPair(a, b)) Finder->ComparePair(a, b, CompareOptions, *BlockPool);
  }
}

void TDFinderThread::PrepareResults() {
  // FileCount stays the whole the window measures progress against while it shows the results step.
  Finder->RemoveFiles([](const TDImage& f) { return f.Group == nullptr; }, TDFinder::KeepFileCount);

  if (!Settings || !Settings->NotDuplicateEnabled) return;
  const std::int32_t diff = Settings->NotDuplicateDiff;
  auto& groups = Finder->Groups;
  for (std::size_t g = groups.size(); g-- > 0;) {
    TDGroup& group = *groups[g];
    std::int32_t shortest = std::numeric_limits<std::int32_t>::max();
    for (const TDImage* f : group) shortest = std::min(shortest, f->Duration);
    for (std::size_t k = group.Items.size(); k-- > 0;) {
      TDImage* f = group.Items[k];
      if (static_cast<std::int64_t>(f->Duration) - shortest > diff) {
        group.Items.erase(group.Items.begin() + static_cast<std::ptrdiff_t>(k));
        if (f->Group == &group) f->Group = nullptr;
      }
    }
    if (group.Items.size() <= 1) {
      for (TDImage* f : group)
        if (f->Group == &group) f->Group = nullptr;
      groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g));
    }
  }
}
