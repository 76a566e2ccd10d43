#include "engine/run/CommandLine.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include "engine/base/KVUtils.h"
#include "engine/results/DFinder.h"
#include "engine/settings/Log.h"
#include "engine/settings/SettingsUnit.h"

void ReportCommandLineError(const std::string& Text) {
  LogIfEnabled(Text);
  std::cerr << "vorelane: " << Text << std::endl;
}

int RunCommandLine(const std::vector<std::string>& args, const std::string& /*wholeCommandLine*/) {
  std::unique_ptr<TDFinder> ownFinder;
  if (!Finder) {
    ownFinder = std::make_unique<TDFinder>();
    Finder = ownFinder.get();
  }
  struct TFinderGuard {
    bool Own;
    ~TFinderGuard() {
      if (Own) Finder = nullptr;
    }
  } finderGuard{ownFinder != nullptr};

  int exitCode = 0;
  std::string value;

  if (GetSwitchValue(args, "-src_list", value)) Finder->SrcListFile = value;
  std::error_code ec;
  if (value.empty() || !std::filesystem::is_regular_file(value, ec)) exitCode = ExitSourceListMissing;

  if (GetSwitchValue(args, "-target_list", value)) Finder->TargetListFile = value;

  if (GetSwitchValue(args, "-log", value)) Finder->ResultFile = value;
  if (TrimBlanks(value).empty()) exitCode = ExitResultFileMissing;

  if (Settings) {
    // The stored similarity is never used here: "-s" or 70. A number too large for any integer is
    // simply above 100: it finds nothing.
    float similarity = 70;
    if (GetSwitchValue(args, "-s", value) && IsAllDigits(value)) {
      similarity = 0;
      for (char c : value) similarity = std::min(similarity * 10 + static_cast<float>(c - '0'), 1e6f);
    }
    Settings->Similarity = similarity;
  }

  std::string cachePath;
  if (!GetSwitchValue(args, "-db", cachePath)) exitCode = ExitCacheMissing;

  if (HasSwitch(args, "-p")) Finder->PSwitch = true;

  if (exitCode != 0) return exitCode;
  // The result file replaces what "-log" names, and a failing run removes it: never a folder's place.
  if (std::filesystem::is_directory(Finder->ResultFile, ec)) {
    ReportCommandLineError("*** Error: \"-log\" names a folder, not a result file: " + Finder->ResultFile);
    return ExitResultFileFailed;
  }
  CommandLineMode = true;
  return Finder->RunCommandLine(cachePath);
}
