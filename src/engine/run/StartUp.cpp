// The shared globals set up, the audio layer started, the command line joined for the log, and the
// one-instance semaphore.
#include "engine/run/StartUp.h"

#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <memory>

#include "engine/base/Desktop.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/ProgramInfo.h"
#include "platform/audio/AudioLib.h"

const char* const AudioInitFailedText =
    "The audio service is not running or there is no audio device configured on your system. Please fix the "
    "problem and restart the tool.";

bool StartAudioLayer(TRunMode Mode) {
  constexpr int DefaultDevice = -1, NoDevice = 0;
  if (AudioInit(Mode == TRunMode::rmWindow ? DefaultDevice : NoDevice, 44100, 0)) return true;
  ShowErrorBox(AudioInitFailedText);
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
    if (!part.empty() && part.find_first_of(" \t\"") == std::string::npos) {
      line += part;
      continue;
    }
    line += '"';
    for (char c : part) {
      if (c == '"') line += '\\';
      line += c;
    }
    line += '"';
  }
  return line;
}

std::string TProgramMutex::SemaphoreName() { return "/KVVLMutex-" + std::to_string(getuid()); }

TProgramMutex::TProgramMutex() {
  // Created owned, as the program's mutex is; whether it existed already does not matter.
  sem_t* sem = sem_open(SemaphoreName().c_str(), O_CREAT, 0600, 0);
  if (sem != SEM_FAILED) Handle = sem;
}

TProgramMutex::~TProgramMutex() {
  if (Handle) sem_close(static_cast<sem_t*>(Handle));
}
