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

// QtDBus keeps its bus connections until the process ends; without an application object nobody
// frees them, and the leak checker would count that against this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6DBus.so\n"; }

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
    Address = address;
    // The stand-in takes this bus for the system bus.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    LogFile = vltest::MakeTempDir("logind") / "calls.log";
    Mock = Spawn({kPython, "-m", "dbusmock", "--system", "--template", "logind", "-l", LogFile.string(), "-p",
                  R"({"CanSuspend": "challenge", "CanHibernate": "no", "CanPowerOff": "yes"})"});
    ASSERT_GT(Mock, 0);
    auto* bus = QDBusConnection::connectToBus(QString::fromStdString(Address), "vorelane_logind").interface();
    ASSERT_NE(bus, nullptr);
    for (int i = 0; i < 100 && !bus->isServiceRegistered("org.freedesktop.login1"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(bus->isServiceRegistered("org.freedesktop.login1"));
  }
  void TearDown() override {
    Stop(Mock);
    Stop(Bus);
  }
  pid_t Bus = -1, Mock = -1;
  std::string Address;
  std::filesystem::path LogFile;
};

TEST_F(PowerControlBusTest, OnlyYesCountsAndRequestsAreNotInteractive) {
  const std::string dryRun = std::getenv("VORELANE_POWER_DRYRUN") ? std::getenv("VORELANE_POWER_DRYRUN") : "";
  unsetenv("VORELANE_POWER_DRYRUN");
  LogindPowerControl power(Address);
  EXPECT_FALSE(power.CanSuspend());  // "challenge" would ask for a password nobody is there to give
  EXPECT_FALSE(power.CanHibernate());
  EXPECT_TRUE(power.CanPowerOff());
  EXPECT_TRUE(power.Suspend());
  if (!dryRun.empty()) setenv("VORELANE_POWER_DRYRUN", dryRun.c_str(), 1);
  EXPECT_TRUE(power.PowerOff());  // dry run: logind never hears of it
  const std::string calls = vltest::ReadFile(LogFile);
  EXPECT_NE(calls.find("Suspend False"), std::string::npos) << calls;
  EXPECT_EQ(calls.find(" PowerOff"), std::string::npos) << calls;
}

}  // namespace
