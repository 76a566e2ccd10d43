// The logind adapter against a stand-in logind on a private bus; the session manager and the taskbar
// signal against a private session bus.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/PowerControl.h"
#include "platform/TaskbarProgress.h"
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

// A private bus daemon; its address, or empty when it did not start.
std::string StartBus(pid_t& Pid) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  Pid = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, pipeFds[1]);
  close(pipeFds[1]);
  std::string address;
  char c;
  while (Pid > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') address += c;
  close(pipeFds[0]);
  return address;
}

class PowerControlBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/dbus-daemon") ||
        std::system("/usr/bin/python3 -c 'import dbusmock' 2>/dev/null") != 0)
      GTEST_SKIP() << "dbus-daemon or python3-dbusmock missing";
    const std::string address = StartBus(Bus);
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
    ASSERT_TRUE(
        vltest::WaitUntil([bus] { return bus->isServiceRegistered("org.freedesktop.login1").value(); },
                          std::chrono::milliseconds(20)));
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

// The session bus side: logging off through the desktop's session manager, and the taskbar progress
// signal, each against a private session bus.
namespace {

class SessionBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/dbus-daemon") ||
        !std::filesystem::exists("/usr/bin/dbus-monitor") ||
        std::system("/usr/bin/python3 -c 'import dbusmock' 2>/dev/null") != 0)
      GTEST_SKIP() << "dbus-daemon, dbus-monitor or python3-dbusmock missing";
    Address = StartBus(Bus);
    ASSERT_FALSE(Address.empty());
    Dir = vltest::MakeTempDir("sessionbus");
  }
  void TearDown() override {
    for (pid_t p : Helpers) Stop(p);
    Stop(Bus);
  }
  QDBusConnection Connection() {
    return QDBusConnection::connectToBus(QString::fromStdString(Address),
                                         QStringLiteral("vorelane_session_test"));
  }
  // A stand-in session manager with a Logout method that logs its calls.
  void StartSessionManager() {
    setenv("DBUS_SESSION_BUS_ADDRESS", Address.c_str(), 1);
    Helpers.push_back(
        Spawn({kPython, "-m", "dbusmock", "--session", "org.gnome.SessionManager",
               "/org/gnome/SessionManager", "org.gnome.SessionManager", "-l", (Dir / "sm.log").string()}));
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    auto* bus = Connection().interface();
    ASSERT_TRUE(
        vltest::WaitUntil([bus] { return bus->isServiceRegistered("org.gnome.SessionManager").value(); },
                          std::chrono::milliseconds(20)));
    QDBusInterface mock("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.freedesktop.DBus.Mock",
                        Connection());
    const QDBusMessage added = mock.call("AddMethod", QString(), "Logout", "u", "", "");
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
  }

  pid_t Bus = -1;
  std::vector<pid_t> Helpers;
  std::string Address;
  std::filesystem::path Dir;
};

}  // namespace

TEST_F(SessionBusTest, LogOffAsksTheSessionManagerAndIsRefusedWithoutOne) {
  const std::string dryRun = std::getenv("VORELANE_POWER_DRYRUN") ? std::getenv("VORELANE_POWER_DRYRUN") : "";
  unsetenv("VORELANE_POWER_DRYRUN");
  // No logind here at all: logging off must not need it.
  LogindPowerControl power("unix:path=/nonexistent/bus", Address);
  EXPECT_FALSE(power.LogOff());  // nobody to ask: refused, never taken as done
  StartSessionManager();
  EXPECT_TRUE(power.LogOff());
  if (!dryRun.empty()) setenv("VORELANE_POWER_DRYRUN", dryRun.c_str(), 1);
  const std::string calls = vltest::ReadFile(Dir / "sm.log");
  EXPECT_NE(calls.find("Logout 1"), std::string::npos) << calls;  // without its dialog, inhibitors kept
}

TEST_F(SessionBusTest, TaskbarProgressIsTheLauncherEntrySignal) {
  const std::filesystem::path out = Dir / "monitor.txt";
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  Helpers.push_back(Spawn({"/usr/bin/dbus-monitor", "--address", Address,
                           "type='signal',interface='com.canonical.Unity.LauncherEntry'"},
                          fd));
  close(fd);
  LauncherEntryTaskbarProgress taskbar(Address);
  // The monitor needs a moment to listen: the signal goes out until it has been seen.
  std::string seen;
  vltest::WaitUntil(
      [&] {
        taskbar.SetProgress(TTaskbarState::tbsNormal, 0.25);
        seen = vltest::ReadFile(out);
        return seen.find("double 0.25") != std::string::npos;
      },
      std::chrono::milliseconds(50));
  taskbar.SetProgress(TTaskbarState::tbsNone, 0);
  vltest::WaitUntil([&] {
    seen = vltest::ReadFile(out);
    return seen.find("boolean false") != std::string::npos;
  });
  EXPECT_NE(seen.find("member=Update"), std::string::npos) << seen;
  EXPECT_NE(seen.find("string \"application://vorelane.desktop\""), std::string::npos) << seen;
  EXPECT_NE(seen.find("double 0.25"), std::string::npos) << seen;
  EXPECT_NE(seen.find("boolean true"), std::string::npos) << seen;
  EXPECT_NE(seen.find("boolean false"), std::string::npos) << seen;  // no progress shown any more
}
