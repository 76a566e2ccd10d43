#pragma once
// Phase 1 of "100% Identical Files", "File Size (equal file sizes)" and "Similar ID3 Tags" on the
// worker pool: the first block hashes, the audio properties and the tags of runs of files are read
// ahead of the scan thread, which takes each file's outcome in file order and decides on it as it
// would have alone. A probe fills its file's record; what the scan keeps is for the scan to decide.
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
  // How far the probe of one file got: the first block hashed (or no hashing asked for), then the
  // properties and tags read.
  enum class TStage : std::uint8_t { Pending, Skipped, Hashing, Reading, Read };
  struct TOutcome {
    TStage Stage = TStage::Pending;
    bool Hashed = false;  // the first block's hashes were computed
    bool Read = false;    // ReadFileInfo succeeded
    bool Raised = false;  // an error was raised at Stage: the file stays as it is
  };

  // Files are the scan's records in file order; only those Wanted are probed. With HashFirst the
  // first block is hashed before the properties are read, and a file whose block cannot be read is
  // not read further. Workers is the pool's size.
  TFileProbes(TDFinder& Finder, const std::vector<TDImage*>& Files, std::vector<std::uint8_t> Wanted,
              bool HashFirst, TThreadPool& Pool, int Workers);
  // Waits for the runs that are still running: none outlives the object.
  ~TFileProbes();
  TFileProbes(const TFileProbes&) = delete;
  TFileProbes& operator=(const TFileProbes&) = delete;

  // The outcome of Files[Index] (which must be wanted), once its probe has ended; runs ahead of it
  // are handed to the pool meanwhile, so that every worker has work.
  TOutcome Wait(std::size_t Index);

 private:
  struct TRun;
  static void RunTask(void* Task);
  void Probe(std::size_t Begin, std::size_t End);
  void ProbeOne(TDImage& File, TTags& Tags, TOutcome& Outcome);
  void QueueUpTo(std::size_t Index);

  TDFinder& Finder;
  const std::vector<TDImage*>& Files;
  const std::vector<std::uint8_t> Wanted;
  const bool HashFirst;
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
