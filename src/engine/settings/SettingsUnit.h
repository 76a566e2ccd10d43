#pragma once
// Every option of the program, loaded from the registry store when the object is made and written
// back by Save. One instance, the global Settings.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/settings/Filter.h"

// Scanned file types: bit n of TFileTypes is member n.
enum TImageType : std::uint8_t {
  itMP3,
  itWAV,
  itOGG,
  itAIFF,
  itFLAC,
  itWMA,
  itWV,
  itMPC,
  itAAC,
  itAC3,
  itAPE,
  itTTA
};
using TFileTypes = std::uint16_t;
constexpr int FileTypeCount = 12;
constexpr TFileTypes AllFileTypes = (1u << FileTypeCount) - 1;
constexpr TFileTypes FileTypeBit(TImageType t) { return static_cast<TFileTypes>(1u << t); }
// The registry value name of each member ("itMP3" ...).
extern const char* const FileTypeNames[FileTypeCount];

enum TFindMode : std::uint8_t { fmAudioCompare = 0, fmIdenticalFiles = 1, fmFileSize = 2, fmSimilarTags = 3 };

enum TAutoCheckType : std::uint8_t {
  acNone,
  acLowerBitrate,
  acShorterDuration,
  acLowerBitrateOrShorterDuration,
  acSmallerSize,
  acBiggerSize,
  acOlderDate,
  acNewerDate,
  acShorterName,
  acLongerName,
  acShorterPath,
  acLongerPath
};

enum TAfterScanAction : std::uint8_t {
  asDisplayResults,
  asSaveAndDisplay,
  asSaveAndClose,
  asSaveAndLogoff,
  asSaveAndStandBy,
  asSaveAndHibernate,
  asSaveAndShutdown
};

enum TPerformAction : std::uint8_t { paRecycle, paDelete, paMove, paCopy };

// Tags compared by "Similar ID3 Tags".
using TTagTypes = std::uint8_t;
constexpr TTagTypes ttTitle = 1, ttArtist = 2, ttAlbum = 4, ttGenre = 8, ttAll = 15;

// Bits of Columns: bit 0 is the duplicates grid's check box, always shown; bits 1-10 its data
// columns, from the file name to the group.
constexpr int GridDataColumnCount = 10;
constexpr std::int32_t GridDataColumns = ((1 << (GridDataColumnCount + 1)) - 1) & ~1;

// Thread priority index 0 (idle) .. 6 (time critical).
using TThreadPriority = std::uint8_t;

class TDImage;

class TSettings {
 public:
  // Loads every option unless told not to (then every field keeps its default).
  explicit TSettings(bool LoadNow = true);
  virtual ~TSettings();
  TSettings(const TSettings&) = delete;
  TSettings& operator=(const TSettings&) = delete;

  TAutoCheckType AutoCheckType = acLowerBitrateOrShorterDuration;
  std::string ExcludeExt;
  std::string ExcludeFileNameWords;
  std::vector<std::string> ExcludeExtList;
  std::vector<std::string> ExcludeFileNameWordsList;
  std::string QuickCheckExt;
  std::string QuickCheckFileNameWords;
  std::vector<std::string> QuickCheckExtList;
  std::vector<std::string> QuickCheckFileNameWordsList;
  TTagTypes TagTypes = ttAll;
  std::unique_ptr<TFilter> Filter;
  TPerformAction PerformAction = paRecycle;
  std::int32_t Volume = 0;
  std::int32_t Columns = 2147483647;
  std::int32_t ColumnsAutoSize = 2;
  float Similarity = 70;
  float TitleSimilarity = 100;
  float ArtistSimilarity = 100;
  float AlbumSimilarity = 100;
  float GenreSimilarity = 100;
  bool MinimizeToTray = false;
  bool LoadLastProject = true;
  bool ShowUserCheckedColor = true;
  bool ShowUserCheckedBold = false;
  bool EnableLog = false;
  TThreadPriority Priority = 2;
  bool Recurse = true;
  std::string MoveToFolder;
  bool ContPlayback = true;
  bool NotDuplicateEnabled = false;
  std::int32_t NotDuplicateDiff = 15;
  bool RemoveSingleFileGroups = false;
  std::string LastFolder;
  std::string CacheName = "Default";
  TFileTypes FileTypes = AllFileTypes;
  TFindMode FindMode = fmAudioCompare;
  bool DoNotMarkSmallerFileSize = false;
  std::int64_t SmallerFileSize = 0;
  TSizeUnit SmallerFileSizeType = suBytes;
  bool DoNotMarkBiggerFileSize = false;
  std::int64_t BiggerFileSize = 0;
  TSizeUnit BiggerFileSizeType = suBytes;
  bool DoNotMarkOlderFiles = false;
  double OlderFilesDate64 = 0;  // days since 1899-12-30, local time
  bool DoNotMarkNewerFiles = false;
  double NewerFilesDate64 = 0;
  bool DoNotMarkFileNames = false;
  bool DoNotMarkFolders = false;
  TAfterScanAction AfterScan = asDisplayResults;
  std::string CacheFolder;  // with a trailing "/"
  std::vector<std::string> QuickCheckFolders;
  bool QuickCheckSmallerFiles = false;
  std::int32_t QuickCheckSmallerFileSize = 0;
  TSizeUnit QuickCheckSmallerFileSizeType = suBytes;
  bool QuickCheckBiggerFiles = false;
  std::int32_t QuickCheckBiggerFileSize = 0;
  TSizeUnit QuickCheckBiggerFileSizeType = suBytes;
  bool QuickCheckOlderFiles = false;
  double QuickCheckOlderFilesDate64 = 0;
  bool QuickCheckNewerFiles = false;
  double QuickCheckNewerFilesDate64 = 0;
  bool QuickCheckFileNamesBool = false;
  bool QuickMatchFullPath = false;
  bool DeleteEmptyFolders = false;
  bool ShowMoveWarning = true;
  bool ShowDelWholeGroupWarning = true;
  bool KeepFolderStructure = true;
  bool PreserveGroupOrder = true;

  void Load();
  // Raises ERegistryException when the store refuses a value.
  void Save() const;

  // Store the text unchanged and refresh its split list.
  void SetExcludeExt(const std::string& Value);
  void SetExcludeFileNameWords(const std::string& Value);
  void SetQuickCheckExt(const std::string& Value);
  void SetQuickCheckFileNameWords(const std::string& Value);

  // The search masks ("*.mp3" ...) of the chosen file types, in bit order.
  void FillMasks(std::vector<std::string>& Masks) const;
  // Whether the AfterScan action can run here; shows the reason in the error box unless Silent.
  bool CheckAfterScanAction(bool Silent) const;

  // ---- auto-check exclusion and quick-check tests (results/AutoCheckMatchers.cpp)
  // True when the automatic checks must leave the file unchecked.
  bool IsExcludedFromAutoCheck(const TDImage& File) const;
  // True when at least one quick-check rule is on and the file meets every rule that is on.
  bool MatchesQuickCheck(const TDImage& File) const;
  bool MatchesExcludeFileNameWords(const std::string& FullPath) const;
  bool MatchesQuickCheckFileNameWords(const std::string& FullPath) const;
  bool MatchesExcludeFolderWords(const std::string& Folder) const;
  // ---- end
};

extern TSettings* Settings;

// "<local application data>/Tarnwick/Vorelane/": the default folder of the fingerprint caches.
std::string DefaultCacheFolder();
// The current local date and time as days since 1899-12-30.
double NowDateTime();
// A packed file date-time (date in the high 16 bits, time in the low 16 bits) as days since
// 1899-12-30; false when the fields do not form a valid moment.
bool FileDateToDateTime(std::int32_t Packed, double& Value);
// Reads the date value Name of Section; an earlier packed value EarlierName, when present and
// valid, replaces it. The earlier value is deleted in any case.
double ReadRegDateMigrating(const std::string& Section, const std::string& Name,
                            const std::string& EarlierName, double Default);
