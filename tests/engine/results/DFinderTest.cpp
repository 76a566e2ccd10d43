// The engine object: pairs joined into groups (also from many threads), statistics, one record per
// physical file, removals, clearing, folder look-ups and the self-scan skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/collect/FindFile.h"
#include "engine/results/DFinder.h"
#include "engine/settings/SettingsUnit.h"
#include "support/TestSupport.h"

namespace {

// A finder holding files named "A", "B", ... of sizes 1, 2, 3, ...
struct TFinderFixture {
  // The engine under test; each fixture builds its own, so no case sees another's groups or files.
  TDFinder Finder;
  // Maps each letter to the record AddFile returned, so cases can name files by letter.
  std::map<char, TDImage*> ByName;

  // Each letter becomes a file in "/music" whose size counts up from 1, so "ABC" gives A=1, B=2,
  // C=3; the stats test relies on these sizes summing to 6.
  explicit TFinderFixture(const std::string& Names) {
    std::int64_t Size = 1;
    for (char c : Names) {
      auto Image =
          std::make_unique<TDImage>("/music", std::string(1, c), Size++, FILETIME{}, FILETIME{}, FILETIME{});
      ByName[c] = Finder.AddFile(std::move(Image));
    }
  }
  // std::map::at throws for a letter not in the fixture, so a mistyped case letter fails instead
  // of yielding a null record.
  TDImage* operator[](char c) { return ByName.at(c); }
  // The groups as "ID:members" strings, e.g. "1:AB".
  std::vector<std::string> Groups() const {
    std::vector<std::string> Out;
    // Walks the groups in list order and writes each one's ID followed by its members' one-letter
    // names in member order, so a group 1 holding A then B reads "1:AB".
    for (const auto& Group : Finder.Groups) {
      std::string Text = std::to_string(Group->ID) + ":";
      for (const TDImage* File : *Group) Text += File->Name;
      Out.push_back(Text);
    }
    return Out;
  }
};

struct TJoinCase {
  const char* Name;
  std::vector<std::pair<char, char>> Pairs;  // (File, Other), joined in order with scores 0.9, 0.8, ...
  // Passed as the last argument of both AddPair and AddTagPair.
  bool MultiGroup;
  // Compared with the fixture's Groups() output, so both the IDs and the member order are part of
  // the expectation.
  std::vector<std::string> Groups;
  std::string Ungrouped;  // files whose Group link must stay nil
  // Each file's score after all pairs are joined; a file not listed here goes unchecked.
  std::map<char, float> Scores;
};

const TJoinCase JoinCases[] = {
    {"GroupsNeverMerge",
     {{'A', 'B'}, {'C', 'D'}, {'B', 'C'}},
     false,
     {"1:AB", "2:CD"},
     "",
     {{'A', 1.0f}, {'B', 0.9f}, {'C', 1.0f}, {'D', 0.8f}}},
    {"OtherJoinsFilesGroup",
     {{'A', 'B'}, {'A', 'C'}},
     false,
     {"1:ABC"},
     "",
     {{'A', 1.0f}, {'B', 0.9f}, {'C', 0.8f}}},
    {"FileJoinsOthersGroup",
     {{'A', 'B'}, {'C', 'B'}},
     false,
     {"1:ABC"},
     "",
     {{'A', 1.0f}, {'B', 0.9f}, {'C', 0.8f}}},
    {"ChainThroughSecondFile", {{'A', 'B'}, {'B', 'C'}}, false, {"1:ABC"}, "", {{'C', 0.8f}}},
    {"BothGroupedIsDropped",
     {{'A', 'B'}, {'C', 'D'}, {'A', 'D'}},
     false,
     {"1:AB", "2:CD"},
     "",
     {{'D', 0.8f}}},
    {"MultiGroupTargetStaysUnlinked",
     {{'S', 'T'}, {'U', 'T'}},
     true,
     {"1:ST", "2:UT"},
     "T",
     {{'S', 1.0f}, {'U', 1.0f}, {'T', 0.8f}}},
};

// The bool picks the join path: true joins through AddTagPair, false through AddPair.
class DFinderJoinTest : public testing::TestWithParam<std::tuple<TJoinCase, bool>> {};

TEST_P(DFinderJoinTest, JoinsByTheRule) {
  const auto& [Case, ByTags] = GetParam();
  TFinderFixture F("ABCDSTU");
  // The score drops by 0.1 per pair, so a case's third pair goes in at about 0.7 and each file's
  // expected score shows which pair placed it.
  float Score = 0.9f;
  for (auto [File, Other] : Case.Pairs) {
    if (ByTags)
      F.Finder.AddTagPair(F[File], F[Other], Score, Score, Score, Score, Case.MultiGroup);
    else
      F.Finder.AddPair(Score, F[File], F[Other], Case.MultiGroup);
    Score -= 0.1f;
  }
  EXPECT_EQ(F.Groups(), Case.Groups);
  // Every member must link back to the group holding it, except the files in Ungrouped: in
  // MultiGroupTargetStaysUnlinked, T sits in both groups and its link must stay null.
  for (const auto& Group : F.Finder.Groups)
    for (const TDImage* File : *Group)
      if (Case.Ungrouped.find(File->Name[0]) == std::string::npos) {
        EXPECT_EQ(File->Group, Group.get()) << File->Name;
      }
  for (char c : Case.Ungrouped) EXPECT_EQ(F[c]->Group, nullptr) << c;
  for (auto [Name, Expected] : Case.Scores) {
    const TDImage* File = F[Name];
    // A tag join is checked through the artist score and an audio join through Similarity.
    const float Got = ByTags ? File->ArtistSimilarity : File->Similarity;
    EXPECT_FLOAT_EQ(Got, Expected) << Name;
    if (ByTags) {
      EXPECT_EQ(File->AlbumSimilarity, Got);
      EXPECT_EQ(File->TitleSimilarity, Got);
      EXPECT_EQ(File->GenreSimilarity, Got);
      // A tag join must leave the audio score untouched at zero.
      EXPECT_EQ(File->Similarity, 0.0f);
    }
  }
}

// Combine runs each case once per join path, and the name generator appends "_Tags" or "_Audio" to
// the case name, giving names such as "GroupsNeverMerge_Audio".
INSTANTIATE_TEST_SUITE_P(Cases, DFinderJoinTest,
                         testing::Combine(testing::ValuesIn(JoinCases), testing::Bool()),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param).Name) +
                                  (std::get<1>(Info.param) ? "_Tags" : "_Audio");
                         });

// Many workers joining pairs at once: every file in at most one group, its link pointing there, and the
// groups numbered 1..n in list order. Built once more under ThreadSanitizer by `make test-tsan`.
TEST(DFinderConcurrencyTest, AddPairFromManyThreadsKeepsGroupsConsistent) {
  // With 8 threads each picking 3000 pairs from 400 files, the threads keep joining the same files
  // and groups at overlapping moments.
  constexpr int FileCount = 400;
  constexpr int Threads = 8;
  constexpr int PairsPerThread = 3000;
  TDFinder Finder;
  for (int i = 0; i < FileCount; ++i)
    Finder.AddFile(
        std::make_unique<TDImage>("/m", "f" + std::to_string(i), i, FILETIME{}, FILETIME{}, FILETIME{}));
  std::vector<std::thread> Workers;
  for (int t = 0; t < Threads; ++t)
    Workers.emplace_back([&Finder, t] {
      // Each thread is seeded with its own index, so its sequence of pairs repeats from run to run
      // even though the interleaving of threads does not.
      std::mt19937 Random(static_cast<unsigned>(t));
      std::uniform_int_distribution<int> Pick(0, FileCount - 1);
      for (int k = 0; k < PairsPerThread; ++k) {
        const int a = Pick(Random), b = Pick(Random);
        // A pair that picks one file twice is skipped.
        if (a != b) Finder.AddPair(0.75f, Finder.Files[a].get(), Finder.Files[b].get(), false);
      }
    });
  for (auto& W : Workers) W.join();

  std::set<const TDImage*> Seen;
  for (std::size_t g = 0; g < Finder.Groups.size(); ++g) {
    const TDGroup& Group = *Finder.Groups[g];
    // Groups must be numbered 1, 2, 3 and so on in list order, even when they were created
    // concurrently.
    EXPECT_EQ(Group.ID, static_cast<std::int32_t>(g + 1));
    EXPECT_GE(Group.Count(), 2);
    for (const TDImage* File : Group) {
      // std::set::insert reports false for a record it already holds, which catches a file placed
      // in two groups.
      EXPECT_TRUE(Seen.insert(File).second) << File->Name << " is in two groups";
      EXPECT_EQ(File->Group, &Group);
    }
  }
  // A file that is in no group must not point at one.
  for (const auto& File : Finder.Files)
    if (!Seen.count(File.get())) {
      EXPECT_EQ(File->Group, nullptr);
    }
  EXPECT_FALSE(Finder.Groups.empty());
}

TEST(DFinderTest, StatsCountEveryGroupMemberAndTheChecked) {
  // A-B and then A-C leave one group A, B, C with sizes 1 + 2 + 3 = 6. Only B is checked, which
  // gives a checked size of 2 and a checked count of 1.
  TFinderFixture F("ABC");
  F.Finder.AddPair(0.9f, F['A'], F['B'], false);
  F.Finder.AddPair(0.9f, F['A'], F['C'], false);
  F['B']->CheckState = fcsAutoChecked;
  std::int64_t CheckedSize, CheckedCount, DuplicateSize, DuplicateCount;
  F.Finder.GetStats(CheckedSize, CheckedCount, DuplicateSize, DuplicateCount);
  EXPECT_EQ(CheckedSize, 2);
  EXPECT_EQ(CheckedCount, 1);
  EXPECT_EQ(DuplicateSize, 6);
  EXPECT_EQ(DuplicateCount, 3);
  EXPECT_EQ(F.Finder.GetDuplicateFileCount(), 3);
  // An automatic check does not count as the user's own.
  EXPECT_FALSE(F.Finder.HasUserChecked());
  F['C']->CheckState = fcsUserChecked;
  EXPECT_TRUE(F.Finder.HasUserChecked());
}

TEST(DFinderTest, OnePhysicalFileIsOneRecord) {
  TDFinder Finder;
  TSearchRec Rec;
  Rec.Name = "song.mp3";
  Rec.Size = 10;
  Rec.Dev = 7;
  Rec.Ino = 42;
  // The record is identified by its device 7 and inode 42, not by its name or folder.
  ASSERT_NE(Finder.AddFile(std::make_unique<TDImage>("/music/a", Rec)), nullptr);
  Rec.Name = "link.mp3";
  // The same device and inode under another folder and name is rejected with a null result, and
  // the file list keeps a single record.
  EXPECT_EQ(Finder.AddFile(std::make_unique<TDImage>("/music/b", Rec)), nullptr);
  EXPECT_EQ(Finder.Files.size(), 1u);
  Rec.Ino = 43;
  EXPECT_NE(Finder.AddFile(std::make_unique<TDImage>("/music/b", Rec)), nullptr);
}

// One by one or in one pass, a dropped file leaves the size index, its group, the identity set and the
// count (unless the count is to stay, as for the results step), and the others keep their order.
TEST(DFinderTest, RemovingFilesLeavesNoReferenceBehind) {
  enum { OneByOne, OnePass, OnePassKeepingTheCount };
  for (int Way : {OneByOne, OnePass, OnePassKeepingTheCount}) {
    TFinderFixture F("ABCD");
    // Set by hand to 4, as a scan would count the files.
    F.Finder.FileCount = 4;
    // Gives C an identity, so that a later record with the same device and inode shows whether the
    // removal released it.
    F['C']->Device = 1, F['C']->Inode = 9;
    F.Finder.AddPair(0.9f, F['A'], F['B'], false);
    // The bucket is keyed "3", which is C's size in the fixture.
    auto& Bucket = F.Finder.SizeIndex["3"];
    Bucket = std::make_unique<TDGroup>();
    Bucket->Add(F['C']);
    TDImage* C = F['C'];
    TDImage* B = F['B'];
    if (Way != OneByOne) {
      EXPECT_EQ(F.Finder.RemoveFiles([&](const TDImage& I) { return &I == C || &I == B; },
                                     Way == OnePassKeepingTheCount),
                2u);
    } else {
      F.Finder.RemoveFile(C);
      F.Finder.RemoveFile(B);
    }
    EXPECT_EQ(Bucket->Count(), 0);
    // Group 1 survives with A alone once B leaves it.
    EXPECT_EQ(F.Groups(), std::vector<std::string>{"1:A"});
    // Removing B and C brings the count from 4 down to 2, unless the one-pass removal was told to
    // keep it.
    EXPECT_EQ(F.Finder.FileCount.load(), Way == OnePassKeepingTheCount ? 4 : 2);
    std::string Names;
    for (const auto& File : F.Finder.Files) Names += File->Name;
    EXPECT_EQ(Names, "AD");
    auto Again = std::make_unique<TDImage>("/music", "C2", 3, FILETIME{}, FILETIME{}, FILETIME{});
    Again->Device = 1, Again->Inode = 9;
    EXPECT_NE(F.Finder.AddFile(std::move(Again)), nullptr) << "the identity of a dropped file is free again";
  }
}

TEST(DFinderTest, ClearResultsKeepsFoldersClearAllDoesNot) {
  TFinderFixture F("AB");
  F.Finder.Folders.push_back({"/music/", 0});
  F.Finder.AddPair(0.9f, F['A'], F['B'], false);
  // Progress is set so the check below can see ClearResults reset it to 0.
  F.Finder.Progress = 5;
  F.Finder.ClearResults();
  EXPECT_TRUE(F.Finder.Files.empty());
  EXPECT_TRUE(F.Finder.Groups.empty());
  EXPECT_EQ(F.Finder.Progress.load(), 0);
  EXPECT_EQ(F.Finder.Folders.size(), 1u);
  F.Finder.ClearAll();
  EXPECT_TRUE(F.Finder.Folders.empty());
}

TEST(DFinderTest, FolderLookupsCompareExactlyOnWholeComponents) {
  TDFinder Finder;
  // The order matters: a lookup returns the first entry that matches, so "/music/" wins over
  // "/music/rock/".
  Finder.Folders = {
      {"/music/", 0}, {"/music/rock/", flDisableSelfScan}, {"/Audio/keep/", flExcludeFromAutoCheck}};
  struct {
    const char* Path;
    std::int32_t Index;
    bool Bit0, Bit1;
  } Cases[] = {
      {"/music/rock/a.mp3", 0, false, true},  // the first matching entry wins
      {"/music/a.mp3", 0, false, false},
      {"/music/rockabilly/a.mp3", 0, false, false},
      {"/Audio/keep/a.mp3", 2, true, false},
      {"/Audio/keep2/a.mp3", -1, false, false},
      {"/audio/keep/a.mp3", -1, false, false},
      {"\\\\?\\/Audio/keep/a.mp3", 2, true, false},
      {"a.mp3", -1, false, false},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(Finder.GetFolderIndex(C.Path), C.Index) << C.Path;
    // Cuts the path after its last '/'. For "a.mp3", rfind gives npos and npos + 1 wraps to 0, so
    // the folder is empty.
    const std::string Folder = std::string(C.Path).substr(0, std::string(C.Path).rfind('/') + 1);
    EXPECT_EQ(Finder.IsInFlaggedFolder(Folder, 0), C.Bit0) << C.Path;
    EXPECT_EQ(Finder.IsInFlaggedFolder(Folder, 1), C.Bit1) << C.Path;
  }
  // A finder with no folders finds no index and no flag.
  TDFinder Empty;
  EXPECT_EQ(Empty.GetFolderIndex("/music/a.mp3"), -1);
  EXPECT_FALSE(Empty.IsInFlaggedFolder("/music/", 1));
}

// Files under one folder whose files are not compared with each other are still compared with the
// files of every other listed folder, even when a common unflagged parent is listed first.
TEST(DFinderTest, SelfScanSkipOnlyWithinTheSameFlaggedFolder) {
  TDFinder Finder;
  Finder.Folders = {{"/music/", 0},
                    {"/music/rock/", flDisableSelfScan},
                    {"/music/pop/", flDisableSelfScan},
                    {"/old/", flDisableSelfScan},
                    {"/old/inner/", flDisableSelfScan}};
  auto Make = [&](const std::string& Folder, const std::string& Name) {
    auto Image = std::make_unique<TDImage>(Folder, Name, 1, FILETIME{}, FILETIME{}, FILETIME{});
    // Marking happens as each record is made, before any pair is compared; the checks below show a
    // record under a flagged folder becoming fcsAutoChecked.
    Finder.MarkSelfScanFolder(*Image);
    return Image;
  };
  // The folder "/music/rock/sub" lies under "/music/rock/", so Rock2 counts as part of the rock
  // folder.
  auto Rock1 = Make("/music/rock/", "1.mp3"), Rock2 = Make("/music/rock/sub", "2.mp3");
  auto Pop = Make("/music/pop/", "3.mp3"), Plain = Make("/music/", "4.mp3");
  auto Old = Make("/old/", "5.mp3"), Inner = Make("/old/inner/", "6.mp3");
  EXPECT_EQ(Rock1->CheckState, fcsAutoChecked);
  EXPECT_EQ(Plain->CheckState, fcsUnchecked);
  EXPECT_TRUE(TDFinder::IsSelfScanPair(*Rock1, *Rock2));
  EXPECT_FALSE(TDFinder::IsSelfScanPair(*Rock1, *Pop));
  EXPECT_FALSE(TDFinder::IsSelfScanPair(*Rock1, *Plain));
  // Even a file paired with itself is compared when its folder carries no flag.
  EXPECT_FALSE(TDFinder::IsSelfScanPair(*Plain, *Plain));
  EXPECT_TRUE(TDFinder::IsSelfScanPair(*Old, *Inner));  // both lie under /old/
}

}  // namespace
