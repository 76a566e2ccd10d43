// The logind adapter against a stand-in logind on a private bus.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/PowerControl.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

pid_t Spawn(const std::vector<std::string>& args, int stdoutFd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

class PowerControlBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/dbus-daemon") ||
        std::system("/usr/bin/python3 -c 'import dbusmock' 2>/dev/null") != 0)
      GTEST_SKIP() << "dbus-daemon or python3-dbusmock missing";
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    Bus = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, pipeFds[1]);
    close(pipeFds[1]);
    ASSERT_GT(Bus, 0);
    std::string address;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') address += c;
    close(pipeFds[0]);
    ASSERT_FALSE(address.empty());
    // The adapter talks to the system bus; here that is the private one.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    LogFile = vltest::MakeTempDir("logind") / "calls.log";
    Mock = Spawn({kPython, "-m", "dbusmock", "--system", "--template", "logind", "-l", LogFile.string(), "-p",
                  R"({"CanSuspend": "challenge", "CanHibernate": "no", "CanPowerOff": "yes"})"});
    ASSERT_GT(Mock, 0);
  }
  void TearDown() override {
    Stop(Mock);
    Stop(Bus);
  }
  pid_t Bus = -1, Mock = -1;
  std::filesystem::path LogFile;
};

// The bus is used in a child process only: QtDBus keeps its connections until the process ends,
// which the leak checker would report against this test program.
TEST_F(PowerControlBusTest, OnlyYesCountsAndRequestsAreNotInteractive) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* bus = QDBusConnection::systemBus().interface();
    for (int i = 0; bus && i < 100 && !bus->isServiceRegistered("org.freedesktop.login1"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!bus || !bus->isServiceRegistered("org.freedesktop.login1")) _exit(100);
    LogindPowerControl power;
    unsetenv("VORELANE_POWER_DRYRUN");
    int answers =
        power.CanSuspend() | power.CanHibernate() << 1 | power.CanPowerOff() << 2 | power.Suspend() << 3;
    setenv("VORELANE_POWER_DRYRUN", "1", 1);
    answers |= power.PowerOff() << 4;  // dry run: logind never hears of it
    _exit(answers);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  const int answers = WEXITSTATUS(status);
  ASSERT_NE(answers, 100) << "the stand-in logind did not appear";
  EXPECT_FALSE(answers & 1) << "\"challenge\" would ask for a password nobody is there to give";
  EXPECT_FALSE(answers & 2) << "\"no\" is not allowed";
  EXPECT_TRUE(answers & 4) << "\"yes\" is allowed";
  EXPECT_TRUE(answers & 8) << "suspend request accepted";
  EXPECT_TRUE(answers & 16) << "dry-run power-off reported as done";
  const std::string calls = vltest::ReadFile(LogFile);
  EXPECT_NE(calls.find("Suspend False"), std::string::npos) << calls;
  EXPECT_EQ(calls.find(" PowerOff"), std::string::npos) << calls;
}

}  // namespace
