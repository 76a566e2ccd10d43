// The fingerprinting task on one fixture file: thirty seconds of sound or nothing, the properties and
// log lines, and only new fingerprints stored in the cache.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <mutex>

#include "engine/base/KVGlobals.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DImage.h"
#include "engine/scan/FingerprintTask.h"
#include "engine/settings/Log.h"
#include "engine/store/Storage.h"
#include "support/ScanTestSupport.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class FingerprintTaskTest : public ScanEngineFixture {
 protected:
  void SetUp() override {
    ScanEngineFixture::SetUp();
    Settings->EnableLog = true;
    Log.SetMessageMode(lmmSimple);
    Log.SetFileName((vltest::MakeTempDir("log") / "log.txt").string());
    Log.Open();
    AppLog = &Log;
  }
  void TearDown() override {
    AppLog = nullptr;
    Log.Close();
    {
      std::lock_guard<std::mutex> lock(CacheLock);
      Cache.reset();
    }
    ScanEngineFixture::TearDown();
  }

  // Runs one task on the fixture file Name, as a worker would.
  std::unique_ptr<TDImage> Fingerprint(const std::string& Name, bool StoreInCache = false) {
    const fs::path path = vltest::FixturesDir() / Name;
    auto file = std::make_unique<TDImage>(path.parent_path().string(), path.filename().string(),
                                          static_cast<std::int64_t>(fs::file_size(path)), FILETIME{},
                                          FILETIME{}, FILETIME{});
    FingerprintTask(new TResampler(file.get(), 0, StoreInCache));
    return file;
  }

  std::string LogText() { return vltest::ReadFile(Log.FileName()); }

  TLog Log;
};

}  // namespace

TEST_F(FingerprintTaskTest, ThirtySecondsOfSoundOrNothing) {
  VL_REQUIRE_FIXTURES();
  struct {
    const char* Name;
    bool Analysable;
  } cases[] = {
      {"lengths/len30.0.wav", true},     // exactly 30 s is enough
      {"lengths/len29.9.wav", false},    // Duration 29
      {"silence/silence60.wav", false},  // never any sound
      {"silence/lead40.wav", false},     // 60 s, but only 20 s of sound after the silence
      {"broken/truncated.mp3", false},   // opens, ends early
      {"broken/random.flac", false},     // never opens
      {"broken/playlist.mp3", false},    // names another file: opens nothing
      {"formats/song-alac.m4a", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto file = Fingerprint(c.Name);
    EXPECT_EQ(file->Channels != 0, c.Analysable);
    EXPECT_EQ(file->FingerPrint->Valid(), c.Analysable);
    EXPECT_EQ(Finder->Progress, static_cast<int>(&c - cases) + 1);  // counted when each task starts
  }
}

TEST_F(FingerprintTaskTest, PropertiesAndLogLines) {
  VL_REQUIRE_FIXTURES();
  const auto wav = Fingerprint("lengths/len30.0.wav");
  EXPECT_EQ(wav->Channels, 2);
  EXPECT_EQ(wav->SampleRate, 44100);
  EXPECT_EQ(wav->BitsPerSample, 16);
  EXPECT_EQ(wav->Duration, 30);
  EXPECT_EQ(wav->FingerPrint->Length(), 900);
  // Size x 8 / (Duration x 1000), halves to even.
  EXPECT_EQ(wav->BitRate, static_cast<int>(std::nearbyint(wav->Size * 8.0 / 30000.0)));

  const auto broken = Fingerprint("broken/random.mp3");
  const std::string p1 = wav->GetDisplayFullName(), p2 = broken->GetDisplayFullName();
  const std::string log = LogText();
  EXPECT_NE(log.find("Loading \"" + p1 + "\"\r\nLoaded \"" + p1 + "\"\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Loading \"" + p2 + "\"\r\n*** ERROR Loading *** \"" + p2 + "\"; Error: "),
            std::string::npos)
      << log;
}

TEST_F(FingerprintTaskTest, StoresNewFingerprintsOnlyAndLeavesFilesAloneAfterStop) {
  VL_REQUIRE_FIXTURES();
  {
    std::lock_guard<std::mutex> lock(CacheLock);
    Cache = std::make_unique<TStorage>(vltest::MakeTempDir("cache").string(), "Task");
  }
  const auto good = Fingerprint("formats/song.ogg", true);
  const auto shortFile = Fingerprint("lengths/len29.9.wav", true);
  EXPECT_NE(Cache->Lookup(good->GetDisplayFullName()), nullptr);
  EXPECT_EQ(Cache->Lookup(shortFile->GetDisplayFullName()), nullptr);
  // Only the caller decides: a fingerprint not asked for stays out of the open cache.
  const auto unasked = Fingerprint("formats/song.flac");
  EXPECT_NE(unasked->Channels, 0);
  EXPECT_EQ(Cache->Lookup(unasked->GetDisplayFullName()), nullptr);

  AbortScan = true;
  const auto late = Fingerprint("formats/song.mp3", true);
  EXPECT_EQ(late->Channels, 0);
  EXPECT_EQ(late->Duration, 0);  // untouched
  EXPECT_EQ(Cache->Lookup(late->GetDisplayFullName()), nullptr);
}
