// TSettings' auto-check exclusion and quick-check tests of one file record against the user's rules;
// they are declared with the settings and live here, after the file records they read.
#include <algorithm>

#include "engine/base/FileTimes.h"
#include "engine/base/Files.h"
#include "engine/base/Text.h"
#include "engine/base/WordMatch.h"
#include "engine/results/DImage.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/PathHelpers.h"

namespace {

// A limit in its unit as a byte count; false for a unit that is none of the three.
bool LimitInBytes(std::int64_t limit, TSizeUnit unit, std::int64_t& bytes) {
  // Kilobytes are 1024 bytes and megabytes 1048576: a limit of 5 in kilobytes becomes 5120. Any
  // other unit returns false, so the size test that asked never holds.
  switch (unit) {
    case suBytes:
      bytes = limit;
      return true;
    case suKilobytes:
      bytes = limit * 1024;
      return true;
    case suMegabytes:
      bytes = limit * 1048576;
      return true;
    default:
      return false;
  }
}

// The comparison is strict. A file of exactly 5120 bytes is neither smaller nor bigger than a 5 KB
// limit.
bool IsSmaller(const TDImage& file, std::int64_t limit, TSizeUnit unit) {
  std::int64_t bytes = 0;
  return LimitInBytes(limit, unit, bytes) && file.Size < bytes;
}

bool IsBigger(const TDImage& file, std::int64_t limit, TSizeUnit unit) {
  std::int64_t bytes = 0;
  return LimitInBytes(limit, unit, bytes) && file.Size > bytes;
}

// The write time as a local date-time, the form the date rules below compare against.
double LocalWriteDate(const TDImage& file) { return FileTimeToLocalDateTime(file.LastWriteTime); }

// Only A to Z are folded, so bytes of any other letters must match exactly.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasExtItem(const std::vector<std::string>& items, const std::string& ext) {
  // An item matches only when it is "*" followed by Ext, equal in length and equal apart from A–Z
  // case. No other wildcard in an item is expanded.
  const std::string wanted = "*" + ext;
  for (const auto& item : items) {
    if (item.size() != wanted.size()) continue;
    bool same = true;
    for (std::size_t i = 0; same && i < item.size(); ++i) same = AsciiLower(item[i]) == AsciiLower(wanted[i]);
    if (same) return true;
  }
  return false;
}

// The file-name part of a full path without its extension.
std::string NameWithoutExt(const std::string& fullPath) {
  // When the path has no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is
  // taken as the name.
  std::string name = fullPath.substr(fullPath.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  // Only the last dot is cut, so "a.b.mp3" gives "a.b". A name without a dot stays whole.
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

bool MatchesNameWords(const std::vector<std::string>& words, const std::string& fullPath) {
  // An empty word list never matches, and MatchesAnyWord is not called for it.
  return !words.empty() && MatchesAnyWord(words, LowerWordText(NameWithoutExt(fullPath)));
}

bool MatchesFolderWords(const std::vector<std::string>& words, const std::string& folder) {
  return !words.empty() && MatchesAnyWord(words, LowerWordText(StripLongPathPrefix(folder)));
}

}  // namespace

bool TSettings::MatchesExcludeFileNameWords(const std::string& FullPath) const {
  return MatchesNameWords(ExcludeFileNameWordsList, FullPath);
}

bool TSettings::MatchesQuickCheckFileNameWords(const std::string& FullPath) const {
  return MatchesNameWords(QuickCheckFileNameWordsList, FullPath);
}

bool TSettings::MatchesExcludeFolderWords(const std::string& Folder) const {
  return MatchesFolderWords(ExcludeFileNameWordsList, Folder);
}

bool TSettings::IsExcludedFromAutoCheck(const TDImage& File) const {
  // The tests run in order and the first that holds excludes the file. The extension list has no
  // switch of its own: any non-empty list takes part.
  if (!ExcludeExtList.empty() && HasExtItem(ExcludeExtList, File.Ext)) return true;
  if (DoNotMarkFileNames && MatchesExcludeFileNameWords(File.GetFullName())) return true;
  if (DoNotMarkFolders && MatchesExcludeFolderWords(File.Folder)) return true;
  // A size limit of 0 or below turns its rule off even when its switch is on.
  if (DoNotMarkSmallerFileSize && SmallerFileSize > 0 &&
      IsSmaller(File, SmallerFileSize, SmallerFileSizeType))
    return true;
  if (DoNotMarkBiggerFileSize && BiggerFileSize > 0 && IsBigger(File, BiggerFileSize, BiggerFileSizeType))
    return true;
  // The date rules are strict, so a file written exactly at the set date is not excluded.
  if (DoNotMarkOlderFiles && LocalWriteDate(File) < OlderFilesDate64) return true;
  if (DoNotMarkNewerFiles && LocalWriteDate(File) > NewerFilesDate64) return true;
  return false;
}

bool TSettings::MatchesQuickCheck(const TDImage& File) const {
  // Records whether at least one rule was on. The && chain stops at the first rule that fails, so
  // later tests are not run.
  bool anyOn = false;
  // Each rule that is on must hold; a rule that is off is skipped.
  auto rule = [&anyOn](bool on, auto holds) {
    if (!on) return true;
    anyOn = true;
    return static_cast<bool>(holds());
  };
  const bool all =
      rule(!QuickCheckFolders.empty(),
           [&] {
             // Folders cover a file on whole path components, compared exactly.
             const std::string folder = File.GetDisplayFolder();
             for (const auto& f : QuickCheckFolders)
               if (!f.empty() && PathIsInFolder(folder, f)) return true;
             return false;
           }) &&
      rule(!QuickCheckExtList.empty(), [&] { return HasExtItem(QuickCheckExtList, File.Ext); }) &&
      rule(QuickCheckFileNamesBool && !QuickCheckFileNameWordsList.empty(),
           [&] {
             // The name words match the file name, or, with QuickMatchFullPath, also the words of
             // its folder.
             return MatchesQuickCheckFileNameWords(File.GetFullName()) ||
                    (QuickMatchFullPath && MatchesFolderWords(QuickCheckFileNameWordsList, File.Folder));
           }) &&
      rule(QuickCheckSmallerFiles && QuickCheckSmallerFileSize > 0,
           [&] { return IsSmaller(File, QuickCheckSmallerFileSize, QuickCheckSmallerFileSizeType); }) &&
      rule(QuickCheckBiggerFiles,
           [&] { return IsBigger(File, QuickCheckBiggerFileSize, QuickCheckBiggerFileSizeType); }) &&
      rule(QuickCheckOlderFiles, [&] { return LocalWriteDate(File) < QuickCheckOlderFilesDate64; }) &&
      rule(QuickCheckNewerFiles, [&] { return LocalWriteDate(File) > QuickCheckNewerFilesDate64; });
  // With no rule on the result is false, so an empty rule set matches no file rather than every
  // file.
  return all && anyOn;
}
