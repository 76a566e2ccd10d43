// The duration gate, the per-file comparison task with its ordered pairs, and the block-wise list
// comparison on the pool.
#include "engine/compare/Comparer.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/base/ThreadPool.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/settings/SettingsUnit.h"

namespace {

// Only fingerprints this system could have made are compared: a damaged one must never match.
bool HasFingerPrint(const TDImage& File) { return File.FingerPrint && File.FingerPrint->Valid(); }

void ComparePartners(TComparer& Task, double Threshold, TOrderedPairs::TPairs& Found) {
  TDImage& file = *Task.File;
  const TFileRecords& list = *Task.List;
  const bool selfScan = file.SelfScanFolder >= 0;
  // Only a task of one file of the list itself has a place in the order.
  const bool ordered = Task.Ordered && Task.StartIndex >= 0;
  std::uint32_t lo, hi;
  DurationRange(file.Duration, Threshold, lo, hi);
  // The largest penalty whose score can still reach the threshold: most pairs fail on it without a
  // score being computed.
  const std::int32_t maxPenalty = MaxPassingPenalty(Threshold);
  alignas(32) const TFingerPrintKey key = file.FingerPrint->Key();

  for (std::size_t j = static_cast<std::size_t>(Task.StartIndex + 1); j < list.size(); ++j) {
    TDImage* other = list[j].get();
    const auto duration = static_cast<std::uint32_t>(other->Duration);
    if (duration < lo || duration > hi || !HasFingerPrint(*other)) continue;
    if (other == &file || (selfScan && TDFinder::IsSelfScanPair(file, *other))) continue;
    Task.Current = other;
    const std::int32_t penalty = KeyPenalty(key, other->FingerPrint->Key());
    if (penalty > maxPenalty) continue;
    const float score = ScoreOfPenalty(penalty, ComparedFrames);
    if (score < Threshold) continue;
    if (ordered)
      Found.emplace_back(other, score);
    else
      Finder->AddPair(score, &file, other, Task.MultiGroup);
  }
}

void Run(TComparer& Task, TOrderedPairs::TPairs& Found) {
  if (AbortScan.load()) return;
  const TDImage& file = *Task.File;
  // Valid fingerprints always span 27 frames, so their comparison form gives the score exactly.
  if (!HasFingerPrint(file) || file.Duration <= 0) return;
  ComparePartners(Task, SimilarityThreshold(), Found);
}

bool DurationsPass(std::uint32_t A, std::uint32_t B, double Threshold) {
  const std::uint32_t shorter = std::min(A, B), longer = std::max(A, B);
  if (shorter == 0) return false;
  return !(Threshold > static_cast<double>(shorter) / static_cast<double>(longer));
}

}  // namespace

TCompareTable::TCompareTable(const TFileRecords& List) {
  for (std::size_t i = 0; i < List.size(); ++i)
    if (HasFingerPrint(*List[i])) Files.push_back(static_cast<std::uint32_t>(i));
  const auto durationOf = [&](std::uint32_t i) { return static_cast<std::uint32_t>(List[i]->Duration); };
  std::stable_sort(Files.begin(), Files.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return durationOf(a) < durationOf(b); });
  Durations.resize(Files.size());
  Keys = TKeyArray(Files.size());
  for (std::size_t s = 0; s < Files.size(); ++s) {
    Durations[s] = durationOf(Files[s]);
    Keys.Set(s, List[Files[s]]->FingerPrint->Key());
  }
}

TComparer::TComparer(TDImage* File, std::int32_t StartIndex, const TFileRecords* List, bool MultiGroup)
    : StartIndex(std::max(StartIndex, -1)), List(List), File(File), MultiGroup(MultiGroup) {}

void CompareTask(void* Task) {
  std::unique_ptr<TComparer> task(static_cast<TComparer*>(Task));
  TOrderedPairs::TPairs found;
  try {
    Run(*task, found);
  } catch (...) {
    // Nothing here throws; should it, this file's remaining partners are lost, never the scan.
  }
  // Every task reports, also one that compared nothing, or the files after it would wait for ever.
  if (task->Ordered && task->StartIndex >= 0)
    task->Ordered->Finish(static_cast<std::size_t>(task->StartIndex), std::move(found));
}

TOrderedPairs::TOrderedPairs(const TFileRecords& List)
    : List(List), Pending(List.size()), Done(List.size()) {}

void TOrderedPairs::Finish(std::size_t Index, TPairs&& Pairs) {
  std::lock_guard<std::mutex> lock(Lock);
  if (Index >= Pending.size()) return;
  Pending[Index] = std::move(Pairs);
  Done[Index] = 1;
  while (Next < Done.size() && Done[Next]) Commit(Next++);
}

void TOrderedPairs::Flush() {
  std::lock_guard<std::mutex> lock(Lock);
  for (; Next < Done.size(); ++Next)
    if (Done[Next]) Commit(Next);
}

void TOrderedPairs::Commit(std::size_t Index) {
  for (const auto& [other, score] : Pending[Index]) Finder->AddPair(score, List[Index].get(), other, false);
  TPairs().swap(Pending[Index]);
}

bool DurationsMayMatch(std::int32_t A, std::int32_t B, double Threshold) {
  return DurationsPass(static_cast<std::uint32_t>(A), static_cast<std::uint32_t>(B), Threshold);
}

void DurationRange(std::int32_t Duration, double Threshold, std::uint32_t& Lo, std::uint32_t& Hi) {
  const auto d = static_cast<std::uint32_t>(Duration);
  Lo = 1;
  Hi = 0;
  if (!DurationsPass(d, d, Threshold)) return;
  // Division rounds monotonically, so the passing partners below d and above d each form a run that
  // ends at d: the boundaries are found by bisection on the pre-filter itself.
  std::uint64_t fail = 0, pass = d;
  while (pass - fail > 1) {
    const std::uint64_t mid = (fail + pass) / 2;
    (DurationsPass(d, static_cast<std::uint32_t>(mid), Threshold) ? pass : fail) = mid;
  }
  Lo = static_cast<std::uint32_t>(pass);
  pass = d;
  fail = std::uint64_t{UINT32_MAX} + 1;
  while (fail - pass > 1) {
    const std::uint64_t mid = (fail + pass) / 2;
    (DurationsPass(d, static_cast<std::uint32_t>(mid), Threshold) ? pass : fail) = mid;
  }
  Hi = static_cast<std::uint32_t>(pass);
}

double SimilarityThreshold() { return static_cast<double>(Settings ? Settings->Similarity : 70.0f) / 100.0; }

struct TListComparison::TBlockTask {
  TListComparison* Owner;
  std::size_t Block;
};

TListComparison::TListComparison(const TFileRecords& List, double Threshold)
    : List(List),
      Threshold(Threshold),
      MaxPenalty(MaxPassingPenalty(Threshold)),
      Table(List),
      PartnersEnd(Table.size()),
      FirstPairs(new std::atomic<std::uint64_t>[List.size()]) {
  for (std::size_t i = 0; i < List.size(); ++i) FirstPairs[i].store(NoPair, std::memory_order_relaxed);
  // Durations ascend, and so do the ends of the ranges they allow: a row's partners are the slots
  // after it up to the last duration its range holds. Rows of one duration share the search.
  std::uint32_t lastDuration = 0, lastEnd = 0;
  for (std::size_t s = 0; s < Table.size(); ++s) {
    const std::uint32_t d = Table.Durations[s];
    if (s == 0 || d != lastDuration) {
      std::uint32_t lo, hi;
      DurationRange(static_cast<std::int32_t>(d), Threshold, lo, hi);
      lastEnd = lo > hi ? 0
                        : static_cast<std::uint32_t>(
                              std::upper_bound(Table.Durations.begin(), Table.Durations.end(), hi) -
                              Table.Durations.begin());
      lastDuration = d;
    }
    PartnersEnd[s] = std::max(lastEnd, static_cast<std::uint32_t>(s + 1));
  }
}

TListComparison::~TListComparison() {
  // Blocks refer to this object: none may outlive it.
  std::unique_lock<std::mutex> lock(Lock);
  BlockDone.wait(lock, [this] { return Running == 0; });
}

std::uint64_t TListComparison::PairsConsidered() const {
  std::uint64_t pairs = 0;
  for (std::size_t s = 0; s < PartnersEnd.size(); ++s) pairs += PartnersEnd[s] - s - 1;
  return pairs;
}

void TListComparison::Run(TThreadPool& Pool, const std::function<bool(std::int32_t)>& Before) {
  const std::size_t blocks = (Table.size() + RowsPerBlock - 1) / RowsPerBlock;
  const std::int64_t files = static_cast<std::int64_t>(List.size()) - 1;
  std::int64_t counted = 0;
  try {
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::int64_t share =
          b + 1 == blocks ? files - counted : std::min<std::int64_t>(RowsPerBlock, files - counted);
      counted += share;
      if (Before && Before(static_cast<std::int32_t>(share))) break;
      auto task = std::make_unique<TBlockTask>(TBlockTask{this, b});
      std::unique_lock<std::mutex> lock(Lock);
      ++Running;
      lock.unlock();
      try {
        Pool.Queue(TPoolTask{&BlockTask, task.get()});
        task.release();  // the task frees itself
      } catch (...) {
        lock.lock();
        --Running;
        throw;
      }
    }
  } catch (...) {
    // No further block can be queued: what the queued ones find is still joined.
  }
  {
    std::unique_lock<std::mutex> lock(Lock);
    BlockDone.wait(lock, [this] { return Running == 0; });
  }
  Join();
}

void TListComparison::BlockTask(void* Task) {
  std::unique_ptr<TBlockTask> task(static_cast<TBlockTask*>(Task));
  TListComparison& owner = *task->Owner;
  try {
    owner.RunBlock(task->Block);
  } catch (...) {
    // Nothing here throws but running out of memory; the block's later pairs are then lost, never the
    // scan.
  }
  std::lock_guard<std::mutex> lock(owner.Lock);
  if (--owner.Running == 0) owner.BlockDone.notify_all();
}

void TListComparison::Found(std::uint32_t A, std::uint32_t B, float Score) {
  std::uint32_t bits;
  std::memcpy(&bits, &Score, sizeof bits);
  // The lowest partner wins, whatever order the tiles run in; its score comes with it.
  const auto lower = [bits](std::atomic<std::uint64_t>& Slot, std::uint32_t Partner) {
    const std::uint64_t pair = std::uint64_t{Partner} << 32 | bits;
    std::uint64_t seen = Slot.load(std::memory_order_relaxed);
    while (pair < seen && !Slot.compare_exchange_weak(seen, pair, std::memory_order_relaxed)) {
    }
  };
  lower(FirstPairs[A], B);
  lower(FirstPairs[B], A);
}

void TListComparison::RunBlock(std::size_t Block) {
  const std::size_t first = Block * RowsPerBlock, last = std::min(first + RowsPerBlock, Table.size());
  std::vector<TFingerPrintKey> rows(last - first);
  for (std::size_t p = first; p < last; ++p) rows[p - first] = Table.Keys.Get(p);
  std::vector<TPenaltyHit> hits(TileSlots);
  // Ends ascend with the rows, so the last row reaches furthest.
  const std::size_t end = PartnersEnd[last - 1];
  for (std::size_t tile = first + 1; tile < end && !AbortScan.load(); tile += TileSlots) {
    const std::size_t tileEnd = std::min(tile + TileSlots, end);
    for (std::size_t p = first; p < last; ++p) {
      const std::size_t from = std::max(tile, p + 1), to = std::min<std::size_t>(tileEnd, PartnersEnd[p]);
      if (from >= to) continue;
      const std::size_t count = KeyRun(rows[p - first], Table.Keys, from, to, MaxPenalty, hits.data());
      for (std::size_t h = 0; h < count; ++h) {
        const std::uint32_t a = Table.Files[p], b = Table.Files[hits[h].Index];
        const TDImage& one = *List[std::min(a, b)];
        const TDImage& other = *List[std::max(a, b)];
        // The earlier file's task would have compared this pair: it needs a duration of its own, as
        // a signed value, and no shared folder that is not compared with itself.
        if (one.Duration <= 0 || TDFinder::IsSelfScanPair(one, other)) continue;
        const float score = ScoreOfPenalty(hits[h].Penalty, ComparedFrames);
        if (score >= Threshold) Found(a, b, score);
      }
    }
  }
}

void TListComparison::Join() {
  // The first pairs of all files, each once, in file order: (first place, second place, score bits).
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
  for (std::size_t i = 0; i < List.size(); ++i) {
    const std::uint64_t pair = FirstPairs[i].exchange(NoPair, std::memory_order_relaxed);
    if (pair == NoPair) continue;
    const auto self = static_cast<std::uint32_t>(i), partner = static_cast<std::uint32_t>(pair >> 32);
    pairs.emplace_back(std::uint64_t{std::min(self, partner)} << 32 | std::max(self, partner),
                       static_cast<std::uint32_t>(pair));
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  for (const auto& [places, bits] : pairs) {
    float score;
    std::memcpy(&score, &bits, sizeof score);
    Finder->AddPair(score, List[places >> 32].get(), List[places & 0xFFFFFFFFu].get(), false);
  }
}
