// Small platform layers: the XDG known folders, the system information parsers, file URLs for the
// shell verbs, and the power control's dry run.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/KnownFolders.h"
#include "platform/PowerControl.h"
#include "platform/ShellVerbs.h"
#include "platform/SystemInfo.h"
#include "support/TestSupport.h"

namespace {

using vltest::ScopedEnv;

// A user-dirs.dirs written in a temporary XDG_CONFIG_HOME is read: $HOME is replaced by the real
// home, a trailing slash is added, the documents folder is created, and a value of just "$HOME/"
// gives an empty result.
TEST(KnownFolders, UserDirsAreReadWithHomeExpanded) {
  const std::string home = std::getenv("HOME");
  const auto config = vltest::MakeTempDir("cfg");
  vltest::WriteFile(config / "user-dirs.dirs",
                    "# written by the desktop\n"
                    "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                    "XDG_DOWNLOAD_DIR=\"/data/incoming\"\n"
                    "XDG_MUSIC_DIR=\"$HOME/\"\n");
  // Points XDG_CONFIG_HOME at the temporary folder for this scope only.
  ScopedEnv env("XDG_CONFIG_HOME", config.string());
  EXPECT_EQ(KnownFolders::Documents(), home + "/Dokumente/");
  EXPECT_TRUE(std::filesystem::is_directory(home + "/Dokumente"));  // created for the log and lists
  EXPECT_EQ(KnownFolders::Downloads(), "/data/incoming/");
  EXPECT_EQ(KnownFolders::UserDir("XDG_MUSIC_DIR"), "");  // "$HOME/" switches a folder off
}

// The documents path lies below a regular file, so it cannot be created; Documents falls back to
// the home folder with a trailing slash.
TEST(KnownFolders, UnreachableDocumentsFallBackToHomeNeverTheRoot) {
  const std::string home = std::getenv("HOME");
  const auto config = vltest::MakeTempDir("cfg");
  vltest::WriteFile(config / "plain", "x");
  vltest::WriteFile(config / "user-dirs.dirs",
                    "XDG_DOCUMENTS_DIR=\"" + (config / "plain" / "docs").string() + "\"\n");
  ScopedEnv env("XDG_CONFIG_HOME", config.string());
  EXPECT_EQ(KnownFolders::Documents(), home + "/");
  ScopedEnv data("XDG_DATA_HOME", "relative/path");  // not absolute: ignored
  // With the relative value ignored, the default below the home folder is used.
  EXPECT_EQ(KnownFolders::LocalAppData(), home + "/.local/share/");
}

TEST(SystemInfo, ParsersReadTheLinesTheyNeed) {
  // PRETTY_NAME is taken over NAME; with neither present the result is empty.
  EXPECT_EQ(ParseOsReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(ParseOsReleaseName("ID=debian\n"), "");
  std::string name;
  int mhz = -1;
  ParseCpuInfo("processor\t: 0\nmodel name\t: Example CPU @ 3.00GHz\ncpu MHz\t\t: 2999.6\nprocessor\t: 1\n",
               name, mhz);
  EXPECT_EQ(name, "Example CPU @ 3.00GHz");
  // 2999.6 MHz rounds to 3000.
  EXPECT_EQ(mhz, 3000);
  ParseCpuInfo("processor\t: 0\nBogoMIPS\t: 48.00\n", name, mhz);
  // The same name and mhz are passed again; without a cpu MHz line mhz is set to 0, replacing the
  // 3000 from before.
  EXPECT_EQ(mhz, 0);  // no clock reported
  std::uint64_t total = 0;
  // MemFree is ignored: available 2000 of 8000 kB is 25 percent, so the load is 100 - 25 = 75, and
  // total is in bytes, kB times 1024.
  EXPECT_EQ(ParseMemoryLoad("MemTotal:       8000 kB\nMemFree: 1 kB\nMemAvailable:   2000 kB\n", total), 75);
  EXPECT_EQ(total, 8000u * 1024);
  // Without MemAvailable the load cannot be worked out and -1 is returned.
  EXPECT_EQ(ParseMemoryLoad("MemTotal: 8000 kB\n", total), -1);
}

TEST(ShellVerbs, FileUrlsCarryEveryByteOfTheName) {
  // A space becomes %20 and # becomes %23, so the name is not cut off at a fragment mark.
  EXPECT_EQ(FileUrlOf("/music/My Song #1.mp3"), "file:///music/My%20Song%20%231.mp3");
  // Each byte is percent-encoded as it stands, whether or not it is valid UTF-8.
  EXPECT_EQ(FileUrlOf("/music/caf\xE9 \xC3\xA9.mp3"), "file:///music/caf%E9%20%C3%A9.mp3");
}

TEST(PowerControl, DryRunOnlySaysWhatItWouldDo) {
  // With the dry-run variable set, both calls report success and only write what they would do to
  // stderr.
  ScopedEnv dry("VORELANE_POWER_DRYRUN", "1");
  LogindPowerControl power;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(power.PowerOff());
  EXPECT_TRUE(power.LogOff());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("PowerOff"), std::string::npos);
  EXPECT_NE(said.find("session manager"), std::string::npos);  // logging off never ends the session outright
}

}  // namespace
