#pragma once
// The audio comparison task: one file against a run of files of a list, by duration first and then by
// fingerprint; pairs at or above the similarity threshold are joined into groups.
#include <cstdint>
#include <memory>
#include <vector>

class TDImage;
using TImageList = std::vector<std::unique_ptr<TDImage>>;

class TComparer {
 public:
  // StartIndex -1 compares File with the whole List, else with the entries after StartIndex.
  TComparer(TDImage* File, std::int32_t StartIndex, const TImageList* List, bool MultiGroup);
  std::int32_t StartIndex;
  const TImageList* List;  // not owned
  TDImage* File;           // not owned
  TDImage* Current = nullptr;
  bool MultiGroup;
};

// Pool routine; takes a TComparer and frees it on every path. Never throws.
void CompareTask(void* Task);

// The duration pre-filter: false when the durations differ more than Threshold (0..1) allows. A zero
// duration never passes (there is nothing to compare).
bool DurationsMayMatch(std::int32_t A, std::int32_t B, double Threshold);
