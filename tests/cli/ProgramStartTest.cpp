// Starting the real program: the command line needs no display or sound device, copies run side by
// side, and a logged run records its command line.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "engine/base/KVGlobals.h"
#include "engine/run/CommandLine.h"
#include "engine/run/StartUp.h"
#include "engine/settings/Log.h"
#include "engine/settings/RegistryValues.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

// Starts the built program with the test's environment, minus Drop, plus Extra.
pid_t Start(const std::vector<std::string>& params, const std::vector<std::string>& drop = {},
            const std::vector<std::string>& extra = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool dropped = false;
    for (const std::string& name : drop) dropped |= entry.rfind(name + "=", 0) == 0;
    if (!dropped) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<std::string> args = vltest::ProgramCommand(VORELANE_PROGRAM);
  args.insert(args.end(), params.begin(), params.end());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  for (auto& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
  return pid;
}

// The exit code, or 128 + the signal that ended the program.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunProgram(const std::vector<std::string>& params, const std::vector<std::string>& drop = {},
               const std::vector<std::string>& extra = {}) {
  return Wait(Start(params, drop, extra));
}

// Whether the process has mapped one of the toolkit's platform plugins, which only a window loads.
bool LoadedAPlatformPlugin(pid_t Pid) {
  std::ifstream maps("/proc/" + std::to_string(Pid) + "/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("/platforms/libq") != std::string::npos) return true;
  return false;
}

class ProgramStartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = vltest::MakeTempDir("cli");
    SourceList = (Dir / "src.txt").string();
    vltest::WriteFile(SourceList, "");
  }
  std::filesystem::path Dir;
  std::string SourceList;
};

TEST_F(ProgramStartUp, CommandLineNeedsNoDisplayAndNoSoundDevice) {
  const std::vector<std::string> drop{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  const std::vector<std::string> noSound{"SDL_AUDIODRIVER=nonexistent"};
  EXPECT_EQ(RunProgram({"x", "y"}, drop, noSound), ExitCacheMissing);
  const std::string result = (Dir / "r.txt").string();
  EXPECT_EQ(RunProgram({"-src_list", SourceList, "-log", result, "-db", (Dir / "c").string()}, drop, noSound),
            0);
}

TEST_F(ProgramStartUp, CopiesRunSideBySide) {
  TProgramMutex held;  // as if a first copy were running
  ASSERT_TRUE(held.IsOpen());
  const pid_t window = Start({});
  std::vector<pid_t> copies;
  for (int i = 0; i < 3; ++i) copies.push_back(Start({"x", "y"}));
  for (pid_t pid : copies) EXPECT_EQ(Wait(pid), ExitCacheMissing);

  // The window copy goes on past its start to make its window (it loads the toolkit's platform
  // plugin), and a plain TERM ends it.
  const auto ended = [window] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(window), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid != 0;
  };
  EXPECT_TRUE(vltest::WaitUntil([&] { return ended() || LoadedAPlatformPlugin(window); }));
  EXPECT_FALSE(ended()) << "the window copy ended early";
  kill(window, SIGTERM);
  EXPECT_EQ(Wait(window), 128 + SIGTERM);
}

TEST_F(ProgramStartUp, CommandLineRunLogsItsCommandLineWhenLoggingIsOn) {
  WriteRegBool("Settings", "EnableLog", true);  // in the registry file the program reads
  const std::string log = DefaultLogFileName();
  vltest::WriteFile(log, "an earlier run's lines\r\n");
  EXPECT_EQ(RunProgram({"x", "y y"}), ExitCacheMissing);
  // The command line, then why the switch checks refused it.
  EXPECT_EQ(vltest::ReadFile(log),
            std::string("Command line: ") + VORELANE_PROGRAM +
                " x \"y y\"\r\n*** Error: \"-db\" is missing: no fingerprint cache\r\n");

  WriteRegBool("Settings", "EnableLog", false);
  std::filesystem::remove(log);
  EXPECT_EQ(RunProgram({"x", "y"}), ExitCacheMissing);
  EXPECT_FALSE(std::filesystem::exists(log));
}

}  // namespace
