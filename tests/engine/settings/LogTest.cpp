// The log: lines only while logging is on, emptying on open, a log that cannot be made, line prefixes,
// whole lines from many threads, and the scan log's system block.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "engine/base/KVGlobals.h"
#include "engine/scan/DFinderThread.h"
#include "engine/settings/Log.h"
#include "engine/settings/SettingsUnit.h"
#include "support/ScanTestSupport.h"
#include "support/TestSupport.h"

namespace {

// A running log as the scan or the command-line run makes it: simple lines, EnableLog on.
class LogTest : public ::testing::Test {
 protected:
  // Points the global Settings at this fixture's own TSettings, so LogIfEnabled reads EnableLog
  // from Options. The previous pointer is saved for TearDown.
  void SetUp() override {
    Previous = Settings;
    Settings = &Options;
    Options.EnableLog = true;
    Dir = vltest::MakeTempDir("log");
  }
  void TearDown() override {
    // Clears the global log pointer so that nothing after this test writes through it.
    AppLog = nullptr;
    Settings = Previous;
  }
  // Makes a log in simple mode, opens the file by naming it, and publishes it as AppLog. The
  // caller holds the returned log and must keep it alive while AppLog points to it.
  std::unique_ptr<TLog> Start(const std::filesystem::path& file) {
    auto log = std::make_unique<TLog>();
    log->SetMessageMode(lmmSimple);
    log->SetFileName(file.string());
    AppLog = log.get();
    return log;
  }
  TSettings Options{false};
  TSettings* Previous = nullptr;
  std::filesystem::path Dir;
};

TEST_F(LogTest, LinesAreWrittenOnlyWhileLoggingIsOnAndALogRuns) {
  const auto file = Dir / "log.txt";
  auto log = Start(file);
  // Four calls are made, each with one condition missing except the second: logging off, then
  // everything on, then no AppLog, then no Settings. Only "on" reaches the file, ended by CR LF.
  Options.EnableLog = false;
  LogIfEnabled("off");
  Options.EnableLog = true;
  LogIfEnabled("on");
  AppLog = nullptr;
  LogIfEnabled("no log");
  Settings = nullptr;
  AppLog = log.get();
  LogIfEnabled("no settings");
  EXPECT_EQ(vltest::ReadFile(file), "on\r\n");
}

TEST_F(LogTest, OpeningEmptiesANewNameButNotTheSameNameAgain) {
  const auto file = Dir / "old.txt";
  // A large existing file makes it plain that opening under a new name empties it.
  vltest::WriteFile(file, std::string(100000, 'x'));
  TLog log;
  log.SetMessageMode(lmmSimple);
  log.SetFileName(file.string());
  EXPECT_TRUE(log.Opened());
  EXPECT_EQ(vltest::ReadFile(file), "");
  log.WriteLine("kept");
  // Naming the same file a second time does not empty it again. "kept" survives, and "too" is
  // added after it.
  log.SetFileName(file.string());
  log.WriteLine("too");
  EXPECT_EQ(vltest::ReadFile(file), "kept\r\ntoo\r\n");
}

TEST_F(LogTest, ALogThatCannotBeCreatedDropsEveryLine) {
  vltest::WriteFile(Dir / "plain", "x");
  // Two names that cannot be opened: an empty name, and a path that treats a plain file as a
  // folder. Neither Open nor the writes may fail loudly.
  for (const std::string& name : {std::string(), (Dir / "plain" / "log.txt").string()}) {
    TLog log;
    log.SetFileName(name);
    EXPECT_FALSE(log.Opened()) << name;
    EXPECT_FALSE(log.Open()) << name;
    log.Log(3, "dropped");
    log.WriteLine("dropped");
  }
  // The plain file still holds its single byte, so the failed log wrote nothing anywhere along
  // that path.
  EXPECT_EQ(vltest::ReadFile(Dir / "plain"), "x");
}

TEST(LogLine, FullTimeInfoPrefixesDateTimeAndLevel) {
  struct Case {
    std::uint8_t Level;
    TLogMessageMode Mode;
    const char* Line;
  };
  // Levels 0 and 9 both give an empty label between the brackets and the colon. Simple mode drops
  // the whole prefix and returns the text as it was given.
  const Case cases[] = {
      {0, lmmFullTimeInfo, "[14.12.2026 10:00:00]  : text"},
      {1, lmmFullTimeInfo, "[14.12.2026 10:00:00] Information : text"},
      {4, lmmFullTimeInfo, "[14.12.2026 10:00:00] FATAL ERROR : text"},
      {9, lmmFullTimeInfo, "[14.12.2026 10:00:00]  : text"},
      {3, lmmSimple, "text"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TLog::ComposeLine(c.Mode, c.Level, "text", "14.12.2026 10:00:00"), c.Line) << int(c.Level);
  // A TLog that has just been made uses the full time-info mode until it is told otherwise.
  EXPECT_EQ(TLog().MessageMode(), lmmFullTimeInfo);
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
  const auto file = Dir / "threads.txt";
  auto log = Start(file);
  // 8 threads write 300 lines each, every line over 200 bytes long and unique by thread and line
  // number. Interleaved writes would split or merge lines and fail the prefix check or the count.
  constexpr int threads = 8, perThread = 300;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([t] {
      for (int n = 0; n < perThread; ++n)
        LogIfEnabled("Loaded \"/music/" + std::to_string(t) + "/" + std::to_string(n) +
                     std::string(200, 'z') + "\"");
    });
  for (auto& w : workers) w.join();

  const std::string text = vltest::ReadFile(file);
  std::set<std::string> seen;
  std::size_t start = 0, end;
  // Splits the text at CR LF. A bare LF left inside a line would mean a broken line ending.
  while ((end = text.find("\r\n", start)) != std::string::npos) {
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.rfind("Loaded \"/music/", 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    seen.insert(line);
    start = end + 2;
  }
  // The text must end exactly at the last CR LF, with no partial line after it.
  EXPECT_EQ(start, text.size());
  // Every line is distinct and none is lost: the set holds 8 × 300 = 2400 entries.
  EXPECT_EQ(seen.size(), std::size_t{threads * perThread});
}

}  // namespace

class ScanLogTest : public ScanEngineFixture {};

TEST_F(ScanLogTest, StartsWithTheSystemBlockAndAnEmptyLine) {
  const auto dir = vltest::MakeTempDir("scanned");
  vltest::WriteFile(dir / "a.mp3", "same size");
  vltest::WriteFile(dir / "b.mp3", "same size");
  Settings->EnableLog = true;
  Settings->FindMode = fmFileSize;  // no decoding needed
  Finder->Folders = {TFolderEntry{dir.string() + "/", 0}};
  TDFinderThread thread;
  thread.Start();
  thread.WaitFor();
  ASSERT_EQ(thread.Outcome(), TScanOutcome::soFinished);
  EXPECT_EQ(AppLog.load(), nullptr);  // the scan's log is gone: nothing may still write to it

  // The scan wrote to the default log file name, which is read here only after the thread has
  // finished.
  const std::string log = vltest::ReadFile(DefaultLogFileName());
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(log.substr(start, end - start));
  ASSERT_GE(lines.size(), 7u) << log;
  EXPECT_EQ(lines[0].rfind("Application Directory: /", 0), 0u);
  EXPECT_NE(lines[3].find(" MB of RAM"), std::string::npos);
  EXPECT_NE(lines[4].find("% memory in use"), std::string::npos);
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "Retreiving file list...");
  for (const auto& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;  // CR LF only
}
