// Start-up: the globals, the switch checks and their exit code, the similarity, the logged command
// line and its quoting, and the mutex a second copy opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "engine/base/KVGlobals.h"
#include "engine/base/ProgramInfo.h"
#include "engine/results/DFinder.h"
#include "engine/run/CommandLine.h"
#include "engine/run/StartUp.h"
#include "engine/settings/Log.h"
#include "engine/settings/RegistryValues.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/audio/AudioLib.h"
#include "support/PlatformDoubles.h"
#include "support/TestSupport.h"

namespace {

// Each test runs against an in-memory registry hive; the hive that was installed before is kept in
// Previous and put back in TearDown, so registry writes made by a test, such as the similarity or
// EnableLog values, do not reach later tests.
class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Previous = RegistryHive::Install(std::make_unique<RegistryHive>(":memory:"));
    InitGlobals();
    Dir = vltest::MakeTempDir("startup");
    SourceList = (Dir / "src.txt").string();
    // The source list must exist as a regular file for the cases that name it to pass the source
    // list check; an empty file is enough for that check.
    vltest::WriteFile(SourceList, "");
    // The log file is removed so the logging test can tell whether a run created it.
    std::filesystem::remove(DefaultLogFileName());
  }
  void TearDown() override { RegistryHive::Install(std::move(Previous)); }
  std::unique_ptr<RegistryHive> Previous;
  std::filesystem::path Dir;
  std::string SourceList;
};

TEST_F(StartUpTest, GlobalsNameTheProgramAndItsRegistryRoot) {
  EXPECT_EQ(ProgramName, "Vorelane");
  // The title gains " (64-bit)" only when the build is not 32-bit.
  EXPECT_EQ(AppTitle, "Vorelane " + ProgramVersion + (Is32BitBuild() ? "" : " (64-bit)"));
  EXPECT_EQ(RegistryRoot, "\\Software\\Tarnwick\\Vorelane\\");
}

TEST_F(StartUpTest, SwitchChecksGiveTheExitCodeOfTheLastFailingCheck) {
  const std::string missing = (Dir / "missing.txt").string();
  const std::string result = (Dir / "r.txt").string(), cache = (Dir / "c").string();
  struct Case {
    const char* What;
    std::vector<std::string> Params;
    int ExitCode;
  };
  // The checks evidently run as source list, then result file, then cache, each failure
  // overwriting the exit code. With "a", "b" all three fail and the cache code is what remains. A
  // "-log" with nothing after it, or with only blanks, counts as a missing result file, and a
  // folder counts as a missing source list.
  const Case cases[] = {
      {"two unknown parameters fail every check", {"a", "b"}, ExitCacheMissing},
      {"complete", {"-src_list", SourceList, "-log", result, "-db", cache}, 0},
      {"switches in any order", {"-db", cache, "-log", result, "-src_list", SourceList}, 0},
      {"source list that does not exist",
       {"-src_list", missing, "-log", result, "-db", cache},
       ExitSourceListMissing},
      {"source list that is a folder",
       {"-src_list", Dir.string(), "-log", result, "-db", cache},
       ExitSourceListMissing},
      {"no source list", {"-log", result, "-db", cache}, ExitSourceListMissing},
      {"blank result file", {"-src_list", SourceList, "-log", "  ", "-db", cache}, ExitResultFileMissing},
      {"result file switch last", {"-src_list", SourceList, "-db", cache, "-log"}, ExitResultFileMissing},
      {"source and result missing: the later check decides", {"-db", cache, "x", "y"}, ExitResultFileMissing},
      {"cache missing decides last", {"-log", "", "-src_list", missing}, ExitCacheMissing},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{"vorelane"};
    argv.insert(argv.end(), c.Params.begin(), c.Params.end());
    // RunCommandLineMode gets the switches without the program name, and the whole command line
    // joined separately for the log.
    EXPECT_EQ(RunCommandLineMode(c.Params, JoinCommandLine(argv)), c.ExitCode) << c.What;
    // Whether the run fails or succeeds, it must leave the global Settings and AppLog empty.
    EXPECT_EQ(Settings, nullptr);
    EXPECT_EQ(AppLog.load(), nullptr);
  }
}

TEST_F(StartUpTest, SimilarityComesFromTheCommandLineOrIs70) {
  // The registry value of 55 is written only to show it is ignored: every case without a usable
  // "-s" expects 70, not 55.
  WriteRegFloat("Settings", "Similarity", 55);
  struct Case {
    std::vector<std::string> Extra;
    float Similarity;
  };
  // "8a" is rejected whole rather than read as 8, and a number too large for the type is expected
  // to come out as exactly 1e6.
  const Case cases[] = {{{"-s", "85"}, 85},
                        {{"-s", "8a"}, 70},
                        {{"-s", ""}, 70},
                        {{}, 70},
                        {{"-s", "99999999999999999999"}, 1e6f}};
  for (const Case& c : cases) {
    TSettings settings;
    // CheckCommandLineSwitches writes into the global Settings, so each case points it at a fresh
    // TSettings and empties it again afterwards.
    Settings = &settings;
    std::vector<std::string> params{"-src_list", SourceList,          "-log", (Dir / "r.txt").string(),
                                    "-db",       (Dir / "c").string()};
    params.insert(params.end(), c.Extra.begin(), c.Extra.end());
    TDFinder engine;
    std::string cachePath;
    CheckCommandLineSwitches(params, engine, cachePath);
    EXPECT_EQ(settings.Similarity, c.Similarity) << (c.Extra.empty() ? "no -s" : c.Extra[1]);
    Settings = nullptr;
  }
}

TEST_F(StartUpTest, CommandLineRunLogsItsCommandLineOnlyWhenLoggingIsOn) {
  // No cache: the checks fail, so nothing but the log is written: the command line and why.
  const std::vector<std::string> argv{"/usr/bin/vorelane", "-src_list", SourceList, "-log", "my results.txt"};
  const std::vector<std::string> params(argv.begin() + 1, argv.end());
  // Logging is off in the fresh hive, so this run must not create the log file even though it
  // fails.
  RunCommandLineMode(params, JoinCommandLine(argv));
  EXPECT_FALSE(std::filesystem::exists(DefaultLogFileName()));

  WriteRegBool("Settings", "EnableLog", true);
  // The earlier content is expected to be gone after the run, so the log is rewritten rather than
  // appended to. The result path has a blank and so is logged in quotes.
  vltest::WriteFile(DefaultLogFileName(), "earlier run\r\n");
  RunCommandLineMode(params, JoinCommandLine(argv));
  EXPECT_EQ(vltest::ReadFile(DefaultLogFileName()),
            "Command line: /usr/bin/vorelane -src_list " + SourceList +
                " -log \"my results.txt\"\r\n*** Error: \"-db\" is missing: no fingerprint cache\r\n");
}

TEST(StartUpCommandLine, PartsWithBlanksOrQuotesAreQuoted) {
  EXPECT_EQ(JoinCommandLine({"vorelane", "-s", "80"}), "vorelane -s 80");
  // An empty argument becomes "", and quotes inside an argument are escaped with a backslash,
  // inside quotes because of the blank.
  EXPECT_EQ(JoinCommandLine({"vorelane", "a b", "", "say \"hi\""}),
            "vorelane \"a b\" \"\" \"say \\\"hi\\\"\"");
}

// The window needs a display: one named by X or Wayland, or a toolkit platform that draws without one
// (the tests' own off-screen platform among them).
TEST(StartUpDisplay, TheWindowFindsADisplayOrAPlatformThatNeedsNone) {
  const struct {
    const char* Name;
    std::map<std::string, std::string> Env;
    bool Expected;
  } cases[] = {
      {"a server or an ssh session", {}, false},
      {"blank variables", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
      {"X", {{"DISPLAY", ":0"}}, true},
      {"X forwarded over ssh", {{"DISPLAY", "localhost:10.0"}}, true},
      {"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {"off screen", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {"VNC with its options", {{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, true},
      {"a list whose second platform needs none", {{"QT_QPA_PLATFORM", "xcb;minimal"}}, true},
      {"X chosen without a display", {{"QT_QPA_PLATFORM", "xcb"}}, false},
      {"Wayland chosen without a display", {{"QT_QPA_PLATFORM", "wayland"}}, false},
      {"a name that only begins like one", {{"QT_QPA_PLATFORM", "offscreenx"}}, false},
  };
  for (const auto& c : cases) {
    // Stands in for getenv: a variable missing from the case's map reads as null, so HasDisplay is
    // tested without touching the real environment.
    const auto env = [&c](const char* Name) -> const char* {
      const auto it = c.Env.find(Name);
      return it == c.Env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(HasDisplay(env), c.Expected) << c.Name;
  }
}

TEST(StartUpHelp, HelpIsAskedForWhereverItStands) {
  EXPECT_TRUE(WantsHelp({"-h"}));
  EXPECT_TRUE(WantsHelp({"--help"}));
  EXPECT_TRUE(WantsHelp({"-src_list", "a.txt", "--help", "-log", "r.txt"}));
  EXPECT_FALSE(WantsHelp({}));
  // Only an exact "-h" or "--help" counts, at any position; near spellings such as "-help", "-H"
  // and "--h" do not.
  EXPECT_FALSE(WantsHelp({"-help", "-H", "--h"}));
}

TEST(StartUpAudioLayer, WithoutASoundSystemTheWindowSaysWhyAndTheCommandLineStillStarts) {
  auto prompts = std::make_unique<ScriptedPrompts>();
  ScriptedPrompts* seen = prompts.get();
  auto previousPrompts = InstallPrompts(std::move(prompts));
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  // The value is copied before setenv, which can invalidate the pointer getenv returned.
  const std::string previousDriver = driver ? driver : "";
  AudioFree();
  // An unknown driver name makes the audio layer fail to start, which the two run modes must
  // handle differently.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);

  // In window mode the failure shows exactly one error prompt with AudioInitFailedText and returns
  // false.
  EXPECT_FALSE(StartAudioLayer(TRunMode::rmWindow));
  ASSERT_EQ(seen->Calls.size(), 1u);
  EXPECT_EQ(seen->Calls[0].What, ScriptedPrompts::Kind::Error);
  EXPECT_EQ(seen->Calls[0].Text, AudioInitFailedText);
  // In command-line mode the same failure returns true and adds no prompt, so the count stays at
  // one.
  EXPECT_TRUE(StartAudioLayer(TRunMode::rmCommandLine));
  EXPECT_EQ(seen->Calls.size(), 1u);

  if (driver)
    setenv("SDL_AUDIODRIVER", previousDriver.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
  InstallPrompts(std::move(previousPrompts));
}

TEST(StartUpMutex, ASecondCopyOpensTheSameMutexAndRunsNormally) {
  // Two objects in one process stand for two copies of the program; both must open the mutex.
  TProgramMutex first;
  TProgramMutex second;
  EXPECT_TRUE(first.IsOpen());
  EXPECT_TRUE(second.IsOpen());
  // rfind with position 0 only matches at the start, so this checks that the name begins with
  // "/KVVLMutex-".
  EXPECT_EQ(TProgramMutex::SemaphoreName().rfind("/KVVLMutex-", 0), 0u);
}

}  // namespace
