#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST_F(RegistryHiveTest, TwoCopiesWritingAtOnceLoseNothing) {
  // A writer in a tight loop can keep the file to itself for its whole run while the others wait, so
  // each run stays far inside the hive's wait for a busy file, on a slow or emulated processor too.
  constexpr int kCount = 40;
  RegistryHive{File}.CreateKey("S");  // both sides find the file in WAL mode
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int rc = 0;
    try {
      RegistryHive other(File);
      for (int i = 0; i < kCount; ++i)
        other.WriteValue("S", "child" + std::to_string(i), RegKind::String, Bytes("c"));
    } catch (...) {
      rc = 1;
    }
    _exit(rc);
  }
  RegistryHive mine(File);
  std::string threadError;
  std::thread second([&] {
    try {
      RegistryHive another(File);
      for (int i = 0; i < kCount; ++i)
        another.WriteValue("S", "thread" + std::to_string(i), RegKind::String, Bytes("t"));
    } catch (const std::exception& e) {
      threadError = e.what();
    }
  });
  std::string mineError;
  try {
    for (int i = 0; i < kCount; ++i)
      mine.WriteValue("S", "parent" + std::to_string(i), RegKind::String, Bytes("p"));
  } catch (const std::exception& e) {
    mineError = e.what();
  }
  second.join();
  EXPECT_EQ(mineError, "");
  EXPECT_EQ(threadError, "");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(mine.ValueNames("S").size(), 3u * kCount);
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
