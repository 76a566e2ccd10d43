// Phase 1 of the methods by content, size and tags on the worker pool: the records and groups are
// those of the files taken one after another, and pause and stop work while the workers read ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/results/DImage.h"
#include "engine/scan/DFinderThread.h"
#include "support/ScanTestSupport.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class FileProbes : public ScanEngineFixture {
 protected:
  fs::path Dir = vltest::MakeTempDir("probes");

  void Copy(const std::string& Fixture, const std::string& Name, bool FlipLastByte = false) {
    std::string bytes = vltest::ReadFile(vltest::FixturesDir() / Fixture);
    if (FlipLastByte) bytes.back() ^= 0x41;
    fs::create_directories((Dir / Name).parent_path());
    vltest::WriteFile(Dir / Name, bytes);
  }

  void Scan(TFindMode Method, unsigned Workers, bool PropertiesFirst = false) {
    Settings->FindMode = Method;
    Finder->Folders = {
        TFolderEntry{Dir.string() + "/", 0},
        TFolderEntry{(Dir / "kept").string() + "/", flDisableSelfScan | flExcludeFromAutoCheck}};
    AbortScan = false;
    TDFinderThread thread;
    thread.Workers = Workers;
    thread.PropertiesFirst = PropertiesFirst;
    thread.Start();
    thread.WaitFor();
  }

  // Every record left and every group, with all that phase 1 fills in; with Progress the blocks hashed
  // and the counters too, which depend on the order the work was done in.
  std::string Snapshot(bool Progress = true) {
    std::ostringstream out;
    for (const auto& f : Finder->Files) {
      out << fs::relative(f->GetDisplayFullName(), Dir).string() << " size " << f->Size;
      if (Progress) out << " blocks";
      for (std::size_t b = 0; Progress && b < f->BlockHashes.size(); ++b)
        out << ' ' << f->BlockHashes[b] << '/' << f->BlockCRCs[b];
      out << " props " << int{f->Channels} << ' ' << f->BitRate << ' ' << f->SampleRate << ' ' << f->Duration
          << ' ' << f->BitsPerSample << " tags " << f->HasTitle << f->Title << '|' << f->HasArtist
          << f->Artist << '|' << f->HasAlbum << f->Album << '|' << f->HasGenre << f->Genre << " folder "
          << int{f->CheckState} << ' ' << f->FolderIndex << ' ' << f->SelfScanFolder << " group "
          << (f->Group ? f->Group->ID : 0) << ' ' << f->Similarity << ' ' << f->ArtistSimilarity << ' '
          << f->TitleSimilarity << '\n';
    }
    for (const auto& g : Finder->Groups) {
      out << "group " << g->ID << ':';
      for (const TDImage* f : *g) out << ' ' << f->Name;
      out << '\n';
    }
    if (Progress) out << "count " << Finder->FileCount << " progress " << Finder->Progress << '\n';
    return out.str();
  }
};

TEST_F(FileProbes, RecordsAndGroupsAreThoseOfOneFileAfterAnother) {
  VL_REQUIRE_FIXTURES();
  for (const auto& e : fs::directory_iterator(vltest::FixturesDir() / "formats"))
    Copy("formats/" + e.path().filename().string(), "formats/" + e.path().filename().string());
  for (const char* name : {"chord1", "chord2", "melody1", "melody2"}) {
    Copy(std::string("pieces/") + name + ".mp3", std::string("a/") + name + ".mp3");
    Copy(std::string("pieces/") + name + ".flac", std::string("kept/") + name + ".flac");
  }
  for (const char* name : {"tagged.mp3", "tagged.flac", "tagged.ogg", "other.mp3", "untagged.mp3"}) {
    Copy(std::string("tags/") + name, std::string("tags/") + name);
    Copy(std::string("tags/") + name, std::string("kept/") + name);
  }
  Copy("tags/tagged.mp3", "kept/tagged-last.mp3", true);
  // Unreadable files of one size, beside readable ones they share it with.
  for (const char* name : {"random.mp3", "random.flac", "random.m4a", "truncated.mp3"})
    Copy(std::string("broken/") + name, std::string("broken/") + name);
  Copy("pieces/chord3.mp3", "broken/chord3.mp3");
  const struct {
    TFindMode Method;
    std::vector<std::string> Holds;  // parts of the snapshot
  } cases[] = {
      {fmIdenticalFiles,
       {"group 8: tagged.mp3 tagged.mp3\n",
        "kept/tagged.mp3 size 81224 blocks 1849274378/2547230075 3241660620/"}},
      {fmFileSize,
       {"group 1: chord1.mp3 chord2.mp3 melody1.mp3 melody2.mp3 chord3.mp3\n",
        "tags 1Morning Light|1The Fixtures|1Generated Sounds|1Ambient folder 1 0 1 group 8"}},
      {fmSimilarTags, {"kept/tagged.ogg size 20374 blocks props 2 33 44100 5 16 tags 1Morning Light"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.Method});
    Scan(c.Method, 1);
    const std::string alone = Snapshot();
    for (const std::string& part : c.Holds)
      EXPECT_NE(alone.find(part), std::string::npos) << part << "\n" << alone;
    EXPECT_EQ(alone.find("broken/random"), std::string::npos);
    for (int run = 0; run < 3; ++run) {
      Finder->ClearResults();
      Scan(c.Method, 8);
      ASSERT_EQ(Snapshot(), alone);
    }
    Finder->ClearResults();
  }
}

// "100% Identical Files" reads the properties of the files it grouped only, after comparing; the
// results must be those of reading every file first. Copies of a file that cannot be read leave; so
// does a FLAC file under an MP3 name, and the two copies of it in a folder not compared with itself
// were grouped only through it: without it they stay apart.
TEST_F(FileProbes, IdenticalFilesReadOnlyTheGroupedFilesAndGroupAsIfAllWereReadFirst) {
  VL_REQUIRE_FIXTURES();
  for (const char* name : {"chord1", "melody1"}) {
    Copy(std::string("pieces/") + name + ".mp3", std::string("a/") + name + ".mp3");
    Copy(std::string("pieces/") + name + ".mp3", std::string("b/") + name + ".mp3");
    Copy(std::string("pieces/") + name + ".mp3", std::string("b/") + name + "-changed.mp3", true);
  }
  Copy("tags/tagged.flac", "kept/tagged.flac");
  Copy("tags/tagged.flac", "c/tagged.flac");
  Copy("broken/random.mp3", "a/random.mp3");
  Copy("broken/random.mp3", "b/random.mp3");
  Copy("pieces/chord2.flac", "kept/chord2.flac");
  Copy("pieces/chord2.flac", "kept/chord2-copy.flac");
  Copy("pieces/chord2.flac", "c/chord2.mp3");
  Scan(fmIdenticalFiles, 8, true);
  const std::string first = Snapshot(false);
  for (const char* part : {"group 1: chord1.mp3 chord1.mp3\n", "group 2: melody1.mp3 melody1.mp3\n",
                           "group 3: tagged.flac tagged.flac\n",
                           "kept/tagged.flac size 83089 props 2 133 44100 5 16 tags 1Morning Light"})
    EXPECT_NE(first.find(part), std::string::npos) << part << "\n" << first;
  for (const char* gone : {"random", "chord2", "changed"})
    EXPECT_EQ(first.find(gone), std::string::npos) << gone << "\n" << first;
  for (const unsigned workers : {1u, 8u}) {
    Finder->ClearResults();
    Scan(fmIdenticalFiles, workers);
    EXPECT_EQ(Snapshot(false), first) << workers << " workers";
  }
}

// The same tags group the same piece whatever container its format keeps them in.
TEST_F(FileProbes, SimilarTagsGroupTheTaggedPieceInEveryFormat) {
  VL_REQUIRE_FIXTURES();
  const std::vector<std::string> tagged = {"tagged.mp3",     "tagged.aac", "tagged-ape.aac", "tagged.ac3",
                                           "tagged-ape.ac3", "tagged.tta", "tagged.mp2",     "tagged.wv"};
  for (const std::string& name : tagged) Copy("tags/" + name, name);
  Copy("tags/other.mp3", "other.mp3");
  Scan(fmSimilarTags, 4);
  ASSERT_EQ(Finder->Groups.size(), 1u) << Snapshot();
  std::vector<std::string> grouped;
  for (const TDImage* f : *Finder->Groups[0]) grouped.push_back(f->Name);
  std::sort(grouped.begin(), grouped.end());
  std::vector<std::string> expected = tagged;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(grouped, expected);
}

class FileProbesHeld : public FileProbes {
 protected:
  static constexpr int Count = 320;
  void SetUp() override {
    FileProbes::SetUp();
    VL_REQUIRE_FIXTURES();
    for (int i = 0; i < Count; ++i)
      Copy("tags/untagged.mp3", "f" + std::to_string(i % 4) + "/" + std::to_string(i) + ".mp3");
  }
  // Starts a scan by size and waits until phase 1 has joined a few files.
  void StartAndWaitForPhase1(TDFinderThread& Thread) {
    Settings->FindMode = fmFileSize;
    Finder->Folders = {TFolderEntry{Dir.string() + "/", 0}};
    AbortScan = false;
    Thread.Start();
    // Past phase 1, the count it waits for can no longer come.
    vltest::WaitUntil([] {
      return (Finder->Phase == spPreprocessing && Finder->Progress >= 8) || Finder->Phase > spPreprocessing;
    });
    ASSERT_EQ(Finder->Phase, spPreprocessing) << "phase 1 ended before it could be interrupted";
  }
};

TEST_F(FileProbesHeld, PauseHoldsThePhaseAndResumeEndsItAsUsual) {
  VL_REQUIRE_FIXTURES();
  TDFinderThread thread;
  StartAndWaitForPhase1(thread);
  thread.Pause();
  // The probes handed over before the gate run on; once they have ended, nothing moves the count.
  ASSERT_TRUE(vltest::WaitUntil([&] { return thread.IsPausedAndIdle(); }));
  const int progress = Finder->Progress;
  // It sits there through two more of its rounds, deciding on no file.
  const std::uint32_t rounds = thread.GateRounds();
  ASSERT_TRUE(vltest::WaitUntil([&] { return thread.GateRounds() >= rounds + 2; }));
  EXPECT_TRUE(thread.IsPausedAndIdle());
  EXPECT_EQ(Finder->Progress, progress);
  EXPECT_EQ(Finder->Phase, spPreprocessing);
  EXPECT_LT(progress, Count);
  thread.Resume();
  thread.WaitFor();
  EXPECT_EQ(thread.Outcome(), TScanOutcome::soFinished);
  ASSERT_EQ(Finder->Groups.size(), 1u);
  EXPECT_EQ(Finder->Groups[0]->Count(), Count);
}

TEST_F(FileProbesHeld, StopEndsThePhaseAndEveryRecordStays) {
  VL_REQUIRE_FIXTURES();
  TDFinderThread thread;
  StartAndWaitForPhase1(thread);
  AbortScan = true;
  thread.WaitFor();
  EXPECT_EQ(thread.Outcome(), TScanOutcome::soStopped);
  EXPECT_EQ(Finder->Phase, spDone);
  EXPECT_TRUE(Finder->Groups.empty());
  EXPECT_EQ(Finder->Files.size(), static_cast<std::size_t>(Count));
  EXPECT_EQ(Finder->FileCount, Count);
}

// "100% Identical Files" reads the files it groups while it goes on comparing; a stop keeps the groups
// of the files read, each with its properties, and none of those whose reading had not begun.
TEST_F(FileProbesHeld, StopWhileTheGroupedFilesAreReadKeepsThoseRead) {
  VL_REQUIRE_FIXTURES();
  Settings->FindMode = fmIdenticalFiles;
  Finder->Folders = {TFolderEntry{Dir.string() + "/", 0}};
  AbortScan = false;
  TDFinderThread thread;
  // The scan goes from gate to gate until the first file has been compared: every file is then in its
  // group and handed to the pool to be read.
  thread.Pause();
  thread.Start();
  for (int steps = 0; !(Finder->Phase == spComparing && Finder->Progress > Count); ++steps) {
    vltest::WaitUntil([&] { return thread.IsPaused() || thread.Finished(); });
    ASSERT_TRUE(thread.IsPaused()) << "no pause after " << steps << " steps";
    if (Finder->Phase == spComparing && Finder->Progress > Count) break;
    thread.Resume();
    while (thread.IsPaused() && !thread.Finished()) std::this_thread::yield();
    thread.Pause();
  }
  AbortScan = true;
  thread.Resume();
  thread.WaitFor();
  ASSERT_EQ(thread.Outcome(), TScanOutcome::soStopped);
  std::size_t grouped = 0;
  for (const auto& group : Finder->Groups) {
    EXPECT_GE(group->Count(), 2);
    grouped += static_cast<std::size_t>(group->Count());
  }
  EXPECT_EQ(Finder->Files.size(), grouped);
  for (const auto& file : Finder->Files) {
    EXPECT_NE(file->Group, nullptr);
    EXPECT_GT(file->Duration, 0) << file->Name;
  }
}

}  // namespace
