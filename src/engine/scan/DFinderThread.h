#pragma once
// The scan thread: one whole scan, from the listed folders to the groups of duplicates in Finder.
// It reports to whoever started it (the window, a test, a benchmark) through TScanObserver and never
// touches a window itself.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include "engine/collect/FindFile.h"
#include "engine/results/DFinder.h"

class TDImage;
class TThreadPool;
class TFileProbes;
class TByteArrayPool;
class TLog;

enum class TScanOutcome : std::uint8_t {
  soFinished,  // ran to the end
  soStopped,   // AbortScan or Terminate ended it early; groups found so far stay
  soFailed,    // could not run (for example the cache could not be opened)
};

// What the scan asks of its starter. Every call comes from the scan thread, in the order issued; a
// window carries them out on its own thread in that order. The defaults do nothing, so a headless
// run overrides only what it needs.
class TScanObserver {
 public:
  virtual ~TScanObserver() = default;
  // Progress-bar settings; the counter itself is polled from Finder (Phase, Progress, FileCount).
  virtual void SetProgressBar(int Position, int Max) { (void)Position, (void)Max; }
  // Text of the first status-bar panel ("Preparing results...").
  virtual void SetStatusText(const std::string& Text) { (void)Text; }
  // The error box; the scan waits until this returns, so a window returns when the box is closed.
  virtual void ShowError(const std::string& Message) { (void)Message; }
  // Called for every folder before it is read; set Abort to stop the search. The default copies
  // AbortScan, as the window's handler does.
  virtual void NewPath(const std::string& NewPath, int FilesCount, bool& Abort);
  // The thread has stopped at its pause gate (after Pause) and waits for Resume.
  virtual void Paused() {}
  // Last call of every scan. The thread object can be joined and destroyed once it has returned.
  virtual void ScanEnded(TScanOutcome Outcome) { (void)Outcome; }
};

class TDFinderThread {
 public:
  // Nothing runs before Start. CacheName is the current project's cache name (empty: no cache); the
  // scan and its tasks use this copy, never the window's project.
  explicit TDFinderThread(TScanObserver* Observer = nullptr, std::string CacheName = {});
  // Joins the thread if it still runs (after Terminate, so that a closing window does not hang).
  ~TDFinderThread();
  TDFinderThread(const TDFinderThread&) = delete;
  TDFinderThread& operator=(const TDFinderThread&) = delete;

  // Whoever starts a scan clears AbortScan before calling Start; the thread never clears it, so a Stop
  // that lands first is not lost.
  void Start();
  // 0 idle .. 6 time-critical (the Priority setting); applied as the thread's nice value. A raise the
  // system refuses is ignored. May be called before or after Start.
  void SetPriority(int PriorityIndex);

  // The pause gate: the thread stops where it polls the abort flag and reports Paused(). Tasks already
  // running on the worker pool finish; none is queued meanwhile.
  void Pause();
  void Resume();
  bool IsPaused() const { return PausedAck.load(); }  // true once the thread waits at the gate
  // True once the thread waits at the gate and every task it handed to the pool before has ended:
  // until Resume nothing moves the scan's counters.
  bool IsPausedAndIdle() const;
  // How often the thread has woken while it waits at the gate (for Resume, or to look at Stop).
  std::uint32_t GateRounds() const { return Rounds.load(); }

  // Asks the thread to end as soon as it can (the window closing); behaves like an abort.
  void Terminate();
  bool Terminated() const { return TerminateRequested.load(); }
  bool Finished() const { return Done.load(); }
  // Joins the thread; returns at once when it was never started or was joined before.
  void WaitFor();

  TScanOutcome Outcome() const { return ScanOutcome.load(); }

  // New-file handler of the file search: makes the record and adds it to Finder.
  void FileFound(const std::string& Path, const TSearchRec& SearchRec);

  std::unique_ptr<TThreadPool> Pool;          // worker pool of the current phase
  unsigned Workers = 0;                       // workers of each pool; 0: one per processor
  std::unique_ptr<TByteArrayPool> BlockPool;  // 1 MB blocks for content hashes
  // "100% Identical Files" reads the properties and tags of the files it groups while it compares; set,
  // it reads those of every file in phase 1 as the other methods do, the order whose results it gives.
  bool PropertiesFirst = false;

 protected:
  // The whole scan; runs on the thread. Returns the outcome that ScanEnded reports.
  TScanOutcome Execute();

 private:
  void ThreadMain();
  bool Aborted() const;  // AbortScan or Terminate
  bool CheckPoint();     // passes the pause gate; true when the scan is to stop
  void ApplyPriority();

  bool OpenCache();
  void CollectFiles();
  void PreprocessAudio();
  void PreprocessOther();
  // Whether File, the Index-th of the list, stays after phase 1 of the methods by content, size and
  // tags; Kept files stay before it, and Alone says no other file is left of its size.
  bool KeepPreprocessed(TDImage& File, TFileProbes& Probes, std::size_t Index, std::int32_t Kept, bool Alone);
  void SaveCache();
  void CompareAndPrepareResults();
  void CompareAndReadGroupedFiles();
  void LeaveGroups(const std::unordered_set<const TDImage*>& Files);
  // Compared is called after each file has been compared with the later ones.
  void CompareFiles(const std::function<void(TDImage&)>& Compared = {});
  void CompareWithLater(std::int32_t Index, std::int32_t Count);
  void PrepareResults();
  void CloseLog();

  TFindMode Method = fmAudioCompare;
  bool PropertiesLater = false;  // phase 1 hashes only; CompareAndReadGroupedFiles reads the properties
  TDFinder::TCompareOptions CompareOptions;
  unsigned Processors = 1;

  TScanObserver* Observer;
  TScanObserver DefaultObserver;
  std::string CacheName;
  int PriorityIndex = 2;
  std::atomic<int> ThreadId{0};

  std::thread Thread;
  std::atomic<bool> TerminateRequested{false};
  std::atomic<bool> Done{false};
  std::atomic<TScanOutcome> ScanOutcome{TScanOutcome::soFinished};

  mutable std::mutex GateLock;
  std::condition_variable GateSignal;
  std::atomic<bool> PauseRequested{false};
  std::atomic<bool> PausedAck{false};
  std::atomic<std::uint32_t> Rounds{0};
  std::unique_ptr<TLog> OwnLog;
  std::unique_ptr<TFindFile> OwnSearch;  // when no window made FileSearch
};
