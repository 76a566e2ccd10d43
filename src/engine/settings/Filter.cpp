// The filter's rules tested against a found file, and their loading and saving in the registry store.
#include "engine/settings/Filter.h"

#include <filesystem>
#include <limits>

#include "engine/base/FileTimes.h"
#include "engine/base/Files.h"
#include "engine/base/SearchRec.h"
#include "engine/base/WordMatch.h"
#include "engine/settings/RegistryValues.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/PathHelpers.h"

namespace {

// Load and Save read and write under these same section names, so renaming one here moves every
// stored filter value for both directions at once.
const char* const SettingsSection = "Settings";
const char* const FoldersSection = "FiltFolders";

// Sizes are kept in 32 bits in the store.
std::int32_t Low32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// Returns false when the rule is off or the unit is unknown. Both comparisons are strict, so a
// file of exactly the limit never holds: with limit 2 in suKilobytes the bound is 2048 bytes, and
// a 2048-byte file is neither smaller nor bigger.
bool SizeRuleHolds(bool on, std::int64_t limit, TSizeUnit unit, std::int64_t size, bool below) {
  std::int64_t bytes = 0;
  if (!on || !SizeLimitToBytes(limit, unit, bytes)) return false;
  return below ? size < bytes : size > bytes;
}

// Any type other than last write or last access, fdtCreation included, falls through to the
// creation time.
std::uint64_t ChosenTime(const TSearchRec& rec, TFilterDateType type) {
  switch (type) {
    case fdtLastWrite:
      return rec.LastWriteTime;
    case fdtLastAccess:
      return rec.LastAccessTime;
    default:
      return rec.CreationTime;
  }
}

// Turns a raw 64-bit file time into a local date value, so Match can compare it with the stored
// FiltOlderFilesDate64 and FiltNewerFilesDate64.
double LocalDate(std::uint64_t fileTime) { return FileTimeToLocalDateTime(UInt64ToFileTime(fileTime)); }

// Takes everything from the last dot, dot included. A dot that comes before the last slash belongs
// to a folder, so "a/b.c/d" gives "". "x.tar.gz" gives ".gz", and a name with no dot gives "".
std::string ExtractExt(const std::string& Name) {
  std::size_t slash = Name.rfind('/');
  std::size_t dot = Name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Name.substr(dot);
}

// Each list entry is lowercased and compared whole against "*" plus the lowercased extension, so
// "*.MP3" matches ".mp3". A file without an extension builds just "*", so only an entry "*"
// matches it.
bool ExtInList(const std::vector<std::string>& List, const std::string& Ext) {
  const std::string item = "*" + LowerWordText(Ext);
  for (const std::string& entry : List)
    if (LowerWordText(entry) == item) return true;
  return false;
}

// Keeps the last path part and cuts ExtractExt's length off its end: "dir/song.mp3" gives "song",
// while "dir/.hidden" gives "" because the whole name counts as its extension.
std::string NameWithoutExt(const std::string& Name) {
  std::size_t slash = Name.rfind('/');
  std::string name = slash == std::string::npos ? Name : Name.substr(slash + 1);
  return name.substr(0, name.size() - ExtractExt(name).size());
}

}  // namespace

// Converts the limit by a left shift per unit: 5 in suMegabytes gives 5 << 20 = 5242880 bytes.
bool SizeLimitToBytes(std::int64_t Limit, TSizeUnit Unit, std::int64_t& Bytes) {
  int shift;
  switch (Unit) {
    case suBytes:
      shift = 0;
      break;
    case suKilobytes:
      shift = 10;
      break;
    case suMegabytes:
      shift = 20;
      break;
    default:
      return false;
  }
  constexpr std::int64_t maxValue = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t minValue = std::numeric_limits<std::int64_t>::min();
  // Comparing against the range limits shifted right first keeps the multiplication from
  // overflowing. A limit beyond either end is clamped to the largest or smallest 64-bit value
  // instead.
  if (Limit > (maxValue >> shift))
    Bytes = maxValue;
  else if (Limit < (minValue >> shift))
    Bytes = minValue;
  else
    Bytes = Limit * (std::int64_t{1} << shift);
  return true;
}

// Every byte up to the space character, control characters included, counts as blank. The unsigned
// cast keeps bytes of 0x80 and above, such as UTF-8 sequences, from reading as negative and being
// trimmed.
std::string TrimBlanks(const std::string& Text) {
  std::size_t b = 0, e = Text.size();
  while (b < e && static_cast<unsigned char>(Text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(Text[e - 1]) <= ' ') --e;
  return Text.substr(b, e - b);
}

std::vector<std::string> SplitDelimited(const std::string& Text, char Delimiter) {
  std::vector<std::string> items;
  std::size_t p = 0;
  while (p < Text.size()) {
    std::string item;
    // In a quoted item, any text after the closing quote is skipped up to the next delimiter:
    // "\"a\"b|c" gives "a" and "c".
    if (Text[p] == '"') {
      ++p;
      while (p < Text.size()) {
        if (Text[p] == '"') {
          // A doubled quote inside quotes stands for one quote and does not end the item.
          if (p + 1 < Text.size() && Text[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += Text[p++];
      }
      while (p < Text.size() && Text[p] != Delimiter) ++p;
    } else {
      std::size_t end = Text.find(Delimiter, p);
      if (end == std::string::npos) end = Text.size();
      item = Text.substr(p, end - p);
      p = end;
    }
    items.push_back(std::move(item));
    // Steps past the delimiter. A delimiter that is the last character still owes an empty item
    // after it, so "a|" gives "a" and "". A leading delimiter gives an empty first item the same
    // way, so "|a" gives "" and "a".
    if (p < Text.size()) {  // at a delimiter
      ++p;
      if (p == Text.size()) items.emplace_back();
    }
  }
  return items;
}

// The first empty or missing value ends the list. A folder that no longer exists is skipped, but
// numbering goes on past it. The error_code overload keeps a failed directory check from throwing.
std::vector<std::string> ReadRegFolderList(const std::string& Section) {
  std::vector<std::string> folders;
  for (int n = 0;; ++n) {
    std::string folder = ReadRegString(Section, std::to_string(n), "");
    if (folder.empty()) break;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) folders.push_back(std::move(folder));
  }
  return folders;
}

// Clearing first matters: a shorter list written over a longer one would otherwise leave old
// higher-numbered values, which ReadRegFolderList would go on reading.
void WriteRegFolderList(const std::string& Section, const std::vector<std::string>& Folders) {
  ClearRegSection(Section);
  for (std::size_t n = 0; n < Folders.size(); ++n) WriteRegString(Section, std::to_string(n), Folders[n]);
}

std::uint8_t ReadRegOrdinal(const std::string& Section, const std::string& Name, std::uint8_t Default,
                            std::uint8_t Max) {
  return static_cast<std::uint8_t>(ReadRegIntegerIn(Section, Name, Default, 0, Max));
}

// This range is the same one Save's Low32 keeps, so any limit from 0 up to the largest 32-bit
// value is read back unchanged.
std::int64_t ReadRegSizeLimit(const std::string& Section, const std::string& Name) {
  return ReadRegIntegerIn(Section, Name, 0, 0, std::numeric_limits<std::int32_t>::max());
}

TSizeUnit ReadRegSizeUnit(const std::string& Section, const std::string& Name) {
  return ReadRegEnum(Section, Name, suBytes, suMegabytes);
}

// Match reads only the list and Save writes only the text. Setting the text any other way would
// leave Match testing a stale list.
void SetJoinedText(std::string& Field, std::vector<std::string>& List, const std::string& Value) {
  Field = Value;
  List = SplitDelimited(Value);
}

TFilter::TFilter() = default;
TFilter::~TFilter() = default;

void TFilter::SetFiltExcludeExt(const std::string& Value) {
  SetJoinedText(FiltExcludeExt, FiltExcludeExtList, Value);
}

void TFilter::SetFiltExcludeFileNameWords(const std::string& Value) {
  SetJoinedText(FiltExcludeFileNameWords, FiltExcludeFileNameWordsList, Value);
}

void TFilter::SetFiltExcludeFolderNameWords(const std::string& Value) {
  SetJoinedText(FiltExcludeFolderNameWords, FiltExcludeFolderNameWordsList, Value);
}

// Each stored list is trimmed before it is split. The current time is taken once and given to both
// date reads.
void TFilter::Load() {
  FiltFolders = ReadRegFolderList(FoldersSection);
  FilterMode = ReadRegEnum(SettingsSection, "FilterMode", ftmExcludeMatches, ftmIncludeOnlyMatches);
  EnableFilter = ReadRegBool(SettingsSection, "EnableFilter", false);
  SetFiltExcludeExt(TrimBlanks(ReadRegString(SettingsSection, "FiltExcludeExt", "")));
  FiltDoNotMarkSmallerFileSize = ReadRegBool(SettingsSection, "FiltDoNotMarkSmallerFileSize", false);
  FiltSmallerFileSize = ReadRegSizeLimit(SettingsSection, "FiltSmallerFileSize");
  FiltSmallerFileSizeType = ReadRegSizeUnit(SettingsSection, "FiltSmallerFileSizeType");
  FiltDoNotMarkBiggerFileSize = ReadRegBool(SettingsSection, "FiltDoNotMarkBiggerFileSize", false);
  FiltBiggerFileSize = ReadRegSizeLimit(SettingsSection, "FiltBiggerFileSize");
  FiltBiggerFileSizeType = ReadRegSizeUnit(SettingsSection, "FiltBiggerFileSizeType");
  const double now = NowDateTime();
  FiltDoNotMarkOlderFiles = ReadRegBool(SettingsSection, "FiltDoNotMarkOlderFiles", false);
  FiltOlderFilesDate64 =
      ReadRegDateMigrating(SettingsSection, "FiltOlderFilesDate64", "FiltOlderFilesDate", now);
  FiltDoNotMarkNewerFiles = ReadRegBool(SettingsSection, "FiltDoNotMarkNewerFiles", false);
  FiltNewerFilesDate64 =
      ReadRegDateMigrating(SettingsSection, "FiltNewerFilesDate64", "FiltNewerFilesDate", now);
  FiltDoNotMarkFileNames = ReadRegBool(SettingsSection, "FiltDoNotMarkFileNames", false);
  FiltDoNotMarkFolderNames = ReadRegBool(SettingsSection, "FiltDoNotMarkFolderNames", false);
  SetFiltExcludeFileNameWords(TrimBlanks(ReadRegString(SettingsSection, "FiltExcludeFileNameWords", "")));
  SetFiltExcludeFolderNameWords(TrimBlanks(ReadRegString(SettingsSection, "FiltExcludeFolderNameWords", "")));
  FilterDateOlderType = ReadRegEnum(SettingsSection, "FilterDateOlderType", fdtCreation, fdtLastAccess);
  FilterDateNewerType = ReadRegEnum(SettingsSection, "FilterDateNewerType", fdtCreation, fdtLastAccess);
}

// The size limits are written as their low 32 bits. The values Load accepts pass through
// unchanged.
void TFilter::Save() const {
  WriteRegFolderList(FoldersSection, FiltFolders);
  WriteRegInteger(SettingsSection, "FilterMode", FilterMode);
  WriteRegBool(SettingsSection, "EnableFilter", EnableFilter);
  WriteRegString(SettingsSection, "FiltExcludeExt", FiltExcludeExt);
  WriteRegBool(SettingsSection, "FiltDoNotMarkSmallerFileSize", FiltDoNotMarkSmallerFileSize);
  WriteRegInteger(SettingsSection, "FiltSmallerFileSize", Low32(FiltSmallerFileSize));
  WriteRegInteger(SettingsSection, "FiltSmallerFileSizeType", FiltSmallerFileSizeType);
  WriteRegBool(SettingsSection, "FiltDoNotMarkBiggerFileSize", FiltDoNotMarkBiggerFileSize);
  WriteRegInteger(SettingsSection, "FiltBiggerFileSize", Low32(FiltBiggerFileSize));
  WriteRegInteger(SettingsSection, "FiltBiggerFileSizeType", FiltBiggerFileSizeType);
  WriteRegBool(SettingsSection, "FiltDoNotMarkOlderFiles", FiltDoNotMarkOlderFiles);
  WriteRegDateTime(SettingsSection, "FiltOlderFilesDate64", FiltOlderFilesDate64);
  WriteRegBool(SettingsSection, "FiltDoNotMarkNewerFiles", FiltDoNotMarkNewerFiles);
  WriteRegDateTime(SettingsSection, "FiltNewerFilesDate64", FiltNewerFilesDate64);
  WriteRegBool(SettingsSection, "FiltDoNotMarkFileNames", FiltDoNotMarkFileNames);
  WriteRegBool(SettingsSection, "FiltDoNotMarkFolderNames", FiltDoNotMarkFolderNames);
  WriteRegString(SettingsSection, "FiltExcludeFileNameWords", FiltExcludeFileNameWords);
  WriteRegString(SettingsSection, "FiltExcludeFolderNameWords", FiltExcludeFolderNameWords);
  WriteRegInteger(SettingsSection, "FilterDateOlderType", FilterDateOlderType);
  WriteRegInteger(SettingsSection, "FilterDateNewerType", FilterDateNewerType);
}

// The words are tested against the lowercased file name, with its folder and extension removed;
// the rule is false whenever FiltDoNotMarkFileNames is off.
bool TFilter::MatchesFileNameWords(const std::string& FullPath) const {
  return FiltDoNotMarkFileNames &&
         MatchesAnyWord(FiltExcludeFileNameWordsList, LowerWordText(NameWithoutExt(FullPath)));
}

// The long-path prefix is removed before the folder is compared with FiltFolders and the folder
// words. Each test below returns false while its own rule is off.
bool TFilter::Match(const std::string& Folder, const TSearchRec& SearchRec) const {
  const std::string folder = StripLongPathPrefix(Folder);
  auto folderTest = [&] {
    for (const std::string& entry : FiltFolders)
      if (!entry.empty() && PathIsInFolder(folder, entry)) return true;
    return FiltDoNotMarkFolderNames && MatchesAnyWord(FiltExcludeFolderNameWordsList, LowerWordText(folder));
  };
  auto extTest = [&] { return ExtInList(FiltExcludeExtList, ExtractExt(SearchRec.Name)); };
  auto nameTest = [&] { return MatchesFileNameWords(SearchRec.Name); };
  // This test also needs a limit above zero, which biggerTest does not check: a bigger-size rule
  // with limit 0 in bytes holds for every file larger than 0 bytes.
  auto smallerTest = [&] {
    return FiltSmallerFileSize > 0 && SizeRuleHolds(FiltDoNotMarkSmallerFileSize, FiltSmallerFileSize,
                                                    FiltSmallerFileSizeType, SearchRec.Size, true);
  };
  auto biggerTest = [&] {
    return SizeRuleHolds(FiltDoNotMarkBiggerFileSize, FiltBiggerFileSize, FiltBiggerFileSizeType,
                         SearchRec.Size, false);
  };
  auto olderTest = [&] {
    return FiltDoNotMarkOlderFiles &&
           LocalDate(ChosenTime(SearchRec, FilterDateOlderType)) < FiltOlderFilesDate64;
  };
  auto newerTest = [&] {
    return FiltDoNotMarkNewerFiles &&
           LocalDate(ChosenTime(SearchRec, FilterDateNewerType)) > FiltNewerFilesDate64;
  };

  // In exclude mode one holding rule is enough. Evaluation stops at the first test that holds, so
  // the later tests are not run.
  if (FilterMode != ftmIncludeOnlyMatches)
    return folderTest() || extTest() || nameTest() || smallerTest() || biggerTest() || olderTest() ||
           newerTest();

  // The folder list and the folder words count as one rule: a file in a listed folder or under a
  // folder word meets it.
  const bool folderRuleOn = !FiltFolders.empty() || FiltDoNotMarkFolderNames;
  const bool extRuleOn = !FiltExcludeExtList.empty();
  // Booleans add as 0 or 1. With no rule on, both counts are 0, so in include mode every file
  // matches.
  const int rulesOn = folderRuleOn + extRuleOn + FiltDoNotMarkFileNames + FiltDoNotMarkSmallerFileSize +
                      FiltDoNotMarkBiggerFileSize + FiltDoNotMarkOlderFiles + FiltDoNotMarkNewerFiles;
  // Include mode needs every switched-on rule to hold. For example, with only the folder and
  // extension rules on, a file in a listed folder whose extension is not in the list gives 2 rules
  // on and 1 held, so it does not match.
  const int rulesHeld = (folderRuleOn && folderTest()) + (extRuleOn && extTest()) + nameTest() +
                        smallerTest() + biggerTest() + olderTest() + newerTest();
  return rulesOn == rulesHeld;
}
