#include "engine/FileProbes.h"

#include <algorithm>

#include "engine/CreateAudioStream.h"
#include "engine/DFinder.h"
#include "engine/DImage.h"
#include "engine/MemPools.h"
#include "engine/SuperFastHash.h"
#include "engine/ThreadPool.h"
#include "platform/TagsLibrary.h"

struct TFileProbes::TRun {
  TFileProbes* Owner;
  std::size_t Begin, End;
};

TFileProbes::TFileProbes(TDFinder& Finder, const std::vector<TDImage*>& Files,
                         std::vector<std::uint8_t> Wanted, bool HashFirst, TThreadPool& Pool, int Workers)
    : Finder(Finder),
      Files(Files),
      Wanted(std::move(Wanted)),
      HashFirst(HashFirst),
      Pool(Pool),
      Ahead(4 * static_cast<std::size_t>(std::max(Workers, 1)) * HashLaneCount),
      // Every worker may hold a block for each of its lanes at once; one more is never waited for.
      Buffers(std::make_unique<TByteArrayPool>(std::max(Workers, 1) * HashLaneCount,
                                               static_cast<std::size_t>(FirstBlockSize))),
      Outcomes(Files.size()),
      Done(Files.size()) {
  for (std::size_t i = 0; i < Files.size(); ++i)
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

void TFileProbes::QueueUpTo(std::size_t Index) {
  const std::size_t target = std::min(Files.size(), Index + Ahead + 1);
  while (Queued < target) {
    // A run holds as many wanted files as are hashed side by side.
    const std::size_t begin = Queued;
    std::size_t end = begin;
    for (std::size_t count = 0; end < Files.size() && count < HashLaneCount; ++end) count += Wanted[end];
    Queued = end;
    auto run = std::make_unique<TRun>(TRun{this, begin, end});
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
      Probe(begin, end);
    }
  }
}

void TFileProbes::RunTask(void* Task) {
  std::unique_ptr<TRun> run(static_cast<TRun*>(Task));
  TFileProbes& owner = *run->Owner;
  owner.Probe(run->Begin, run->End);
  std::lock_guard<std::mutex> lock(owner.Lock);
  --owner.Running;
  owner.Changed.notify_all();
}

void TFileProbes::Probe(std::size_t Begin, std::size_t End) {
  std::vector<TDImage*> run;
  for (std::size_t i = Begin; i < End; ++i)
    if (Wanted[i]) run.push_back(Files[i]);
  TTags tags;
  try {
    // The first blocks of the run side by side; a file whose block is missing after it is read alone.
    if (HashFirst && !AbortScan.load()) TDImage::HashFirstBlocks(run, *Buffers);
  } catch (...) {
  }
  for (std::size_t i = Begin; i < End; ++i) {
    if (!Wanted[i]) continue;
    TOutcome outcome;
    // A stopped scan decides on no further file: those not yet probed stay as they are.
    if (AbortScan.load())
      outcome.Stage = TStage::Skipped;
    else
      ProbeOne(*Files[i], tags, outcome);
    std::lock_guard<std::mutex> lock(Lock);
    Outcomes[i] = outcome;
    Done[i] = 1;
    Changed.notify_all();
  }
}

void TFileProbes::ProbeOne(TDImage& File, TTags& Tags, TOutcome& Outcome) {
  try {
    if (HashFirst) {
      Outcome.Stage = TStage::Hashing;
      Outcome.Hashed = File.CalcBlockHashes(*Buffers, 0);
      if (!Outcome.Hashed) return;
    }
    Outcome.Stage = TStage::Reading;
    struct TStreamGuard {
      AudioHandle h;
      ~TStreamGuard() {
        if (h) AudioStreamFree(h);
      }
    } stream{CreateAudioStream(File.GetFullName(), AUDIO_UNICODE | AUDIO_STREAM_DECODE)};
    Outcome.Read = Finder.ReadFileInfo(stream.h, File, Tags);
    Outcome.Stage = TStage::Read;
  } catch (...) {
    Outcome.Raised = true;
  }
}
