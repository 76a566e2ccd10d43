#include "engine/Comparer.h"

#include <algorithm>

#include "engine/DFinder.h"
#include "engine/DImage.h"
#include "engine/FingerPrint.h"
#include "engine/SettingsUnit.h"

namespace {

// Only fingerprints this system could have made are compared: a damaged one must never match.
bool HasFingerPrint(const TDImage& File) { return File.FingerPrint && File.FingerPrint->Valid(); }

void Run(TComparer& Task, TOrderedPairs::TPairs& Found) {
  if (AbortScan.load()) return;
  TDImage& file = *Task.File;
  if (!HasFingerPrint(file) || file.Duration <= 0) return;
  const double threshold = static_cast<double>(Settings ? Settings->Similarity : 70.0f) / 100.0;
  const TFingerPrint& print = *file.FingerPrint;
  const bool keyed = print.Packed();
  // The largest penalty whose score can still reach the threshold: most pairs fail on it without a
  // score being computed.
  const std::int32_t maxPenalty = MaxPassingPenalty(threshold);
  const TImageList& list = *Task.List;
  const bool selfScan = file.SelfScanFolder >= 0;

  for (std::size_t j = static_cast<std::size_t>(Task.StartIndex + 1); j < list.size(); ++j) {
    TDImage* other = list[j].get();
    if (other == &file) continue;
    Task.Current = other;
    if (selfScan && TDFinder::IsSelfScanPair(file, *other)) continue;
    if (!DurationsMayMatch(file.Duration, other->Duration, threshold)) continue;
    if (!HasFingerPrint(*other)) continue;
    float score;
    if (keyed && other->FingerPrint->Packed()) {
      const std::int32_t penalty = KeyPenalty(print.Key(), other->FingerPrint->Key());
      if (penalty > maxPenalty) continue;
      score = ScoreOfPenalty(penalty, ComparedFrames);
    } else {
      score = print.Similarity(*other->FingerPrint);
    }
    if (score < threshold) continue;
    if (Task.Ordered)
      Found.emplace_back(other, score);
    else
      Finder->AddPair(score, &file, other, Task.MultiGroup);
  }
}

}  // namespace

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
  if (task->Ordered) task->Ordered->Finish(static_cast<std::size_t>(task->StartIndex), std::move(found));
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
  const auto a = static_cast<std::uint32_t>(A), b = static_cast<std::uint32_t>(B);
  const std::uint32_t shorter = std::min(a, b), longer = std::max(a, b);
  if (shorter == 0) return false;
  return !(Threshold > static_cast<double>(shorter) / static_cast<double>(longer));
}
