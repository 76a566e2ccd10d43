#pragma once
// What the program does before and around its two modes, kept apart from main() so that tests
// can drive it: the shared globals, the named mutex, the audio layer, and the choice of mode (the
// command-line branch is RunCommandLineMode of CommandLine.h).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The message shown when the audio library cannot be initialised.
extern const char* const AudioInitFailedText;
// Exit code of a run that could not initialise the audio library.
constexpr int ExitAudioInitFailed = 2;

// The two ways the program runs.
enum class TRunMode : std::uint8_t { rmWindow, rmCommandLine };

// Start-up starts the audio layer once, before either mode runs: the window's on the default output
// device at 44100 Hz, the command line's for decoding only, with no sound device. When it cannot
// start, the error box says so and the result is false: the program then ends with
// ExitAudioInitFailed. The window frees the layer when it closes, start-up after a command-line run.
bool StartAudioLayer(TRunMode Mode);

// Product name, version, title, registry root and the scrambler values.
void InitGlobals();

// Exit code of a start of the window where there is no display to show it on.
constexpr int ExitNoDisplay = 8;

// The program's synopsis and switches, as -h and --help print them.
extern const char* const UsageText;
// What a start of the window without a display says on standard error, followed by UsageText.
extern const char* const NoDisplayText;
// The same where a display is named but the toolkit cannot open it.
extern const char* const DisplayRefusedText;

// "-h" or "--help" among the parameters (without the program's name), wherever it stands.
bool WantsHelp(const std::vector<std::string>& params);

// Whether the window has somewhere to be shown: an X or Wayland display named in the environment, or
// a toolkit platform chosen there that needs none (off screen, a frame buffer, VNC). Env looks a
// variable up as getenv does.
bool HasDisplay(const std::function<const char*(const char*)>& Env);

// More than one parameter (besides the program's name) runs the command-line scan.
inline bool WantsCommandLine(int paramCount) { return paramCount > 1; }

// The program and its parameters as one text; a part with a blank or a quote is quoted.
std::string JoinCommandLine(const std::vector<std::string>& argv);

// The program's named mutex "KVVLMutex" (a POSIX named semaphore of the user). It is never waited
// on: a second copy of the program runs normally.
class TProgramMutex {
 public:
  TProgramMutex();
  ~TProgramMutex();
  TProgramMutex(const TProgramMutex&) = delete;
  TProgramMutex& operator=(const TProgramMutex&) = delete;

  bool IsOpen() const { return Handle != nullptr; }
  // "/KVVLMutex-<uid>".
  static std::string SemaphoreName();

 private:
  void* Handle = nullptr;
};
