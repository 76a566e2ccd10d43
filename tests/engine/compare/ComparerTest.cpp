// The comparison by sound: the duration pre-filter, and groups that follow the fingerprints and the
// threshold alone, never the order the tasks finish in.
#include <gtest/gtest.h>

#include <random>

#include "engine/compare/Comparer.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DImage.h"
#include "support/ScanTestSupport.h"

namespace {

// A fingerprint as the fingerprinter makes them: 29 frames of fits and dominant indexes, packed.
void FillPrint(TFingerPrint& Print, unsigned Seed, std::int32_t Length = 35 * 30) {
  std::mt19937 rng(Seed);
  Print = TFingerPrint{};
  Print.Length = Length;
  for (int f = 0; f < AnalysedFrames; ++f) {
    for (int b = 0; b < FingerPrintBands; ++b) Print.Fit[f][b] = static_cast<std::int32_t>(rng() % 4);
    Print.Dom[f] = static_cast<std::int32_t>(rng() % 64);
  }
  Print.Pack();
}

void SetPrint(TDImage& File, unsigned Seed, std::int32_t Length = 35 * 30) {
  TFingerPrint print;
  FillPrint(print, Seed, Length);
  File.FingerPrint->Assign(print);
}

std::unique_ptr<TDImage> MakeFile(const std::string& Name, std::int32_t Duration, unsigned Seed) {
  auto file = std::make_unique<TDImage>("/music/", Name, 1000, FILETIME{}, FILETIME{}, FILETIME{});
  file->Duration = Duration;
  file->Channels = 2;
  SetPrint(*file, Seed);
  return file;
}

void RunTask(TDImage* File, std::int32_t Start, const TFileRecords& List, bool MultiGroup = false) {
  CompareTask(new TComparer(File, Start, &List, MultiGroup));
}

}  // namespace

TEST(ComparerDuration, PreFilter) {
  struct {
    std::int32_t A, B;
    double Threshold;
    bool Compared;
  } cases[] = {
      {60, 86, 0.7, false},    // 60/86 < 0.7
      {70, 100, 0.7, true},    // 0.7 is not greater than 0.7
      {100, 70, 0.7, true},    // order does not matter
      {180, 125, 0.7, false},  // a 3-minute file against one shorter than 126 s
      {180, 126, 0.7, true},
      {180, 180, 1.0, true},  // equal durations always pass
      {0, 0, 0.0, false},     // nothing to compare, and no division by zero
      {0, 40, 0.0, false},
      {-5, 40, 0.7, false},  // compared as unsigned: a damaged negative duration is huge, not short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.A) + " vs " + std::to_string(c.B));
    EXPECT_EQ(DurationsMayMatch(c.A, c.B, c.Threshold), c.Compared);
  }
}

TEST(ComparerDuration, RangeLetsThroughExactlyWhatThePreFilterDoes) {
  for (const double threshold : {0.0, 0.3, 0.7, 0.7000000000000001, 0.9995, 1.0, 1.5}) {
    for (const std::int32_t d : {1, 2, 29, 30, 35, 70, 100, 126, 180, 257, 3600, 2147483647, -5}) {
      SCOPED_TRACE(std::to_string(threshold) + " " + std::to_string(d));
      std::uint32_t lo, hi;
      DurationRange(d, threshold, lo, hi);
      const auto u = static_cast<std::uint32_t>(d);
      for (const std::uint64_t probe :
           {std::uint64_t{0}, std::uint64_t{lo} - 1, std::uint64_t{lo}, std::uint64_t{u}, std::uint64_t{hi},
            std::uint64_t{hi} + 1, std::uint64_t{UINT32_MAX}}) {
        if (probe > UINT32_MAX) continue;
        const auto p = static_cast<std::uint32_t>(probe);
        EXPECT_EQ(p >= lo && p <= hi, DurationsMayMatch(d, static_cast<std::int32_t>(p), threshold)) << p;
      }
    }
  }
  // Every partner duration of a realistic range, at the default threshold.
  std::uint32_t lo, hi;
  DurationRange(180, 0.7, lo, hi);
  for (std::int32_t p = 0; p < 1000; ++p)
    EXPECT_EQ(p >= 126 && p <= 257, DurationsMayMatch(180, p, 0.7)) << p;
  EXPECT_EQ(lo, 126u);
  EXPECT_EQ(hi, 257u);
}

class ComparerTask : public ScanEngineFixture {};

TEST_F(ComparerTask, IdenticalRecordingsFormOneGroupWhateverTheTaskOrder) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    Finder->ClearResults();
    TFileRecords files;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) files.push_back(MakeFile(name, 35, 7));
    files.push_back(MakeFile("other.mp3", 35, 99));
    if (reversed) {
      RunTask(files[1].get(), 1, files);
      RunTask(files[0].get(), 0, files);
    } else {
      RunTask(files[0].get(), 0, files);
      RunTask(files[1].get(), 1, files);
    }
    RunTask(files[2].get(), 2, files);
    ASSERT_EQ(Finder->Groups.size(), 1u);
    EXPECT_EQ(Finder->Groups[0]->ID, 1);
    EXPECT_EQ(Finder->Groups[0]->Count(), 3);
    EXPECT_EQ(files[3]->Group, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(files[i]->Similarity, 1.0f);
  }
}

TEST_F(ComparerTask, PairsWithoutAValidFingerprintOrDurationAreNeverJoined) {
  Settings->Similarity = 0;  // every scored pair would pass
  TFileRecords files;
  files.push_back(MakeFile("a.mp3", 35, 1));
  files.push_back(MakeFile("unset.mp3", 35, 1));
  *files.back()->FingerPrint = TCompactFingerPrint{};  // no fingerprint at all
  files.push_back(MakeFile("short.mp3", 35, 1));
  SetPrint(*files.back(), 1, 15);  // Length below 16 would score 1.0 against anything
  files.push_back(MakeFile("damaged.mp3", 35, 1));
  TFingerPrint damaged;
  files.back()->FingerPrint->Unpack(damaged);
  damaged.Fit[3][3] = 9;  // out of range: read from a damaged cache
  EXPECT_FALSE(files.back()->FingerPrint->Assign(damaged));
  files.push_back(MakeFile("zero.mp3", 0, 1));
  for (int i = 0; i < 5; ++i) RunTask(files[i].get(), i, files);
  EXPECT_TRUE(Finder->Groups.empty());
}

TEST_F(ComparerTask, ThresholdAndScoreAreThoseOfTheFingerprints) {
  TFileRecords files;
  files.push_back(MakeFile("a.mp3", 35, 3));
  files.push_back(MakeFile("b.mp3", 35, 3));
  files.push_back(MakeFile("c.mp3", 35, 3));
  // b differs in one fit by 1: (0.5 - 1/4313) x 2; c is a different piece altogether.
  TFingerPrint changed;
  files[1]->FingerPrint->Unpack(changed);
  auto& fit = changed.Fit[0][0];
  fit = fit == 3 ? 2 : fit + 1;
  files[1]->FingerPrint->Assign(changed);
  SetPrint(*files[2], 4);
  const float expected = files[0]->FingerPrint->Similarity(*files[1]->FingerPrint);
  ASSERT_FLOAT_EQ(expected, 0.99953628f);

  Settings->Similarity = 99.96f;  // just above the pair's score: not joined
  RunTask(files[0].get(), 0, files);
  EXPECT_TRUE(Finder->Groups.empty());

  Settings->Similarity = 99.95f;
  RunTask(files[0].get(), 0, files);
  ASSERT_EQ(Finder->Groups.size(), 1u);
  EXPECT_EQ(Finder->Groups[0]->Count(), 2);
  EXPECT_EQ(files[1]->Similarity, expected);
  EXPECT_EQ(files[2]->Group, nullptr);
}

TEST_F(ComparerTask, SelfScanFolderPairsAndAbortCompareNothing) {
  TFileRecords files;
  files.push_back(MakeFile("a.mp3", 35, 5));
  files.push_back(MakeFile("b.mp3", 35, 5));
  files[0]->SelfScanFolder = files[1]->SelfScanFolder = 0;
  RunTask(files[0].get(), 0, files);
  EXPECT_TRUE(Finder->Groups.empty());

  files[1]->SelfScanFolder = -1;
  AbortScan = true;
  RunTask(files[0].get(), 0, files);
  EXPECT_TRUE(Finder->Groups.empty());
  AbortScan = false;
  RunTask(files[0].get(), 0, files);
  EXPECT_EQ(Finder->Groups.size(), 1u);
}

TEST_F(ComparerTask, TargetModeLetsATargetJoinSeveralSources) {
  TFileRecords targets;
  targets.push_back(MakeFile("t.mp3", 35, 11));
  auto s1 = MakeFile("s1.mp3", 35, 11), s2 = MakeFile("s2.mp3", 35, 11);
  RunTask(s1.get(), -1, targets, true);
  RunTask(s2.get(), -1, targets, true);
  ASSERT_EQ(Finder->Groups.size(), 2u);
  EXPECT_EQ(targets[0]->Group, nullptr);
  EXPECT_EQ(Finder->Groups[1]->Items[1], targets[0].get());
}

TEST_F(ComparerTask, OrderedPairsJoinInFileOrderWhateverOrderTasksFinish) {
  TFileRecords files;
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) files.push_back(MakeFile(name, 35, 2));
  TFileRecords::value_type::pointer a = files[0].get(), b = files[1].get(), c = files[2].get(),
                                    d = files[3].get();
  {
    TOrderedPairs ordered(files);
    // Had task 1 joined at once, {B, C, D} would exist and A could never reach C or D's group: two
    // groups for one piece depending on timing.
    ordered.Finish(1, {{c, 0.9f}, {d, 0.9f}});
    EXPECT_TRUE(Finder->Groups.empty());
    ordered.Finish(0, {{b, 0.9f}, {c, 0.9f}, {d, 0.9f}});
    ordered.Finish(2, {{d, 0.9f}});
  }
  ASSERT_EQ(Finder->Groups.size(), 1u);
  EXPECT_EQ(Finder->Groups[0]->Items, (std::vector<TDImage*>{a, b, c, d}));

  // A stopped scan never runs some tasks: what finished behind them is still joined.
  Finder->ClearResults();
  for (auto& f : files) f->Group = nullptr;
  TOrderedPairs stopped(files);
  stopped.Finish(2, {{d, 0.8f}});
  EXPECT_TRUE(Finder->Groups.empty());
  stopped.Flush();
  ASSERT_EQ(Finder->Groups.size(), 1u);
  EXPECT_EQ(Finder->Groups[0]->Items, (std::vector<TDImage*>{c, d}));
}
