// The program's name, version, title, registry root and project scrambling keys.
#include "engine/base/KVGlobals.h"

#include "BuildInfo.h"

std::string ProgramName = "Vorelane";
std::string ProgramVersion = VORELANE_VERSION_TEXT;
std::string AppTitle = MakeAppTitle();
std::string RegistryRoot = "\\Software\\Tarnwick\\Vorelane\\";

// Changing any of these makes earlier project files unreadable.
std::uint32_t ScrambleOdd = 0x2B5;
std::uint32_t ScrambleEven = 0x1C7;
std::u16string ScramblePrefix = u"VLPX1";

std::atomic<TLog*> AppLog{nullptr};

std::string MakeAppTitle() {
  std::string title = ProgramName + " " + ProgramVersion;
  if (VORELANE_WORD_BITS == 64) title += " (64-bit)";
  return title;
}
