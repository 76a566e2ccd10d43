// Starting the real program: the command line needs no display or sound device, the window without
// one says how to scan, help is there everywhere, copies run side by side, and a logged run records
// its command line.
#include <fcntl.h>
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

// Starts the built program with the test's environment, minus Drop, plus Extra; its standard output
// and error into Out and Err when given.
pid_t Start(const std::vector<std::string>& params, const std::vector<std::string>& drop = {},
            const std::vector<std::string>& extra = {}, const std::string& Out = {},
            const std::string& Err = {}) {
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
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!Out.empty())
    posix_spawn_file_actions_addopen(&actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!Err.empty())
    posix_spawn_file_actions_addopen(&actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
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

// Without a display the window cannot open: the program says so and how to scan without one, and
// fails, also where the environment names a display that cannot be opened; -h and --help print the
// synopsis and succeed wherever they stand, display or not.
TEST_F(ProgramStartUp, WithoutADisplayTheProgramSaysHowToScanAndHelpWorksEverywhere) {
  const std::vector<std::string> noDisplay{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  const std::string out = (Dir / "out.txt").string(), err = (Dir / "err.txt").string();
  // An X display nobody serves, as a stale DISPLAY of an ssh session or of another user leaves it.
  const std::string nowhere = "DISPLAY=unix:" + (Dir / "no-such-display").string() + ":0";
  const struct {
    const char* Name;
    std::vector<std::string> Params;
    std::vector<std::string> Env;
    int Expected;
    bool Synopsis;  // on standard output, else on standard error after the reason
  } cases[] = {
      {"no parameter", {}, {}, ExitNoDisplay, false},
      {"one parameter", {"songs.txt"}, {}, ExitNoDisplay, false},
      {"a display that cannot be opened", {}, {nowhere}, ExitNoDisplay, false},
      {"a display that cannot be opened, one parameter", {"songs.txt"}, {nowhere}, ExitNoDisplay, false},
      {"-h", {"-h"}, {}, 0, true},
      {"--help", {"--help"}, {}, 0, true},
      {"--help among the switches", {"-src_list", SourceList, "--help", "-log", "r.txt"}, {}, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Wait(Start(c.Params, noDisplay, c.Env, out, err)), c.Expected);
    const std::string said = vltest::ReadFile(c.Synopsis ? out : err);
    EXPECT_NE(said.find("vorelane -src_list FILES.txt -log RESULT.txt -db CACHE"), std::string::npos) << said;
    if (c.Synopsis) {
      EXPECT_EQ(vltest::ReadFile(err), "");
    } else {
      EXPECT_NE(said.find("vorelane: the window needs a display"), std::string::npos) << said;
      EXPECT_EQ(vltest::ReadFile(out), "");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Dir / "r.txt"));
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
