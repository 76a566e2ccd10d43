// The auto-check matchers on single files: the exclusion rules, the strict date rules and the
// quick-check rules.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/base/FileTimes.h"
#include "engine/results/DImage.h"
#include "engine/settings/SettingsUnit.h"

namespace {

// 2^20 bytes. The size cases sit at or one byte either side of multiples of it.
constexpr std::int64_t MB = 1048576;

std::unique_ptr<TDImage> Image(const std::string& path, std::int64_t size = 1000, std::uint64_t time = 0) {
  // The folder keeps its trailing slash. A path with no slash gives npos + 1 = 0: an empty folder,
  // with the whole path as the name.
  const std::size_t slash = path.rfind('/');
  return std::make_unique<TDImage>(path.substr(0, slash + 1), path.substr(slash + 1), size,
                                   UInt64ToFileTime(time), FILETIME{}, FILETIME{});
}

struct AutoCheckTest : ::testing::Test {
  TSettings S{false};
};

// One row of a rule table. Setup changes a default TSettings, then the image built from Path and
// Size must give Expected.
struct TRuleCase {
  const char* Name;
  std::function<void(TSettings&)> Setup;
  const char* Path;
  std::int64_t Size;
  bool Expected;
};

TEST_F(AutoCheckTest, ExclusionRules) {
  const TRuleCase cases[] = {
      {"ExtensionItem", [](TSettings& s) { s.SetExcludeExt("*.wav|*.mp3"); }, "/m/Song.MP3", 1000, true},
      {"ExtensionItemInCapitals", [](TSettings& s) { s.SetExcludeExt("*.MP3"); }, "/m/song.mp3", 1000, true},
      {"OtherExtension", [](TSettings& s) { s.SetExcludeExt("*.mp3"); }, "/m/song.flac", 1000, false},
      {"WordInsideName",
       [](TSettings& s) {
         // Words are looked for inside the name, so live matches Olive, but only while
         // DoNotMarkFileNames is on.
         s.SetExcludeFileNameWords("live");
         s.DoNotMarkFileNames = true;
       },
       "/m/Olive.mp3", 1000, true},
      {"WordAtStartOfName",
       [](TSettings& s) {
         s.SetExcludeFileNameWords("live");
         s.DoNotMarkFileNames = true;
       },
       "/m/Live at Home.mp3", 1000, true},
      {"MaskCountsLettersNotBytes",
       [](TSettings& s) {
         // Going by the case name, ? stands for one letter even where that letter takes more than
         // one byte.
         s.SetExcludeFileNameWords("caf?");
         s.DoNotMarkFileNames = true;
       },
       "/m/Caf\xC3\xA9.mp3", 1000, true},
      // Letters outside ASCII fold too, whatever locale the program was started in.
      {"WordInCapitalsOutsideAscii",
       [](TSettings& s) {
         s.SetExcludeFileNameWords("\xC3\x9CMLAUT");
         s.DoNotMarkFileNames = true;
       },
       "/m/Das \xC3\xBCmlaut-Lied.mp3", 1000, true},
      {"MaskInCapitalsOutsideAscii",
       [](TSettings& s) {
         s.SetExcludeFileNameWords("CAF\xC3\x89 ?");
         s.DoNotMarkFileNames = true;
       },
       "/m/caf\xC3\xA9 2.mp3", 1000, true},
      {"FolderWordInCapitalsOutsideAscii",
       [](TSettings& s) {
         s.SetExcludeFileNameWords("\xC3\x89T\xC3\x89");
         s.DoNotMarkFolders = true;
       },
       "/m/\xC3\xA9t\xC3\xA9 2020/a.mp3", 1000, true},
      {"WordWithRulesOff", [](TSettings& s) { s.SetExcludeFileNameWords("live"); }, "/m/live.mp3", 1000,
       false},
      {"MaskOverWholeName",
       [](TSettings& s) {
         // A word with * is a mask over the whole name. Track 01 matches, My Track does not, since
         // the mask must fit from the first letter.
         s.SetExcludeFileNameWords("track*");
         s.DoNotMarkFileNames = true;
       },
       "/m/Track 01.mp3", 1000, true},
      {"MaskNotAtStart",
       [](TSettings& s) {
         s.SetExcludeFileNameWords("track*");
         s.DoNotMarkFileNames = true;
       },
       "/m/My Track.mp3", 1000, false},
      {"ExtensionIsNotPartOfTheName",
       [](TSettings& s) {
         // The name is searched without its extension, so mp3 finds nothing in a.mp3.
         s.SetExcludeFileNameWords("mp3");
         s.DoNotMarkFileNames = true;
       },
       "/m/a.mp3", 1000, false},
      {"EmptyWordMatchesNothing",
       [](TSettings& s) {
         // The empty entry between the two bars must not match every name.
         s.SetExcludeFileNameWords("zz||qq");
         s.DoNotMarkFileNames = true;
       },
       "/m/a.mp3", 1000, false},
      {"FolderWordsWithoutNameWords",
       [](TSettings& s) {
         // With only DoNotMarkFolders on, the word list is tried on the folder. Live Sets matches,
         // while a file named live in /music/ does not.
         s.SetExcludeFileNameWords("live");
         s.DoNotMarkFolders = true;
       },
       "/music/Live Sets/a.mp3", 1000, true},
      {"FolderWordsLeaveTheNameAlone",
       [](TSettings& s) {
         s.SetExcludeFileNameWords("live");
         s.DoNotMarkFolders = true;
       },
       "/music/live.mp3", 1000, false},
      {"SmallerThanOneMB",
       [](TSettings& s) {
         // Sizes are compared strictly: MB - 1 is smaller than 1 MB, MB itself is not.
         s.DoNotMarkSmallerFileSize = true;
         s.SmallerFileSize = 1;
         s.SmallerFileSizeType = suMegabytes;
       },
       "/m/a.mp3", MB - 1, true},
      {"ExactlyOneMBIsNotSmaller",
       [](TSettings& s) {
         s.DoNotMarkSmallerFileSize = true;
         s.SmallerFileSize = 1;
         s.SmallerFileSizeType = suMegabytes;
       },
       "/m/a.mp3", MB, false},
      {"BiggerThanInKilobytes",
       [](TSettings& s) {
         s.DoNotMarkBiggerFileSize = true;
         // 2 KB is 2048 bytes, so 2049 is the first bigger size.
         s.BiggerFileSize = 2;
         s.BiggerFileSizeType = suKilobytes;
       },
       "/m/a.mp3", 2049, true},
      // Unlike the quick check, an exclusion with the limit 0 is off.
      {"BiggerThanZeroIsOff", [](TSettings& s) { s.DoNotMarkBiggerFileSize = true; }, "/m/a.mp3", 5, false},
      {"UnknownUnitHoldsForNoFile",
       [](TSettings& s) {
         s.DoNotMarkBiggerFileSize = true;
         s.BiggerFileSize = 1;
         // 3 is past the named units. With it the rule holds for no file, here a 5 MB one.
         s.BiggerFileSizeType = static_cast<TSizeUnit>(3);
       },
       "/m/a.mp3", 5 * MB, false},
  };
  for (const auto& c : cases) {
    // A fresh TSettings per case keeps one case's setup out of the next.
    TSettings s(false);
    c.Setup(s);
    EXPECT_EQ(s.IsExcludedFromAutoCheck(*Image(c.Path, c.Size)), c.Expected) << c.Name;
  }
}

TEST_F(AutoCheckTest, DateRulesAreStrict) {
  const std::uint64_t time = 133500000000000000ull;  // 2024
  const auto file = Image("/m/a.mp3", 1000, time);
  // The rule dates count in days, so 1.0 / 86400 below is one second.
  const double date = FileTimeToLocalDateTime(file->LastWriteTime);
  S.DoNotMarkOlderFiles = true;
  // A file dated exactly at the limit is neither older nor newer; one second either way crosses
  // it.
  S.OlderFilesDate64 = date;
  EXPECT_FALSE(S.IsExcludedFromAutoCheck(*file));
  S.OlderFilesDate64 = date + 1.0 / 86400;
  EXPECT_TRUE(S.IsExcludedFromAutoCheck(*file));
  S.DoNotMarkOlderFiles = false;
  S.DoNotMarkNewerFiles = true;
  S.NewerFilesDate64 = date;
  EXPECT_FALSE(S.IsExcludedFromAutoCheck(*file));
  S.NewerFilesDate64 = date - 1.0 / 86400;
  EXPECT_TRUE(S.IsExcludedFromAutoCheck(*file));
}

TEST_F(AutoCheckTest, QuickCheckRules) {
  auto musicAndMp3 = [](TSettings& s) {
    // With folders and extensions both set, a file must satisfy both: a .wav in /music/ and an
    // .mp3 in /other/ both fail.
    s.QuickCheckFolders = {"/music/"};
    s.SetQuickCheckExt("*.mp3");
  };
  // No size is set, so the bigger rule works from 0 and even a 1-byte file matches, unlike the
  // exclusion rule with limit 0.
  auto bigger = [](TSettings& s) { s.QuickCheckBiggerFiles = true; };
  auto under3000MB = [](TSettings& s) {
    s.QuickCheckSmallerFiles = true;
    // 3000 MB is 3145728000 bytes, past the 32-bit range. The cases check one byte under it and
    // exactly it.
    s.QuickCheckSmallerFileSize = 3000;
    s.QuickCheckSmallerFileSizeType = suMegabytes;
  };
  auto liveWord = [](bool fullPath) {
    // QuickMatchFullPath decides whether the word is looked for in the whole path or only in the
    // name.
    return [fullPath](TSettings& s) {
      s.QuickCheckFileNamesBool = true;
      s.SetQuickCheckFileNameWords("live");
      s.QuickMatchFullPath = fullPath;
    };
  };
  const TRuleCase cases[] = {
      {"EveryRuleOff", [](TSettings&) {}, "/music/a.mp3", 1000, false},
      {"OnlyWavExtension", [](TSettings& s) { s.SetQuickCheckExt("*.wav"); }, "/x/a.mp3", 1000, false},
      {"WavInCapitalsMatches", [](TSettings& s) { s.SetQuickCheckExt("*.wav"); }, "/x/a.WAV", 1000, true},
      {"WavInFolder", musicAndMp3, "/music/a.wav", 1000, false},
      {"Mp3OutsideFolder", musicAndMp3, "/other/a.mp3", 1000, false},
      {"Mp3InSubfolder", musicAndMp3, "/music/Rock/a.mp3", 1000, true},
      {"FolderOnWholeComponentsOnly", musicAndMp3, "/music2/a.mp3", 1000, false},
      {"FolderComparedExactly", musicAndMp3, "/Music/a.mp3", 1000, false},
      {"EmptyFolderEntryNeverMatches", [](TSettings& s) { s.QuickCheckFolders = {""}; }, "/music/a.mp3", 1000,
       false},
      {"BiggerThanZeroBytes", bigger, "/x/a.mp3", 1, true},
      {"Under3000MB", under3000MB, "/x/a.mp3", 3000 * MB - 1, true},
      {"Exactly3000MB", under3000MB, "/x/a.mp3", 3000 * MB, false},
      {"NameWordInFolderOnly", liveWord(false), "/music/live/a.mp3", 1000, false},
      {"NameWordInFolderWithFullPath", liveWord(true), "/music/live/a.mp3", 1000, true},
      {"NameWordInName", liveWord(false), "/music/alive.mp3", 1000, true},
  };
  for (const auto& c : cases) {
    TSettings s(false);
    c.Setup(s);
    // Each row must give its expected result, and the row name labels any failure.
    EXPECT_EQ(s.MatchesQuickCheck(*Image(c.Path, c.Size)), c.Expected) << c.Name;
  }
}

}  // namespace
