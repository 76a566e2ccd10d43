/*
 * Defines the process-wide names, version text, title, registry path, scrambler constants, shared
 * log pointer and folder-column hints that the header declares.
 */
#include "engine/KVGlobals.h"

#include "BuildInfo.h"

std::string ProgramName = "Vorelane";
std::string ProgramVersion = VORELANE_VERSION_TEXT;
// This must stay below ProgramName and ProgramVersion, because globals in one file are initialized
// in order of definition and MakeAppTitle reads both.
std::string AppTitle = MakeAppTitle();
std::string RegistryRoot = "\\Software\\Tarnwick\\Vorelane\\";

// Changing any of these makes earlier project files unreadable.
std::uint32_t ScrambleOdd = 0x2B5;
std::uint32_t ScrambleEven = 0x1C7;
std::u16string ScramblePrefix = u"VLPX1";

std::atomic<TLog*> AppLog{nullptr};

const std::array<std::string, 3> FolderColumnHints = {
    "Exclude from \"Auto-check\"\rItems in this folder will not be marked\rwhen \"Auto-check\" feature is "
    "used.",
    "Disable \"Self-scan\"\rDo not compare the items inside this folder with each other.\rCompare them only "
    "with "
    "those in other folders.",
    "List of folders to be scanned.",
};

std::string MakeAppTitle() {
  std::string title = ProgramName + " " + ProgramVersion;
  // On a 64-bit build the title becomes ProgramName, a space, ProgramVersion, then " (64-bit)";
  // other builds get no suffix.
  if (VORELANE_WORD_BITS == 64) title += " (64-bit)";
  return title;
}
