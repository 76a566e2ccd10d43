// The comparison of a whole list in tiles against the reference, a comparison task per file with the
// pairs joined in file order; and the run of one key against many that it is built on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>

#include "engine/base/ThreadPool.h"
#include "engine/compare/Comparer.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DImage.h"
#include "support/ScanTestSupport.h"

namespace {

TFingerPrint RandomPrint(std::mt19937& Gen) {
  TFingerPrint P;
  P.Length = 5400;
  for (int F = 0; F < AnalysedFrames; ++F) {
    for (auto& V : P.Fit[F]) V = static_cast<std::int32_t>(Gen() % 4);
    P.Dom[F] = static_cast<std::int32_t>(Gen() % 64);
  }
  P.Pack();
  return P;
}

// A re-encoding: Changes fits or dominant indexes of the frames compared moved by one step.
TFingerPrint Reencoded(const TFingerPrint& Base, int Changes, std::mt19937& Gen) {
  TFingerPrint P = Base;
  for (int I = 0; I < Changes; ++I) {
    const int F = static_cast<int>(Gen() % ComparedFrames);
    if (Gen() % 4) {
      auto& V = P.Fit[F][Gen() % FingerPrintBands];
      V = V == 3 ? 2 : V == 0 ? 1 : V + ((Gen() & 1) ? 1 : -1);
    } else {
      P.Dom[F] = static_cast<std::int32_t>(Gen() % 64);
    }
  }
  P.Pack();
  return P;
}

std::unique_ptr<TDImage> File(std::size_t Index, std::int32_t Duration, const TFingerPrint& Print) {
  auto file = std::make_unique<TDImage>("/music/", "f" + std::to_string(Index) + ".mp3", 1000, FILETIME{},
                                        FILETIME{}, FILETIME{});
  file->Duration = Duration;
  file->Channels = 2;
  file->FingerPrint->Assign(Print);
  return file;
}

// Files of close durations (so a block's partners span several tiles), every fifth one a re-encoding
// of an earlier one whose score falls on either side of the usual thresholds, and the odd cases: no
// fingerprint, no duration, durations that are negative (huge when compared unsigned) and folders
// whose files are not compared with each other.
TFileRecords Library(std::size_t Count) {
  std::mt19937 gen(77);
  TFileRecords files;
  std::vector<TFingerPrint> prints;
  for (std::size_t i = 0; i < Count; ++i) {
    const bool copy = i % 5 == 4;
    prints.push_back(copy ? Reencoded(prints[gen() % i], 30 + static_cast<int>(gen() % 400), gen)
                          : RandomPrint(gen));
    std::int32_t duration = 170 + static_cast<std::int32_t>(gen() % 60);
    if (copy) duration = files[i - 1 - gen() % 3]->Duration;
    files.push_back(File(i, duration, prints.back()));
  }
  files[10]->Duration = 0;
  files[11]->Duration = -5;  // with 15: both huge unsigned
  files[15]->Duration = -5;
  files[16]->Duration = 2147483647;  // passes with -1 at low thresholds, the unsigned way
  files[17]->Duration = -1;
  files[18]->Duration = 2147483647;
  *files[20]->FingerPrint = TCompactFingerPrint();
  *files[24]->FingerPrint = TCompactFingerPrint();  // a re-encoding
  for (std::size_t i = 0; i < Count; i += 7) files[i]->SelfScanFolder = static_cast<std::int32_t>(i % 2);
  // Exact copies of one piece across the list, some inside a folder not compared with itself.
  for (std::size_t i : {30u, 31u, 400u, 900u, 1300u}) files[i]->FingerPrint->Assign(prints[29]);
  files[30]->SelfScanFolder = files[31]->SelfScanFolder = 5;
  for (std::size_t i : {17u, 18u, 11u, 15u}) files[i]->FingerPrint->Assign(prints[16]);
  return files;
}

// Groups as lists of places, their IDs, and each file's score and group.
struct TOutcome {
  std::vector<std::vector<std::size_t>> Groups;
  std::vector<std::int32_t> IDs;
  std::vector<float> Scores;
  std::vector<std::int64_t> GroupOf;
};

TOutcome Outcome(const TFileRecords& Files) {
  std::map<const TDImage*, std::size_t> place;
  for (std::size_t i = 0; i < Files.size(); ++i) place[Files[i].get()] = i;
  std::map<const TDGroup*, std::int64_t> groupPlace;
  TOutcome outcome;
  for (const auto& group : Finder->Groups) {
    groupPlace[group.get()] = static_cast<std::int64_t>(outcome.Groups.size());
    outcome.IDs.push_back(group->ID);
    outcome.Groups.emplace_back();
    for (const TDImage* file : *group) outcome.Groups.back().push_back(place.at(file));
  }
  for (const auto& file : Files) {
    outcome.Scores.push_back(file->Similarity);
    outcome.GroupOf.push_back(file->Group ? groupPlace.at(file->Group) : -1);
  }
  return outcome;
}

// Found against Expected part by part: a difference stops the comparison at the first group, or the
// first file, where the two differ, and shows that group or file on both sides.
void CompareOutcomes(const TOutcome& Found, const TOutcome& Expected) {
  const std::size_t common = std::min(Found.Groups.size(), Expected.Groups.size());
  for (std::size_t g = 0; g < common; ++g) {
    ASSERT_EQ(Found.IDs[g], Expected.IDs[g]) << "the ID of group " << g;
    ASSERT_EQ(Found.Groups[g], Expected.Groups[g])
        << "the files of group " << g << " (ID " << Expected.IDs[g] << ")";
  }
  const TOutcome& more = Found.Groups.size() > Expected.Groups.size() ? Found : Expected;
  ASSERT_EQ(Found.Groups.size(), Expected.Groups.size())
      << "the number of groups; the first group of the " << (&more == &Found ? "found" : "expected")
      << " outcome that the other lacks: " << testing::PrintToString(more.Groups[common]);
  for (std::size_t f = 0; f < Expected.GroupOf.size(); ++f) {
    ASSERT_EQ(Found.GroupOf[f], Expected.GroupOf[f]) << "the group of file " << f;
    ASSERT_EQ(Found.Scores[f], Expected.Scores[f]) << "the score of file " << f;
  }
}

void Forget(TFileRecords& Files) {
  Finder->Groups.clear();
  for (auto& file : Files) {
    file->Group = nullptr;
    file->Similarity = 0;
  }
}

// The reference: a comparison task per file but the last (or per file before Stop), the pairs joined in
// file order.
TOutcome PairwiseRun(TFileRecords& Files, std::size_t Stop = SIZE_MAX) {
  Forget(Files);
  {
    TOrderedPairs ordered(Files);
    TThreadPool pool(4, 3);
    for (std::size_t i = 0; i + 1 < Files.size() && i < Stop; ++i) {
      auto* task = new TComparer(Files[i].get(), static_cast<std::int32_t>(i), &Files, false);
      task->Ordered = &ordered;
      pool.Queue(TPoolTask{&CompareTask, task});
    }
  }
  return Outcome(Files);
}

class ListComparison : public ScanEngineFixture {};

TEST_F(ListComparison, GroupsScoresAndTheirOrderAreThoseOfATaskPerFile) {
  TFileRecords files = Library(1500);
  for (const float similarity : {70.0f, 0.0f, 30.0f, 55.0f, 85.0f, 100.0f}) {
    SCOPED_TRACE(similarity);
    Settings->Similarity = similarity;
    const TOutcome expected = PairwiseRun(files);
    if (similarity == 70.0f) {
      ASSERT_GT(expected.Groups.size(), 100u);  // the library has its near threshold pairs
    }
    Forget(files);
    TListComparison comparison(files, SimilarityThreshold());
    std::int32_t counted = 0;
    {
      TThreadPool pool(4, 3);
      comparison.Run(pool, [&](std::int32_t Files) {
        counted += Files;
        return false;
      });
    }
    EXPECT_EQ(counted, static_cast<std::int32_t>(files.size()) - 1);  // as one task per file but the last
    ASSERT_NO_FATAL_FAILURE(CompareOutcomes(Outcome(files), expected));
  }
}

// Base moved until its penalty against Base reaches Penalty.
TFingerPrint Apart(const TFingerPrint& Base, std::int32_t Penalty, std::mt19937& Gen) {
  TFingerPrint P = Base;
  P.Pack();
  while (KeyPenalty(Base.Key(), P.Key()) < Penalty) P = Reencoded(P, 4, Gen);
  return P;
}

// Base with fits moved, one cell after another of Cells from Next on, until its penalty against
// Base reaches Penalty; Next is left at the first cell not moved.
TFingerPrint Moved(const TFingerPrint& Base, const std::vector<std::pair<int, int>>& Cells, std::size_t& Next,
                   std::int32_t Penalty) {
  TFingerPrint P = Base;
  P.Pack();
  while (KeyPenalty(Base.Key(), P.Key()) < Penalty && Next < Cells.size()) {
    auto& v = P.Fit[Cells[Next].first][Cells[Next].second];
    v = v < 2 ? 3 : 0;
    ++Next;
    P.Pack();
  }
  return P;
}

// Large clusters of alike files, where nearly every pair passes: the pieces P and Q fail against each
// other at 70 % while R between them passes against both, so the group a file joins and the score it
// keeps depend on the order the pairs are joined in; and a piece of its own. Exact copies, and folders
// not compared with themselves, among them.
TEST_F(ListComparison, LargeClustersOfAlikeFilesGroupAsATaskPerFile) {
  std::mt19937 gen(31);
  std::vector<std::pair<int, int>> cells;
  for (int f = 0; f < ComparedFrames; ++f)
    for (int b = 0; b < FingerPrintBands; ++b) cells.emplace_back(f, b);
  std::shuffle(cells.begin(), cells.end(), gen);
  std::size_t next = 0;
  const TFingerPrint p = Apart(RandomPrint(gen), 0, gen);
  const TFingerPrint r = Moved(p, cells, next, 420);
  const TFingerPrint q = Moved(r, cells, next, 420);  // other cells than those that make r
  ASSERT_GT(KeyPenalty(p.Key(), q.Key()), MaxPassingPenalty(0.7));
  ASSERT_LE(KeyPenalty(r.Key(), q.Key()), MaxPassingPenalty(0.7));
  const TFingerPrint other = Apart(RandomPrint(gen), 0, gen);  // a cluster of its own
  const TFingerPrint* pieces[] = {&p, &r, &q, &other};
  TFileRecords files;
  for (std::size_t i = 0; i < 2400; ++i) {
    const TFingerPrint& piece = *pieces[gen() % 4];
    files.push_back(File(i, 180 + static_cast<std::int32_t>(gen() % 3),
                         i % 9 == 0 ? piece : Apart(piece, static_cast<std::int32_t>(gen() % 80), gen)));
    if (i % 13 == 0) files.back()->SelfScanFolder = static_cast<std::int32_t>(i % 2);
  }
  for (const float similarity : {70.0f, 80.0f}) {
    SCOPED_TRACE(similarity);
    Settings->Similarity = similarity;
    const TOutcome expected = PairwiseRun(files);
    ASSERT_GE(expected.Groups.size(), 2u);
    Forget(files);
    TListComparison comparison(files, SimilarityThreshold());
    {
      TThreadPool pool(4, 3);
      comparison.Run(pool, {});
    }
    ASSERT_NO_FATAL_FAILURE(CompareOutcomes(Outcome(files), expected));
  }
}

// Blocks take the files by duration: on a list in that order, a run stopped before its fourth block has
// the groups of the tasks of the files before the one that block starts with.
TEST_F(ListComparison, StoppedRunHasTheGroupsOfATaskPerFileStoppedAtTheSameFile) {
  TFileRecords files = Library(1500);
  std::stable_sort(files.begin(), files.end(), [](const auto& A, const auto& B) {
    return static_cast<std::uint32_t>(A->Duration) < static_cast<std::uint32_t>(B->Duration);
  });
  Settings->Similarity = 70.0f;
  // Past the files of three blocks' rows: those without a fingerprint have no row.
  std::size_t stop = 0;
  for (std::size_t rows = 0; rows < 3 * TListComparison::RowsPerBlock; ++stop)
    rows += files[stop]->FingerPrint->Valid() ? 1 : 0;
  const TOutcome all = PairwiseRun(files);
  const TOutcome expected = PairwiseRun(files, stop);
  ASSERT_FALSE(expected.Groups.empty());
  ASSERT_LT(expected.Groups.size(), all.Groups.size());
  Forget(files);
  TListComparison comparison(files, SimilarityThreshold());
  int blocks = 0;
  {
    TThreadPool pool(4, 3);
    comparison.Run(pool, [&](std::int32_t) { return ++blocks > 3; });
  }
  EXPECT_EQ(blocks, 4);
  ASSERT_NO_FATAL_FAILURE(CompareOutcomes(Outcome(files), expected));
}

// A run must report exactly the keys whose penalty is at most the largest passing one, with their
// penalties, whatever its quick first test lets through: random pairs, and pairs built to sit on the
// edges of that test (a dominant sum that rounds half to even, everything in the fits or in the
// dominant bytes, the largest penalty of all).
TEST(KeyRun, ReportsExactlyThePassingKeysWithTheirPenalties) {
  std::mt19937 gen(5);
  const TFingerPrint base = RandomPrint(gen);
  std::vector<TFingerPrint> partners;
  for (int i = 0; i < 300; ++i) partners.push_back(RandomPrint(gen));
  for (int changes = 1; changes < 600; changes += 3) partners.push_back(Reencoded(base, changes, gen));
  for (int dom = 1; dom < 64; ++dom) {  // dominant bytes only: every remainder of the sum
    TFingerPrint p = base;
    for (int f = 0; f < ComparedFrames; f += 1 + dom % 5) p.Dom[f] = (p.Dom[f] + dom) % 64;
    p.Pack();
    partners.push_back(p);
  }
  for (int v = 0; v < 4; ++v) {
    TFingerPrint flat = base;
    for (int f = 0; f < AnalysedFrames; ++f) {
      for (auto& x : flat.Fit[f]) x = v;
      flat.Dom[f] = v == 3 ? 63 : 0;
    }
    flat.Pack();
    partners.push_back(flat);
  }
  TKeyArray keys(partners.size());
  std::vector<std::int32_t> penalties;
  for (std::size_t q = 0; q < partners.size(); ++q) {
    keys.Set(q, partners[q].Key());
    penalties.push_back(KeyPenaltyRoutines().front()(base.Key(), partners[q].Key()));
  }
  std::vector<std::int32_t> limits = {-1, 0, 646, 4313};
  for (std::size_t q = 300; q < partners.size(); q += 7)
    limits.insert(limits.end(), {penalties[q] - 1, penalties[q]});
  std::vector<TPenaltyHit> hits(partners.size());
  const auto routines = KeyRunRoutines();
  for (std::size_t r = 0; r < routines.size(); ++r)
    for (const std::int32_t limit : limits)
      for (const auto& [begin, end] :
           {std::pair<std::size_t, std::size_t>{0, partners.size()}, {301, 302}, {5, 5}}) {
        SCOPED_TRACE(testing::Message() << "routine " << r << " limit " << limit << " from " << begin);
        std::vector<std::pair<std::size_t, std::int32_t>> expected, found;
        for (std::size_t q = begin; q < end; ++q)
          if (penalties[q] <= limit) expected.emplace_back(q, penalties[q]);
        const std::size_t count = routines[r](base.Key(), keys, begin, end, limit, hits.data());
        for (std::size_t h = 0; h < count; ++h) found.emplace_back(hits[h].Index, hits[h].Penalty);
        ASSERT_EQ(found, expected);
      }
}

}  // namespace
