// Delete, move, copy and rename on disk: structure kept or not, empty folders, clashes, trash refusals,
// cancel, long paths and moves across file systems, never losing a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/FileTimes.h"
#include "engine/collect/FindFile.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/results/FileActions.h"
#include "platform/TrashBin.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using Tree = std::set<std::string>;

// Every entry below Dir, folders with a trailing "/".
Tree ListTree(const fs::path& Dir) {
  Tree tree;
  if (!fs::exists(Dir)) return tree;
  for (const auto& e : fs::recursive_directory_iterator(Dir)) {
    std::string rel = fs::relative(e.path(), Dir).string();
    tree.insert(e.is_directory() ? rel + "/" : rel);
  }
  return tree;
}

std::string Show(const Tree& tree) {
  std::string s;
  for (const auto& t : tree) s += "[" + t + "] ";
  return s;
}

const std::string kOdd = "c/\xff\xfe name.mp3";  // not UTF-8
const std::vector<std::string> kActedOn = {"a b/one & two.mp3", "a b/deep/x.wav", kOdd};

// The source tree: the files acted on, and c/keep.mp3, which holds its folder.
void MakeSourceTree(const fs::path& Src) {
  for (const auto& rel : kActedOn) vltest::WriteFile(Src / rel, "bytes of " + rel);
  vltest::WriteFile(Src / "c/keep.mp3", "kept");
}

std::vector<std::string> FullPaths(const fs::path& Src) {
  std::vector<std::string> files;
  for (const auto& rel : kActedOn) files.push_back((Src / rel).string());
  return files;
}

// True when the home trash holds Original with its .trashinfo.
bool InTrash(const std::string& Original) {
  for (const auto& entry : vltest::ReadTrash(fs::path(std::getenv("XDG_DATA_HOME")) / "Trash"))
    if (entry.Path == Original && fs::exists(entry.File)) return true;
  return false;
}

// The identity a scan gives a file: its device in the file search's own form.
std::uint64_t DeviceOfListed(const fs::path& File) {
  struct statx sx {};
  ::statx(AT_FDCWD, File.c_str(), 0, STATX_BASIC_STATS, &sx);
  return (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
}

TEST(FileActions, EachActionWithAndWithoutStructureAndEmptyFolders) {
  const Tree srcFull = {"a b/", "a b/deep/", "a b/deep/x.wav", "a b/one & two.mp3", "c/", kOdd, "c/keep.mp3"};
  const Tree srcEmptied = {"a b/", "a b/deep/", "c/", "c/keep.mp3"};
  const Tree srcPruned = {"c/", "c/keep.mp3"};
  const Tree destFlat = {"one & two.mp3", "x.wav", "\xff\xfe name.mp3"};
  const Tree destTree = {"a b/", "a b/deep/", "a b/deep/x.wav", "a b/one & two.mp3", "c/", kOdd};
  struct Case {
    TPerformAction Action;
    bool Keep, DeleteEmpty;
    Tree Src, Dest;
  };
  const Case cases[] = {
      {paRecycle, true, false, srcEmptied, {}},     {paRecycle, false, true, srcPruned, {}},
      {paDelete, true, false, srcEmptied, {}},      {paDelete, false, true, srcPruned, {}},
      {paMove, false, false, srcEmptied, destFlat}, {paMove, true, false, srcEmptied, destTree},
      {paMove, false, true, srcPruned, destFlat},   {paMove, true, true, srcPruned, destTree},
      {paCopy, false, false, srcFull, destFlat},    {paCopy, true, false, srcFull, destTree},
      {paCopy, false, true, srcFull, destFlat},     {paCopy, true, true, srcFull, destTree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "action " << int(c.Action) << " keep " << c.Keep << " empty " << c.DeleteEmpty);
    const fs::path base = vltest::MakeTempDir("actions");
    MakeSourceTree(base / "src");
    TFileActionOptions o;
    o.Action = c.Action;
    o.Destination = (base / "dest").string();
    o.KeepFolderStructure = c.Keep;
    o.DeleteEmptyFolders = c.DeleteEmpty;
    o.KeepFolders = {(base / "src").string()};
    const auto files = FullPaths(base / "src");
    const TFileActionReport report = PerformFileAction(files, o);

    ASSERT_EQ(report.Files.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      const TFileActionResult& r = report.Files[i];
      EXPECT_EQ(r.FileName, files[i]);
      EXPECT_EQ(r.Outcome, TFileOutcome::Done) << files[i] << ": " << r.Reason;
      if (c.Action == paRecycle) {
        EXPECT_TRUE(InTrash(files[i])) << files[i];
      }
      if (c.Action == paMove || c.Action == paCopy) {
        EXPECT_EQ(
            r.Target,
            (base / "dest" / (c.Keep ? kActedOn[i] : fs::path(kActedOn[i]).filename().string())).string());
        EXPECT_EQ(vltest::ReadFile(r.Target), "bytes of " + kActedOn[i]);
      }
    }
    EXPECT_EQ(ListTree(base / "src"), c.Src) << Show(ListTree(base / "src"));
    EXPECT_EQ(ListTree(base / "dest"), c.Dest) << Show(ListTree(base / "dest"));
    EXPECT_FALSE(report.Cancelled);
  }
}

TEST(FileActions, AClashAtTheDestinationLosesNothing) {
  for (TPerformAction action : {paMove, paCopy}) {
    SCOPED_TRACE(int(action));
    const fs::path base = vltest::MakeTempDir("clash");
    vltest::WriteFile(base / "a/song.mp3", "first");
    vltest::WriteFile(base / "b/song.mp3", "second");
    vltest::WriteFile(base / "dest/song.mp3", "already there");
    vltest::WriteFile(base / "dest/song (2).mp3", "also there");
    TFileActionOptions o;
    o.Action = action;
    o.Destination = (base / "dest").string();
    o.KeepFolderStructure = false;
    const auto report =
        PerformFileAction({(base / "a/song.mp3").string(), (base / "b/song.mp3").string()}, o);
    ASSERT_EQ(report.Files[0].Outcome, TFileOutcome::Done) << report.Files[0].Reason;
    ASSERT_EQ(report.Files[1].Outcome, TFileOutcome::Done) << report.Files[1].Reason;
    EXPECT_EQ(report.Files[0].Target, (base / "dest/song (3).mp3").string());
    EXPECT_EQ(report.Files[1].Target, (base / "dest/song (4).mp3").string());
    EXPECT_EQ(vltest::ReadFile(base / "dest/song.mp3"), "already there");
    EXPECT_EQ(vltest::ReadFile(base / "dest/song (2).mp3"), "also there");
    EXPECT_EQ(vltest::ReadFile(base / "dest/song (3).mp3"), "first");
    EXPECT_EQ(vltest::ReadFile(base / "dest/song (4).mp3"), "second");
    EXPECT_EQ(fs::exists(base / "a/song.mp3"), action == paCopy);
  }
}

// Backups of ripped albums hold many a "Track 01.mp3": moved or copied into one flat folder, each
// finds a free name however many are taken already, and no file there is replaced.
TEST(FileActions, ManyFilesOfOneNameEachFindAFreeNameWithoutACeiling) {
  for (TPerformAction action : {paMove, paCopy}) {
    SCOPED_TRACE(int(action));
    const fs::path base = vltest::MakeTempDir("tracks");
    // Every number up to 10000 taken already, and a stray one far above.
    vltest::WriteFile(base / "dest/Track 01.mp3", "taken");
    for (int n = 2; n <= 10000; ++n)
      vltest::WriteFile(base / ("dest/Track 01 (" + std::to_string(n) + ").mp3"), "");
    vltest::WriteFile(base / "dest/Track 01 (x).mp3", "not a number");
    constexpr int kCount = 1500;
    std::vector<std::string> files;
    for (int i = 0; i < kCount; ++i) {
      files.push_back((base / "src" / std::to_string(i) / "Track 01.mp3").string());
      vltest::WriteFile(files.back(), std::to_string(i));
    }
    TFileActionOptions o;
    o.Action = action;
    o.Destination = (base / "dest").string();
    o.KeepFolderStructure = false;
    const auto report = PerformFileAction(files, o);
    std::set<std::string> targets;
    for (int i = 0; i < kCount; ++i) {
      const TFileActionResult& r = report.Files[static_cast<std::size_t>(i)];
      ASSERT_EQ(r.Outcome, TFileOutcome::Done) << "file " << i << ": " << r.Reason;
      EXPECT_EQ(vltest::ReadFile(r.Target), std::to_string(i));
      targets.insert(r.Target);
    }
    EXPECT_EQ(targets.size(), std::size_t{kCount});
    EXPECT_EQ(report.Files[0].Target, (base / "dest/Track 01 (10001).mp3").string());
    EXPECT_EQ(vltest::ReadFile(base / "dest/Track 01.mp3"), "taken");
    EXPECT_EQ(ListTree(base / "dest").size(), std::size_t{10001 + kCount});
  }
}

TEST(FileActions, AFileAlreadyInTheDestinationStaysAndFails) {
  for (TPerformAction action : {paMove, paCopy}) {
    const fs::path base = vltest::MakeTempDir("same");
    vltest::WriteFile(base / "song.mp3", "only copy");
    TFileActionOptions o;
    o.Action = action;
    o.Destination = base.string() + "/";
    o.KeepFolderStructure = false;
    const auto report = PerformFileAction({(base / "song.mp3").string()}, o);
    EXPECT_EQ(report.Files[0].Outcome, TFileOutcome::Failed);
    EXPECT_EQ(ListTree(base), Tree{"song.mp3"});
    EXPECT_EQ(vltest::ReadFile(base / "song.mp3"), "only copy");
  }
}

TEST(FileActions, BadInputFailsPerFileAndKeepsEveryFile) {
  const fs::path base = vltest::MakeTempDir("bad");
  vltest::WriteFile(base / "notafolder", "a regular file");
  vltest::WriteFile(base / "src/song.mp3", "song");
  fs::create_directories(base / "src/folder.mp3");
  const std::string song = (base / "src/song.mp3").string();
  struct Case {
    const char* Name;
    TPerformAction Action;
    std::string File, Destination;
    int Error;
  };
  const Case cases[] = {
      {"file gone behind our back", paRecycle, (base / "src/gone.mp3").string(), {}, ENOENT},
      {"file gone behind our back", paDelete, (base / "src/gone.mp3").string(), {}, ENOENT},
      {"file gone behind our back", paMove, (base / "src/gone.mp3").string(), (base / "out").string(),
       ENOENT},
      {"file gone behind our back", paCopy, (base / "src/gone.mp3").string(), (base / "out").string(),
       ENOENT},
      {"a folder is never removed", paDelete, (base / "src/folder.mp3").string(), {}, EISDIR},
      {"a folder is never trashed", paRecycle, (base / "src/folder.mp3").string(), {}, EISDIR},
      {"destination under a file", paMove, song, (base / "notafolder/out").string(), ENOTDIR},
      {"destination under a file", paCopy, song, (base / "notafolder/out").string(), ENOTDIR},
      {"no destination", paMove, song, "", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFileActionOptions o;
    o.Action = c.Action;
    o.Destination = c.Destination;
    o.DeleteEmptyFolders = true;
    const auto report = PerformFileAction({c.File}, o);
    EXPECT_EQ(report.Files[0].Outcome, TFileOutcome::Failed);
    EXPECT_EQ(report.Files[0].Error, c.Error) << report.Files[0].Reason;
    EXPECT_FALSE(report.Files[0].Reason.empty());
    EXPECT_EQ(ListTree(base), (Tree{"notafolder", "src/", "src/song.mp3", "src/folder.mp3/"}));
    EXPECT_TRUE(report.RemovedFolders.empty());
  }
}

TEST(FileActions, ATrashThatRefusesOrDoesNothingKeepsTheFile) {
  const fs::path base = vltest::MakeTempDir("fake-trash");
  vltest::WriteFile(base / "song.mp3", "song");
  auto previous = InstallTrashBin(std::make_unique<RecordingTrashBin>());
  auto& trash = static_cast<RecordingTrashBin&>(CurrentTrashBin());
  TFileActionOptions o;
  o.DeleteEmptyFolders = true;
  for (int answer : {EIO, 0}) {  // 0: says yes, yet leaves the file where it was
    trash.Result = answer;
    const auto report = PerformFileAction({(base / "song.mp3").string()}, o);
    EXPECT_EQ(report.Files[0].Outcome, TFileOutcome::Failed) << answer;
    EXPECT_EQ(vltest::ReadFile(base / "song.mp3"), "song");
  }
  EXPECT_EQ(trash.Paths.size(), 2u);
  InstallTrashBin(std::move(previous));
}

TEST(FileActions, DestinationInsideTheScannedFolder) {
  const fs::path root = vltest::MakeTempDir("inside");
  vltest::WriteFile(root / "a/x.mp3", "x");
  vltest::WriteFile(root / "b/y.mp3", "y");
  TFileActionOptions o;
  o.Action = paMove;
  o.Destination = (root / "dups").string();
  o.DeleteEmptyFolders = true;
  o.KeepFolders = {root.string() + "/"};
  const auto report = PerformFileAction({(root / "a/x.mp3").string(), (root / "b/y.mp3").string()}, o);
  EXPECT_EQ(report.Files[0].Outcome, TFileOutcome::Done);
  EXPECT_EQ(report.Files[1].Outcome, TFileOutcome::Done);
  EXPECT_EQ(ListTree(root), (Tree{"dups/", "dups/a/", "dups/a/x.mp3", "dups/b/", "dups/b/y.mp3"}));
  EXPECT_EQ(report.RemovedFolders.size(), 2u);
}

// The scan lists a linked folder's files under the folder it links to, and a project may spell a
// folder otherwise than its files: the scanned folder is still the one that stays, and nothing above
// or outside the scanned folders goes.
TEST(FileActions, EmptiedFoldersGoOnlyInsideAScannedFolderHoweverItIsNamed) {
  struct Case {
    const char* Name;
    std::string Scanned;  // below the case's folder; empty: none
    Tree Left;
  };
  const Case cases[] = {
      {"scanned through a link", "link", Tree{"real/", "real/music/", "real/x/"}},
      {"scanned as spelled with ..", "real/x/../music", Tree{"real/", "real/music/", "real/x/"}},
      {"in no scanned folder", "", Tree{"real/", "real/music/", "real/music/album/", "real/x/"}},
      {"scanned as listed", "real/music", Tree{"real/", "real/music/", "real/x/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path base = vltest::MakeTempDir("kept");
    vltest::WriteFile(base / "real/music/album/x.mp3", "x");
    fs::create_directories(base / "real/x");
    fs::create_directory_symlink(base / "real/music", base / "link");
    TFileActionOptions o;
    o.Action = paDelete;
    o.DeleteEmptyFolders = true;
    if (!c.Scanned.empty()) o.KeepFolders = {(base / c.Scanned).string() + "/"};
    const auto report = PerformFileAction({(base / "real/music/album/x.mp3").string()}, o);
    EXPECT_EQ(report.Files[0].Outcome, TFileOutcome::Done) << report.Files[0].Reason;
    EXPECT_EQ(ListTree(base), c.Left) << Show(ListTree(base));
    EXPECT_TRUE(fs::is_symlink(base / "link"));
  }
}

// A folder reached through a link below a scanned folder is not inside it: emptied, it stays, whether
// the link leads out of the scanned folder or into it.
TEST(FileActions, EmptiedFoldersReachedThroughALinkStay) {
  const struct {
    const char* Name;
    const char* Target;  // below the case's folder
  } cases[] = {{"link out of the scanned folder", "elsewhere/target"},
               {"link into the scanned folder", "scanned/real"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path base = vltest::MakeTempDir("through-link");
    vltest::WriteFile(base / c.Target / "sub/x.mp3", "x");
    fs::create_directories(base / "scanned");
    fs::create_directory_symlink(base / c.Target, base / "scanned/link");
    TFileActionOptions o;
    o.Action = paDelete;
    o.DeleteEmptyFolders = true;
    o.KeepFolders = {(base / "scanned").string() + "/"};
    const auto report = PerformFileAction({(base / "scanned/link/sub/x.mp3").string()}, o);
    EXPECT_EQ(report.Files[0].Outcome, TFileOutcome::Done) << report.Files[0].Reason;
    EXPECT_FALSE(fs::exists(base / c.Target / "sub/x.mp3"));
    EXPECT_TRUE(fs::is_directory(base / c.Target / "sub")) << Show(ListTree(base));
    EXPECT_TRUE(fs::is_symlink(base / "scanned/link"));
    EXPECT_TRUE(report.RemovedFolders.empty());
  }
}

// The first device that is not the test folder's, for moves across file systems.
fs::path OtherFileSystemDir() {
  struct stat a {
  }, b{};
  if (::stat(vltest::TestRoot().c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
    return {};
  char tmpl[] = "/dev/shm/vorelane-actions-XXXXXX";
  return ::mkdtemp(tmpl) ? fs::path(tmpl) : fs::path();
}

TEST(FileActions, AMoveAcrossFileSystemsCopiesThenRemovesTheSource) {
  const fs::path other = OtherFileSystemDir();
  if (other.empty()) GTEST_SKIP() << "no second file system";
  const fs::path base = vltest::MakeTempDir("xdev");
  const std::string payload(3 << 20, 'p');
  vltest::WriteFile(base / "song one.mp3", payload);
  const fs::file_time_type written = fs::last_write_time(base / "song one.mp3") - std::chrono::hours(48);
  fs::last_write_time(base / "song one.mp3", written);
  TFileActionOptions o;
  o.Action = paMove;
  o.Destination = other.string();
  const auto moved = PerformFileAction({(base / "song one.mp3").string()}, o);
  ASSERT_EQ(moved.Files[0].Outcome, TFileOutcome::Done) << moved.Files[0].Reason;
  EXPECT_FALSE(fs::exists(base / "song one.mp3"));
  EXPECT_EQ(vltest::ReadFile(other / "song one.mp3"), payload);
  EXPECT_EQ(fs::last_write_time(other / "song one.mp3"), written);

  // A copy that ends short (the file-size limit cuts it): removed, and the source stays.
  vltest::WriteFile(base / "big.mp3", payload);
  const auto old = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 1 << 20;
  ::setrlimit(RLIMIT_FSIZE, &small);
  TFileActionReport cut[2];
  for (TPerformAction action : {paCopy, paMove}) {
    o.Action = action;
    o.Destination = other.string() + "/cut";
    cut[action == paMove] = PerformFileAction({(base / "big.mp3").string()}, o);
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old);
  for (const auto& r : cut) {
    EXPECT_EQ(r.Files[0].Outcome, TFileOutcome::Failed);
    EXPECT_EQ(r.Files[0].Error, EFBIG) << r.Files[0].Reason;
  }
  EXPECT_EQ(vltest::ReadFile(base / "big.mp3"), payload);
  // The folder made for the copy goes with it.
  EXPECT_FALSE(fs::exists(other / "cut"));
  fs::remove_all(other);
}

// Folders made one name at a time, as deep as no single system call could name.
fs::path MakeDeepFolder(const fs::path& Base, int Levels) {
  int dir = ::open(Base.c_str(), O_PATH | O_DIRECTORY);
  std::string rel;
  const std::string name(200, 'd');
  for (int i = 0; i < Levels; ++i) {
    ::mkdirat(dir, name.c_str(), 0777);
    const int next = ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY);
    ::close(dir);
    dir = next;
    rel += "/" + name;
  }
  for (const char* file : {"x.mp3", "y.mp3"}) {
    const int fd = ::openat(dir, file, O_WRONLY | O_CREAT, 0644);
    ::write(fd, file, 5);
    ::close(fd);
  }
  ::close(dir);
  return Base.string() + rel;
}

TEST(FileActions, PathsLongerThanTheSystemLimit) {
  const fs::path base = vltest::MakeTempDir("deep");
  const fs::path deep = MakeDeepFolder(base, 25);
  ASSERT_GT(deep.string().size(), 4096u);
  TFileActionOptions o;
  o.Action = paMove;
  o.Destination = (base / "out").string();
  o.KeepFolderStructure = false;
  const auto moved = PerformFileAction({(deep / "x.mp3").string()}, o);
  EXPECT_EQ(moved.Files[0].Outcome, TFileOutcome::Done) << moved.Files[0].Reason;
  EXPECT_EQ(vltest::ReadFile(base / "out/x.mp3"), "x.mp3");

  o.Action = paDelete;
  o.DeleteEmptyFolders = true;
  o.KeepFolders = {base.string()};
  const auto deleted = PerformFileAction({(deep / "y.mp3").string()}, o);
  EXPECT_EQ(deleted.Files[0].Outcome, TFileOutcome::Done) << deleted.Files[0].Reason;
  EXPECT_EQ(deleted.RemovedFolders.size(), 25u);
  EXPECT_EQ(ListTree(base), (Tree{"out/", "out/x.mp3"}));

  const fs::path deeper = MakeDeepFolder(base / "out", 25);
  EXPECT_EQ(RenameFileInFolder((deeper / "x.mp3").string(), "z.mp3"), 0);
  TDImage listed(deeper.string(), "z.mp3", 5, {}, {}, {});
  EXPECT_EQ(ListedFileChange(listed), "");
}

TEST(FileActions, ProgressAndCancel) {
  const fs::path base = vltest::MakeTempDir("cancel");
  std::vector<std::string> files;
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
    vltest::WriteFile(base / "src" / name, std::string(3 << 20, *name));
    files.push_back((base / "src" / name).string());
  }
  std::vector<std::size_t> seen;
  int asked = 0, stopAt = 0;
  TFileActionCallbacks calls;
  calls.Progress = [&](std::size_t i, std::size_t n, const std::string& f) {
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(f, i < n ? files[i] : std::string());
    seen.push_back(i);
  };
  calls.Cancelled = [&] { return stopAt && ++asked >= stopAt; };

  // Cancelled inside the second file's copy: its partial copy goes, its source stays.
  TFileActionOptions o;
  o.Action = paCopy;
  o.Destination = (base / "other").string() + "/";
  // Asked before file a and before each of its 4 reads, before file b and its first read: the 8th
  // ask falls after b's first block is written.
  stopAt = 8;
  const auto report = PerformFileAction(files, o, calls);
  EXPECT_TRUE(report.Cancelled);
  EXPECT_EQ(report.Files[0].Outcome, TFileOutcome::Done);
  EXPECT_EQ(report.Files[1].Outcome, TFileOutcome::NotDone);
  EXPECT_EQ(report.Files[2].Outcome, TFileOutcome::NotDone);
  EXPECT_EQ(ListTree(base / "other"), Tree{"a.mp3"});
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 3}));
  EXPECT_EQ(ListTree(base / "src").size(), 3u);
}

// Both ways: the no-replace rename, and the hard link a file system without it gets.
TEST(FileActions, RenameInTheFolderNeverReplacesAFile) {
  for (auto renameIn : {&RenameFileInFolder, &RenameByLinkInFolder}) {
    SCOPED_TRACE(renameIn == &RenameFileInFolder ? "rename" : "link");
    const fs::path base = vltest::MakeTempDir("rename");
    vltest::WriteFile(base / "a b/song & co.mp3", "song");
    vltest::WriteFile(base / "a b/taken.mp3", "taken");
    vltest::WriteFile(base / "plain", "not a folder");
    const std::string song = (base / "a b/song & co.mp3").string();
    struct Case {
      std::string File, NewName;
      int Error;
    };
    const Case refused[] = {
        {song, "taken.mp3", EEXIST},
        {song, "sub/x.mp3", EINVAL},
        {song, "..", EINVAL},
        {song, "", EINVAL},
        {(base / "a b/gone.mp3").string(), "x.mp3", ENOENT},
        {(base / "plain/x.mp3").string(), "y.mp3", ENOTDIR},
    };
    for (const Case& c : refused) {
      EXPECT_EQ(renameIn(c.File, c.NewName), c.Error) << c.File << " -> " << c.NewName;
      EXPECT_EQ(ListTree(base), (Tree{"a b/", "a b/song & co.mp3", "a b/taken.mp3", "plain"}));
      EXPECT_EQ(vltest::ReadFile(base / "a b/taken.mp3"), "taken");
    }
    EXPECT_EQ(renameIn(song, "song & co.mp3"), 0);
    EXPECT_EQ(renameIn(song, "\xff new.flac"), 0);
    EXPECT_EQ(ListTree(base), (Tree{"a b/", "a b/\xff new.flac", "a b/taken.mp3", "plain"}));
    EXPECT_EQ(vltest::ReadFile(base / "a b/\xff new.flac"), "song");
  }
}

// A failed copy takes back the folders it made for its file, and only those.
TEST(FileActions, AFailedCopyRemovesTheFoldersItMadeAndLeftEmpty) {
  const fs::path base = vltest::MakeTempDir("made");
  vltest::WriteFile(base / "src/ok.mp3", "ok");
  vltest::WriteFile(base / "src/x/old.mp3", "old");
  fs::create_directories(base / "src/a/b");
  ASSERT_EQ(::mkfifo((base / "src/a/b/pipe.mp3").c_str(), 0644), 0);  // not a regular file: its copy fails
  ASSERT_EQ(::mkfifo((base / "src/x/pipe.mp3").c_str(), 0644), 0);
  vltest::WriteFile(base / "dest/x/there.mp3", "there");
  TFileActionOptions o;
  o.Action = paCopy;
  o.Destination = (base / "dest").string();
  const auto report = PerformFileAction({(base / "src/ok.mp3").string(), (base / "src/a/b/pipe.mp3").string(),
                                         (base / "src/x/pipe.mp3").string()},
                                        o);
  EXPECT_EQ(report.Files[0].Outcome, TFileOutcome::Done);
  EXPECT_EQ(report.Files[1].Outcome, TFileOutcome::Failed);
  EXPECT_EQ(report.Files[2].Outcome, TFileOutcome::Failed);
  EXPECT_EQ(ListTree(base / "dest"), (Tree{"ok.mp3", "x/", "x/there.mp3"})) << Show(ListTree(base / "dest"));

  // The destination itself, made by a run that then failed, goes too.
  o.Destination = (base / "new/deeper").string();
  const auto failed = PerformFileAction({(base / "src/a/b/pipe.mp3").string()}, o);
  EXPECT_EQ(failed.Files[0].Outcome, TFileOutcome::Failed);
  EXPECT_FALSE(fs::exists(base / "new"));
}

// A listed name that is a symbolic link is refused by every action: the link stays, pointing where it
// did, and the file it names stays whole.
TEST(FileActions, AListedLinkIsRefusedByEveryAction) {
  for (TPerformAction action : {paRecycle, paDelete, paMove, paCopy}) {
    SCOPED_TRACE(int(action));
    const fs::path base = fs::canonical(vltest::MakeTempDir("link"));
    vltest::WriteFile(base / "real/x.flac", "the audio");
    fs::create_directories(base / "src");
    fs::create_symlink("../real/x.flac", base / "src/l.flac");
    TFileActionOptions o;
    o.Action = action;
    o.Destination = (base / "out").string();
    o.DeleteEmptyFolders = true;
    o.KeepFolders = {base.string()};
    const auto report = PerformFileAction({(base / "src/l.flac").string()}, o);
    const TFileActionResult& r = report.Files[0];
    EXPECT_EQ(r.Outcome, TFileOutcome::Failed);
    EXPECT_EQ(r.Reason, "This is a link to \"" + (base / "real/x.flac").string() +
                            "\": a link is not acted on, and the file it names stays where it is");
    EXPECT_EQ(fs::read_symlink(base / "src/l.flac"), "../real/x.flac");
    EXPECT_EQ(vltest::ReadFile(base / "real/x.flac"), "the audio");
    EXPECT_FALSE(fs::exists(base / "out"));
  }
}

TEST(FileActions, AListedFileIsActedOnOnlyWhileItIsTheFileThatWasListed) {
  const fs::path base = vltest::MakeTempDir("listed");
  vltest::WriteFile(base / "same.mp3", "12345");
  vltest::WriteFile(base / "longer.mp3", "123456");
  vltest::WriteFile(base / "swapped.mp3", "12345");
  fs::create_directory(base / "folder.mp3");
  struct stat st {};
  ASSERT_EQ(::stat((base / "same.mp3").c_str(), &st), 0);
  const auto listed = [&base](const char* Name, std::uint64_t Inode) {
    auto image = std::make_unique<TDImage>(base.string(), Name, 5, FILETIME{}, FILETIME{}, FILETIME{});
    image->Device = Inode ? 1 : 0;
    image->Inode = Inode;
    return image;
  };
  // A project gives no identity; a scan does (here a wrong one for "swapped.mp3").
  EXPECT_EQ(ListedFileChange(*listed("same.mp3", 0)), "");
  EXPECT_NE(ListedFileChange(*listed("gone.mp3", 0)).find("no longer exists"), std::string::npos);
  EXPECT_NE(ListedFileChange(*listed("longer.mp3", 0)).find("6 bytes now, 5 listed"), std::string::npos);
  EXPECT_NE(ListedFileChange(*listed("folder.mp3", 0)).find("folder"), std::string::npos);
  EXPECT_NE(ListedFileChange(*listed("swapped.mp3", st.st_ino + 1)).find("Another file"), std::string::npos);

  // Rewritten in place with the same size: only its modification time tells.
  FILETIME creation{}, access{}, written{};
  ASSERT_TRUE(GetFileTimes((base / "same.mp3").string(), creation, access, written));
  auto timed = listed("same.mp3", st.st_ino);
  timed->Device = DeviceOfListed(base / "same.mp3");
  timed->LastWriteTime = written;
  EXPECT_EQ(ListedFileChange(*timed), "");
  vltest::WriteFile(base / "same.mp3", "54321");
  fs::last_write_time(base / "same.mp3", fs::last_write_time(base / "same.mp3") + std::chrono::seconds(3));
  EXPECT_NE(ListedFileChange(*timed).find("has changed"), std::string::npos) << ListedFileChange(*timed);

  // The program's own rewrite of a file is taken into its record.
  const auto longer = listed("longer.mp3", 7);
  for (TDImage* rewritten : {longer.get(), timed.get()}) {
    RelistFile(*rewritten);
    EXPECT_EQ(ListedFileChange(*rewritten), "") << rewritten->Name;
  }
  EXPECT_EQ(longer->Size, 6);
}

// A name listed as a regular file that is a symbolic link now is another entry, wherever the link
// leads: also to another recording of the same size and time born in the same clock tick as the
// listed file (as files written one after another by one copy run are). A name listed as a link is
// judged by the file it leads to. So for the kept copies of a group and for a file written into.
TEST(FileActions, ANameListedAsAFileThatIsALinkNowIsNoLongerTheListedFile) {
  const fs::path dir = vltest::MakeTempDir("became-link");
  vltest::WriteFile(dir / "elsewhere/other.mp3", "another recording!");
  for (const char* name : {"kept.mp3", "checked.mp3", "real.mp3"}) {
    vltest::WriteFile(dir / name, "the very recording");
    fs::last_write_time(dir / name, fs::last_write_time(dir / "elsewhere/other.mp3"));
  }
  fs::create_symlink(dir / "real.mp3", dir / "through.mp3");
  TDGroup group;
  std::vector<std::unique_ptr<TDImage>> files;
  for (const char* name : {"kept.mp3", "checked.mp3", "through.mp3"}) {
    TSearchRec rec;
    ASSERT_TRUE(ReadSearchRec(AT_FDCWD, (dir / name).c_str(), rec));
    files.push_back(std::make_unique<TDImage>(dir.string(), rec));
    if (files.size() == 3) break;  // in a group of its own
    files.back()->Group = &group;
    group.Add(files.back().get());
  }
  TDImage& kept = *files[0];
  TDImage& checked = *files[1];
  TDImage& through = *files[2];
  EXPECT_EQ(ListedFileChange(through), "") << "a name listed as a link, as it was";

  // The other recording as if born in the same tick as the kept copy.
  struct statx other {};
  ASSERT_EQ(
      ::statx(AT_FDCWD, (dir / "elsewhere/other.mp3").c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &other),
      0);
  if (other.stx_mask & STATX_BTIME)
    kept.CreationTime = UnixTimeToFileTime(other.stx_btime.tv_sec, other.stx_btime.tv_nsec);
  fs::remove(dir / "kept.mp3");
  fs::create_symlink(dir / "elsewhere/other.mp3", dir / "kept.mp3");

  const std::string said = ListedFileChange(kept);
  EXPECT_NE(said.find("symbolic link"), std::string::npos) << said;
  const auto groups = GroupsLeftWithoutCopy({&checked});
  ASSERT_EQ(groups.size(), 1u) << "the checked copy would be the group's last real one";
  ASSERT_EQ(groups[0].Changed.size(), 1u);
  EXPECT_EQ(groups[0].Changed[0].first, &kept);
  EXPECT_NE(NoCopyLeft(checked, {&checked}), "");
  // What a tag save sees once it has opened the file the name leads to.
  EXPECT_NE(ListedFileChange(kept, other), "");

  // A link listed as a link that leads elsewhere now, or a link that became a regular file.
  fs::remove(dir / "through.mp3");
  fs::create_symlink(dir / "elsewhere/other.mp3", dir / "through.mp3");
  EXPECT_NE(ListedFileChange(through).find("Another file entry"), std::string::npos)
      << ListedFileChange(through);
  fs::remove(dir / "through.mp3");
  fs::copy_file(dir / "real.mp3", dir / "through.mp3", fs::copy_options::copy_symlinks);
  EXPECT_NE(ListedFileChange(through), "");
}

// The identity and last change of a listed file: another device number with the very same last
// change is the same disk given another number; another inode with the very same birth time is the
// same file only on a disk that numbers its files anew at every mount (FAT, exFAT, told by the file
// system's type), as elsewhere files written in one tick share a birth time; a last change later than
// the record allows is a file put in its place or changed in its entry, also for a record that knows
// no inode (a project written before projects kept them, which gives the time it was written).
TEST(FileActions, AListedFilesLastChangeTellsAFilePutInItsPlace) {
  const fs::path file = vltest::MakeTempDir("changed") / "song.mp3";
  vltest::WriteFile(file, "12345");
  const auto record = [&file] {
    TSearchRec rec;
    EXPECT_TRUE(ReadSearchRec(AT_FDCWD, file.c_str(), rec));
    return std::make_unique<TDImage>(file.parent_path().string(), rec);
  };
  const std::uint64_t now = FileTimeToUInt64(record()->ChangeTime);
  ASSERT_NE(now, 0u);
  constexpr std::int64_t Ext4 = 0xEF53, Tmpfs = 0x01021994, Fat = 0x4d44, ExFat = 0x2011BAB0;
  for (const auto& [type, renumbers] :
       {std::pair{Ext4, false}, std::pair{Tmpfs, false}, std::pair{Fat, true}, std::pair{ExFat, true}})
    EXPECT_EQ(RenumbersInodes(type), renumbers) << type;
  // The file as a disk of the given type shows it, with a birth time whether or not this one keeps it.
  const auto seenOn = [&file](std::int64_t Type) {
    TListedEntry now;
    EXPECT_EQ(ReadListedEntry(file.string(), now), 0);
    now.FileSystem = Type;
    now.File.stx_mask |= STATX_BTIME;
    now.File.stx_btime = {1700000000, 5, 0};
    return now;
  };
  const auto bornWithIt = [](TDImage& f) { f.CreationTime = UnixTimeToFileTime(1700000000, 5); };
  const struct {
    const char* Name;
    std::function<void(TDImage&)> Listed;
    const char* Says;  // nullptr: still the listed file
    std::int64_t FileSystem = Ext4;
  } cases[] = {
      {"another inode and device number, the same birth time, on FAT",
       [&](TDImage& f) {
         bornWithIt(f);
         f.Inode ^= 1;
         f.Device ^= 1;
       },
       nullptr, Fat},
      {"another inode, the same birth time, on exFAT",
       [&](TDImage& f) {
         bornWithIt(f);
         f.Inode ^= 1;
       },
       nullptr, ExFat},
      {"another inode, the same birth time, elsewhere",
       [&](TDImage& f) {
         bornWithIt(f);
         f.Inode ^= 1;
       },
       "Another file entry"},
      {"another inode, the same birth time, on tmpfs",
       [&](TDImage& f) {
         bornWithIt(f);
         f.Inode ^= 1;
       },
       "Another file entry", Tmpfs},
      {"another inode, another birth time, on FAT",
       [](TDImage& f) {
         f.Inode ^= 1;
         f.CreationTime = UnixTimeToFileTime(1700000001, 5);
       },
       "Another file entry", Fat},
      {"as listed", [](TDImage&) {}, nullptr},
      {"another device number, the same last change", [](TDImage& f) { f.Device ^= 1; }, nullptr},
      {"another device number, the last change and the birth time unknown",
       [](TDImage& f) {
         f.Device ^= 1;
         f.ChangeTime = f.CreationTime = FILETIME{};
       },
       "Another file entry"},
      {"another device number, another last change and birth time",
       [now, &bornWithIt](TDImage& f) {
         f.Device ^= 1;
         f.ChangeTime = UInt64ToFileTime(now + 1);
         bornWithIt(f);
       },
       "Another file entry"},
      {"changed after it was listed", [now](TDImage& f) { f.ChangeTime = UInt64ToFileTime(now - 1); },
       "put in this place"},
      {"no inode, changed before the project was written",
       [now](TDImage& f) {
         f.Device = f.Inode = 0;
         f.ChangeTime = UInt64ToFileTime(now + 10000000);
       },
       nullptr},
      {"no inode, changed after the project was written",
       [now](TDImage& f) {
         f.Device = f.Inode = 0;
         f.ChangeTime = UInt64ToFileTime(now - 10000000);
       },
       "put in this place"},
  };
  // The file's folder is the listed one, which a record without an inode is told by too.
  TDFinder listing;
  listing.Folders = {{file.parent_path().string() + "/", 0}};
  const struct TRestore {
    TDFinder* Saved = Finder;
    ~TRestore() { Finder = Saved; }
  } restore;
  Finder = &listing;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto f = record();
    c.Listed(*f);
    const std::string said = ListedFileChange(*f, seenOn(c.FileSystem));
    if (c.Says)
      EXPECT_NE(said.find(c.Says), std::string::npos) << said;
    else
      EXPECT_EQ(said, "");
  }

  // The program's own rename of a file changes it in its entry, in a later tick of the file system's
  // clock; the record takes that in.
  auto renamed = record();
  const fs::path probe = file.parent_path() / "probe";
  for (int i = 0; i < 1000000; ++i) {
    vltest::WriteFile(probe, "now");
    if (fs::last_write_time(probe) > fs::last_write_time(file)) break;
  }
  ASSERT_EQ(RenameFileInFolder(file.string(), "renamed.mp3"), 0);
  renamed->SetFullName((file.parent_path() / "renamed.mp3").string());
  // Its bytes are the same: the reason speaks of the entry, not of a changed file.
  EXPECT_EQ(ListedFileChange(*renamed).rfind("The file's entry has changed", 0), 0u)
      << ListedFileChange(*renamed);
  EXPECT_NE(ListedFileChange(*renamed).find("put in this place"), std::string::npos);
  RelistFile(*renamed);
  EXPECT_EQ(ListedFileChange(*renamed), "");
}

// A group keeps a copy in place while one of its files not acted on is still the file that was
// listed: looked at on disk, not counted from the list.
TEST(FileActions, AGroupKeepsACopyOnlyWhileAFileNotActedOnIsStillTheListedOne) {
  enum class TLeft { Copy, ChangedCopies, NoOtherFile };
  struct Case {
    const char* Name;
    std::function<void(const fs::path&)> Change;  // given the folder of the group
    bool ActOnAll;
    TLeft Left;
  };
  const auto rewrite = [](const fs::path& File) {
    vltest::WriteFile(File, "same size, other bytes");
    fs::last_write_time(File, fs::last_write_time(File) + std::chrono::seconds(3));
  };
  const Case cases[] = {
      {"both kept copies in place", [](const fs::path&) {}, false, TLeft::Copy},
      {"one kept copy deleted", [](const fs::path& D) { fs::remove(D / "k1.mp3"); }, false, TLeft::Copy},
      {"both kept copies deleted",
       [](const fs::path& D) {
         fs::remove(D / "k1.mp3");
         fs::remove(D / "k2.mp3");
       },
       false, TLeft::ChangedCopies},
      {"kept copies replaced and rewritten",
       [&](const fs::path& D) {
         vltest::WriteFile(D / "new.mp3", "another recording!!!!");
         fs::rename(D / "new.mp3", D / "k1.mp3");
         rewrite(D / "k2.mp3");
       },
       false, TLeft::ChangedCopies},
      {"every file acted on", [](const fs::path&) {}, true, TLeft::NoOtherFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path dir = vltest::MakeTempDir("group");
    TDGroup group;
    group.ID = 7;
    std::vector<std::unique_ptr<TDImage>> files;
    for (const char* name : {"k1.mp3", "k2.mp3", "x.mp3"}) {
      vltest::WriteFile(dir / name, "same size, same bytes");
      TSearchRec rec;
      ASSERT_TRUE(ReadSearchRec(AT_FDCWD, (dir / name).c_str(), rec));
      files.push_back(std::make_unique<TDImage>(dir.string(), rec));
      files.back()->Group = &group;
      group.Add(files.back().get());
    }
    c.Change(dir);
    std::vector<TDImage*> acting = {files[2].get()};
    if (c.ActOnAll) acting = {files[0].get(), files[1].get(), files[2].get()};
    const auto groups = GroupsLeftWithoutCopy(acting);
    const std::string refusal = NoCopyLeft(*files[2], {acting.begin(), acting.end()});
    if (c.Left == TLeft::Copy) {
      EXPECT_TRUE(groups.empty());
      EXPECT_EQ(refusal, "");
      continue;
    }
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].Group, &group);
    EXPECT_NE(refusal, "");
    if (c.Left == TLeft::NoOtherFile) {
      EXPECT_TRUE(groups[0].Changed.empty());
      continue;
    }
    ASSERT_EQ(groups[0].Changed.size(), 2u);  // each kept copy, with why it no longer counts
    EXPECT_EQ(groups[0].Changed[0].first, files[0].get());
    EXPECT_EQ(groups[0].Changed[1].first, files[1].get());
    EXPECT_NE(refusal.find((dir / "k1.mp3").string()), std::string::npos) << refusal;
  }
}

TEST(FileActions, CommonFolderIsComparedByWholeNames) {
  EXPECT_EQ(CommonFolder({"/m/keep/a.mp3", "/m/keep2/b.mp3"}), "/m/");
  EXPECT_EQ(CommonFolder({"/m/keep/a.mp3", "/m/keep/sub/b.mp3"}), "/m/keep/");
  EXPECT_EQ(CommonFolder({"/m/a.mp3"}), "/m/");
  EXPECT_EQ(CommonFolder({"/a/x.mp3", "/b/y.mp3"}), "/");
  EXPECT_EQ(CommonFolder({}), "");
}

}  // namespace
