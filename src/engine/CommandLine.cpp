/*
 * Checks the scan switches in turn, each failure overwriting the exit code so the last one
 * decides. It writes the similarity into Settings whatever the checks found, and sets
 * CommandLineMode only when every check passed.
 */
#include "engine/CommandLine.h"

#include <algorithm>
#include <filesystem>

#include "engine/KVUtils.h"
#include "engine/SettingsUnit.h"

int RunCommandLine(const std::vector<std::string>& args, const std::string& /*wholeCommandLine*/) {
  int exitCode = 0;
  std::string value;

  GetSwitchValue(args, "-src_list", value);
  std::error_code ec;
  if (value.empty() || !std::filesystem::is_regular_file(value, ec)) exitCode = ExitSourceListMissing;

  GetSwitchValue(args, "-log", value);
  if (TrimBlanks(value).empty()) exitCode = ExitResultFileMissing;

  if (Settings) {
    // The stored similarity is never used here: "-s" or 70.
    float similarity = 70;
    if (GetSwitchValue(args, "-s", value) && IsAllDigits(value)) {
      similarity = 0;
      // Digits accumulate left to right, clamped at 1e6 so a long run cannot overflow: "85" gives
      // 8, then 85.
      for (char c : value) similarity = std::min(similarity * 10 + static_cast<float>(c - '0'), 1e6f);
    }
    Settings->Similarity = similarity;
  }

  if (!GetSwitchValue(args, "-db", value)) exitCode = ExitCacheMissing;

  if (exitCode != 0) return exitCode;
  CommandLineMode = true;
  return 0;
}
