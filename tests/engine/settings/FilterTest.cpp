// The scan filter: which files each rule keeps or drops in either mode, and the stored folder list.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "engine/base/FileTimes.h"
#include "engine/base/KVGlobals.h"
#include "engine/collect/FindFile.h"
#include "engine/settings/RegistryValues.h"
#include "engine/settings/SettingsUnit.h"
#include "support/TestSupport.h"

namespace {

// Converts Unix seconds to the 64-bit file time that TSearchRec keeps, so each test file can be
// dated in plain seconds.
std::uint64_t FileTimeOf(std::int64_t unixSeconds) {
  return FileTimeToUInt64(UnixTimeToFileTime(unixSeconds, 0));
}

// Two fixed moments in Unix seconds. The date cases put one in the creation time and the other in
// the last-write time, so each date rule sees a different value depending on which time it reads.
constexpr std::int64_t Jan2010 = 1262304000;
constexpr std::int64_t Jan2020 = 1577836800;

// Builds a search record with only the name, size and three times set, and the access time copying
// the write time. The defaults of 5000 bytes and Jan2020 keep the size and date rules quiet in
// cases that do not set them.
TSearchRec File(const std::string& name, std::int64_t size = 5000, std::int64_t created = Jan2020,
                std::int64_t written = Jan2020) {
  TSearchRec r;
  r.Name = name;
  r.Size = size;
  r.CreationTime = FileTimeOf(created);
  r.LastWriteTime = FileTimeOf(written);
  r.LastAccessTime = FileTimeOf(written);
  return r;
}

// The local date-time of a moment, as the date rules compare it.
double DateOf(std::int64_t unixSeconds) {
  return FileTimeToLocalDateTime(UnixTimeToFileTime(unixSeconds, 0));
}

// One table row holds a label for failures, the rules to switch on in a fresh TFilter, the folder
// and file passed to Match, and the expected result. Matches is the raw result of Match: in
// exclude mode true means dropped, and in include-only mode it means kept.
struct Case {
  const char* What;
  std::function<void(TFilter&)> Rules;
  std::string Folder;
  TSearchRec File;
  bool Matches;
};

// In "Exclude matches" a match drops the file; in "Include only matches" a match keeps it.
TEST(FilterMatch, KeepAndDropTable) {
  const Case cases[] = {
      {"exclude *.wav drops a WAV whatever the case of its name",
       [](TFilter& f) { f.SetFiltExcludeExt("*.wav"); }, "/music/", File("Song.WAV"), true},
      {"exclude *.wav keeps an MP3", [](TFilter& f) { f.SetFiltExcludeExt("*.wav"); }, "/music/",
       File("Song.mp3"), false},
      {"include-only with no rule keeps every file", [](TFilter& f) { f.FilterMode = ftmIncludeOnlyMatches; },
       "/music/", File("a.mp3"), true},
      {"include-only folder keeps its own files",
       [](TFilter& f) { f.FilterMode = ftmIncludeOnlyMatches, f.FiltFolders = {"/music/keep/"}; },
       "/music/keep/", File("a.mp3"), true},
      {"include-only folder keeps files of its subfolders",
       [](TFilter& f) { f.FilterMode = ftmIncludeOnlyMatches, f.FiltFolders = {"/music/keep"}; },
       "/music/keep/live/", File("a.mp3"), true},
      {"a folder covers only whole components",
       [](TFilter& f) { f.FilterMode = ftmIncludeOnlyMatches, f.FiltFolders = {"/music/keep/"}; },
       "/music/keep2/", File("a.mp3"), false},
      {"folders compare with their case",
       [](TFilter& f) { f.FilterMode = ftmIncludeOnlyMatches, f.FiltFolders = {"/music/keep/"}; },
       "/Music/Keep/", File("a.mp3"), false},
      {"a long-path prefix is stripped before the folder test",
       [](TFilter& f) { f.FiltFolders = {"/music/keep/"}; }, "\\\\?\\/music/keep/", File("a.mp3"), true},
      {"folder word inside the folder text",
       [](TFilter& f) { f.FiltDoNotMarkFolderNames = true, f.SetFiltExcludeFolderNameWords("podcast"); },
       "/media/My Podcasts/", File("a.mp3"), true},
      {"folder words are off unless their rule is on",
       [](TFilter& f) { f.SetFiltExcludeFolderNameWords("media"); }, "/media/", File("a.mp3"), false},
      {"name word as a mask over the whole name",
       [](TFilter& f) { f.FiltDoNotMarkFileNames = true, f.SetFiltExcludeFileNameWords("mix*"); }, "/m/",
       File("Mixtape.mp3"), true},
      {"a mask is no substring",
       [](TFilter& f) { f.FiltDoNotMarkFileNames = true, f.SetFiltExcludeFileNameWords("mix*"); }, "/m/",
       File("Remix.mp3"), false},
      {"a mask's ? stands for one letter, also outside ASCII",
       [](TFilter& f) { f.FiltDoNotMarkFileNames = true, f.SetFiltExcludeFileNameWords("caf?"); }, "/m/",
       File("Caf\xC3\xA9.mp3"), true},
      {"a mask's ? is not one byte of a letter",
       [](TFilter& f) { f.FiltDoNotMarkFileNames = true, f.SetFiltExcludeFileNameWords("caf??"); }, "/m/",
       File("Caf\xC3\xA9.mp3"), false},
      {"plain word as a substring of the name",
       [](TFilter& f) { f.FiltDoNotMarkFileNames = true, f.SetFiltExcludeFileNameWords("live"); }, "/m/",
       File("Olive.mp3"), true},
      {"the extension is not part of the name",
       [](TFilter& f) { f.FiltDoNotMarkFileNames = true, f.SetFiltExcludeFileNameWords("mp3"); }, "/m/",
       File("song.mp3"), false},
      {"smaller than 1 KB",
       [](TFilter& f) {
         // One KB counts as 1024 bytes here, so 1023 bytes is smaller. The next case's 1024 bytes
         // is not, because the comparison is strict.
         f.FiltDoNotMarkSmallerFileSize = true, f.FiltSmallerFileSize = 1,
         f.FiltSmallerFileSizeType = suKilobytes;
       },
       "/m/", File("a.mp3", 1023), true},
      {"not smaller than 1 KB at exactly 1024 bytes",
       [](TFilter& f) {
         // The limit is the same as above. 1024 bytes equals 1 × 1024, so a strict smaller-than
         // fails and the file is not matched.
         f.FiltDoNotMarkSmallerFileSize = true, f.FiltSmallerFileSize = 1,
         f.FiltSmallerFileSizeType = suKilobytes;
       },
       "/m/", File("a.mp3", 1024), false},
      {"smaller than 0 never drops",
       [](TFilter& f) { f.FiltDoNotMarkSmallerFileSize = true, f.FiltSmallerFileSize = 0; }, "/m/",
       File("a.mp3", 0), false},
      {"smaller than 0 keeps nothing in include-only",
       [](TFilter& f) {
         // With a zero limit no size is strictly smaller, so the only rule that is on never holds.
         // Include-only mode therefore keeps nothing, the mirror of the case above.
         f.FilterMode = ftmIncludeOnlyMatches, f.FiltDoNotMarkSmallerFileSize = true,
         f.FiltSmallerFileSize = 0;
       },
       "/m/", File("a.mp3", 0), false},
      {"bigger than 0 bytes holds for any non-empty file",
       [](TFilter& f) { f.FiltDoNotMarkBiggerFileSize = true, f.FiltBiggerFileSize = 0; }, "/m/",
       File("a.mp3", 1), true},
      {"a size rule in an unknown unit holds for no file",
       [](TFilter& f) {
         // The cast gives a unit value outside the named units. Even a zero limit then holds for
         // no file, although any non-empty file is bigger than zero bytes.
         f.FiltDoNotMarkBiggerFileSize = true, f.FiltBiggerFileSize = 0,
         f.FiltBiggerFileSizeType = static_cast<TSizeUnit>(9);
       },
       "/m/", File("a.mp3", 1), false},
      {"a huge limit in megabytes does not wrap around",
       [](TFilter& f) {
         // 2^50 megabytes is 2^70 bytes, which does not fit in 64 bits. The expected false shows
         // the limit stays huge instead of wrapping to a small number that a 1-byte file would
         // exceed.
         f.FiltDoNotMarkBiggerFileSize = true, f.FiltBiggerFileSize = std::int64_t{1} << 50,
         f.FiltBiggerFileSizeType = suMegabytes;
       },
       "/m/", File("a.mp3", 1), false},
      {"older-than uses the creation time by default",
       [](TFilter& f) { f.FiltDoNotMarkOlderFiles = true, f.FiltOlderFilesDate64 = DateOf(Jan2020 - 86400); },
       "/m/", File("a.mp3", 5000, Jan2010, Jan2020), true},
      {"older-than on the last-write time when asked",
       [](TFilter& f) {
         // The cutoff is one day (86400 s) before Jan2020. The creation time Jan2010 lies before
         // it, but the last write Jan2020 lies after it, so reading the last-write time turns the
         // match off.
         f.FiltDoNotMarkOlderFiles = true, f.FiltOlderFilesDate64 = DateOf(Jan2020 - 86400),
         f.FilterDateOlderType = fdtLastWrite;
       },
       "/m/", File("a.mp3", 5000, Jan2010, Jan2020), false},
      {"newer-than",
       [](TFilter& f) { f.FiltDoNotMarkNewerFiles = true, f.FiltNewerFilesDate64 = DateOf(Jan2010); }, "/m/",
       File("a.mp3", 5000, Jan2020, Jan2020), true},
      {"include-only needs every rule that is on: both hold",
       [](TFilter& f) {
         // Both an extension rule and a size rule are on, and include-only needs each of them. A
         // 2000-byte .flac passes both rules.
         f.FilterMode = ftmIncludeOnlyMatches, f.SetFiltExcludeExt("*.flac"),
         f.FiltDoNotMarkBiggerFileSize = true, f.FiltBiggerFileSize = 1000;
       },
       "/m/", File("a.flac", 2000), true},
      {"include-only needs every rule that is on: one fails",
       [](TFilter& f) {
         // These are the same rules. 500 bytes is not bigger than 1000, so one failing rule is
         // enough to leave the file out.
         f.FilterMode = ftmIncludeOnlyMatches, f.SetFiltExcludeExt("*.flac"),
         f.FiltDoNotMarkBiggerFileSize = true, f.FiltBiggerFileSize = 1000;
       },
       "/m/", File("a.flac", 500), false},
      {"include-only: a listed folder or a folder word meets the one folder rule",
       [](TFilter& f) {
         // The listed folder matches and the word "best" appears nowhere in the path, yet the file
         // is kept. The folder list and the folder words count as one rule that either one can
         // meet.
         f.FilterMode = ftmIncludeOnlyMatches, f.FiltFolders = {"/music/keep/"},
         f.FiltDoNotMarkFolderNames = true, f.SetFiltExcludeFolderNameWords("best");
       },
       "/music/keep/", File("a.mp3"), true},
      {"include-only: a name rule with no words keeps nothing",
       [](TFilter& f) { f.FilterMode = ftmIncludeOnlyMatches, f.FiltDoNotMarkFileNames = true; }, "/m/",
       File("a.mp3"), false},
  };
  // Each row gets a fresh TFilter, so no rule set by one row carries over into the next.
  for (const Case& c : cases) {
    TFilter f;
    c.Rules(f);
    EXPECT_EQ(f.Match(c.Folder, c.File), c.Matches) << c.What;
  }
}

// Installs an in-memory hive for each test and puts back the one that Install returned in
// TearDown. Load and Save here then touch only this test's values.
class FilterStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { Previous = RegistryHive::Install(std::make_unique<RegistryHive>(":memory:")); }
  void TearDown() override { RegistryHive::Install(std::move(Previous)); }
  std::unique_ptr<RegistryHive> Previous;
};

TEST_F(FilterStoreTest, FolderListKeepsExistingFoldersAndIsRewrittenWhole) {
  const auto dir = vltest::MakeTempDir("filt");
  const std::string a = (dir / "a").string() + "/", b = (dir / "b").string() + "/";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  // The stored list holds a folder that was never created, an empty entry and a repeat of a. Load
  // must yield just a and b, in that order.
  WriteRegString("FiltFolders", "0", (dir / "gone").string() + "/");
  WriteRegString("FiltFolders", "1", a);
  WriteRegString("FiltFolders", "2", b);
  WriteRegString("FiltFolders", "3", "");
  WriteRegString("FiltFolders", "4", a);
  // The spaces around the bar list are trimmed before it is split. The negative size is refused,
  // and its default of zero comes back.
  WriteRegString("Settings", "FiltExcludeExt", " *.wav|*.ogg ");
  WriteRegInteger("Settings", "FiltSmallerFileSize", -5);

  TFilter f;
  f.Load();
  EXPECT_EQ(f.FiltFolders, (std::vector<std::string>{a, b}));
  EXPECT_EQ(f.FiltExcludeExtList, (std::vector<std::string>{"*.wav", "*.ogg"}));
  EXPECT_EQ(f.FiltSmallerFileSize, 0);  // no size is negative: the default

  // Saving one folder must rewrite the section as a whole. Entry "1", left from the earlier five,
  // has to be gone, which the read with default "none" checks.
  f.FiltFolders = {b};
  // This value needs 33 bits; only the low 32 are stored, so 7 comes back on the next load.
  f.FiltSmallerFileSize = 0x1'0000'0007;  // kept as its low 32 bits
  f.Save();
  TFilter g;
  g.Load();
  EXPECT_EQ(g.FiltFolders, (std::vector<std::string>{b}));
  EXPECT_EQ(ReadRegString("FiltFolders", "1", "none"), "none");
  EXPECT_EQ(g.FiltSmallerFileSize, 7);
}

}  // namespace
