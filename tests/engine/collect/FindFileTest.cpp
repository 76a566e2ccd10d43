// The file search: breadth-first walks, masks, sizes and kinds, aborts, and symbolic links followed
// with every physical file reported once and every walk ending.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/collect/FindFile.h"
#include "engine/settings/Filter.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Runs a search and returns what it reported, in order, as paths relative to Root.
struct TSearchRun {
  // Each file handed to OnNewFileEvent, as its folder plus name relative to Root, in the order
  // reported.
  std::vector<std::string> Reported;
  // Each folder handed to OnNewPath, relative to Root; the start folder itself shows as "" and
  // subfolders end with "/".
  std::vector<std::string> Announced;
};

// Only a path that begins with Root and a delimiter is shortened; any other path is returned
// whole.
std::string Relative(const fs::path& Root, const std::string& Path) {
  const std::string root = Root.string() + "/";
  return Path.rfind(root, 0) == 0 ? Path.substr(root.size()) : Path;
}

// Both handlers are replaced, so a handler set on Search before the call is lost. The folder and
// name are joined with no delimiter, which matches folders ending in one.
TSearchRun Walk(TFindFile& Search, const fs::path& Root) {
  TSearchRun run;
  Search.OnNewFileEvent = [&](const std::string& Folder, const TSearchRec& Rec) {
    run.Reported.push_back(Relative(Root, Folder + Rec.Name));
  };
  Search.OnNewPath = [&](TFindFile*, const std::string& Path, int, bool&) {
    run.Announced.push_back(Relative(Root, Path));
  };
  Search.Execute();
  return run;
}

// The default content keeps files non-empty for SkipEmptyFiles. Nested paths are passed without
// making their folders first, so WriteFile must create them.
void Touch(const fs::path& Path, const std::string& Bytes = "x") { vltest::WriteFile(Path, Bytes); }

// Used where the test does not fix the order of reports; the breadth-first test compares unsorted.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

// Symbolic links are followed, yet every physical file is reported once and every walk ends.
struct TLinkTreeCase {
  // Becomes the test name's suffix through the instantiation's name lambda.
  const char* Name;
  // Builds the tree under Root and Outside, two sibling folders under one temporary base.
  void (*Build)(const fs::path& Root, const fs::path& Outside);
  // Each entry becomes one search folder; "" is Root itself, and an entry may repeat.
  std::vector<std::string> Starts;  // relative to Root
  // Compared after sorting, spelled as the walk reaches each file, including through links.
  std::vector<std::string> Expected;
};

class FindFileLinks : public ::testing::TestWithParam<TLinkTreeCase> {};

// A/sub/in.mp3 and A/other/outside.mp3; A/sub/L -> C (outside, with c.mp3), C/back -> A.
void BuildLinkBackToAncestor(const fs::path& Root, const fs::path& Outside) {
  // outside.mp3 lies in a sibling of sub that only the link back leads to, so it must not be
  // listed from a start at A/sub.
  Touch(Root / "A/sub/in.mp3");
  Touch(Root / "A/other/outside.mp3");
  Touch(Outside / "C/c.mp3");
  // L leads out to C, and back leads from C up to A. Following both without a check would loop
  // A/sub/L/back/sub/L forever.
  fs::create_directory_symlink(Outside / "C", Root / "A/sub/L");
  fs::create_directory_symlink(Root / "A", Outside / "C/back");
}

// Every case builds in its own base folder and walks recursively for *.mp3.
TEST_P(FindFileLinks, EveryFileOnceAndTheWalkEnds) {
  const fs::path base = vltest::MakeTempDir("links");
  const fs::path root = base / "root", outside = base / "outside";
  fs::create_directories(root);
  fs::create_directories(outside);
  GetParam().Build(root, outside);

  TFindFile search;
  search.Recurse = true;
  search.AddFilter("*.mp3");
  for (const auto& s : GetParam().Starts) search.Folders.push_back((root / s).string());
  const TSearchRun run = Walk(search, root);
  EXPECT_EQ(Sorted(run.Reported), Sorted(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Trees, FindFileLinks,
    ::testing::Values(
        TLinkTreeCase{"LinkToAncestor",
                      [](const fs::path& r, const fs::path&) {
                        // up leads to the root and self to sub, both already walked, so each file
                        // is listed once and the walk ends.
                        Touch(r / "1.mp3");
                        Touch(r / "sub/2.mp3");
                        fs::create_directory_symlink(r, r / "sub/up");
                        fs::create_directory_symlink(r / "sub", r / "sub/self");
                      },
                      {""},
                      {"1.mp3", "sub/2.mp3"}},
        TLinkTreeCase{"TwoLinksToOneOutsideFolder",
                      [](const fs::path& r, const fs::path& o) {
                        // Both links reach the same folder, so 3.mp3 is listed once, under l1.
                        Touch(o / "3.mp3");
                        fs::create_directory_symlink(o, r / "l1");
                        fs::create_directory_symlink(o, r / "l2");
                      },
                      {""},
                      {"l1/3.mp3"}},
        TLinkTreeCase{"LoopOutsideTheStart",
                      [](const fs::path& r, const fs::path& o) {
                        // a and b link to each other outside the root. Entered through in, each
                        // file is listed once, and the link back to a is not walked again.
                        Touch(o / "a/4.mp3");
                        Touch(o / "b/5.mp3");
                        fs::create_directory_symlink(o / "b", o / "a/to-b");
                        fs::create_directory_symlink(o / "a", o / "b/to-a");
                        fs::create_directory_symlink(o / "a", r / "in");
                      },
                      {""},
                      {"in/4.mp3", "in/to-b/5.mp3"}},
        TLinkTreeCase{"StartFolderLinkedFromAnother",
                      [](const fs::path& r, const fs::path&) {
                        // A/to-B reaches B, which is itself a start, so 7.mp3 is listed only under
                        // B.
                        Touch(r / "A/6.mp3");
                        Touch(r / "B/7.mp3");
                        fs::create_directory_symlink(r / "B", r / "A/to-B");
                      },
                      {"A", "B"},
                      {"A/6.mp3", "B/7.mp3"}},
        // Inside the followed link L, back leads up to A: only what lies under A/sub or C is listed.
        TLinkTreeCase{"LinkBackToAnAncestorInsideAFollowedLink",
                      BuildLinkBackToAncestor,
                      {"A/sub"},
                      {"A/sub/in.mp3", "A/sub/L/c.mp3"}},
        TLinkTreeCase{"LinkBackToAnAncestorBehindALinkedStart",
                      [](const fs::path& r, const fs::path& o) {
                        // The start is a link to A/sub, and reported paths keep the link's
                        // spelling.
                        BuildLinkBackToAncestor(r, o);
                        fs::create_directory_symlink(r / "A/sub", r / "start");
                      },
                      {"start"},
                      {"start/in.mp3", "start/L/c.mp3"}},
        // A start folder spelled with ".." (a project may list one so): its link to the folder beside
        // it leads outside the start, not up to an ancestor, and is followed.
        TLinkTreeCase{"LinkBesideAStartSpelledWithDotDot",
                      [](const fs::path& r, const fs::path&) {
                        // The start keeps its ".." spelling in every reported path.
                        Touch(r / "A/sub/in.mp3");
                        Touch(r / "A/x/beside.mp3");
                        fs::create_directory_symlink(r / "A/x", r / "A/sub/L");
                      },
                      {"A/x/../sub"},
                      {"A/x/../sub/in.mp3", "A/x/../sub/L/beside.mp3"}},
        TLinkTreeCase{"SameStartTwiceAndHardLinkAndFileLink",
                      [](const fs::path& r, const fs::path&) {
                        // The repeated start, the hard link and the file link all reach one
                        // physical file, and only 8-hard.mp3 is expected.
                        Touch(r / "8.mp3");
                        fs::create_hard_link(r / "8.mp3", r / "8-hard.mp3");
                        fs::create_symlink(r / "8.mp3", r / "8-soft.mp3");
                      },
                      {"", ""},
                      {"8-hard.mp3"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Files of a folder come before those of its subfolders, and each announced subfolder ends with
// "/".
TEST(FindFileWalk, BreadthFirstAndAnnouncesEveryFolder) {
  const fs::path root = vltest::MakeTempDir("walk");
  Touch(root / "a/b/deep.mp3");
  Touch(root / "a/mid.mp3");
  Touch(root / "top.mp3");
  TFindFile search;
  search.Recurse = true;
  search.AddFilter("*.mp3");
  search.Folders = {root.string()};
  const TSearchRun run = Walk(search, root);
  EXPECT_EQ(run.Reported, (std::vector<std::string>{"top.mp3", "a/mid.mp3", "a/b/deep.mp3"}));
  EXPECT_EQ(run.Announced, (std::vector<std::string>{"", "a/", "a/b/"}));

  // Without Recurse only the start folder is read.
  search.Recurse = false;
  EXPECT_EQ(Walk(search, root).Reported, std::vector<std::string>{"top.mp3"});
}

// The folder also holds a FIFO and a dangling link named like music; neither appears in any run
// below.
TEST(FindFileWalk, MasksSizesAndKinds) {
  const fs::path root = vltest::MakeTempDir("masks");
  Touch(root / "upper.MP3");
  Touch(root / "plain.flac");
  Touch(root / "noext");
  Touch(root / "empty.mp3", "");
  Touch(root / ".hidden.mp3");
  ASSERT_EQ(mkfifo((root / "pipe.mp3").c_str(), 0600), 0);  // would block a decoder
  fs::create_symlink(root / "missing.mp3", root / "dangling.mp3");

  TFindFile search;
  search.Folders = {root.string()};
  search.SkipEmptyFiles = true;

  // No masks: nothing is accepted, but the folder is still announced.
  TSearchRun run = Walk(search, root);
  EXPECT_TRUE(run.Reported.empty());
  EXPECT_EQ(run.Announced.size(), 1u);

  // The mask matches "upper.MP3" without regard to case. The hidden file passes the default
  // attributes, and SkipEmptyFiles drops empty.mp3.
  search.SetFilters({"*.mp3"});
  EXPECT_EQ(Sorted(Walk(search, root).Reported), (std::vector<std::string>{".hidden.mp3", "upper.MP3"}));

  search.SkipEmptyFiles = false;
  // Clearing the ffHidden bit leaves out .hidden.mp3, and empty.mp3 is now listed.
  search.Attributes = static_cast<TAttrOptions>(search.Attributes & ~AttrBit(ffHidden));
  EXPECT_EQ(Sorted(Walk(search, root).Reported), (std::vector<std::string>{"empty.mp3", "upper.MP3"}));

  // "*.*" also accepts a name with no dot.
  search.SetFilters({"*.*"});
  EXPECT_EQ(Sorted(Walk(search, root).Reported),
            (std::vector<std::string>{"empty.mp3", "noext", "plain.flac", "upper.MP3"}));
}

// A copy the program was writing beside a file (its tags saved) when it was stopped is no duplicate of
// that file: listed, it could be kept while the file it was made from is checked.
TEST(FindFileWalk, TheProgramsOwnUnfinishedCopiesAreNotListed) {
  // Left out is the dot prefix followed by a six-character tag, with or without an extension. A
  // five- or seven-character tag, or the prefix without its leading dot, is listed.
  const fs::path root = vltest::MakeTempDir("leftovers");
  for (const char* name : {"song.mp3", ".vorelane-Ab3xZ9.mp3", ".vorelane-Ab3xZ9", ".vorelane-notes.mp3",
                           ".vorelane-Ab3xZ9x.mp3", "vorelane-Ab3xZ9.mp3"})
    Touch(root / name);
  TFindFile search;
  search.Folders = {root.string()};
  search.SetFilters({"*.*"});
  EXPECT_EQ(Sorted(Walk(search, root).Reported),
            (std::vector<std::string>{".vorelane-Ab3xZ9x.mp3", ".vorelane-notes.mp3", "song.mp3",
                                      "vorelane-Ab3xZ9.mp3"}));
}

// Abort is set at the first folder announcement, before any file is reported.
TEST(FindFileWalk, AbortFromTheNewFolderHandlerStopsTheSearch) {
  const fs::path root = vltest::MakeTempDir("abort");
  Touch(root / "x/1.mp3");
  Touch(root / "y/2.mp3");
  TFindFile search;
  search.Recurse = true;
  search.AddFilter("*.mp3");
  search.Folders = {(root / "x").string(), (root / "y").string()};
  std::vector<std::string> reported;
  int announced = 0;
  search.OnNewFileEvent = [&](const std::string&, const TSearchRec& r) { reported.push_back(r.Name); };
  search.OnNewPath = [&](TFindFile*, const std::string&, int, bool& Abort) {
    ++announced;
    Abort = true;
  };
  search.Execute();
  EXPECT_TRUE(reported.empty());
  EXPECT_TRUE(search.Abort);  // left set for the caller, who clears it before the next search
  EXPECT_EQ(announced, 2);    // each start folder is still begun
}

// The masks accept both kinds, so the filter alone decides. FilteredFolders names, with a trailing
// delimiter, each folder where the filter dropped a file: in exclude mode only keep/ lost b.wav,
// and in include-only mode both folders lost their .mp3 files.
TEST(FindFileWalk, FilteredFoldersNameWhereTheFilterLeftFilesOut) {
  const fs::path root = vltest::MakeTempDir("filter");
  Touch(root / "keep/a.mp3");
  Touch(root / "keep/b.wav");
  Touch(root / "other/c.mp3");
  TFilter filter;
  filter.EnableFilter = true;
  filter.SetFiltExcludeExt("*.wav");

  struct TModeCase {
    TFilterMode Mode;
    std::vector<std::string> Reported, Filtered;
  };
  const TModeCase cases[] = {
      {ftmExcludeMatches, {"keep/a.mp3", "other/c.mp3"}, {"keep/"}},
      {ftmIncludeOnlyMatches, {"keep/b.wav"}, {"keep/", "other/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Mode));
    filter.FilterMode = c.Mode;
    TFindFile search;
    search.Recurse = true;
    search.SetFilters({"*.mp3", "*.wav"});
    search.Filter = &filter;
    search.Folders = {root.string()};
    EXPECT_EQ(Sorted(Walk(search, root).Reported), c.Reported);
    std::vector<std::string> filtered;
    for (const auto& f : search.FilteredFolders) filtered.push_back(Relative(root, f));
    EXPECT_EQ(filtered, c.Filtered);
  }
}

// The expected write time converts the stat seconds by adding a fixed offset and counting
// 10,000,000 units per second, then adds the nanoseconds divided by 100. So a whole-second time s
// expects (s + offset) * 10000000.
TEST(FindFileWalk, SearchRecordCarriesSizeTimesAndIdentity) {
  const fs::path root = vltest::MakeTempDir("rec");
  Touch(root / "f.mp3", "12345");
  TFindFile search;
  search.AddFilter("*.mp3");
  search.Folders = {root.string()};
  TSearchRec got;
  search.OnNewFileEvent = [&](const std::string&, const TSearchRec& r) { got = r; };
  search.Execute();
  struct stat st {};
  ASSERT_EQ(stat((root / "f.mp3").c_str(), &st), 0);
  EXPECT_EQ(got.Size, 5);
  EXPECT_EQ(got.Ino, st.st_ino);
  EXPECT_EQ(got.LastWriteTime, static_cast<std::uint64_t>(st.st_mtim.tv_sec + 11644473600LL) * 10000000ULL +
                                   st.st_mtim.tv_nsec / 100);
  EXPECT_NE(got.CreationTime, 0u);
}
