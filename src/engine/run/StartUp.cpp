// The shared globals set up, the audio layer started, the command line joined for the log, and the
// one-instance semaphore.
#include "engine/run/StartUp.h"

#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "engine/base/Desktop.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/ProgramInfo.h"
#include "platform/audio/AudioLib.h"

const char* const AudioInitFailedText =
    "The audio service is not running or there is no audio device configured on your system. Please fix the "
    "problem and restart the tool.";

// Device -1 asks for the default output and 0 for none, so a command-line run decodes without
// opening a sound device; the rate is 44100 in both modes and the flags are 0.
bool StartAudioLayer(TRunMode Mode) {
  constexpr int DefaultDevice = -1, NoDevice = 0;
  if (AudioInit(Mode == TRunMode::rmWindow ? DefaultDevice : NoDevice, 44100, 0)) return true;
  ShowErrorBox(AudioInitFailedText);
  return false;
}

const char* const UsageText =
    "Usage: vorelane                  open the window (it needs a display)\n"
    "   or: vorelane -src_list FILES.txt -log RESULT.txt -db CACHE [-target_list OTHERS.txt]\n"
    "                [-s PERCENT] [-p]\n"
    "                                 compare audio files by sound, without a window or a display\n"
    "   or: vorelane -h | --help      print this text\n"
    "\n"
    "  -src_list FILES.txt      a text file naming one audio file per line; without -target_list\n"
    "                           these files are compared with each other\n"
    "  -target_list OTHERS.txt  each file of -src_list is compared with the files of this list\n"
    "  -log RESULT.txt          the result file: the groups of duplicates found\n"
    "  -db CACHE                the fingerprint cache, with its folder (./prints for one in the\n"
    "                           current folder; the folder is made when missing)\n"
    "  -s PERCENT               the similarity in whole percent (default 70)\n"
    "  -p                       accepted; it changes nothing\n"
    "\n"
    "Exit codes: 0 the scan ran; 1 the source list is missing; 3 -log is missing or blank; 4 -db is\n"
    "missing; 2 the audio layer could not start; 5 the cache cannot be opened or saved; 6 the result\n"
    "file cannot be written; 7 another error stopped the run; 8 the window found no display.\n";

const char* const NoDisplayText =
    "vorelane: the window needs a display, and none was found (neither DISPLAY nor WAYLAND_DISPLAY is "
    "set). To find duplicates without a display, run the command-line scan:\n\n";

const char* const DisplayRefusedText =
    "vorelane: the window needs a display, and the one the environment names could not be opened "
    "(said above). To find duplicates without a display, run the command-line scan:\n\n";

// The switch may stand anywhere, so "-src_list a.txt -h" prints the usage rather than scanning.
bool WantsHelp(const std::vector<std::string>& params) {
  return std::any_of(params.begin(), params.end(),
                     [](const std::string& p) { return p == "-h" || p == "--help"; });
}

bool HasDisplay(const std::function<const char*(const char*)>& Env) {
  // A variable counts only when it is present and not empty, so DISPLAY set to "" is the same as
  // DISPLAY unset.
  const auto set = [&Env](const char* Name) {
    const char* value = Env(Name);
    return value && *value;
  };
  if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
  // The toolkit tries the platforms listed, split by ";", each with its options after ":".
  const char* platforms = Env("QT_QPA_PLATFORM");
  constexpr std::string_view Displayless[] = {"offscreen", "minimal", "minimalegl",  "vnc",
                                              "linuxfb",   "eglfs",   "vkkhrdisplay"};
  // Each ";" entry is cut at its first ":" within that entry; "xcb;vnc:port=1" tries "xcb" and
  // then "vnc", which matches and gives true.
  for (std::string_view rest = platforms ? platforms : ""; !rest.empty();) {
    const std::size_t end = std::min(rest.find(';'), rest.size());
    const std::string_view name = rest.substr(0, std::min(rest.find(':'), end));
    if (std::find(std::begin(Displayless), std::end(Displayless), name) != std::end(Displayless)) return true;
    // With no ";" left, end equals the size and end + 1 is clamped back to it, so the whole rest
    // is removed and the loop ends.
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return false;
}

void InitGlobals() {
  ProgramName = "Vorelane";
  ProgramVersion = GetVersionText();
  AppTitle = MakeAppTitle();
  RegistryRoot = "\\Software\\Tarnwick\\Vorelane\\";
  // The scrambler's values are file-format constants fixed where they are defined.
}

std::string JoinCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& part : argv) {
    if (!line.empty()) line += ' ';
    // An empty part is quoted as well, so it still shows as "" in the joined line.
    if (!part.empty() && part.find_first_of(" \t\"") == std::string::npos) {
      line += part;
      continue;
    }
    line += '"';
    for (char c : part) {
      // Only quotes get a backslash: the part a b"c becomes "a b\"c".
      if (c == '"') line += '\\';
      line += c;
    }
    line += '"';
  }
  return line;
}

// The user id in the name gives each user a separate semaphore.
std::string TProgramMutex::SemaphoreName() { return "/KVVLMutex-" + std::to_string(getuid()); }

TProgramMutex::TProgramMutex() {
  // Created owned, as the program's mutex is; whether it existed already does not matter.
  sem_t* sem = sem_open(SemaphoreName().c_str(), O_CREAT, 0600, 0);
  // When sem_open fails, Handle stays null, IsOpen reports false and nothing is thrown; the
  // program goes on either way.
  if (sem != SEM_FAILED) Handle = sem;
}

TProgramMutex::~TProgramMutex() {
  // sem_close only drops this process's handle; the named semaphore itself is not unlinked and
  // stays for the next run.
  if (Handle) sem_close(static_cast<sem_t*>(Handle));
}
