// Probe runs queued on the pool ahead of the scan thread, which waits on each file's outcome in turn.
#include "engine/scan/FileProbes.h"

#include <algorithm>

#include "engine/base/MemPools.h"
#include "engine/base/SuperFastHash.h"
#include "engine/base/ThreadPool.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/scan/CreateAudioStream.h"
#include "platform/TagsLibrary.h"

// A run holds its files, so that the list may grow while it runs.
struct TFileProbes::TRun {
  TFileProbes* Owner;
  std::size_t Begin;
  std::vector<TDImage*> Files;  // nullptr for a file not wanted
};

TFileProbes::TFileProbes(TDFinder& Finder, std::vector<TDImage*> Files, std::vector<std::uint8_t> Wanted,
                         std::uint8_t Work, TThreadPool& Pool, int Workers)
    : Finder(Finder),
      Files(std::move(Files)),
      Wanted(std::move(Wanted)),
      Work(Work),
      Pool(Pool),
      Ahead(4 * static_cast<std::size_t>(std::max(Workers, 1)) * HashLaneCount),
      // Every worker may hold a block for each of its lanes at once; one more is never waited for.
      Buffers((Work & pwHash) ? std::make_unique<TByteArrayPool>(std::max(Workers, 1) * HashLaneCount,
                                                                 static_cast<std::size_t>(FirstBlockSize))
                              : nullptr),
      Outcomes(this->Files.size()),
      Done(this->Files.size()) {
  for (std::size_t i = 0; i < this->Files.size(); ++i)
    if (!this->Wanted[i]) {
      Outcomes[i].Stage = TStage::Skipped;
      Done[i] = 1;
    }
}

TFileProbes::~TFileProbes() {
  std::unique_lock<std::mutex> lock(Lock);
  Changed.wait(lock, [this] { return Running == 0; });
}

TFileProbes::TOutcome TFileProbes::Wait(std::size_t Index) {
  QueueUpTo(Index);
  std::unique_lock<std::mutex> lock(Lock);
  Changed.wait(lock, [&] { return Done[Index] != 0; });
  return Outcomes[Index];
}

void TFileProbes::Add(TDImage* File) {
  Files.push_back(File);
  Wanted.push_back(1);
  {
    std::lock_guard<std::mutex> lock(Lock);
    Outcomes.emplace_back();
    Done.push_back(0);
  }
  if (Files.size() - Queued >= static_cast<std::size_t>(HashLaneCount)) QueueRun();
}

void TFileProbes::QueueUpTo(std::size_t Index) {
  const std::size_t target = std::min(Files.size(), Index + Ahead + 1);
  while (Queued < target) QueueRun();
}

void TFileProbes::QueueRun() {
  // A run holds as many wanted files as are hashed side by side.
  auto run = std::make_unique<TRun>(TRun{this, Queued, {}});
  for (std::size_t count = 0; Queued < Files.size() && count < HashLaneCount; ++Queued) {
    run->Files.push_back(Wanted[Queued] ? Files[Queued] : nullptr);
    count += Wanted[Queued];
  }
  {
    std::lock_guard<std::mutex> lock(Lock);
    ++Running;
  }
  try {
    Pool.Queue(TPoolTask{&RunTask, run.get()});
    run.release();  // the run frees itself
  } catch (...) {
    // No worker to be had: the scan thread probes the run itself.
    {
      std::lock_guard<std::mutex> lock(Lock);
      --Running;
    }
    Probe(*run);
  }
}

void TFileProbes::RunTask(void* Task) {
  std::unique_ptr<TRun> run(static_cast<TRun*>(Task));
  TFileProbes& owner = *run->Owner;
  owner.Probe(*run);
  std::lock_guard<std::mutex> lock(owner.Lock);
  --owner.Running;
  owner.Changed.notify_all();
}

void TFileProbes::Probe(TRun& Run) {
  std::vector<TDImage*> wanted;
  for (TDImage* file : Run.Files)
    if (file) wanted.push_back(file);
  TTags tags;
  try {
    // The first blocks of the run side by side; a file whose block is missing after it is read alone.
    if ((Work & pwHash) && !AbortScan.load()) TDImage::HashFirstBlocks(wanted, *Buffers);
  } catch (...) {
  }
  for (std::size_t k = 0; k < Run.Files.size(); ++k) {
    if (!Run.Files[k]) continue;
    TOutcome outcome;
    // A stopped scan decides on no further file: those not yet probed stay as they are.
    if (AbortScan.load())
      outcome.Stage = TStage::Skipped;
    else
      ProbeOne(*Run.Files[k], tags, outcome);
    std::lock_guard<std::mutex> lock(Lock);
    Outcomes[Run.Begin + k] = outcome;
    Done[Run.Begin + k] = 1;
    Changed.notify_all();
  }
}

void TFileProbes::ProbeOne(TDImage& File, TTags& Tags, TOutcome& Outcome) {
  try {
    if (Work & pwHash) {
      Outcome.Stage = TStage::Hashing;
      Outcome.Hashed = File.CalcBlockHashes(*Buffers, 0);
      if (!Outcome.Hashed) return;
    }
    if (!(Work & pwRead)) {
      Outcome.Stage = TStage::Ended;
      return;
    }
    Outcome.Stage = TStage::Reading;
    struct TStreamGuard {
      AudioHandle Handle;
      ~TStreamGuard() {
        if (Handle) AudioStreamFree(Handle);
      }
    } stream{CreateAudioStream(File.GetFullName(), AUDIO_UNICODE | AUDIO_STREAM_DECODE)};
    Outcome.Read = Finder.ReadFileInfo(stream.Handle, File, Tags, &Outcome.Size);
    Outcome.Stage = TStage::Ended;
  } catch (...) {
    Outcome.Raised = true;
  }
}
