// The freedesktop.org trash: an origin that restores the file, one name trashed twice, refusals that
// leave the file in place, and the own trash of another file system.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <vector>

#include "platform/TrashBin.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using vltest::TrashEntry;

// The entries of a trash folder whose Path line names pathLine.
std::vector<TrashEntry> EntriesFor(const fs::path& trash, const std::string& pathLine) {
  std::vector<TrashEntry> found;
  for (const auto& entry : vltest::ReadTrash(trash))
    if (entry.Path == pathLine) found.push_back(entry);
  return found;
}

fs::path HomeTrash() { return fs::path(std::getenv("XDG_DATA_HOME")) / "Trash"; }

// Puts a trashed file back where its information file says it came from.
void Restore(const TrashEntry& entry, const fs::path& top = "/") {
  fs::rename(entry.File, top / entry.Path);
  fs::remove(entry.Info);
}

dev_t DeviceOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_dev : 0;
}

TEST(TrashBin, TrashedFileKeepsItsOriginInItsInfoAndCanBeRestored) {
  const fs::path dir = fs::canonical(vltest::MakeTempDir("trash"));
  const std::regex date(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)");
  for (const char* name :
       {"song.mp3", "My Song #1 (100%).mp3", "caf\xE9 \xC3\xA9.mp3", ".hidden", "no extension"}) {
    const fs::path file = dir / name;
    vltest::WriteFile(file, name);
    ASSERT_EQ(DesktopTrashBin().MoveToTrash(file.string()), 0) << name;
    EXPECT_FALSE(fs::exists(file)) << name;
    const auto entries = EntriesFor(HomeTrash(), file.string());
    ASSERT_EQ(entries.size(), 1u) << name;
    EXPECT_TRUE(std::regex_match(entries[0].DeletionDate, date)) << entries[0].DeletionDate;
    Restore(entries[0]);
    EXPECT_EQ(vltest::ReadFile(file), name);
  }
}

TEST(TrashBin, SameNameTwiceGetsTwoEntries) {
  const fs::path a = fs::canonical(vltest::MakeTempDir("a")), b = fs::canonical(vltest::MakeTempDir("b"));
  vltest::WriteFile(a / "twin.mp3", "first");
  vltest::WriteFile(b / "twin.mp3", "second");
  ASSERT_EQ(DesktopTrashBin().MoveToTrash((a / "twin.mp3").string()), 0);
  ASSERT_EQ(DesktopTrashBin().MoveToTrash((b / "twin.mp3").string()), 0);
  const auto first = EntriesFor(HomeTrash(), (a / "twin.mp3").string());
  const auto second = EntriesFor(HomeTrash(), (b / "twin.mp3").string());
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(first[0].File, second[0].File);
  EXPECT_EQ(second[0].File.extension(), ".mp3");
  Restore(first[0]);
  Restore(second[0]);
  EXPECT_EQ(vltest::ReadFile(a / "twin.mp3"), "first");
  EXPECT_EQ(vltest::ReadFile(b / "twin.mp3"), "second");
}

// Backups of ripped albums hold many a "Track 01.mp3": however many the trash holds already, the
// next one finds a free name, and each keeps its own bytes and origin.
TEST(TrashBin, ManyFilesOfOneNameEachGetAnEntry) {
  const fs::path dir = fs::canonical(vltest::MakeTempDir("tracks"));
  const vltest::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
  const fs::path file = dir / "Track 01.mp3";
  constexpr int kCount = 1500;
  for (int i = 0; i < kCount; ++i) {
    vltest::WriteFile(file, std::to_string(i));
    ASSERT_EQ(DesktopTrashBin().MoveToTrash(file.string()), 0) << "file " << i;
  }
  const auto entries = EntriesFor(dir / "data/Trash", file.string());
  ASSERT_EQ(entries.size(), std::size_t{kCount});
  std::set<std::string> bytes;
  for (const auto& e : entries) bytes.insert(vltest::ReadFile(e.File));
  EXPECT_EQ(bytes.size(), std::size_t{kCount});
}

TEST(TrashBin, RefusalsLeaveTheFileWhereItIs) {
  const fs::path dir = fs::canonical(vltest::MakeTempDir("refused"));
  EXPECT_EQ(DesktopTrashBin().MoveToTrash((dir / "missing.mp3").string()), ENOENT);
  EXPECT_EQ(DesktopTrashBin().MoveToTrash(dir.string()), EISDIR);
  EXPECT_TRUE(fs::is_directory(dir));

  // No trash that can take the file: it stays.
  vltest::WriteFile(dir / "plain", "x");
  const vltest::ScopedEnv data("XDG_DATA_HOME", (dir / "plain" / "data").string());
  const fs::path kept = dir / "kept.mp3";
  vltest::WriteFile(kept, "audio");
  EXPECT_EQ(DesktopTrashBin().MoveToTrash(kept.string()), ENOTDIR);
  EXPECT_TRUE(fs::exists(kept));
}

// An entry and its ".trashinfo" must each fit one name: a name too long for that is shortened in the
// trash, the same way for the plain entry and for the numbered one that sets a second file apart,
// while the information file keeps the whole name.
TEST(TrashBin, NamesOfEveryLegalLengthAreTrashedAndComeBackWhole) {
  const fs::path dir = fs::canonical(vltest::MakeTempDir("lengths"));
  // 245 bytes fit beside ".trashinfo" as they are; the numbered twin of that, and every longer name,
  // are cut to the same 245.
  for (const std::size_t length : {245, 246, 250, 255}) {
    const std::string name = std::string(length - 4, 'x') + ".mp3";
    std::vector<TrashEntry> entries;
    for (const char* sub : {"a", "b"}) {
      const fs::path file = dir / sub / name;
      vltest::WriteFile(file, sub);
      ASSERT_EQ(DesktopTrashBin().MoveToTrash(file.string()), 0) << length;
      EXPECT_FALSE(fs::exists(file)) << length;
      const auto found = EntriesFor(HomeTrash(), file.string());
      ASSERT_EQ(found.size(), 1u) << length;
      entries.push_back(found[0]);
    }
    EXPECT_NE(entries[0].File, entries[1].File) << length;
    for (const auto& e : entries) {
      EXPECT_EQ(e.File.filename().string().size(), 245u) << length;
      EXPECT_EQ(e.File.extension(), ".mp3") << length;
      Restore(e);
    }
    EXPECT_EQ(vltest::ReadFile(dir / "a" / name), "a") << length;
    EXPECT_EQ(vltest::ReadFile(dir / "b" / name), "b") << length;
  }
}

TEST(TrashBin, FileOnAnotherFileSystemGoesToThatFileSystemsOwnTrash) {
  // A memory file system mounted at /dev/shm stands in for a second disk.
  const fs::path top = "/dev/shm";
  const dev_t device = DeviceOf(top);
  if (device == 0 || device == DeviceOf(HomeTrash().parent_path()) || device == DeviceOf(top.parent_path()) ||
      ::access(top.c_str(), W_OK) != 0)
    GTEST_SKIP() << "no second writable file system mounted at /dev/shm";
  std::string pattern = (top / "vorelane-trash-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const fs::path file = dir / "away.mp3";
  vltest::WriteFile(file, "audio");

  ASSERT_EQ(DesktopTrashBin().MoveToTrash(file.string()), 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(EntriesFor(HomeTrash(), file.string()).empty());
  const std::string uid = std::to_string(::getuid());
  // Path is relative to the top of that file system.
  const std::string relative = fs::relative(file, top).string();
  std::vector<TrashEntry> entries;
  fs::path trash;
  for (const fs::path& t : {top / (".Trash-" + uid), top / ".Trash" / uid}) {
    entries = EntriesFor(t, relative);
    if (!entries.empty()) {
      trash = t;
      break;
    }
  }
  ASSERT_EQ(entries.size(), 1u);
  Restore(entries[0], top);
  EXPECT_EQ(vltest::ReadFile(file), "audio");

  std::error_code ec;
  fs::remove_all(dir, ec);
  for (const char* sub : {"files", "info", ""}) fs::remove(trash / sub, ec);  // only when empty
}

}  // namespace
