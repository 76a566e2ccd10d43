#pragma once
// The audio comparison task: one file against a run of files of a list, by duration first and then by
// fingerprint; pairs at or above the similarity threshold are joined into groups.
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/FingerPrint.h"

class TDImage;
using TImageList = std::vector<std::unique_ptr<TDImage>>;

// What the comparisons read of every file of a list, side by side in memory, so that a task's run over
// its partners streams through a few megabytes instead of chasing one record and fingerprint per pair.
// Made after the fingerprints are final; the list must not change while it is used.
class TCompareTable {
 public:
  explicit TCompareTable(const TImageList& List);
  struct alignas(32) TSlot {
    TFingerPrintKey Key;
  };
  std::vector<std::uint32_t> Durations;  // as the pre-filter compares them: unsigned
  std::vector<std::uint8_t> Usable;      // a valid fingerprint in comparison form
  std::vector<TSlot> Keys;
};

// Joins the pairs that comparison tasks find in the order of their files, whatever order the tasks
// finish in: the groups are those of one task after another, so re-encodings of one piece end in one
// group on every run. Only the results of tasks that ran ahead of an unfinished one wait.
class TOrderedPairs {
 public:
  using TPairs = std::vector<std::pair<TDImage*, float>>;
  explicit TOrderedPairs(const TImageList& List);
  // Task Index has found Pairs (partner, score) for List[Index], in partner order.
  void Finish(std::size_t Index, TPairs&& Pairs);
  // After the last task: joins what waits behind tasks that never ran (a stopped scan).
  void Flush();

 private:
  void Commit(std::size_t Index);
  std::mutex Lock;
  const TImageList& List;
  std::vector<TPairs> Pending;
  std::vector<std::uint8_t> Done;
  std::size_t Next = 0;
};

class TComparer {
 public:
  // StartIndex -1 compares File with the whole List, else with the entries after StartIndex.
  TComparer(TDImage* File, std::int32_t StartIndex, const TImageList* List, bool MultiGroup);
  std::int32_t StartIndex;
  const TImageList* List;  // not owned
  TDImage* File;           // not owned
  TDImage* Current = nullptr;
  bool MultiGroup;
  // When set, pairs go through it (in file order) rather than straight to the groups; for tasks of
  // files of List itself (StartIndex >= 0), whose index is their place in the order.
  TOrderedPairs* Ordered = nullptr;
  // When set, the partners' durations and fingerprints are read from it (it describes List).
  const TCompareTable* Table = nullptr;
};

// Pool routine; takes a TComparer and frees it on every path. Never throws.
void CompareTask(void* Task);

// The duration pre-filter: false when the durations differ more than Threshold (0..1) allows. A zero
// duration never passes (there is nothing to compare).
bool DurationsMayMatch(std::int32_t A, std::int32_t B, double Threshold);
// The partner durations (unsigned) that pass the pre-filter with Duration form one range; Lo > Hi
// when none does. Exactly the durations DurationsMayMatch lets through.
void DurationRange(std::int32_t Duration, double Threshold, std::uint32_t& Lo, std::uint32_t& Hi);
