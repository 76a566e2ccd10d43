#include "engine/Comparer.h"

#include <algorithm>

#include "engine/DFinder.h"
#include "engine/DImage.h"
#include "engine/FingerPrint.h"
#include "engine/SettingsUnit.h"

namespace {

// Only fingerprints this system could have made are compared: a damaged one must never match.
bool HasFingerPrint(const TDImage& File) { return File.FingerPrint && File.FingerPrint->Valid(); }

// Partners read from the records themselves.
struct TListSource {
  const TImageList& List;
  std::uint32_t Duration(std::size_t j) const { return static_cast<std::uint32_t>(List[j]->Duration); }
  bool Usable(std::size_t j) const { return HasFingerPrint(*List[j]) && List[j]->FingerPrint->Packed(); }
  const TFingerPrintKey& Key(std::size_t j) const { return List[j]->FingerPrint->Key(); }
};

// Partners read from the table made for the list.
struct TTableSource {
  const TCompareTable& Table;
  std::uint32_t Duration(std::size_t j) const { return Table.Durations[j]; }
  bool Usable(std::size_t j) const { return Table.Usable[j] != 0; }
  const TFingerPrintKey& Key(std::size_t j) const { return Table.Keys[j].Key; }
};

template <class TSource>
void ComparePartners(TComparer& Task, const TSource& Source, double Threshold, TOrderedPairs::TPairs& Found) {
  TDImage& file = *Task.File;
  const TImageList& list = *Task.List;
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
    const std::uint32_t duration = Source.Duration(j);
    if (duration < lo || duration > hi || !Source.Usable(j)) continue;
    TDImage* other = list[j].get();
    if (other == &file || (selfScan && TDFinder::IsSelfScanPair(file, *other))) continue;
    Task.Current = other;
    const std::int32_t penalty = KeyPenalty(key, Source.Key(j));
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
  if (!HasFingerPrint(file) || !file.FingerPrint->Packed() || file.Duration <= 0) return;
  const double threshold = static_cast<double>(Settings ? Settings->Similarity : 70.0f) / 100.0;
  if (Task.Table)
    ComparePartners(Task, TTableSource{*Task.Table}, threshold, Found);
  else
    ComparePartners(Task, TListSource{*Task.List}, threshold, Found);
}

bool DurationsPass(std::uint32_t A, std::uint32_t B, double Threshold) {
  const std::uint32_t shorter = std::min(A, B), longer = std::max(A, B);
  if (shorter == 0) return false;
  return !(Threshold > static_cast<double>(shorter) / static_cast<double>(longer));
}

}  // namespace

TCompareTable::TCompareTable(const TImageList& List)
    : Durations(List.size()), Usable(List.size()), Keys(List.size()) {
  for (std::size_t i = 0; i < List.size(); ++i) {
    const TDImage& file = *List[i];
    Durations[i] = static_cast<std::uint32_t>(file.Duration);
    Usable[i] = HasFingerPrint(file) && file.FingerPrint->Packed();
    if (Usable[i]) Keys[i].Key = file.FingerPrint->Key();
  }
}

TComparer::TComparer(TDImage* File, std::int32_t StartIndex, const TImageList* List, bool MultiGroup)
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
  if (task->Ordered && task->StartIndex >= 0) task->Ordered->Finish(static_cast<std::size_t>(task->StartIndex), std::move(found));
}

TOrderedPairs::TOrderedPairs(const TImageList& List) : List(List), Pending(List.size()), Done(List.size()) {}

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
