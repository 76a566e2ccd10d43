// The registry store: case-blind keys, values kept on reopening, damaged, foreign, read-only and
// unreachable files, and several copies or threads writing at once.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "platform/RegistryHive.h"
#include "support/TestSupport.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class RegistryHiveTest : public ::testing::Test {
 protected:
  std::filesystem::path Dir = vltest::MakeTempDir("hive");
  std::filesystem::path File = Dir / "registry.sqlite";
};

TEST_F(RegistryHiveTest, KeysAndNamesIgnoreCaseAndDelimiters) {
  RegistryHive hive(File);
  hive.WriteValue("\\Software\\Tarnwick\\Vorelane\\Settings", "CacheName", RegKind::String, Bytes("Default"));
  auto v = hive.ReadValue("software\\\\TARNWICK\\vorelane\\settings\\", "cachename");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Kind, RegKind::String);
  EXPECT_EQ(v->Data, Bytes("Default"));
  // Writing under another spelling replaces the value instead of adding a second one.
  hive.WriteValue("SOFTWARE\\Tarnwick\\Vorelane\\Settings", "CACHENAME", RegKind::DWord, {1, 0, 0, 0});
  EXPECT_EQ(hive.ValueNames("Software\\Tarnwick\\Vorelane\\Settings").size(), 1u);
  EXPECT_EQ(hive.ReadValue("Software\\Tarnwick\\Vorelane\\Settings", "CacheName")->Kind, RegKind::DWord);
}

TEST_F(RegistryHiveTest, KeysExistApartFromTheirValues) {
  RegistryHive hive(File);
  hive.WriteValue("A\\B\\C", "x", RegKind::String, {});
  EXPECT_TRUE(hive.KeyExists("A"));
  EXPECT_TRUE(hive.KeyExists("A\\B"));
  EXPECT_TRUE(hive.DeleteValue("A\\B\\C", "x"));
  EXPECT_TRUE(hive.KeyExists("A\\B\\C"));
  // An empty value is still a value.
  EXPECT_TRUE(hive.ValueNames("A\\B\\C").empty());
  hive.WriteValue("A\\B\\C", "empty", RegKind::String, {});
  ASSERT_TRUE(hive.ReadValue("A\\B\\C", "empty"));
  EXPECT_TRUE(hive.ReadValue("A\\B\\C", "empty")->Data.empty());

  hive.CreateKey("A\\B_\\D");
  EXPECT_EQ(hive.SubKeyNames("a\\b"), std::vector<std::string>{"C"});
  EXPECT_TRUE(hive.DeleteKey("A\\B"));
  EXPECT_FALSE(hive.KeyExists("A\\B\\C"));
  // A name with a LIKE wildcard is not taken for a prefix pattern.
  EXPECT_TRUE(hive.KeyExists("A\\B_\\D"));
  EXPECT_FALSE(hive.DeleteKey("A\\missing"));
}

TEST_F(RegistryHiveTest, ValuesSurviveReopening) {
  {
    RegistryHive hive(File);
    hive.WriteValue("K", "bin", RegKind::Binary, {0, 1, 2, 0xFF});
  }
  RegistryHive again(File);
  auto v = again.ReadValue("k", "BIN");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Kind, RegKind::Binary);
  EXPECT_EQ(v->Data, (std::vector<std::uint8_t>{0, 1, 2, 0xFF}));
}

TEST_F(RegistryHiveTest, DamagedFileReadsEmptyRefusesWritesAndStaysAsItWas) {
  const std::string garbage(4096, '\x5A');
  vltest::WriteFile(File, garbage);
  RegistryHive hive(File);
  EXPECT_FALSE(hive.IsUsable());
  EXPECT_FALSE(hive.ReadValue("K", "v"));
  EXPECT_FALSE(hive.KeyExists("K"));
  try {
    hive.WriteValue("K", "Similarity", RegKind::DWord, {1, 0, 0, 0});
    FAIL() << "a write to a damaged file must raise";
  } catch (const ERegistryException& e) {
    EXPECT_NE(std::string(e.what()).find("Failed to set data for 'Similarity'"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos);
  }
  EXPECT_EQ(vltest::ReadFile(File), garbage);
}

TEST_F(RegistryHiveTest, SomeoneElsesDatabaseIsNotTouched) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(File.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "CREATE TABLE music(x)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  const std::string before = vltest::ReadFile(File);
  RegistryHive hive(File);
  EXPECT_THROW(hive.WriteValue("K", "v", RegKind::String, {}), ERegistryException);
  EXPECT_EQ(vltest::ReadFile(File), before);
}

TEST_F(RegistryHiveTest, ReadOnlyHiveReadsButRefusesWrites) {
  {
    RegistryHive hive(File);
    hive.WriteValue("K", "v", RegKind::String, Bytes("kept"));
  }
  RegistryHive hive(File, RegistryHive::OpenMode::ReadOnly);
  ASSERT_TRUE(hive.ReadValue("K", "v"));
  EXPECT_THROW(hive.WriteValue("K", "v", RegKind::String, Bytes("new")), ERegistryException);
  EXPECT_THROW(hive.DeleteValue("K", "v"), ERegistryException);
  EXPECT_EQ(hive.ReadValue("K", "v")->Data, Bytes("kept"));
}

TEST_F(RegistryHiveTest, UnreachableFolderGivesNothingOnReadAndAnErrorOnWrite) {
  // A folder below a regular file cannot exist, whoever runs the test.
  vltest::WriteFile(Dir / "plain", "x");
  RegistryHive hive(Dir / "plain" / "sub" / "registry.sqlite");
  EXPECT_FALSE(hive.ReadValue("K", "v"));
  EXPECT_THROW(hive.WriteValue("K", "v", RegKind::String, {}), ERegistryException);
  EXPECT_FALSE(hive.LastError().empty());
}

// Three writers (another process, another connection in this one, and this one) contend for the whole
// run; each waits only for the others' single writes, never for their whole loops.
TEST_F(RegistryHiveTest, TwoCopiesWritingAtOnceLoseNothing) {
  constexpr int kCount = 150;
  RegistryHive{File}.CreateKey("S");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int rc = 0;
    try {
      RegistryHive other(File);
      for (int i = 0; i < kCount; ++i)
        other.WriteValue("S", "child" + std::to_string(i), RegKind::String, Bytes("c"));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
      rc = 1;
    }
    _exit(rc);
  }
  std::string threadError, parentError;
  {
    RegistryHive mine(File);
    // Joined however the writes below end.
    std::jthread second([&] {
      try {
        RegistryHive another(File);
        for (int i = 0; i < kCount; ++i)
          another.WriteValue("S", "thread" + std::to_string(i), RegKind::String, Bytes("t"));
      } catch (const std::exception& e) {
        threadError = e.what();
      }
    });
    try {
      for (int i = 0; i < kCount; ++i)
        mine.WriteValue("S", "parent" + std::to_string(i), RegKind::String, Bytes("p"));
    } catch (const std::exception& e) {
      parentError = e.what();
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(threadError, "");
  EXPECT_EQ(parentError, "");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(RegistryHive{File}.ValueNames("S").size(), 3u * kCount);
}

using SqliteConnection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

SqliteConnection OpenRaw(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  return SqliteConnection(db, &sqlite3_close);
}

// A copy that only reads (a window showing the options while another copy saves them) never holds up
// a write: the file is shared in WAL mode.
TEST_F(RegistryHiveTest, ReaderInAnotherCopyDoesNotHoldUpAWrite) {
  RegistryHive hive(File);
  hive.WaitLimit = std::chrono::seconds(2);
  hive.WriteValue("K", "before", RegKind::String, Bytes("1"));
  auto reader = OpenRaw(File);
  ASSERT_EQ(sqlite3_exec(reader.get(), "BEGIN; SELECT count(*) FROM reg_values;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_NO_THROW(hive.WriteValue("K", "after", RegKind::String, Bytes("2")));
  sqlite3_exec(reader.get(), "COMMIT", nullptr, nullptr, nullptr);
  EXPECT_EQ(hive.ValueNames("K"), (std::vector<std::string>{"before", "after"}));
}

// Another copy holds a lock for longer than this one waits: the write fails saying why (the message of
// the step that failed, not of the rollback after it), and succeeds once the lock is let go, even
// when the lock kept the hive from opening at all.
TEST_F(RegistryHiveTest, LockHeldTooLongFailsTheWriteTruthfully) {
  struct Case {
    const char* Name;
    const char* Hold;
  };
  for (const Case& c : {Case{"write lock", "BEGIN IMMEDIATE"},
                        Case{"whole file", "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE"}}) {
    SCOPED_TRACE(c.Name);
    const auto file = Dir / (std::string(c.Name) + ".sqlite");
    RegistryHive{file}.CreateKey("K");
    auto other = OpenRaw(file);
    ASSERT_EQ(sqlite3_exec(other.get(), c.Hold, nullptr, nullptr, nullptr), SQLITE_OK);
    RegistryHive hive(file);
    hive.WaitLimit = std::chrono::milliseconds(300);
    try {
      hive.WriteValue("K", "v", RegKind::String, Bytes("x"));
      ADD_FAILURE() << "a write under another copy's lock must raise";
    } catch (const ERegistryException& e) {
      EXPECT_NE(std::string(e.what()).find("Failed to set data for 'v'"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("database is locked"), std::string::npos) << e.what();
    }
    other.reset();
    EXPECT_NO_THROW(hive.WriteValue("K", "v", RegKind::String, Bytes("x")));
    EXPECT_TRUE(hive.ReadValue("K", "v"));
  }
}

TEST_F(RegistryHiveTest, OneHiveSharedByThreads) {
  RegistryHive hive(File);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&hive, t] {
      for (int i = 0; i < 50; ++i) {
        const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
        hive.WriteValue("Shared", name, RegKind::String, Bytes(name));
        if (!hive.ReadValue("Shared", name)) ADD_FAILURE() << name;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(hive.ValueNames("Shared").size(), 200u);
}

TEST(RegistryHiveDefaults, FileFollowsXdgConfigHome) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(xdg, nullptr);
  EXPECT_EQ(RegistryHive::DefaultFile(),
            std::filesystem::path(xdg) / "Tarnwick" / "Vorelane" / "registry.sqlite");
}

}  // namespace
