// Sorting the results: every key a strict weak ordering, groups kept together and ordered by their
// first file, each key's edge cases, and no second sort while one runs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/results/DFinder.h"
#include "engine/results/DFinderSort.h"
#include "engine/settings/SettingsUnit.h"

namespace {

constexpr std::int64_t GB = 1024ll * 1024 * 1024;

struct SortGroupsTest : ::testing::Test {
  TSettings Options{false};
  TSettings* Saved = Settings;
  TDFinder Engine;

  void SetUp() override { Settings = &Options; }
  void TearDown() override { Settings = Saved; }

  TDImage* File(const std::string& Folder, const std::string& Name, std::int64_t Size, std::int32_t Duration,
                float Similarity, std::uint64_t Time) {
    auto f = std::make_unique<TDImage>(Folder, Name, Size, UInt64ToFileTime(Time), FILETIME{}, FILETIME{});
    f->Duration = Duration;
    f->BitRate = static_cast<std::int32_t>(Size % 7) * 64;
    f->SampleRate = Duration % 2 ? 44100 : 48000;
    f->BitsPerSample = Name.size() % 2 ? 16 : 24;
    f->Similarity = Similarity;
    TDImage* raw = f.get();
    Engine.Files.push_back(std::move(f));
    return raw;
  }
  TDGroup* Group(std::int32_t ID, std::vector<TDImage*> Files) {
    auto g = std::make_unique<TDGroup>();
    g->ID = ID;
    g->Items = std::move(Files);
    for (TDImage* f : g->Items) f->Group = g.get();
    Engine.Groups.push_back(std::move(g));
    return Engine.Groups.back().get();
  }
  // A set with ties on every key, scores a hundredth apart and around whole percents, 64-bit sizes.
  std::vector<TDImage*> Sample() {
    const std::uint64_t Day = 864000000000ull;
    return {File("/m/b/", "beta.mp3", 5 * GB, 200, 0.755f, 130 * Day),
            File("/m/A/", "Alpha.mp3", 1 * GB, 210, 0.75f, 130 * Day + 5000),  // same millisecond
            File("/m/a/", "alpha.mp3", 3, 200, 0.745f, 131 * Day),
            File("/m/c/", "Gamma.flac", 3, 190, 0.0f, 129 * Day),
            File("/m/c/", "delta.wav", 7 * GB, 215, 1.0f, 140 * Day),
            File("/m/b/", "Beta.mp3", 2, 199, 0.7399f, 128 * Day)};
  }
  std::vector<std::string> Names(const TDGroup& g) const {
    std::vector<std::string> out;
    for (const TDImage* f : g) out.push_back(f->Name);
    return out;
  }
};

// The sort's contract: irreflexive, transitive, and equivalence transitive. Anything less is undefined
// behaviour, not just an odd order.
TEST_F(SortGroupsTest, EveryFileComparerIsAStrictWeakOrdering) {
  const auto files = Sample();
  for (int key = 1; key <= 9; ++key) {
    SCOPED_TRACE("key " + std::to_string(key));
    auto less = [key](const TDImage* l, const TDImage* r) { return CompareFilesByKey(*l, *r, key) < 0; };
    auto same = [&](const TDImage* l, const TDImage* r) { return !less(l, r) && !less(r, l); };
    for (const TDImage* a : files) {
      EXPECT_FALSE(less(a, a));
      for (const TDImage* b : files) {
        EXPECT_EQ(CompareFilesByKey(*a, *b, key) < 0, CompareFilesByKey(*b, *a, key) > 0);
        for (const TDImage* c : files) {
          if (less(a, b) && less(b, c)) {
            EXPECT_TRUE(less(a, c));
          }
          if (same(a, b) && same(b, c)) {
            EXPECT_TRUE(same(a, c));
          }
        }
      }
    }
  }
}

TEST_F(SortGroupsTest, EachKeyAndDirectionSortsFilesAndGroupsByFirstFile) {
  const auto files = Sample();
  for (int key = 1; key <= 9; ++key)
    for (bool descending : {false, true}) {
      SCOPED_TRACE("key " + std::to_string(key) + (descending ? " descending" : " ascending"));
      Engine.Groups.clear();
      Group(1, {files[0], files[1], files[2]});
      Group(2, {files[3], files[4], files[5]});
      Group(3, {});
      ASSERT_TRUE(Engine.SortGroups(key, descending));
      EXPECT_EQ(Engine.SortDescending, descending);
      EXPECT_TRUE(Engine.Groups[0]->Items.empty()) << "empty groups come first";
      auto inOrder = [&](const TDImage* l, const TDImage* r) {
        const int c = CompareFilesByKey(*l, *r, key);
        return descending ? c >= 0 : c <= 0;
      };
      for (const auto& g : Engine.Groups)
        for (std::size_t i = 1; i < g->Items.size(); ++i) EXPECT_TRUE(inOrder(g->Items[i - 1], g->Items[i]));
      EXPECT_TRUE(inOrder(Engine.Groups[1]->Items[0], Engine.Groups[2]->Items[0]));
    }
}

TEST_F(SortGroupsTest, KeyEdgeCases) {
  const auto files = Sample();
  // All 64 bits of the size count.
  EXPECT_LT(CompareFilesByKey(*files[1], *files[0], 7), 0);
  // Whole percents of each file: 0.755 and 0.75 are both 75; 0.745 is 74.
  EXPECT_EQ(CompareFilesByKey(*files[0], *files[1], 9), 0);
  EXPECT_LT(CompareFilesByKey(*files[2], *files[1], 9), 0);
  // No score sorts as 100 %, like the grid shows it.
  EXPECT_EQ(SimilarityPercent(*files[3]), 100);
  // A score of exactly the chosen threshold shows that percent, not one less.
  for (const float score : {0.7f, 0.9f, 0.29f}) {
    files[3]->Similarity = score;
    EXPECT_EQ(SimilarityPercent(*files[3]), static_cast<int>(std::lround(score * 100.0))) << score;
  }
  files[3]->Similarity = 0;
  EXPECT_EQ(CompareFilesByKey(*files[3], *files[4], 9), 0);
  // Times within one millisecond are the same date.
  EXPECT_EQ(CompareFilesByKey(*files[0], *files[1], 8), 0);
  // Names without regard to case.
  EXPECT_EQ(CompareFilesByKey(*files[0], *files[5], 1), 0);
  EXPECT_LT(CompareFilesByKey(*files[1], *files[0], 1), 0);
}

TEST_F(SortGroupsTest, GroupNumberKeyOrdersGroupsAndLeavesFilesAlone) {
  const auto files = Sample();
  Group(4, {files[4], files[5]});
  Group(1, {files[2], files[0]});
  Group(3, {files[3], files[1]});  // group 2 was dropped by the duration filter
  ASSERT_TRUE(Engine.SortGroups(10, false));
  std::vector<std::int32_t> ids;
  for (const auto& g : Engine.Groups) ids.push_back(g->ID);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 3, 4}));
  EXPECT_EQ(Names(*Engine.Groups[0]), (std::vector<std::string>{"alpha.mp3", "beta.mp3"}));
  ASSERT_TRUE(Engine.SortGroups(10, true));
  EXPECT_EQ(Engine.Groups[0]->ID, 4);
}

TEST_F(SortGroupsTest, DescendingNamesReverseInsideGroupsAndOrderGroupsByNewFirstFile) {
  const auto files = Sample();
  Group(1, {files[1], files[3]});  // Alpha, Gamma
  Group(2, {files[4], files[2]});  // delta, alpha
  ASSERT_TRUE(Engine.SortGroups(1, true));
  EXPECT_EQ(Names(*Engine.Groups[0]), (std::vector<std::string>{"Gamma.flac", "Alpha.mp3"}));
  EXPECT_EQ(Names(*Engine.Groups[1]), (std::vector<std::string>{"delta.wav", "alpha.mp3"}));
}

// Groups and files whose keys tie keep the order they had: which file auto-check keeps among equals
// follows that order, so a sort must not change it at random.
TEST_F(SortGroupsTest, TiesKeepTheirOrderInBothDirections) {
  for (bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "descending" : "ascending");
    Engine.Groups.clear();
    // Many groups in three classes of duration, and one large group whose files all tie.
    for (int i = 0; i < 300; ++i) {
      TDImage* first = File("/m/", "g" + std::to_string(i) + ".mp3", 1, 100 + i % 3, 1.0f, 0);
      Group(i + 1, {first, File("/m/", "h.mp3", 1, 200, 1.0f, 0)});
    }
    std::vector<TDImage*> tied;
    for (int i = 0; i < 40; ++i)
      tied.push_back(File("/m/", "t" + std::to_string(i) + ".mp3", 1, 150, 1.0f, 0));
    TDGroup* big = Group(301, tied);
    const std::vector<std::string> tiedNames = Names(*big);
    ASSERT_TRUE(Engine.SortGroups(3, descending));
    int turned = 0;  // neighbours that tie but no longer come in the order they had
    for (std::size_t g = 1; g < Engine.Groups.size(); ++g) {
      const TDGroup& a = *Engine.Groups[g - 1];
      const TDGroup& b = *Engine.Groups[g];
      turned += CompareGroupsByKey(a, b, 3) == 0 && a.ID > b.ID;
    }
    EXPECT_EQ(turned, 0);
    EXPECT_EQ(Names(*big), tiedNames);
  }
}

TEST_F(SortGroupsTest, KeysOutsideTheColumnsChangeNothing) {
  const auto files = Sample();
  Group(2, {files[4], files[0]});
  Group(1, {files[3], files[1]});
  for (int key : {0, 11, -1}) {
    ASSERT_TRUE(Engine.SortGroups(key, false));
    EXPECT_EQ(Engine.Groups[0]->ID, 2);
    EXPECT_EQ(Names(*Engine.Groups[0]), (std::vector<std::string>{"delta.wav", "beta.mp3"}));
  }
  // The order the groups are in is still the one they were made in; a sort records its key and
  // direction, and new results start unsorted again.
  EXPECT_EQ(Engine.SortedKey, 0);
  ASSERT_TRUE(Engine.SortGroups(10, true));
  ASSERT_TRUE(Engine.SortGroups(0, false));
  EXPECT_EQ(Engine.SortedKey, 10);
  EXPECT_TRUE(Engine.SortedDescending);
  Engine.ClearResults();
  EXPECT_EQ(Engine.SortedKey, 0);
}

TEST_F(SortGroupsTest, ProcessesMessagesPer100GroupsAndRefusesASecondSortMeanwhile) {
  const auto files = Sample();
  for (int i = 0; i < 250; ++i) Group(250 - i, {files[static_cast<std::size_t>(i) % files.size()]});
  int calls = 0;
  bool nested = true;
  ASSERT_TRUE(Engine.SortGroups(10, false, [&] {
    ++calls;
    nested = Engine.SortGroups(1, true);
  }));
  EXPECT_EQ(calls, 3);  // groups 0, 100 and 200
  EXPECT_FALSE(nested);
  EXPECT_FALSE(Engine.SortDescending) << "the refused sort must not change the direction";
  EXPECT_EQ(Engine.Groups.front()->ID, 1);
  EXPECT_TRUE(Engine.SortGroups(1, false)) << "the guard is released after a sort";
}

}  // namespace
