// The settings: defaults on a first start, every value surviving a save and the next start, damaged or
// out-of-range values, older forms converted, and a read-only registry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "engine/base/KVGlobals.h"
#include "engine/settings/RegistryValues.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/PowerControl.h"
#include "platform/Prompts.h"
#include "support/TestSupport.h"

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { Previous = RegistryHive::Install(std::make_unique<RegistryHive>(":memory:")); }
  void TearDown() override { RegistryHive::Install(std::move(Previous)); }
  RegistryHive& Hive() { return RegistryHive::Current(); }
  // Builds a full key path from RegistryRoot and a section name, with Settings as the default
  // section.
  std::string Key(const std::string& section = "Settings") { return RegistryRoot + section; }
  std::unique_ptr<RegistryHive> Previous;
};

TEST_F(SettingsTest, FirstStartWithAnEmptyRegistryGivesTheDefaults) {
  // Taken before construction, so the default dates can be checked to fall within one hour after
  // this moment.
  const double before = NowDateTime();
  TSettings s;
  EXPECT_EQ(s.FileTypes, AllFileTypes);
  EXPECT_EQ(s.FindMode, fmAudioCompare);
  EXPECT_EQ(s.Similarity, 70.0f);
  EXPECT_EQ(s.AutoCheckType, acLowerBitrateOrShorterDuration);
  EXPECT_EQ(s.CacheName, "Default");
  // The expected folder is built from XDG_DATA_HOME, so the test needs that variable set in its
  // environment.
  EXPECT_EQ(s.CacheFolder, std::string(std::getenv("XDG_DATA_HOME")) + "/Tarnwick/Vorelane/");
  EXPECT_EQ(s.TagTypes, ttAll);
  // The default column mask is the largest 32-bit int, with every bit but the sign bit set.
  EXPECT_EQ(s.Columns, 2147483647);
  EXPECT_EQ(s.ColumnsAutoSize, 2);
  EXPECT_EQ(s.Priority, 2);
  EXPECT_EQ(s.NotDuplicateDiff, 15);
  EXPECT_EQ(s.GenreSimilarity, 100.0f);
  EXPECT_TRUE(s.Recurse && s.LoadLastProject && s.ShowUserCheckedColor && s.ContPlayback &&
              s.KeepFolderStructure && s.PreserveGroupOrder);
  EXPECT_TRUE(s.ShowMoveWarning && s.ShowDelWholeGroupWarning);
  EXPECT_FALSE(s.EnableLog || s.DoNotMarkSmallerFileSize || s.DoNotMarkBiggerFileSize ||
               s.DoNotMarkOlderFiles || s.DoNotMarkNewerFiles || s.DoNotMarkFileNames || s.DoNotMarkFolders ||
               s.QuickCheckSmallerFiles || s.QuickCheckBiggerFiles || s.QuickCheckOlderFiles ||
               s.QuickCheckNewerFiles || s.QuickCheckFileNamesBool || s.Filter->EnableFilter);
  EXPECT_TRUE(s.ExcludeExtList.empty() && s.QuickCheckFolders.empty() && s.Filter->FiltFolders.empty());
  // Dates default to the moment of loading.
  EXPECT_GE(s.OlderFilesDate64, before);
  // 1.0 / 24 of a day is one hour, the allowed gap between this moment and loading.
  EXPECT_LT(s.OlderFilesDate64 - before, 1.0 / 24);
  EXPECT_GE(s.Filter->FiltNewerFilesDate64, before);
}

// Every value changed away from its default, saved, and read by a second program run on the same file.
TEST_F(SettingsTest, EveryValueSurvivesASaveAndTheNextStart) {
  const auto dir = vltest::MakeTempDir("settings");
  const auto keep = dir / "keep";
  std::filesystem::create_directories(keep);
  const auto file = dir / "registry.sqlite";
  // Uses a file-backed hive, so a second hive opened on the same file can stand for the next run.
  RegistryHive::Install(std::make_unique<RegistryHive>(file));

  TSettings a(false);
  a.AutoCheckType = acLongerPath;
  a.SetExcludeExt("*.wav|*.ogg");
  a.SetExcludeFileNameWords("live|demo*");
  a.SetQuickCheckExt("*.mp3");
  a.SetQuickCheckFileNameWords("copy");
  a.TagTypes = ttTitle | ttGenre;
  a.PerformAction = paMove;
  a.Volume = 40;
  a.Columns = 0x155;
  a.ColumnsAutoSize = 6;
  a.Similarity = 82.5f;
  a.TitleSimilarity = 90;
  a.ArtistSimilarity = 80;
  a.AlbumSimilarity = 70;
  a.GenreSimilarity = 60;
  a.MinimizeToTray = a.ShowUserCheckedBold = a.EnableLog = a.NotDuplicateEnabled = true;
  a.LoadLastProject = a.ShowUserCheckedColor = a.Recurse = a.ContPlayback = false;
  a.RemoveSingleFileGroups = a.DeleteEmptyFolders = a.QuickMatchFullPath = true;
  a.Priority = 6;
  a.MoveToFolder = "/tmp/moved/";
  a.NotDuplicateDiff = 9;
  a.LastFolder = "/music/";
  a.CacheName = "Main";
  a.FileTypes = FileTypeBit(itFLAC) | FileTypeBit(itTTA);
  a.FindMode = fmSimilarTags;
  a.DoNotMarkSmallerFileSize = a.DoNotMarkBiggerFileSize = a.DoNotMarkOlderFiles = a.DoNotMarkNewerFiles =
      true;
  a.DoNotMarkFileNames = a.DoNotMarkFolders = true;
  a.SmallerFileSize = 12;
  a.SmallerFileSizeType = suMegabytes;
  a.BiggerFileSize = 700;
  a.BiggerFileSizeType = suKilobytes;
  a.OlderFilesDate64 = 40000.25;
  a.NewerFilesDate64 = 45000.5;
  a.AfterScan = asSaveAndClose;
  a.CacheFolder = dir.string() + "/caches/";
  a.QuickCheckFolders = {keep.string() + "/"};
  a.QuickCheckSmallerFiles = a.QuickCheckBiggerFiles = a.QuickCheckOlderFiles = a.QuickCheckNewerFiles = true;
  a.QuickCheckFileNamesBool = true;
  a.QuickCheckSmallerFileSize = 3;
  a.QuickCheckSmallerFileSizeType = suKilobytes;
  a.QuickCheckBiggerFileSize = 4;
  a.QuickCheckBiggerFileSizeType = suMegabytes;
  a.QuickCheckOlderFilesDate64 = 41000.75;
  a.QuickCheckNewerFilesDate64 = 42000;
  a.ShowMoveWarning = false;
  a.ShowDelWholeGroupWarning = false;
  a.KeepFolderStructure = a.PreserveGroupOrder = false;
  // The filter is reached through the settings and is written by the same a.Save() call below.
  TFilter& f = *a.Filter;
  f.EnableFilter = true;
  f.SetFiltExcludeExt("*.wma");
  f.SetFiltExcludeFileNameWords("intro");
  f.SetFiltExcludeFolderNameWords("podcast*");
  f.FiltFolders = {keep.string() + "/"};
  f.FiltDoNotMarkSmallerFileSize = f.FiltDoNotMarkBiggerFileSize = f.FiltDoNotMarkOlderFiles = true;
  f.FiltDoNotMarkNewerFiles = f.FiltDoNotMarkFileNames = f.FiltDoNotMarkFolderNames = true;
  f.FiltSmallerFileSize = 5;
  f.FiltSmallerFileSizeType = suKilobytes;
  f.FiltBiggerFileSize = 6;
  f.FiltBiggerFileSizeType = suMegabytes;
  f.FiltOlderFilesDate64 = 43000.125;
  f.FiltNewerFilesDate64 = 44000.875;
  f.FilterDateOlderType = fdtLastWrite;
  f.FilterDateNewerType = fdtLastAccess;
  f.FilterMode = ftmIncludeOnlyMatches;
  a.Save();

  // A new hive on the same file replaces the first one, and b loads through it from what a saved.
  RegistryHive::Install(std::make_unique<RegistryHive>(file));  // as the next run opens it
  TSettings b;
  const TFilter& g = *b.Filter;
// SAME compares one field of the saved and loaded objects and names that field when they differ.
#define SAME(field) EXPECT_EQ(a.field, b.field) << #field
  SAME(AutoCheckType);
  SAME(ExcludeExt);
  SAME(ExcludeExtList);
  SAME(ExcludeFileNameWordsList);
  SAME(QuickCheckExtList);
  SAME(QuickCheckFileNameWordsList);
  SAME(TagTypes);
  SAME(PerformAction);
  SAME(Volume);
  SAME(Columns);
  SAME(ColumnsAutoSize);
  SAME(Similarity);
  SAME(TitleSimilarity);
  SAME(ArtistSimilarity);
  SAME(AlbumSimilarity);
  SAME(GenreSimilarity);
  SAME(MinimizeToTray);
  SAME(LoadLastProject);
  SAME(ShowUserCheckedColor);
  SAME(ShowUserCheckedBold);
  SAME(EnableLog);
  SAME(Priority);
  SAME(Recurse);
  SAME(MoveToFolder);
  SAME(ContPlayback);
  SAME(NotDuplicateEnabled);
  SAME(NotDuplicateDiff);
  SAME(RemoveSingleFileGroups);
  SAME(LastFolder);
  SAME(CacheName);
  SAME(FileTypes);
  SAME(FindMode);
  SAME(DoNotMarkSmallerFileSize);
  SAME(SmallerFileSize);
  SAME(SmallerFileSizeType);
  SAME(DoNotMarkBiggerFileSize);
  SAME(BiggerFileSize);
  SAME(BiggerFileSizeType);
  SAME(DoNotMarkOlderFiles);
  SAME(OlderFilesDate64);
  SAME(DoNotMarkNewerFiles);
  SAME(NewerFilesDate64);
  SAME(DoNotMarkFileNames);
  SAME(DoNotMarkFolders);
  SAME(AfterScan);
  SAME(CacheFolder);
  SAME(QuickCheckFolders);
  SAME(QuickCheckSmallerFiles);
  SAME(QuickCheckSmallerFileSize);
  SAME(QuickCheckSmallerFileSizeType);
  SAME(QuickCheckBiggerFiles);
  SAME(QuickCheckBiggerFileSize);
  SAME(QuickCheckBiggerFileSizeType);
  SAME(QuickCheckOlderFiles);
  SAME(QuickCheckOlderFilesDate64);
  SAME(QuickCheckNewerFiles);
  SAME(QuickCheckNewerFilesDate64);
  SAME(QuickCheckFileNamesBool);
  SAME(QuickMatchFullPath);
  SAME(DeleteEmptyFolders);
  SAME(ShowMoveWarning);
  SAME(ShowDelWholeGroupWarning);
  SAME(KeepFolderStructure);
  SAME(PreserveGroupOrder);
#undef SAME
#define SAME(field) EXPECT_EQ(f.field, g.field) << #field
  SAME(EnableFilter);
  SAME(FiltExcludeExtList);
  SAME(FiltExcludeFileNameWordsList);
  SAME(FiltExcludeFolderNameWordsList);
  SAME(FiltFolders);
  SAME(FiltDoNotMarkSmallerFileSize);
  SAME(FiltSmallerFileSize);
  SAME(FiltSmallerFileSizeType);
  SAME(FiltDoNotMarkBiggerFileSize);
  SAME(FiltBiggerFileSize);
  SAME(FiltBiggerFileSizeType);
  SAME(FiltDoNotMarkOlderFiles);
  SAME(FiltOlderFilesDate64);
  SAME(FiltDoNotMarkNewerFiles);
  SAME(FiltNewerFilesDate64);
  SAME(FiltDoNotMarkFileNames);
  SAME(FiltDoNotMarkFolderNames);
  SAME(FilterDateOlderType);
  SAME(FilterDateNewerType);
  SAME(FilterMode);
#undef SAME
  // The stored forms other programs' runs rely on.
  EXPECT_EQ(ReadRegString("Settings", "HideMoveWarningMsg", ""), "-1");
  // Similarity, a float field, is stored as eight bytes, the size the float reader requires. The
  // file type flags are stored as DWords.
  EXPECT_EQ(Hive().ReadValue(Key(), "Similarity")->Data.size(), 8u);
  EXPECT_EQ(Hive().ReadValue(Key(), "itMP3")->Kind, RegKind::DWord);
}

TEST_F(SettingsTest, StoredValuesOutOfRangeOrDamagedFallBackToTheirDefaults) {
  // Every number the settings store, with a stored value outside its range (its default comes back)
  // and one at the edge of its range (kept). Kind: integer, float or date.
  enum TKind { kInt, kFloat, kDate };
  struct Case {
    const char* Name;
    TKind Kind;
    double Stored;
    std::function<double(const TSettings&)> Read;
    double Expected;  // for a date: NAN, the moment of loading
  };
  // NaN marks a date that should equal the moment of loading, which cannot be known when the table
  // is built.
  const double now = std::nan("");
  const std::int32_t big = 2147483647;
// FIELD makes a reader that widens any field to double, so one table covers integers, floats and
// enums.
#define FIELD(f) [](const TSettings& s) { return static_cast<double>(s.f); }
  const Case cases[] = {
      {"Priority", kInt, 7, FIELD(Priority), 2},
      {"Priority", kInt, 6, FIELD(Priority), 6},
      {"AfterScan", kInt, 7, FIELD(AfterScan), 0},
      {"AfterScan", kInt, -1, FIELD(AfterScan), 0},
      {"FindMode", kInt, 4, FIELD(FindMode), 0},
      {"FindMode", kInt, 256 + 2, FIELD(FindMode), 0},
      {"FindMode", kInt, 3, FIELD(FindMode), 3},
      {"AutoCheckType", kInt, 12, FIELD(AutoCheckType), 3},
      {"PerformAction", kInt, 4, FIELD(PerformAction), 0},
      {"FilterMode", kInt, 2, FIELD(Filter->FilterMode), 0},
      {"FilterDateOlderType", kInt, 3, FIELD(Filter->FilterDateOlderType), 0},
      {"FilterDateNewerType", kInt, 2, FIELD(Filter->FilterDateNewerType), 2},
      {"Volume", kInt, -5, FIELD(Volume), 0},
      {"Volume", kInt, 101, FIELD(Volume), 0},
      {"Volume", kInt, 100, FIELD(Volume), 100},
      // No data column would leave an empty grid: the check box (bit 0), the sign bit and the bits
      // above the grid's columns are none.
      {"Columns", kInt, 0, FIELD(Columns), big},
      {"Columns", kInt, -1, FIELD(Columns), big},
      {"Columns", kInt, 1, FIELD(Columns), big},
      {"Columns", kInt, 2048, FIELD(Columns), big},
      {"Columns", kInt, 2048 + 1, FIELD(Columns), big},
      {"Columns", kInt, 2, FIELD(Columns), 2},
      {"Columns", kInt, 1024 + 2048, FIELD(Columns), 1024 + 2048},
      {"ColumnsAutoSize", kInt, -2, FIELD(ColumnsAutoSize), 2},
      {"ColumnsAutoSize", kInt, 0, FIELD(ColumnsAutoSize), 0},
      {"NotDuplicateDiff", kInt, -1, FIELD(NotDuplicateDiff), 15},
      {"NotDuplicateDiff", kInt, 10000, FIELD(NotDuplicateDiff), 15},
      {"NotDuplicateDiff", kInt, 9999, FIELD(NotDuplicateDiff), 9999},
      {"TagTypes", kInt, 0, FIELD(TagTypes), 15},
      {"TagTypes", kInt, 16, FIELD(TagTypes), 15},
      {"TagTypes", kInt, 256 + 2, FIELD(TagTypes), 15},
      {"TagTypes", kInt, 1, FIELD(TagTypes), 1},
      // A size of 3000000000 reads back as a negative 32-bit value: no size at all.
      {"SmallerFileSize", kInt, -1294967296.0, FIELD(SmallerFileSize), 0},
      {"SmallerFileSize", kInt, big, FIELD(SmallerFileSize), big},
      {"BiggerFileSize", kInt, -1, FIELD(BiggerFileSize), 0},
      {"QuickCheckSmallerFileSize", kInt, -1, FIELD(QuickCheckSmallerFileSize), 0},
      {"QuickCheckBiggerFileSize", kInt, -7, FIELD(QuickCheckBiggerFileSize), 0},
      {"FiltSmallerFileSize", kInt, -1, FIELD(Filter->FiltSmallerFileSize), 0},
      {"FiltBiggerFileSize", kInt, -1, FIELD(Filter->FiltBiggerFileSize), 0},
      {"SmallerFileSizeType", kInt, 77, FIELD(SmallerFileSizeType), 0},
      {"SmallerFileSizeType", kInt, 2, FIELD(SmallerFileSizeType), 2},
      {"BiggerFileSizeType", kInt, 3, FIELD(BiggerFileSizeType), 0},
      {"QuickCheckSmallerFileSizeType", kInt, -1, FIELD(QuickCheckSmallerFileSizeType), 0},
      {"QuickCheckBiggerFileSizeType", kInt, 256, FIELD(QuickCheckBiggerFileSizeType), 0},
      {"FiltSmallerFileSizeType", kInt, 77, FIELD(Filter->FiltSmallerFileSizeType), 0},
      {"FiltBiggerFileSizeType", kInt, 3, FIELD(Filter->FiltBiggerFileSizeType), 0},
      // Percentages; a negative threshold would let every pair pass. Below the similarity control's
      // lower limit (30) a value is still kept: the window shows a stored 20 as it is. The tags
      // dialog shows no threshold below 50, so a lower one would compare by a value the user never
      // sees (0 lets every pair of tagged files pass).
      {"Similarity", kFloat, -0.1, FIELD(Similarity), 70},
      {"Similarity", kFloat, 100.1, FIELD(Similarity), 70},
      {"Similarity", kFloat, 0, FIELD(Similarity), 0},
      {"TitleSimilarity", kFloat, -1, FIELD(TitleSimilarity), 100},
      {"TitleSimilarity", kFloat, 0, FIELD(TitleSimilarity), 100},
      {"ArtistSimilarity", kFloat, -0.5, FIELD(ArtistSimilarity), 100},
      {"ArtistSimilarity", kFloat, 50, FIELD(ArtistSimilarity), 50},
      {"AlbumSimilarity", kFloat, 101, FIELD(AlbumSimilarity), 100},
      {"GenreSimilarity", kFloat, 40, FIELD(GenreSimilarity), 100},
      // Dates from the year 100 to the year 9999.
      {"OlderFilesDate64", kDate, 3e6, FIELD(OlderFilesDate64), now},
      {"OlderFilesDate64", kDate, 2958465.5, FIELD(OlderFilesDate64), 2958465.5},
      {"NewerFilesDate64", kDate, -7e5, FIELD(NewerFilesDate64), now},
      {"NewerFilesDate64", kDate, -657434, FIELD(NewerFilesDate64), -657434},
      {"QuickCheckOlderFilesDate64", kDate, 1e300, FIELD(QuickCheckOlderFilesDate64), now},
      {"QuickCheckNewerFilesDate64", kDate, -1e300, FIELD(QuickCheckNewerFilesDate64), now},
      {"FiltOlderFilesDate64", kDate, 4e6, FIELD(Filter->FiltOlderFilesDate64), now},
      {"FiltNewerFilesDate64", kDate, -1e6, FIELD(Filter->FiltNewerFilesDate64), now},
  };
#undef FIELD
  // Each case stores one value, builds settings that load it, checks the field, and deletes the
  // value so the next case starts without it.
  for (const Case& c : cases) {
    // Integers are stored as 32-bit DWords; floats and dates both go through WriteRegFloat.
    if (c.Kind == kInt)
      WriteRegInteger("Settings", c.Name, static_cast<std::int32_t>(c.Stored));
    else
      WriteRegFloat("Settings", c.Name, c.Stored);
    // Taken for each case, so a date expected to be "now" can be checked against this moment plus
    // one hour.
    const double before = NowDateTime();
    TSettings s;
    const double read = c.Read(s);
    if (std::isnan(c.Expected))
      EXPECT_TRUE(read >= before && read - before < 1.0 / 24) << c.Name << " stored as " << c.Stored;
    else
      EXPECT_EQ(read, c.Expected) << c.Name << " stored as " << c.Stored;
    DeleteRegValue("Settings", c.Name);
  }

  // Values of the wrong kind, and similarities that are not a number or no single-precision number.
  WriteRegString("Settings", "Similarity", "85");
  WriteRegString("Settings", "EnableLog", "1");
  WriteRegFloat("Settings", "TitleSimilarity", std::nan(""));
  // 1e300 and -1e39 lie beyond the range of single precision, about ±3.4e38, so they cannot become
  // a float similarity and read as the default 100.
  WriteRegFloat("Settings", "ArtistSimilarity", 1e300);
  WriteRegFloat("Settings", "AlbumSimilarity", -1e39);
  WriteRegString("Settings", "Volume", "x");
  // A two-byte binary value stored for an integer field is refused.
  Hive().WriteValue(Key(), "NotDuplicateDiff", RegKind::Binary, {1, 2});
  TSettings s;
  EXPECT_EQ(s.Similarity, 70.0f);
  EXPECT_FALSE(s.EnableLog);
  EXPECT_EQ(s.TitleSimilarity, 100.0f);
  EXPECT_EQ(s.ArtistSimilarity, 100.0f);
  EXPECT_EQ(s.AlbumSimilarity, 100.0f);
  EXPECT_EQ(s.Volume, 0);
  EXPECT_EQ(s.NotDuplicateDiff, 15);
}

TEST_F(SettingsTest, NoFileTypeChosenBringsBackMp3AndStoresItAtOnce) {
  // Every file type is turned off. Loading brings MP3 back and writes itMP3 as true to the store
  // at once, without a Save.
  for (const char* name : FileTypeNames) WriteRegBool("Settings", name, false);
  TSettings s;
  EXPECT_EQ(s.FileTypes, FileTypeBit(itMP3));
  EXPECT_TRUE(ReadRegBool("Settings", "itMP3", false));
}

TEST_F(SettingsTest, QuickCheckFoldersStopAtAGapAndLoseFoldersThatAreGone) {
  const auto dir = vltest::MakeTempDir("quick");
  const std::string a = (dir / "a").string() + "/", gone = (dir / "gone").string() + "/",
                    c = (dir / "c").string() + "/", d = (dir / "d").string() + "/";
  for (const auto& f : {a, c, d}) std::filesystem::create_directories(f);
  WriteRegString("QuickCheckFolders", "0", a);
  WriteRegString("QuickCheckFolders", "1", gone);
  WriteRegString("QuickCheckFolders", "2", c);
  WriteRegString("QuickCheckFolders", "4", d);  // after the gap at "3": never read
  TSettings s;
  EXPECT_EQ(s.QuickCheckFolders, (std::vector<std::string>{a, c}));
  // Save rewrites the list numbered from 0 without gaps, so c moves from "2" to "1" and only two
  // values remain.
  s.Save();
  EXPECT_EQ(Hive().ValueNames(Key("QuickCheckFolders")).size(), 2u);
  EXPECT_EQ(ReadRegString("QuickCheckFolders", "1", ""), c);
}

TEST_F(SettingsTest, EarlierPackedDatesAreConvertedOnceAndDeleted) {
  // 2001-02-03 04:05:06 as a packed file date-time.
  const std::int32_t packed = ((2001 - 1980) << 25) | (2 << 21) | (3 << 16) | (4 << 11) | (5 << 5) | 3;
  // The 64-bit values and the packed older forms are both stored. A valid packed date replaces the
  // 64-bit value; an invalid one leaves the stored 64-bit value in place; every packed value is
  // deleted either way.
  WriteRegDateTime("Settings", "OlderFilesDate64", 100.0);
  WriteRegInteger("Settings", "OlderFilesDate", packed);
  WriteRegDateTime("Settings", "NewerFilesDate64", 200.0);
  WriteRegInteger("Settings", "NewerFilesDate", 0x7FFF0000);  // month 15: not a date
  WriteRegInteger("Settings", "FiltOlderFilesDate", packed);
  TSettings s;
  // The expected value is the whole-day count plus 4:05:06 as a fraction of 86400 seconds. The
  // packed low field 3 counts two-second units, which gives 6 seconds.
  EXPECT_NEAR(s.OlderFilesDate64, 36925 + (4 * 3600 + 5 * 60 + 6) / 86400.0, 1e-9);
  EXPECT_EQ(s.NewerFilesDate64, 200.0);
  // FiltOlderFilesDate, stored with no 64-bit value beside it, converts to the same value as
  // OlderFilesDate.
  EXPECT_NEAR(s.Filter->FiltOlderFilesDate64, s.OlderFilesDate64, 1e-9);
  for (const char* name : {"OlderFilesDate", "NewerFilesDate", "FiltOlderFilesDate"})
    EXPECT_FALSE(Hive().ValueExists(Key(), name)) << name;
}

TEST_F(SettingsTest, AReadOnlyRegistryLoadsAndRefusesToSaveWithAClearError) {
  const auto file = vltest::MakeTempDir("ro") / "registry.sqlite";
  RegistryHive::Install(std::make_unique<RegistryHive>(file));
  for (const char* name : FileTypeNames) WriteRegBool("Settings", name, false);
  // The all-off file types and the packed date both make loading want to write. In read-only mode
  // loading must still succeed, with those writes left undone.
  WriteRegInteger("Settings", "OlderFilesDate", 0x2A430000);
  WriteRegInteger("Settings", "Priority", 5);
  RegistryHive::Install(std::make_unique<RegistryHive>(file, RegistryHive::OpenMode::ReadOnly));

  std::unique_ptr<TSettings> s;
  ASSERT_NO_THROW(s = std::make_unique<TSettings>());
  // MP3 comes back in memory even though the store cannot record it.
  EXPECT_EQ(s->FileTypes, FileTypeBit(itMP3));
  EXPECT_EQ(s->Priority, 5);
  EXPECT_THROW(s->Save(), ERegistryException);
}

TEST_F(SettingsTest, WarningsAreShownOnlyForTheTextZero) {
  // Anything except the exact text "0" hides the warning, including an empty text and "0" with a
  // leading space.
  for (const char* text : {"-1", "1", "", " 0"}) {
    WriteRegString("Settings", "HideMoveWarningMsg", text);
    EXPECT_FALSE(TSettings().ShowMoveWarning) << '"' << text << '"';
  }
  WriteRegString("Settings", "HideMoveWarningMsg", "0");
  EXPECT_TRUE(TSettings().ShowMoveWarning);
}

// A folder that is not a whole path, which the options never store, would put the caches wherever
// the program was started from.
TEST_F(SettingsTest, CacheFolderAlwaysEndsWithADelimiterAndIsNeverTheRoot) {
  // A whole path without a trailing delimiter gets one added.
  WriteRegString("Settings", "CacheFolder", "/srv/caches");
  EXPECT_EQ(TSettings().CacheFolder, "/srv/caches/");
  // A blank path, a bare name, a dot-relative path and a tilde path are none of them whole paths,
  // so each gives the default folder.
  for (const char* stored : {"  ", "caches", "./caches/", "~/caches"}) {
    WriteRegString("Settings", "CacheFolder", stored);
    EXPECT_EQ(TSettings().CacheFolder, DefaultCacheFolder()) << stored;
  }
}

TEST_F(SettingsTest, ListsSplitAtTheBarWithBlanksKept) {
  TSettings s(false);
  // Spaces around items are kept, the quoted part keeps its bar as one item with the quotes
  // removed, and the trailing bar gives an empty last item. The raw text itself is stored
  // unchanged.
  s.SetExcludeFileNameWords(" live |\"a|b\"|");
  EXPECT_EQ(s.ExcludeFileNameWords, " live |\"a|b\"|");
  EXPECT_EQ(s.ExcludeFileNameWordsList, (std::vector<std::string>{" live ", "a|b", ""}));
  // Loading trims the outer spaces of the stored text before splitting it, which the setter above
  // does not do.
  WriteRegString("Settings", "ExcludeExt", "  *.wav|*.ogg  ");
  TSettings loaded;
  EXPECT_EQ(loaded.ExcludeExt, "*.wav|*.ogg");
  EXPECT_EQ(loaded.ExcludeExtList, (std::vector<std::string>{"*.wav", "*.ogg"}));
}

TEST_F(SettingsTest, FillMasksFollowsTheFileTypesInBitOrder) {
  TSettings s(false);
  s.FileTypes = FileTypeBit(itAAC) | FileTypeBit(itWAV);
  // The old contents are replaced, not added to.
  std::vector<std::string> masks{"*.old"};
  s.FillMasks(masks);
  // WAV's single mask comes before AAC's masks because the masks follow bit order, and one type
  // can add several masks.
  EXPECT_EQ(masks, (std::vector<std::string>{"*.wav", "*.aac", "*.mp4", "*.m4a", "*.m4p", "*.m4r"}));
  s.FileTypes = AllFileTypes;
  s.FillMasks(masks);
  // Turning on every file type gives 20 masks in all.
  EXPECT_EQ(masks.size(), 20u);
}

TEST_F(SettingsTest, AfterScanActionsThatThisSystemCannotDoAreRefused) {
  // Scripted prompts record each message box. The power control allows none of suspend, hibernate
  // or power off. Both previous objects are put back at the end.
  auto prompts = std::make_unique<ScriptedPrompts>();
  ScriptedPrompts* seen = prompts.get();
  auto previousPrompts = InstallPrompts(std::move(prompts));
  auto power = std::make_unique<RecordingPowerControl>();
  power->SuspendAllowed = power->HibernateAllowed = power->PowerOffAllowed = false;
  auto previousPower = InstallPowerControl(std::move(power));

  struct Case {
    TAfterScanAction Action;
    bool Allowed;
    const char* ReasonStart;
  };
  const Case cases[] = {
      {asDisplayResults, true, ""},
      {asSaveAndClose, true, ""},
      {asSaveAndLogoff, true, ""},
      {asSaveAndStandBy, false, "Stand-by is not supported"},
      {asSaveAndHibernate, false, "Hibernate is not supported"},
      {asSaveAndShutdown, false, "You don't have permissions"},
      {static_cast<TAfterScanAction>(200), true, ""},
  };
  TSettings s(false);
  // The silent call (true) must give the same answer as the prompting call but show no box. A
  // refused action shows exactly one box, whose text starts with the reason and contains the
  // advice line.
  for (const Case& c : cases) {
    s.AfterScan = c.Action;
    seen->Calls.clear();
    EXPECT_EQ(s.CheckAfterScanAction(true), c.Allowed) << int(c.Action);
    EXPECT_TRUE(seen->Calls.empty()) << "silent check showed a box";
    EXPECT_EQ(s.CheckAfterScanAction(false), c.Allowed);
    if (c.Allowed) {
      EXPECT_TRUE(seen->Calls.empty());
    } else {
      ASSERT_EQ(seen->Calls.size(), 1u);
      EXPECT_EQ(seen->Calls[0].Text.rfind(c.ReasonStart, 0), 0u) << seen->Calls[0].Text;
      EXPECT_NE(seen->Calls[0].Text.find("\r\nPlease change the after scan setting."), std::string::npos);
    }
  }
  // Restored in the reverse order of installing.
  InstallPowerControl(std::move(previousPower));
  InstallPrompts(std::move(previousPrompts));
}

TEST(SettingsHelpers, SizeLimitsInTheirUnitsAreCappedInsteadOfOverflowing) {
  struct Case {
    std::int64_t Limit;
    TSizeUnit Unit;
    bool Known;
    std::int64_t Bytes;
  };
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // Kilobytes multiply by 1024 and megabytes by 1048576. Products past the int64 range are held at
  // max or min, as max/1000 KB and min/3 MB show. An unknown unit returns false, and the bytes are
  // not checked.
  const Case cases[] = {
      {1, suMegabytes, true, 1048576},
      {3000, suMegabytes, true, 3000LL * 1048576},
      {5, suKilobytes, true, 5120},
      {-2, suKilobytes, true, -2048},
      {max / 1000, suKilobytes, true, max},
      {std::numeric_limits<std::int64_t>::min() / 3, suMegabytes, true,
       std::numeric_limits<std::int64_t>::min()},
      {7, static_cast<TSizeUnit>(3), false, 0},
  };
  for (const Case& c : cases) {
    std::int64_t bytes = 0;
    EXPECT_EQ(SizeLimitToBytes(c.Limit, c.Unit, bytes), c.Known) << c.Limit;
    if (c.Known) {
      EXPECT_EQ(bytes, c.Bytes) << c.Limit << " unit " << int(c.Unit);
    }
  }
}

TEST(SettingsHelpers, PackedFileDatesOutsideTheCalendarAreRefused) {
  double v = 0;
  // The packed date holds year minus 1980 from bit 25, the month from bit 21 and the day from bit
  // 16, with no time fields.
  const std::int32_t leapDay = ((2000 - 1980) << 25) | (2 << 21) | (29 << 16);
  EXPECT_TRUE(FileDateToDateTime(leapDay, v));
  // A date with no time converts to a whole day count with no fraction.
  EXPECT_EQ(v, 36585.0);  // 2000-02-29
  const std::int32_t notLeap = ((2001 - 1980) << 25) | (2 << 21) | (29 << 16);
  // The 29th of February is refused in a year that is not a leap year.
  EXPECT_FALSE(FileDateToDateTime(notLeap, v));
  // An hour field of 24 is outside the day, so the value is refused.
  EXPECT_FALSE(FileDateToDateTime(((2001 - 1980) << 25) | (1 << 21) | (1 << 16) | (24 << 11), v));
  // Zero has month 0 and day 0, so it is no date.
  EXPECT_FALSE(FileDateToDateTime(0, v));
}

}  // namespace
