#pragma once
// Comparison by sound, by duration first and then by fingerprint; pairs at or above the similarity
// threshold are joined into groups. The comparison task takes one file against a run of files of a
// list (the command line's sources against its targets); a whole list against itself is compared in
// tiles (the scan, the command line among its sources), with the same result as a task per file.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/fingerprint/FingerPrint.h"

class TDImage;
class TThreadPool;
// File records owned by their list, as the engine's Files and the command line's lists hold them.
using TFileRecords = std::vector<std::unique_ptr<TDImage>>;

// What the comparisons read of those files of a list that have a fingerprint to compare, sorted by
// duration (as the pre-filter compares them, unsigned; then by place in the list), the comparison
// forms side by side. Made after the fingerprints are final; the list must not change while it is used.
class TCompareTable {
 public:
  explicit TCompareTable(const TFileRecords& List);
  std::size_t size() const { return Files.size(); }
  std::vector<std::uint32_t> Durations;  // ascending
  std::vector<std::uint32_t> Files;      // place in the list
  TKeyArray Keys;
};

// Every pair of a list's files by sound, each pair once: the same pairs, scores and groups as one
// comparison task per file of the list (StartIndex its place) with the pairs joined in file order.
// The table's rows are taken in blocks of files of about one duration; a block compares its rows with
// the later ones their durations allow, a tile at a time, so that each tile comes from memory once for
// the whole block. Joined in file order, a pair changes the groups only when it is the first pair of
// one of its files (after it both files have a group, and groups never merge): so each file keeps
// only its first pair as the tiles find them, and those pairs are joined in file order once every
// block has run. Memory grows with the files, not with the pairs of a cluster of alike files.
class TListComparison {
 public:
  TListComparison(const TFileRecords& List, double Threshold);
  ~TListComparison();
  TListComparison(const TListComparison&) = delete;
  TListComparison& operator=(const TListComparison&) = delete;

  // Queues the blocks on Pool in turn and joins the pairs once the queued ones have run. Before is
  // called before each block with the number of files of the list it stands for (they add up to the
  // list's size less one, as the files taken as first file of their comparisons); when it returns
  // true no further block is queued. A block that runs while AbortScan is set stops between tiles.
  void Run(TThreadPool& Pool, const std::function<bool(std::int32_t Files)>& Before);
  // Pairs that pass the duration pre-filter: the pairs whose fingerprints are compared.
  std::uint64_t PairsConsidered() const;

  static constexpr std::size_t RowsPerBlock = 64;
  static constexpr std::size_t TileSlots = 128;

 private:
  struct TBlockTask;
  static void BlockTask(void* Task);
  void RunBlock(std::size_t Block);
  // Keeps the pair of A and B (places in the list) when it comes before each file's first one so far.
  void Found(std::uint32_t A, std::uint32_t B, float Score);
  void Join();

  const TFileRecords& List;
  const double Threshold;
  const std::int32_t MaxPenalty;
  TCompareTable Table;
  std::vector<std::uint32_t> PartnersEnd;  // per row: one past its last partner
  std::mutex Lock;
  std::condition_variable BlockDone;
  std::size_t Running = 0;
  // Per place in the list: its first pair so far as the partner's place (high half; in file order the
  // first pair of a file is the one with the lowest partner) and the score's bits (low half); NoPair
  // while none is found.
  static constexpr std::uint64_t NoPair = ~std::uint64_t{0};
  std::unique_ptr<std::atomic<std::uint64_t>[]> FirstPairs;
};

// Joins the pairs that comparison tasks find in the order of their files, whatever order the tasks
// finish in: the groups are those of one task after another, so re-encodings of one piece end in one
// group on every run. Only the results of tasks that ran ahead of an unfinished one wait.
class TOrderedPairs {
 public:
  using TPairs = std::vector<std::pair<TDImage*, float>>;
  explicit TOrderedPairs(const TFileRecords& List);
  // Task Index has found Pairs (partner, score) for List[Index], in partner order.
  void Finish(std::size_t Index, TPairs&& Pairs);
  // After the last task: joins what waits behind tasks that never ran (a stopped scan).
  void Flush();

 private:
  void Commit(std::size_t Index);
  std::mutex Lock;
  const TFileRecords& List;
  std::vector<TPairs> Pending;
  std::vector<std::uint8_t> Done;
  std::size_t Next = 0;
};

class TComparer {
 public:
  // StartIndex -1 compares File with the whole List, else with the entries after StartIndex.
  TComparer(TDImage* File, std::int32_t StartIndex, const TFileRecords* List, bool MultiGroup);
  std::int32_t StartIndex;
  const TFileRecords* List;  // not owned
  TDImage* File;             // not owned
  TDImage* Current = nullptr;
  bool MultiGroup;
  // When set, pairs go through it (in file order) rather than straight to the groups; for tasks of
  // files of List itself (StartIndex >= 0), whose index is their place in the order.
  TOrderedPairs* Ordered = nullptr;
};

// Pool routine; takes a TComparer and frees it on every path. Never throws.
void CompareTask(void* Task);

// The similarity threshold of the settings as a fraction (70 without settings).
double SimilarityThreshold();

// The duration pre-filter: false when the durations differ more than Threshold (0..1) allows. A zero
// duration never passes (there is nothing to compare).
bool DurationsMayMatch(std::int32_t A, std::int32_t B, double Threshold);
// The partner durations (unsigned) that pass the pre-filter with Duration form one range; Lo > Hi
// when none does. Exactly the durations DurationsMayMatch lets through.
void DurationRange(std::int32_t Duration, double Threshold, std::uint32_t& Lo, std::uint32_t& Hi);
