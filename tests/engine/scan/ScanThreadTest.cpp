// Whole scans on the scan thread over audio fixtures: the groups, the cache on rescans and damage,
// stop, pause and priority, and linked or missing folders listing each file once.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "engine/base/ThreadPool.h"
#include "engine/results/DImage.h"
#include "engine/scan/DFinderThread.h"
#include "engine/settings/Log.h"
#include "support/ScanTestSupport.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Records the requests the scan makes of its starter, in order; can stop the scan at a chosen request.
class TRecorder : public TScanObserver {
 public:
  void SetProgressBar(int Position, int Max) override {
    Add("bar " + std::to_string(Position) + "/" + std::to_string(Max));
    if (++Bars == StopAtBar) AbortScan = true;
    if (Bars == 1 && OnPhase1) OnPhase1();
  }
  void SetStatusText(const std::string& Text) override { Add("status " + Text); }
  void ShowError(const std::string& Message) override { Add("error " + Message); }
  void Paused() override { Add("paused"); }
  void ScanEnded(TScanOutcome Outcome) override { Add("end " + std::to_string(static_cast<int>(Outcome))); }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(Lock);
    return Log;
  }
  int StopAtBar = 0;  // Stop pressed as the progress bar is set for the n-th time
  std::function<void()> OnPhase1;

 private:
  int Bars = 0;
  void Add(const std::string& s) {
    std::lock_guard<std::mutex> lock(Lock);
    Log.push_back(s);
  }
  std::mutex Lock;
  std::vector<std::string> Log;
};

// Copies chosen fixtures into a fresh scan folder: Sub/Name for every "Sub/Name".
fs::path MakeCorpus(const std::vector<std::string>& Names) {
  const fs::path dir = vltest::MakeTempDir("corpus");
  for (const auto& name : Names) {
    fs::create_directories((dir / name).parent_path());
    fs::copy_file(vltest::FixturesDir() / name, dir / name);
  }
  return dir;
}

std::vector<std::string> FormatNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(vltest::FixturesDir() / "formats"))
    names.push_back("formats/" + e.path().filename().string());
  return names;
}

}  // namespace

class ScanThread : public ScanEngineFixture {
 protected:
  void SetUp() override {
    ScanEngineFixture::SetUp();
    Settings->CacheFolder = vltest::MakeTempDir("caches").string() + "/";
  }

  // Runs one whole scan of Folder and returns its outcome.
  TScanOutcome Scan(const fs::path& Folder, const std::string& CacheName = {}, TRecorder* Observer = nullptr,
                    std::uint32_t FolderFlags = 0) {
    TRecorder own;
    Finder->Folders = {TFolderEntry{Folder.string() + "/", FolderFlags}};
    AbortScan = false;
    TDFinderThread thread(Observer ? Observer : &own, CacheName);
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    return thread.Outcome();
  }

  // Group ID of each remaining file by its path relative to Root; 0 when in no group.
  std::map<std::string, int> GroupsOf(const fs::path& Root) {
    std::map<std::string, int> ids;
    for (const auto& f : Finder->Files)
      ids[fs::relative(f->GetDisplayFullName(), Root).string()] = f->Group ? f->Group->ID : 0;
    return ids;
  }

  // The groups as sets of file names, whatever the order the tasks made them in.
  std::set<std::set<std::string>> Partition() {
    std::set<std::set<std::string>> groups;
    for (const auto& g : Finder->Groups) {
      std::set<std::string> names;
      for (const TDImage* f : *g) names.insert(f->Name);
      groups.insert(names);
    }
    return groups;
  }

  // The files the last scan decoded, from its log.
  std::vector<std::string> Decoded() {
    std::vector<std::string> names;
    const std::string log = vltest::ReadFile(DefaultLogFileName());
    for (std::size_t at = log.find("Loading \""); at != std::string::npos;
         at = log.find("Loading \"", at + 1)) {
      const std::size_t start = at + 9, end = log.find('"', start);
      names.push_back(fs::path(log.substr(start, end - start)).filename().string());
    }
    return names;
  }
};

TEST_F(ScanThread, AudioScanGroupsReEncodingsAndNothingElse) {
  VL_REQUIRE_FIXTURES();
  std::vector<std::string> names = FormatNames();
  for (const char* n :
       {"pieces/chord1.flac", "pieces/chord1.mp3", "pieces/melody2.flac", "pieces/melody2.mp3",
        "pieces/speech3.flac", "pieces/speech3.mp3", "lengths/len29.9.wav", "lengths/len30.0.wav",
        "silence/silence60.wav", "silence/lead40.wav", "broken/empty.mp3", "broken/random.mp3",
        "broken/random.flac", "broken/header.flac", "broken/truncated.m4a", "broken/truncated.mp3",
        "broken/playlist.mp3", "broken/concat.mp3"})
    names.push_back(n);
  const fs::path corpus = MakeCorpus(names);

  TRecorder observer;
  ASSERT_EQ(Scan(corpus, {}, &observer), TScanOutcome::soFinished);
  EXPECT_EQ(Finder->Phase, spDone);
  const auto ids = GroupsOf(corpus);

  // Every encoding of the song is in one group, and nothing else is.
  const int song = ids.count("formats/song.wav") ? ids.at("formats/song.wav") : 0;
  ASSERT_NE(song, 0);
  for (const auto& n : FormatNames()) EXPECT_EQ(ids.count(n) ? ids.at(n) : 0, song) << n;
  // Each piece groups with its own other encoding only; too short, silent and broken files never group
  // (files in no group leave the result).
  for (const char* kind : {"chord1", "melody2", "speech3"}) {
    const std::string flac = std::string("pieces/") + kind + ".flac",
                      mp3 = std::string("pieces/") + kind + ".mp3";
    ASSERT_TRUE(ids.count(flac)) << kind;
    EXPECT_NE(ids.at(flac), song);
    EXPECT_EQ(ids.at(flac), ids.count(mp3) ? ids.at(mp3) : -1) << kind;
  }
  std::set<int> pieceGroups;
  for (const auto& [name, id] : ids) {
    EXPECT_TRUE(name.rfind("formats/", 0) == 0 || name.rfind("pieces/", 0) == 0) << name << " grouped";
    if (name.rfind("pieces/", 0) == 0) pieceGroups.insert(id);
  }
  EXPECT_EQ(pieceGroups.size(), 3u);

  // The window hears the progress bar at both phases and the results text, then the end, in order.
  const auto calls = observer.Calls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0].rfind("bar 0/", 0), 0u);
  EXPECT_EQ(calls[calls.size() - 2], "status Preparing results...");
  EXPECT_EQ(calls.back(), "end 0");
  // Phase 2 starts at the analysable count N and ends at 2N - 1; dropping the files in no group keeps N.
  int n = 0, whole = 0;
  ASSERT_EQ(std::sscanf(calls[1].c_str(), "bar %d/%d", &n, &whole), 2) << calls[1];
  EXPECT_EQ(whole, 2 * n);
  EXPECT_EQ(Finder->FileCount, n);
  EXPECT_EQ(Finder->Progress, 2 * n - 1);
}

TEST_F(ScanThread, ResultsStepKeepsTheFileCountAndProgressEndsAt2NMinus1) {
  VL_REQUIRE_FIXTURES();
  // Four files of one size reach the comparison; only a and b are identical, c and d differ inside.
  const fs::path corpus = vltest::MakeTempDir("corpus");
  const std::string tone = vltest::ReadFile(vltest::FixturesDir() / "tones/tone1k-mono22050-u8.wav");
  for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) {
    std::string bytes = tone;
    if (name[0] >= 'c') bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ name[0]);
    vltest::WriteFile(corpus / name, bytes);
  }
  Settings->FindMode = fmIdenticalFiles;
  std::atomic<int> countWhilePreparing{-1}, progressWhilePreparing{-1};
  struct TPreparing : TRecorder {
    std::function<void()> OnStatus;
    void SetStatusText(const std::string& Text) override {
      TRecorder::SetStatusText(Text);
      if (OnStatus) OnStatus();
    }
  } recorder;
  recorder.OnStatus = [&] {
    countWhilePreparing = Finder->FileCount.load();
    progressWhilePreparing = Finder->Progress.load();
  };
  ASSERT_EQ(Scan(corpus, {}, &recorder), TScanOutcome::soFinished);
  EXPECT_EQ(Partition(), (std::set<std::set<std::string>>{{"a.wav", "b.wav"}}));
  EXPECT_EQ(Finder->Files.size(), 2u);
  EXPECT_EQ(countWhilePreparing, 4);
  EXPECT_EQ(progressWhilePreparing, 7);
  EXPECT_EQ(Finder->FileCount, 4);
  EXPECT_EQ(Finder->Progress, 7);
}

TEST_F(ScanThread, RescanWithTheCacheDecodesOnlyWhatChanged) {
  VL_REQUIRE_FIXTURES();
  const fs::path corpus =
      MakeCorpus({"formats/song.mp3", "formats/song.flac", "pieces/melody1.flac", "pieces/melody1.mp3"});
  Settings->EnableLog = true;

  ASSERT_EQ(Scan(corpus, "Default"), TScanOutcome::soFinished);
  EXPECT_EQ(Decoded().size(), 4u);
  const auto first = Partition();
  EXPECT_EQ(first,
            (std::set<std::set<std::string>>{{"song.mp3", "song.flac"}, {"melody1.flac", "melody1.mp3"}}));

  ASSERT_EQ(Scan(corpus, "Default"), TScanOutcome::soFinished);
  EXPECT_TRUE(Decoded().empty());
  EXPECT_EQ(Partition(), first);

  // A newer last-write time makes the entry stale: that file alone is decoded again.
  const fs::path touched = corpus / "formats/song.flac";
  fs::last_write_time(touched, fs::last_write_time(touched) + 10s);
  ASSERT_EQ(Scan(corpus, "Default"), TScanOutcome::soFinished);
  EXPECT_EQ(Decoded(), std::vector<std::string>{"song.flac"});
  EXPECT_EQ(Partition(), first);
}

// A file the cache answers counts in the progress and keeps its folder's "Self-scan" setting, as a
// decoded one does.
TEST_F(ScanThread, CacheHitsCountAndKeepTheirFolderFacts) {
  VL_REQUIRE_FIXTURES();
  const fs::path corpus = MakeCorpus({"formats/song.mp3", "formats/song.flac"});
  Settings->EnableLog = true;
  // The progress as phase 1 ends: read when the bar is set for phase 2.
  struct TPhaseOneEnd : TRecorder {
    void SetProgressBar(int Position, int Max) override {
      if (Position > 0) Progress = Finder->Progress.load();
      TRecorder::SetProgressBar(Position, Max);
    }
    int Progress = -1;
  };
  for (const char* pass : {"decoded", "from the cache"}) {
    TPhaseOneEnd observer;
    ASSERT_EQ(Scan(corpus, "Default", &observer, flDisableSelfScan), TScanOutcome::soFinished) << pass;
    EXPECT_EQ(Decoded().size(), std::string(pass) == "decoded" ? 2u : 0u) << pass;
    EXPECT_EQ(observer.Progress, 2) << pass;
    EXPECT_TRUE(Finder->Groups.empty()) << pass << ": two files of one self-scan-disabled folder grouped";
  }
}

TEST_F(ScanThread, DamagedCacheEntryIsFingerprintedAgain) {
  VL_REQUIRE_FIXTURES();
  const fs::path corpus = MakeCorpus({"formats/song.mp3", "formats/song.ogg"});
  Settings->EnableLog = true;
  ASSERT_EQ(Scan(corpus, "Bad"), TScanOutcome::soFinished);
  // Spoil the first record's fingerprint: an out-of-range fit value.
  const fs::path dat = fs::path(Settings->CacheFolder) / "Bad.dat";
  std::string bytes = vltest::ReadFile(dat);
  ASSERT_GT(bytes.size(), 4u + 33 + 8 + 4);
  bytes[4 + 33 + 8] = '\x7f';
  vltest::WriteFile(dat, bytes);

  ASSERT_EQ(Scan(corpus, "Bad"), TScanOutcome::soFinished);
  EXPECT_EQ(Decoded().size(), 1u);
  ASSERT_EQ(Finder->Groups.size(), 1u);
  EXPECT_EQ(Finder->Groups[0]->Count(), 2);
}

TEST_F(ScanThread, CacheCutByACrashKeepsTheFingerprintsBeforeTheCut) {
  VL_REQUIRE_FIXTURES();
  const fs::path corpus = MakeCorpus({"formats/song.mp3", "formats/song.ogg"});
  Settings->EnableLog = true;
  ASSERT_EQ(Scan(corpus, "Cut"), TScanOutcome::soFinished);
  const fs::path dat = fs::path(Settings->CacheFolder) / "Cut.dat";
  fs::resize_file(dat, fs::file_size(dat) - 1000);  // the second record is cut short

  ASSERT_EQ(Scan(corpus, "Cut"), TScanOutcome::soFinished);
  EXPECT_EQ(Decoded().size(), 1u);
  EXPECT_NE(vltest::ReadFile(DefaultLogFileName()).find(": dropped 1 of 2 entries"), std::string::npos);
  EXPECT_EQ(Partition(), (std::set<std::set<std::string>>{{"song.mp3", "song.ogg"}}));
  // The pair was rewritten whole: nothing is decoded again, and nothing was set aside.
  ASSERT_EQ(Scan(corpus, "Cut"), TScanOutcome::soFinished);
  EXPECT_TRUE(Decoded().empty());
  EXPECT_FALSE(fs::exists(fs::path(Settings->CacheFolder) / "Cut.dat.damaged"));
}

TEST_F(ScanThread, CacheThatCannotBeOpenedFailsWithOneErrorRequest) {
  const fs::path corpus = vltest::MakeTempDir("corpus");
  vltest::WriteFile(corpus / "a.mp3", "x");
  const fs::path blocker = vltest::MakeTempDir("blocker") / "file";
  vltest::WriteFile(blocker, "x");
  Settings->CacheFolder = (blocker / "caches").string() + "/";  // a folder under a regular file

  TRecorder observer;
  EXPECT_EQ(Scan(corpus, "Default", &observer), TScanOutcome::soFailed);
  const auto calls = observer.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].rfind("error ", 0), 0u);
  EXPECT_EQ(calls[1], "end 2");
  EXPECT_EQ(Finder->Phase, spCollecting);
  EXPECT_TRUE(Finder->Files.empty());
}

TEST_F(ScanThread, CacheThatCannotBeSavedIsReportedAndTheScanGoesOn) {
  VL_REQUIRE_FIXTURES();
  const fs::path corpus = MakeCorpus({"formats/song.mp3", "formats/song.wma"});
  const fs::path folder = vltest::MakeTempDir("savefail") / "caches";
  fs::create_directories(folder);
  Settings->CacheFolder = folder.string() + "/";
  TRecorder observer;
  // Once the cache is open, its folder becomes a regular file: the save at the end of phase 1 fails.
  observer.OnPhase1 = [&] {
    fs::remove_all(folder);
    vltest::WriteFile(folder, "not a folder");
  };
  EXPECT_EQ(Scan(corpus, "Default", &observer), TScanOutcome::soFinished);
  const auto calls = observer.Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].rfind("bar 0/", 0), 0u);
  EXPECT_EQ(calls[1].rfind("error ", 0), 0u);
  EXPECT_EQ(calls[2], "bar 2/4");
  ASSERT_EQ(Finder->Groups.size(), 1u);
  EXPECT_EQ(Finder->Groups[0]->Count(), 2);
}

TEST_F(ScanThread, FilesMuchLongerThanTheirGroupsShortestLeaveIt) {
  VL_REQUIRE_FIXTURES();
  // The same first 30 s at 30, 35 and 60 s: alike, and close enough in length at 50 %.
  const fs::path corpus = MakeCorpus({"lengths/len30.0.wav", "lengths/len35.wav", "lengths/len60.wav"});
  Settings->Similarity = 50;
  Settings->NotDuplicateEnabled = true;
  struct {
    std::int32_t Diff;
    std::set<std::set<std::string>> Groups;
  } cases[] = {
      {30, {{"len30.0.wav", "len35.wav", "len60.wav"}}},  // not more than 30 s longer
      {15, {{"len30.0.wav", "len35.wav"}}},
      {4, {}},  // a group left with one file is dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Diff);
    Settings->NotDuplicateDiff = c.Diff;
    ASSERT_EQ(Scan(corpus), TScanOutcome::soFinished);
    EXPECT_EQ(Partition(), c.Groups);
    for (const auto& f : Finder->Files)
      if (f->Group) {
        EXPECT_NE(std::find(f->Group->begin(), f->Group->end(), f.get()), f->Group->end());
      }
  }
}

TEST_F(ScanThread, StopInEitherPhaseEndsStoppedAndKeepsNoGroup) {
  VL_REQUIRE_FIXTURES();
  const fs::path corpus = MakeCorpus({"formats/song.mp3", "formats/song.flac", "formats/song.ogg"});
  for (const int phase : {spPreprocessing, spComparing}) {
    SCOPED_TRACE(phase);
    TRecorder observer;
    observer.StopAtBar = phase;  // the bar is set as each phase starts
    EXPECT_EQ(Scan(corpus, {}, &observer), TScanOutcome::soStopped);
    EXPECT_EQ(Finder->Phase, spDone);
    EXPECT_TRUE(Finder->Groups.empty());
    // Stopped while listing files' fingerprints: every record stays; while comparing: files in no
    // group leave.
    EXPECT_EQ(Finder->Files.size(), phase == spPreprocessing ? 3u : 0u);
    const auto calls = observer.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "status Preparing results..."), 0);
    EXPECT_EQ(calls.back(), "end 1");
  }
}

TEST_F(ScanThread, AbortClearedOnlyByTheStarter) {
  const fs::path corpus = vltest::MakeTempDir("corpus");
  vltest::WriteFile(corpus / "a.mp3", "x");
  Finder->Folders = {TFolderEntry{corpus.string() + "/", 0}};
  AbortScan = true;  // Stop landed before the thread ran
  TDFinderThread thread;
  thread.Start();
  thread.WaitFor();
  EXPECT_EQ(thread.Outcome(), TScanOutcome::soStopped);
  EXPECT_TRUE(AbortScan);
  EXPECT_TRUE(Finder->Files.empty());  // the search stopped at its first folder
}

TEST_F(ScanThread, PauseFreezesProgressAndResumeContinues) {
  VL_REQUIRE_FIXTURES();
  std::vector<std::string> names = FormatNames();
  const fs::path corpus = MakeCorpus(names);
  Finder->Folders = {TFolderEntry{corpus.string() + "/", 0}};
  TRecorder observer;
  TDFinderThread thread(&observer);
  thread.Start();
  ASSERT_TRUE(vltest::WaitUntil([] { return Finder->Phase == spPreprocessing && Finder->Progress >= 2; }));
  thread.Pause();
  ASSERT_TRUE(vltest::WaitUntil([&] { return thread.IsPaused(); }));
  // The tasks handed over before the gate run on; once they have ended, the thread that hands out
  // the rest waits at the gate and no worker has a task: the count holds still, short of the end.
  ASSERT_TRUE(vltest::WaitUntil([&] { return thread.IsPausedAndIdle(); }));
  const int progress = Finder->Progress;
  // It sits there through two more of its rounds, handing out nothing.
  const std::uint32_t rounds = thread.GateRounds();
  ASSERT_TRUE(vltest::WaitUntil([&] { return thread.GateRounds() >= rounds + 2; }));
  EXPECT_TRUE(thread.IsPausedAndIdle());
  EXPECT_EQ(Finder->Progress, progress);
  EXPECT_EQ(Finder->Phase, spPreprocessing);
  EXPECT_LT(progress, static_cast<int>(names.size()));

  const auto paused = [&] {
    const auto calls = observer.Calls();
    return std::count(calls.begin(), calls.end(), "paused");
  };
  EXPECT_EQ(paused(), 1);
  // Paused again before the thread has left the gate: a window waits for this second report.
  thread.Resume();
  thread.Pause();
  EXPECT_TRUE(vltest::WaitUntil([&] { return paused() == 2; }));
  thread.Resume();
  thread.WaitFor();
  EXPECT_EQ(thread.Outcome(), TScanOutcome::soFinished);
  ASSERT_EQ(Finder->Groups.size(), 1u);
  EXPECT_EQ(Finder->Groups[0]->Count(), static_cast<int>(names.size()));
  EXPECT_EQ(paused(), 2);
}

TEST_F(ScanThread, PriorityIsTheThreadsNiceValue) {
  const fs::path corpus = vltest::MakeTempDir("corpus");
  Finder->Folders = {TFolderEntry{corpus.string() + "/", 0}};
  struct TPriorityProbe : TScanObserver {
    void NewPath(const std::string&, int, bool&) override {
      Policy = sched_getscheduler(0);
      errno = 0;
      Nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    }
    int Policy = -1, Nice = -100;
  };
  struct {
    int Index, Policy, Nice;
  } cases[] = {
      {0, SCHED_IDLE, WorkerNiceValue(0)}, {1, SCHED_OTHER, WorkerNiceValue(1)}, {3, SCHED_OTHER, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Index);
    TPriorityProbe probe;
    TDFinderThread thread(&probe);
    thread.SetPriority(c.Index);
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(probe.Policy, c.Policy);
    if (c.Policy == SCHED_OTHER) {
      EXPECT_EQ(probe.Nice, c.Nice);
    }
  }
}

TEST_F(ScanThread, NestedLinkedAndMissingFoldersListEachFileOnce) {
  VL_REQUIRE_FIXTURES();
  const fs::path root = MakeCorpus({"formats/song.wav"});
  fs::create_directories(root / "inner");
  fs::copy_file(root / "formats/song.wav", root / "inner/copy.wav");
  fs::create_directory_symlink(root / "inner", root / "alias");
  fs::create_directory_symlink(root / "gone", root / "dangling");
  // A folder the user may not read, beside the listed one: walked, its copy would join the group.
  const fs::path locked = vltest::MakeTempDir("locked");
  fs::copy_file(root / "formats/song.wav", locked / "locked.wav");
  fs::permissions(locked, fs::perms::none);
  Settings->FindMode = fmFileSize;  // equal sizes group without decoding
  Finder->Folders = {
      TFolderEntry{(root / "inner").string() + "/", 0},    TFolderEntry{root.string() + "/", 0},
      TFolderEntry{(root / "alias").string() + "/", 0},    TFolderEntry{"/no/such/folder/", 0},
      TFolderEntry{(root / "dangling").string() + "/", 0}, TFolderEntry{locked.string() + "/", 0}};
  TDFinderThread thread;
  {
    const vltest::WithoutPermissionOverride asAnyUser;
    thread.Start();
    thread.WaitFor();
  }
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(thread.Outcome(), TScanOutcome::soFinished);
  // Two files of equal size form one group: each listed once, never its own duplicate.
  EXPECT_EQ(Partition(), (std::set<std::set<std::string>>{{"song.wav", "copy.wav"}}));
  ASSERT_EQ(Finder->Groups.size(), 1u);
  EXPECT_EQ(Finder->Groups[0]->Count(), 2);
  EXPECT_EQ(Finder->ResultFindMode, fmFileSize);  // the results keep the method they were made with
  // The folders that could not be found or read are kept, as listed, for the end of the scan to name.
  EXPECT_EQ(Finder->MissingFolders,
            (std::vector<std::string>{"/no/such/folder/", (root / "dangling").string() + "/",
                                      locked.string() + "/"}));
}

// Without subfolders a listed folder does not reach the folders inside it: one listed inside another
// is walked on its own, and only a folder listed twice is walked once.
TEST_F(ScanThread, AFolderListedInsideAnotherIsWalkedOnItsOwnWhenSubfoldersAreNotScanned) {
  VL_REQUIRE_FIXTURES();
  const fs::path tree = MakeCorpus({"formats/song.wav"}) / "formats";
  fs::create_directories(tree / "A" / "B");
  fs::copy_file(tree / "song.wav", tree / "A" / "copy.wav");
  fs::copy_file(tree / "song.wav", tree / "A" / "B" / "deep.wav");
  Settings->FindMode = fmFileSize;
  const struct {
    bool Recurse;
    std::vector<std::string> Listed;  // below the tree
    std::set<std::set<std::string>> Groups;
  } cases[] = {
      {false, {"", "A/"}, {{"song.wav", "copy.wav"}}},
      {false, {"A/", "", "A/"}, {{"song.wav", "copy.wav"}}},
      {true, {"", "A/"}, {{"song.wav", "copy.wav", "deep.wav"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Recurse);
    Settings->Recurse = c.Recurse;
    Finder->Folders.clear();
    for (const std::string& sub : c.Listed)
      Finder->Folders.push_back(TFolderEntry{tree.string() + "/" + sub, 0});
    TDFinderThread thread;
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(thread.Outcome(), TScanOutcome::soFinished);
    EXPECT_EQ(Partition(), c.Groups);
    ASSERT_EQ(Finder->Groups.size(), 1u);
    EXPECT_EQ(Finder->Groups[0]->Count(), static_cast<int>(c.Groups.begin()->size()))
        << "a file listed twice";
  }
}

TEST_F(ScanThread, ALinkBackToAnAncestorBringsInNoFileBesideTheListedFolder) {
  VL_REQUIRE_FIXTURES();
  // A/sub is listed; A/sub/L leads out to C, and C/back leads back up to A, beside A/sub.
  const fs::path a = vltest::MakeTempDir("linked") / "A", c = vltest::MakeTempDir("outside") / "C";
  fs::create_directories(a / "sub");
  fs::create_directories(a / "other");
  fs::create_directories(c);
  const fs::path tone = vltest::FixturesDir() / "tones/tone1k-mono22050-u8.wav";
  fs::copy_file(tone, a / "sub/in.wav");
  fs::copy_file(tone, a / "other/outside.wav");
  fs::create_directory_symlink(c, a / "sub/L");
  fs::create_directory_symlink(a, c / "back");
  Settings->FindMode = fmFileSize;

  ASSERT_EQ(Scan(a / "sub"), TScanOutcome::soFinished);
  EXPECT_TRUE(Finder->Groups.empty()) << "grouped with a file beside the listed folder";
}

// A folder's flags reach the files it reads: a folder listed through a link reads its files under
// the folder the link leads to, and without subfolders a folder listed inside another reads its own
// files, which the outer one does not. The exclusion from auto-check of an outer folder still keeps
// the inner one's files: more kept, never fewer.
TEST_F(ScanThread, AFoldersFlagsReachTheFilesItReads) {
  VL_REQUIRE_FIXTURES();
  const fs::path tree = MakeCorpus({"formats/song.wav"}) / "formats";
  fs::create_directories(tree / "A");
  fs::copy_file(tree / "song.wav", tree / "A" / "copy.wav");
  fs::copy_file(tree / "song.wav", tree / "A" / "copy2.wav");
  const fs::path link = tree.parent_path() / "elsewhere" / "L";
  fs::create_directories(link.parent_path());
  fs::create_directory_symlink(tree / "A", link);
  Settings->FindMode = fmFileSize;
  const struct {
    const char* Name;
    bool Recurse;
    std::vector<TFolderEntry> Listed;
    std::string Excluded;  // files kept from auto-check
    // Each file left in a group, with its folder whose files are not compared with each other.
    std::string SelfScan;
  } cases[] = {
      {"inner folder excluded, without subfolders",
       false,
       {{"", 0}, {"A/", flExcludeFromAutoCheck}},
       "copy.wav copy2.wav",
       "song.wav:-1 copy.wav:-1 copy2.wav:-1"},
      {"outer folder excluded, without subfolders",
       false,
       {{"", flExcludeFromAutoCheck}, {"A/", 0}},
       "song.wav copy.wav copy2.wav",
       "song.wav:-1 copy.wav:-1 copy2.wav:-1"},
      {"outer folder not self-compared, without subfolders",
       false,
       {{"", flDisableSelfScan}, {"A/", 0}},
       "",
       "song.wav:0 copy.wav:-1 copy2.wav:-1"},
      // No file is compared with another, so none is left.
      {"outer folder not self-compared, with subfolders", true, {{"", flDisableSelfScan}, {"A/", 0}}, "", ""},
      {"folder listed through a link, excluded",
       false,
       {{"", 0}, {"@", flExcludeFromAutoCheck}},
       "copy.wav copy2.wav",
       "song.wav:-1 copy.wav:-1 copy2.wav:-1"},
      {"folder listed through a link, not self-compared",
       false,
       {{"", 0}, {"@", flDisableSelfScan}},
       "",
       "song.wav:-1 copy.wav:1 copy2.wav:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Settings->Recurse = c.Recurse;
    Finder->Folders.clear();
    for (const TFolderEntry& f : c.Listed)
      Finder->Folders.push_back(
          TFolderEntry{f.Path == "@" ? link.string() + "/" : tree.string() + "/" + f.Path, f.Flags});
    TDFinderThread thread;
    thread.Start();
    thread.WaitFor();
    std::string excluded, selfScan;
    for (const auto& f : Finder->Files) {
      if (Finder->IsInFlaggedFolder(f->Folder, 0)) excluded += (excluded.empty() ? "" : " ") + f->Name;
      selfScan += (selfScan.empty() ? "" : " ") + f->Name + ":" + std::to_string(f->SelfScanFolder);
    }
    EXPECT_EQ(excluded, c.Excluded);
    EXPECT_EQ(selfScan, c.SelfScan);
  }
}
