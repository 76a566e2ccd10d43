// Whole scans by "100% Identical Files": the groups must be exactly the sets of byte-equal files, with
// many files of one size (more than are hashed side by side at once), pieces of equal size that
// differ, and near-copies that differ in their first, a later or their very last block.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/results/DImage.h"
#include "engine/scan/DFinderThread.h"
#include "support/ScanTestSupport.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class IdenticalScan : public ScanEngineFixture {
 protected:
  fs::path Dir = vltest::MakeTempDir("identical");

  // Name := the fixture, with the byte at Flip (from the end when negative) changed unless Flip is 0.
  void Put(const std::string& Name, const std::string& Fixture, long long Flip = 0) {
    std::string bytes = vltest::ReadFile(vltest::FixturesDir() / Fixture);
    if (Flip != 0)
      bytes[static_cast<std::size_t>(Flip > 0 ? Flip : static_cast<long long>(bytes.size()) + Flip)] ^= 0x41;
    fs::create_directories((Dir / Name).parent_path());
    vltest::WriteFile(Dir / Name, bytes);
  }

  std::set<std::set<std::string>> ScanGroups() {
    Settings->FindMode = fmIdenticalFiles;
    Finder->Folders = {TFolderEntry{Dir.string() + "/", 0}};
    TDFinderThread thread;
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(thread.Outcome(), TScanOutcome::soFinished);
    std::set<std::set<std::string>> groups;
    for (const auto& g : Finder->Groups) {
      std::set<std::string> names;
      for (const TDImage* f : *g) names.insert(fs::relative(f->GetDisplayFullName(), Dir).string());
      groups.insert(names);
    }
    return groups;
  }
};

}  // namespace

TEST_F(IdenticalScan, GroupsExactlyTheByteEqualFiles) {
  VL_REQUIRE_FIXTURES();
  // Every MP3 piece has one size: all of these are compared with each other.
  for (const char* n : {"a/c1.mp3", "b/c1.mp3", "b/c1-again.mp3"}) Put(n, "pieces/chord1.mp3");
  for (const char* n : {"a/c2.mp3", "b/c2.mp3"}) Put(n, "pieces/chord2.mp3");
  Put("a/m1.mp3", "pieces/melody1.mp3");
  Put("a/c1-last.mp3", "pieces/chord1.mp3", -1);
  Put("b/c1-first.mp3", "pieces/chord1.mp3", 20000);
  Put("b/c1-second.mp3", "pieces/chord1.mp3", 40000);
  std::set<std::string> melody;
  for (int i = 0; i < 11; ++i) {
    const std::string name = (i % 2 ? "a/m2-" : "b/m2-") + std::to_string(i) + ".mp3";
    Put(name, "pieces/melody2.mp3");
    melody.insert(name);
  }
  // Three blocks: a copy, and near-copies changed in the last block and at the last byte.
  Put("a/s1.flac", "pieces/speech1.flac");
  Put("b/s1.flac", "pieces/speech1.flac");
  Put("b/s1-third.flac", "pieces/speech1.flac", 32768 + 1048576 + 100);
  Put("a/s1-last.flac", "pieces/speech1.flac", -1);

  const std::set<std::set<std::string>> expected{{"a/c1.mp3", "b/c1.mp3", "b/c1-again.mp3"},
                                                 {"a/c2.mp3", "b/c2.mp3"},
                                                 melody,
                                                 {"a/s1.flac", "b/s1.flac"}};
  EXPECT_EQ(ScanGroups(), expected);
}
