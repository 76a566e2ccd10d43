#pragma once
// Phase 1 of "100% Identical Files", "File Size (equal file sizes)" and "Similar ID3 Tags" on the
// worker pool: the first block hashes, the audio properties and the tags of runs of files are read
// ahead of the scan thread, which takes each file's outcome in file order and decides on it as it
// would have alone. A probe fills its file's record (but for the size it reads again, which the scan
// thread applies); what the scan keeps is for the scan to decide. "100% Identical Files" hands the
// files it groups to probes of its own while it goes on comparing.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TDFinder;
class TDImage;
class TThreadPool;
class TByteArrayPool;
class TTags;

class TFileProbes {
 public:
  // What a probe does: hash the first block, read the properties and tags, or both (the block first).
  enum TWork : std::uint8_t { pwHash = 1, pwRead = 2 };
  // How far the probe of one file got: the first block hashed (or no hashing asked for), then the
  // properties and tags read (or no reading asked for).
  enum class TStage : std::uint8_t { Pending, Skipped, Hashing, Reading, Ended };
  struct TOutcome {
    TStage Stage = TStage::Pending;
    bool Hashed = false;     // the first block's hashes were computed
    bool Read = false;       // ReadFileInfo succeeded
    bool Raised = false;     // an error was raised at Stage: the file stays as it is
    std::int64_t Size = -1;  // the size the reading found, for the record; -1 when none
  };

  // Files are the scan's records in file order; only those Wanted are probed. Work is a set of TWork;
  // a file whose first block cannot be read is not read further. Workers is the pool's size.
  TFileProbes(TDFinder& Finder, std::vector<TDImage*> Files, std::vector<std::uint8_t> Wanted,
              std::uint8_t Work, TThreadPool& Pool, int Workers);
  // Waits for the runs that are still running: none outlives the object.
  ~TFileProbes();
  TFileProbes(const TFileProbes&) = delete;
  TFileProbes& operator=(const TFileProbes&) = delete;

  // The outcome of the Index-th file (which must be wanted), once its probe has ended; runs ahead of
  // it are handed to the pool meanwhile, so that every worker has work.
  TOutcome Wait(std::size_t Index);
  // Adds a wanted file at the end of the list; it is handed to the pool with a run of others.
  void Add(TDImage* File);
  std::size_t size() const { return Files.size(); }

 private:
  struct TRun;
  static void RunTask(void* Task);
  void Probe(TRun& Run);
  void ProbeOne(TDImage& File, TTags& Tags, TOutcome& Outcome);
  void QueueUpTo(std::size_t Index);
  void QueueRun();

  TDFinder& Finder;
  std::vector<TDImage*> Files;       // the scan thread's
  std::vector<std::uint8_t> Wanted;  // the scan thread's
  const std::uint8_t Work;
  TThreadPool& Pool;
  const std::size_t Ahead;                  // files probed ahead of the one waited for
  std::unique_ptr<TByteArrayPool> Buffers;  // first blocks, every lane of every worker
  std::vector<TOutcome> Outcomes;           // under Lock
  std::vector<std::uint8_t> Done;           // under Lock
  std::size_t Queued = 0;                   // files up to here are handed to the pool
  std::size_t Running = 0;                  // under Lock
  std::mutex Lock;
  std::condition_variable Changed;
};
