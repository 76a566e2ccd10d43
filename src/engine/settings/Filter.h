#pragma once
// The user's scan filter: which listed files a scan leaves out ("Exclude matches") or keeps
// ("Include only matches"). Stored with the settings.
#include <cstdint>
#include <string>
#include <vector>

struct TSearchRec;

// Units of the size rules; any other unit makes its rule hold for no file.
enum TSizeUnit : std::uint8_t { suBytes = 0, suKilobytes = 1, suMegabytes = 2 };

enum TFilterMode : std::uint8_t { ftmExcludeMatches = 0, ftmIncludeOnlyMatches = 1 };

// Which time of a file a date rule uses.
enum TFilterDateType : std::uint8_t { fdtCreation = 0, fdtLastWrite = 1, fdtLastAccess = 2 };

// ---- helpers shared with the settings

// Limit x unit in bytes, capped at the 64-bit range; false for an unknown unit.
bool SizeLimitToBytes(std::int64_t Limit, TSizeUnit Unit, std::int64_t& Bytes);
// Without the control characters and blanks at both ends, as stored lists are trimmed.
std::string TrimBlanks(const std::string& Text);
// Splits at Delimiter; blanks belong to the items; a double-quoted item loses its quotes ("" is one
// quote inside). An empty text gives no items.
std::vector<std::string> SplitDelimited(const std::string& Text, char Delimiter = '|');

// A folder list stored as string values "0", "1", ... of Section: read up to the first missing or
// empty value, keeping only folders that exist; written whole after the old values are cleared.
std::vector<std::string> ReadRegFolderList(const std::string& Section);
void WriteRegFolderList(const std::string& Section, const std::vector<std::string>& Folders);
// An integer of Section; a value outside 0..Max gives Default rather than an unknown member.
std::uint8_t ReadRegOrdinal(const std::string& Section, const std::string& Name, std::uint8_t Default,
                            std::uint8_t Max);
template <typename TEnum>
TEnum ReadRegEnum(const std::string& Section, const std::string& Name, TEnum Default, TEnum Max) {
  return static_cast<TEnum>(ReadRegOrdinal(Section, Name, Default, Max));
}
// A size limit (0 .. the largest 32-bit value, as the dialogs take it) and its unit; anything else
// gives 0 and bytes.
std::int64_t ReadRegSizeLimit(const std::string& Section, const std::string& Name);
TSizeUnit ReadRegSizeUnit(const std::string& Section, const std::string& Name);
// A string and its split list, set together.
void SetJoinedText(std::string& Field, std::vector<std::string>& List, const std::string& Value);

class TFilter {
 public:
  TFilter();
  virtual ~TFilter();

  std::string FiltExcludeExt;
  std::string FiltExcludeFileNameWords;
  std::string FiltExcludeFolderNameWords;
  bool EnableFilter = false;
  std::vector<std::string> FiltExcludeExtList;
  std::vector<std::string> FiltExcludeFileNameWordsList;
  std::vector<std::string> FiltExcludeFolderNameWordsList;
  std::vector<std::string> FiltFolders;  // each with a trailing "/"
  bool FiltDoNotMarkSmallerFileSize = false;
  std::int64_t FiltSmallerFileSize = 0;
  TSizeUnit FiltSmallerFileSizeType = suBytes;
  bool FiltDoNotMarkBiggerFileSize = false;
  std::int64_t FiltBiggerFileSize = 0;
  TSizeUnit FiltBiggerFileSizeType = suBytes;
  bool FiltDoNotMarkOlderFiles = false;
  double FiltOlderFilesDate64 = 0;  // days since 1899-12-30, local time
  bool FiltDoNotMarkNewerFiles = false;
  double FiltNewerFilesDate64 = 0;
  bool FiltDoNotMarkFileNames = false;
  bool FiltDoNotMarkFolderNames = false;
  TFilterDateType FilterDateOlderType = fdtCreation;
  TFilterDateType FilterDateNewerType = fdtCreation;
  TFilterMode FilterMode = ftmExcludeMatches;

  // Registry key "Settings" under the root, and "FiltFolders" for the folder list.
  void Load();
  void Save() const;

  // Store the text and refresh its split list.
  void SetFiltExcludeExt(const std::string& Value);
  void SetFiltExcludeFileNameWords(const std::string& Value);
  void SetFiltExcludeFolderNameWords(const std::string& Value);

  // The name-word rule for a file name or full path.
  bool MatchesFileNameWords(const std::string& FullPath) const;
  // Folder is the folder being listed (trailing "/"); the search record gives name, size and times.
  bool Match(const std::string& Folder, const TSearchRec& SearchRec) const;
};
