// Loading and saving every option with its default, date values moved from the old form, file masks,
// and the after-scan action's check.
#include "engine/settings/SettingsUnit.h"

#include <cmath>
#include <ctime>
#include <limits>

#include "engine/base/Desktop.h"
#include "engine/base/Power.h"
#include "engine/base/SpecialFolders.h"
#include "engine/settings/RegistryValues.h"
#include "platform/PowerControl.h"

TSettings* Settings = nullptr;

// Entry t is the value name of file type t. The order has to match TImageType and FileTypeMasks,
// because Load and Save store one bool per name by bit number.
const char* const FileTypeNames[FileTypeCount] = {"itMP3", "itWAV", "itOGG", "itAIFF", "itFLAC", "itWMA",
                                                  "itWV",  "itMPC", "itAAC", "itAC3",  "itAPE",  "itTTA"};

namespace {

const char* const Section = "Settings";
const char* const QuickFoldersSection = "QuickCheckFolders";

// Row t holds the search masks of file type t. FillMasks indexes it by bit number, so it needs
// exactly FileTypeCount rows in TImageType order.
const std::vector<std::vector<const char*>> FileTypeMasks = {
    {"*.mp3", "*.mp2", "*.mp1", "*.mpa"},
    {"*.wav"},
    {"*.ogg"},
    {"*.aif", "*.aiff"},
    {"*.flac"},
    {"*.wma"},
    {"*.wv"},
    {"*.mpc"},
    {"*.aac", "*.mp4", "*.m4a", "*.m4p", "*.m4r"},
    {"*.ac3"},
    {"*.ape"},
    {"*.tta"},
};

// Days from 1899-12-30 to the civil date (proleptic Gregorian).
std::int64_t DaysFromEpoch(int y, unsigned m, unsigned d) {
  // Counting the year from March puts the leap day at its end, so January and February count as
  // months 10 and 11 of the year before. Traced for 1970-01-01: y becomes 1969, era 4, yoe 369,
  // doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 is 0, so the result is 25569.
  y -= m <= 2;
  // Rounds down for negative years too, so era and yoe stay right before year 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 25569;  // 25569: 1899-12-30 to 1970-01-01
}

double ToDateTime(int y, int mo, int d, int h, int mi, double s) {
  // The time of day becomes a fraction of a day: 18:00:00 adds 64800 / 86400 = 0.75.
  return static_cast<double>(DaysFromEpoch(y, mo, d)) + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
}

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// A threshold that is no percentage gives the default: below 0 every pair would pass. One below the
// range a control offers is still a percentage, and is kept (the window shows it as it is).
float ReadPercent(const char* name, float def, float min = 0) {
  // Both bounds are inclusive. With LowestTagThreshold as min, a stored 40 gives def, while 50 and
  // 100 are kept.
  return static_cast<float>(ReadRegFloatIn(Section, name, def, min, 100));
}

// The tags dialog offers no threshold below this: a lower stored one would be used unseen.
constexpr float LowestTagThreshold = 50;

constexpr std::int32_t MaxInt32 = std::numeric_limits<std::int32_t>::max();

// Dates from the year 100 to the end of the year 9999, the range of the stored day count.
constexpr double FirstDateTime = -657434.0;
constexpr double EndDateTime = 2958466.0;

// Keeps the low 32 bits unchanged: values from 2^31 up to 2^32 - 1 are stored as negative
// integers.
std::int32_t Low32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

std::string WithSlash(std::string path) {
  // Adds "/" only when it is missing, so "/data/c" becomes "/data/c/" and "/data/c/" stays as it
  // is; an empty path becomes "/".
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

}  // namespace

std::string DefaultCacheFolder() { return GetLocalAppDataFolder() + "Tarnwick/Vorelane/"; }

double NowDateTime() {
  // CLOCK_REALTIME gives seconds and nanoseconds since the Unix epoch. localtime_r turns the
  // seconds into local calendar fields, and the nanoseconds return as a fraction of the last
  // second.
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return ToDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                    tm.tm_sec + ts.tv_nsec / 1e9);
}

bool FileDateToDateTime(std::int32_t Packed, double& Value) {
  const std::uint32_t p = static_cast<std::uint32_t>(Packed);
  // Year since 1980 sits in bits 25-31, month in 21-24, day in 16-20, hour in 11-15, minute in
  // 5-10, and halved seconds in 0-4. For example, 0x00210000 is 1980-01-01 00:00:00, which gives
  // 29221.
  const int year = 1980 + static_cast<int>(p >> 25);
  const int month = (p >> 21) & 0xF;
  const int day = (p >> 16) & 0x1F;
  const int hour = (p >> 11) & 0x1F;
  const int minute = (p >> 5) & 0x3F;
  const int second = (p & 0x1F) * 2;
  static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Refuses values the bit widths allow but no calendar or clock does: month 0 or 13-15, day 0,
  // hour 24-31, minute 60-63, and seconds 60 and 62.
  if (month < 1 || month > 12 || day < 1) return false;
  // February gets a 29th day only in leap years: day 29 of month 2 passes for 1984 but not for
  // 1983.
  if (day > monthDays[month - 1] + (month == 2 && IsLeap(year))) return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  Value = ToDateTime(year, month, day, hour, minute, second);
  return true;
}

double ReadRegDateMigrating(const std::string& SectionName, const std::string& Name,
                            const std::string& EarlierName, double Default) {
  // A stored date outside the supported range, or one that is not a number, falls back to Default.
  double value = ReadRegDateTime(SectionName, Name, Default);
  if (!(value >= FirstDateTime && value < EndDateTime)) value = Default;
  std::int32_t earlier = ReadRegInteger(SectionName, EarlierName, 0);
  double converted = 0;
  // A packed value of zero counts as absent, and an invalid one leaves the value read above.
  if (earlier != 0 && FileDateToDateTime(earlier, converted)) value = converted;
  // Deleted on every call, valid or not, so the earlier name is read at most once; the value read
  // from it lasts only when Save later writes it under Name.
  DeleteRegValue(SectionName, EarlierName);
  return value;
}

TSettings::TSettings(bool LoadNow) : Filter(std::make_unique<TFilter>()), CacheFolder(DefaultCacheFolder()) {
  // The date fields start at the current moment rather than 0, so an object made with LoadNow
  // false still holds usable dates; Load replaces them from the store.
  const double now = NowDateTime();
  OlderFilesDate64 = NewerFilesDate64 = QuickCheckOlderFilesDate64 = QuickCheckNewerFilesDate64 = now;
  Filter->FiltOlderFilesDate64 = Filter->FiltNewerFilesDate64 = now;
  if (LoadNow) Load();
}

TSettings::~TSettings() = default;

void TSettings::SetExcludeExt(const std::string& Value) { SetJoinedText(ExcludeExt, ExcludeExtList, Value); }

void TSettings::SetExcludeFileNameWords(const std::string& Value) {
  SetJoinedText(ExcludeFileNameWords, ExcludeFileNameWordsList, Value);
}

void TSettings::SetQuickCheckExt(const std::string& Value) {
  SetJoinedText(QuickCheckExt, QuickCheckExtList, Value);
}

void TSettings::SetQuickCheckFileNameWords(const std::string& Value) {
  SetJoinedText(QuickCheckFileNameWords, QuickCheckFileNameWordsList, Value);
}

void TSettings::Load() {
  // The filter loads first; its EnableFilter flag is read from this section further down.
  Filter->Load();
  PerformAction = ReadRegEnum(Section, "PerformAction", paRecycle, paCopy);

  FileTypes = 0;
  // A missing type counts as chosen, so an empty store selects all twelve types.
  for (int t = 0; t < FileTypeCount; ++t)
    if (ReadRegBool(Section, FileTypeNames[t], true)) FileTypes |= static_cast<TFileTypes>(1u << t);
  // When every type is switched off, MP3 alone is chosen and stored, so the next Load also finds
  // at least one type.
  if (FileTypes == 0) {
    FileTypes = FileTypeBit(itMP3);
    try {
      WriteRegBool(Section, FileTypeNames[itMP3], true);
    } catch (const std::exception&) {
      // Loading never fails; a read-only store just keeps the old values.
    }
  }

  Volume = ReadRegIntegerIn(Section, "Volume", 0, 0, 100);
  // A mask without a data column would leave an empty grid; the sign bit and the bits above the
  // grid's columns are no column.
  Columns = ReadRegIntegerIn(Section, "Columns", MaxInt32, 1, MaxInt32);
  // GridDataColumns is 0x7FE, bits 1-10. A stored 1 (the check box only) or 0x800 has no data
  // column and becomes MaxInt32, with all bits set.
  if ((Columns & GridDataColumns) == 0) Columns = MaxInt32;
  ColumnsAutoSize = ReadRegIntegerIn(Section, "ColumnsAutoSize", 2, 0, MaxInt32);
  Similarity = ReadPercent("Similarity", 70);
  MinimizeToTray = ReadRegBool(Section, "MinimizeToTray", false);
  LoadLastProject = ReadRegBool(Section, "LoadLastProject", true);
  ShowUserCheckedColor = ReadRegBool(Section, "ShowUserCheckedColor", true);
  ShowUserCheckedBold = ReadRegBool(Section, "ShowUserCheckedBold", false);
  EnableLog = ReadRegBool(Section, "EnableLog", false);
  NotDuplicateEnabled = ReadRegBool(Section, "NotDuplicateEnabled", false);
  NotDuplicateDiff = ReadRegIntegerIn(Section, "NotDuplicateDiff", 15, 0, 9999);
  RemoveSingleFileGroups = ReadRegBool(Section, "RemoveSingleFileGroups", false);
  MoveToFolder = ReadRegString(Section, "MoveToFolder", "");
  Priority = ReadRegOrdinal(Section, "Priority", 2, 6);
  Recurse = ReadRegBool(Section, "Recurse", true);
  ContPlayback = ReadRegBool(Section, "ContPlayback", true);

  QuickCheckFolders = ReadRegFolderList(QuickFoldersSection);

  LastFolder = ReadRegString(Section, "LastFolder", "");
  FindMode = ReadRegEnum(Section, "FindMode", fmAudioCompare, fmSimilarTags);
  CacheName = ReadRegString(Section, "CacheName", "Default");
  // The text is trimmed before SetExcludeExt stores it and refreshes its list.
  SetExcludeExt(TrimBlanks(ReadRegString(Section, "ExcludeExt", "")));
  AfterScan = ReadRegEnum(Section, "AfterScan", asDisplayResults, asSaveAndShutdown);
  // An empty folder would put the caches into the root folder, and one that is not a whole path
  // (the options store none) wherever the program was started from.
  std::string cacheFolder = TrimBlanks(ReadRegString(Section, "CacheFolder", ""));
  // A stored "cache", or one of blanks only, gives the default folder; "/data/cache" becomes
  // "/data/cache/".
  CacheFolder =
      WithSlash(cacheFolder.empty() || cacheFolder.front() != '/' ? DefaultCacheFolder() : cacheFolder);

  // One moment serves as the default of all four dates read below.
  const double now = NowDateTime();
  DoNotMarkSmallerFileSize = ReadRegBool(Section, "DoNotMarkSmallerFileSize", false);
  SmallerFileSize = ReadRegSizeLimit(Section, "SmallerFileSize");
  SmallerFileSizeType = ReadRegSizeUnit(Section, "SmallerFileSizeType");
  DoNotMarkBiggerFileSize = ReadRegBool(Section, "DoNotMarkBiggerFileSize", false);
  BiggerFileSize = ReadRegSizeLimit(Section, "BiggerFileSize");
  BiggerFileSizeType = ReadRegSizeUnit(Section, "BiggerFileSizeType");
  DoNotMarkOlderFiles = ReadRegBool(Section, "DoNotMarkOlderFiles", false);
  // Reads OlderFilesDate64, lets a valid packed OlderFilesDate replace it, and deletes
  // OlderFilesDate.
  OlderFilesDate64 = ReadRegDateMigrating(Section, "OlderFilesDate64", "OlderFilesDate", now);
  DoNotMarkNewerFiles = ReadRegBool(Section, "DoNotMarkNewerFiles", false);
  NewerFilesDate64 = ReadRegDateMigrating(Section, "NewerFilesDate64", "NewerFilesDate", now);
  DoNotMarkFileNames = ReadRegBool(Section, "DoNotMarkFileNames", false);
  DoNotMarkFolders = ReadRegBool(Section, "DoNotMarkFolders", false);
  SetExcludeFileNameWords(TrimBlanks(ReadRegString(Section, "ExcludeFileNameWords", "")));

  Filter->EnableFilter = ReadRegBool(Section, "EnableFilter", false);

  SetQuickCheckExt(TrimBlanks(ReadRegString(Section, "QuickCheckExt", "")));
  QuickCheckSmallerFiles = ReadRegBool(Section, "QuickCheckSmallerFiles", false);
  QuickCheckSmallerFileSize =
      static_cast<std::int32_t>(ReadRegSizeLimit(Section, "QuickCheckSmallerFileSize"));
  QuickCheckSmallerFileSizeType = ReadRegSizeUnit(Section, "QuickCheckSmallerFileSizeType");
  QuickCheckBiggerFiles = ReadRegBool(Section, "QuickCheckBiggerFiles", false);
  QuickCheckBiggerFileSize = static_cast<std::int32_t>(ReadRegSizeLimit(Section, "QuickCheckBiggerFileSize"));
  QuickCheckBiggerFileSizeType = ReadRegSizeUnit(Section, "QuickCheckBiggerFileSizeType");
  QuickCheckOlderFiles = ReadRegBool(Section, "QuickCheckOlderFiles", false);
  QuickCheckOlderFilesDate64 =
      ReadRegDateMigrating(Section, "QuickCheckOlderFilesDate64", "QuickCheckOlderFilesDate", now);
  QuickCheckNewerFiles = ReadRegBool(Section, "QuickCheckNewerFiles", false);
  QuickCheckNewerFilesDate64 =
      ReadRegDateMigrating(Section, "QuickCheckNewerFilesDate64", "QuickCheckNewerFilesDate", now);
  QuickCheckFileNamesBool = ReadRegBool(Section, "QuickCheckFileNamesBool", false);
  SetQuickCheckFileNameWords(TrimBlanks(ReadRegString(Section, "QuickCheckFileNameWords", "")));
  QuickMatchFullPath = ReadRegBool(Section, "QuickMatchFullPath", false);
  DeleteEmptyFolders = ReadRegBool(Section, "DeleteEmptyFolders", false);

  // Stored as strings: "0" shows the warning and any other text hides it. A missing value, or one
  // of another kind, reads as "0", so warnings start shown; Save writes "0" or "-1".
  ShowMoveWarning = ReadRegString(Section, "HideMoveWarningMsg", "0") == "0";
  ShowDelWholeGroupWarning = ReadRegString(Section, "HideDelWholeGroupWarningMsg", "0") == "0";

  KeepFolderStructure = ReadRegBool(Section, "KeepFolderStructure", true);
  PreserveGroupOrder = ReadRegBool(Section, "PreserveGroupOrder", true);
  AutoCheckType = ReadRegEnum(Section, "AutoCheckType", acLowerBitrateOrShorterDuration, acLongerPath);
  // At least one tag: the tags dialog takes no other choice.
  TagTypes = static_cast<TTagTypes>(ReadRegIntegerIn(Section, "TagTypes", ttAll, 1, ttAll));
  TitleSimilarity = ReadPercent("TitleSimilarity", 100, LowestTagThreshold);
  ArtistSimilarity = ReadPercent("ArtistSimilarity", 100, LowestTagThreshold);
  AlbumSimilarity = ReadPercent("AlbumSimilarity", 100, LowestTagThreshold);
  GenreSimilarity = ReadPercent("GenreSimilarity", 100, LowestTagThreshold);
}

void TSettings::Save() const {
  // Each writer raises when the store refuses a value, so a failure stops Save at that value and
  // leaves the earlier ones written. The filter is saved before any option here.
  Filter->Save();
  WriteRegInteger(Section, "PerformAction", PerformAction);
  // One bool per type, taken from bit t of FileTypes and stored under FileTypeNames[t].
  for (int t = 0; t < FileTypeCount; ++t) WriteRegBool(Section, FileTypeNames[t], (FileTypes >> t) & 1u);
  WriteRegInteger(Section, "Volume", Volume);
  WriteRegInteger(Section, "Columns", Columns);
  WriteRegInteger(Section, "ColumnsAutoSize", ColumnsAutoSize);
  WriteRegFloat(Section, "Similarity", Similarity);
  WriteRegBool(Section, "MinimizeToTray", MinimizeToTray);
  WriteRegBool(Section, "LoadLastProject", LoadLastProject);
  WriteRegBool(Section, "ShowUserCheckedColor", ShowUserCheckedColor);
  WriteRegBool(Section, "ShowUserCheckedBold", ShowUserCheckedBold);
  WriteRegBool(Section, "EnableLog", EnableLog);
  WriteRegBool(Section, "RemoveSingleFileGroups", RemoveSingleFileGroups);
  WriteRegInteger(Section, "Priority", Priority);
  WriteRegBool(Section, "Recurse", Recurse);
  WriteRegString(Section, "MoveToFolder", MoveToFolder);
  WriteRegBool(Section, "ContPlayback", ContPlayback);

  WriteRegFolderList(QuickFoldersSection, QuickCheckFolders);

  WriteRegString(Section, "LastFolder", LastFolder);
  WriteRegInteger(Section, "FindMode", FindMode);
  WriteRegString(Section, "CacheName", CacheName);
  WriteRegString(Section, "ExcludeExt", ExcludeExt);
  WriteRegBool(Section, "DoNotMarkSmallerFileSize", DoNotMarkSmallerFileSize);
  // Only the low 32 bits of the 64-bit size are stored, through Low32.
  WriteRegInteger(Section, "SmallerFileSize", Low32(SmallerFileSize));
  WriteRegInteger(Section, "SmallerFileSizeType", SmallerFileSizeType);
  WriteRegBool(Section, "DoNotMarkBiggerFileSize", DoNotMarkBiggerFileSize);
  WriteRegInteger(Section, "BiggerFileSize", Low32(BiggerFileSize));
  WriteRegInteger(Section, "BiggerFileSizeType", BiggerFileSizeType);
  WriteRegBool(Section, "DoNotMarkOlderFiles", DoNotMarkOlderFiles);
  // Dates are written only under the names ending in 64; Load deleted the earlier packed names
  // when it read them.
  WriteRegDateTime(Section, "OlderFilesDate64", OlderFilesDate64);
  WriteRegBool(Section, "DoNotMarkNewerFiles", DoNotMarkNewerFiles);
  WriteRegDateTime(Section, "NewerFilesDate64", NewerFilesDate64);
  WriteRegBool(Section, "DoNotMarkFileNames", DoNotMarkFileNames);
  WriteRegBool(Section, "DoNotMarkFolders", DoNotMarkFolders);
  WriteRegString(Section, "ExcludeFileNameWords", ExcludeFileNameWords);
  WriteRegInteger(Section, "AfterScan", AfterScan);
  WriteRegString(Section, "CacheFolder", CacheFolder);
  WriteRegBool(Section, "NotDuplicateEnabled", NotDuplicateEnabled);
  WriteRegInteger(Section, "NotDuplicateDiff", NotDuplicateDiff);

  WriteRegString(Section, "QuickCheckExt", QuickCheckExt);
  WriteRegBool(Section, "QuickCheckSmallerFiles", QuickCheckSmallerFiles);
  WriteRegInteger(Section, "QuickCheckSmallerFileSize", QuickCheckSmallerFileSize);
  WriteRegInteger(Section, "QuickCheckSmallerFileSizeType", QuickCheckSmallerFileSizeType);
  WriteRegBool(Section, "QuickCheckBiggerFiles", QuickCheckBiggerFiles);
  WriteRegInteger(Section, "QuickCheckBiggerFileSize", QuickCheckBiggerFileSize);
  WriteRegInteger(Section, "QuickCheckBiggerFileSizeType", QuickCheckBiggerFileSizeType);
  WriteRegBool(Section, "QuickCheckOlderFiles", QuickCheckOlderFiles);
  WriteRegDateTime(Section, "QuickCheckOlderFilesDate64", QuickCheckOlderFilesDate64);
  WriteRegBool(Section, "QuickCheckNewerFiles", QuickCheckNewerFiles);
  WriteRegDateTime(Section, "QuickCheckNewerFilesDate64", QuickCheckNewerFilesDate64);
  WriteRegBool(Section, "QuickCheckFileNamesBool", QuickCheckFileNamesBool);
  WriteRegString(Section, "QuickCheckFileNameWords", QuickCheckFileNameWords);
  WriteRegBool(Section, "DeleteEmptyFolders", DeleteEmptyFolders);

  // The reverse of Load's reading: "0" for a shown warning, "-1" for a hidden one.
  WriteRegString(Section, "HideMoveWarningMsg", ShowMoveWarning ? "0" : "-1");
  WriteRegString(Section, "HideDelWholeGroupWarningMsg", ShowDelWholeGroupWarning ? "0" : "-1");
  WriteRegBool(Section, "KeepFolderStructure", KeepFolderStructure);
  WriteRegBool(Section, "QuickMatchFullPath", QuickMatchFullPath);
  WriteRegBool(Section, "PreserveGroupOrder", PreserveGroupOrder);
  WriteRegInteger(Section, "AutoCheckType", AutoCheckType);
  WriteRegInteger(Section, "TagTypes", TagTypes);
  WriteRegFloat(Section, "TitleSimilarity", TitleSimilarity);
  WriteRegFloat(Section, "ArtistSimilarity", ArtistSimilarity);
  WriteRegFloat(Section, "AlbumSimilarity", AlbumSimilarity);
  WriteRegFloat(Section, "GenreSimilarity", GenreSimilarity);
}

void TSettings::FillMasks(std::vector<std::string>& Masks) const {
  // Masks is cleared first, so when no type bit is set the list ends up empty. With bits 0 and 1
  // set, the list is the four MP3 masks followed by "*.wav". Only bits 0 to FileTypeCount - 1 are
  // looked at.
  Masks.clear();
  for (int t = 0; t < FileTypeCount; ++t)
    if ((FileTypes >> t) & 1u)
      for (const char* mask : FileTypeMasks[t]) Masks.emplace_back(mask);
}

bool TSettings::CheckAfterScanAction(bool Silent) const {
  std::string reason;
  // Only the four actions that end the session or change the power state are checked; any other
  // action passes at once.
  switch (AfterScan) {
    // Log-off and shutdown both need the shutdown privilege; only shutdown also asks the power
    // control whether powering off is allowed.
    case asSaveAndLogoff:
    case asSaveAndShutdown:
      // Powering off is logind's decision here, so its answer counts as the privilege.
      if (!EnableShutdownPrivilege(true) ||
          (AfterScan == asSaveAndShutdown && !CurrentPowerControl().CanPowerOff()))
        reason =
            "You don't have permissions to log-off or shutdown the system!\r\nPlease change the after scan "
            "setting.";
      break;
    case asSaveAndStandBy:
      if (!IsPwrSuspendAllowed())
        reason = "Stand-by is not supported on this system!\r\nPlease change the after scan setting.";
      break;
    case asSaveAndHibernate:
      if (!IsPwrHibernateAllowed())
        reason = "Hibernate is not supported on this system!\r\nPlease change the after scan setting.";
      break;
    default:
      return true;
  }
  if (reason.empty()) return true;
  // Silent only hides the box; the result is false either way.
  if (!Silent) ShowErrorBox(reason);
  return false;
}
