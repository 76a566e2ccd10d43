// The twelve auto-check rules on one group at a time, with the two kinds of exclusion: which files
// each checks, and that none ever checks every file of a group or an excluded file.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/results/AutoCheckRules.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/settings/SettingsUnit.h"

namespace {

// Files in "/x/" lie in a listed folder whose files are excluded from auto-check; files named
// "*.wav" match the exclusion settings.
struct TRuleFile {
  std::int32_t BitRate = 320;
  std::int32_t Duration = 200;
  std::int64_t Size = 1000;
  std::uint64_t LastWrite = 133000000000000000ull;
  std::string Name = "a.mp3";
  std::string Folder = "/m/";
};

class AutoCheckRules : public ::testing::Test {
 protected:
  void SetUp() override {
    Options.ExcludeExtList = {"*.wav"};
    Engine.Folders = {TFolderEntry{"/m/", 0}, TFolderEntry{"/x/", flExcludeFromAutoCheck}};
  }

  // The states the rule leaves, one digit per file in group order.
  std::string Run(TAutoCheckType Rule, const std::vector<TRuleFile>& Files) {
    Records.clear();
    TDGroup group;
    for (const TRuleFile& f : Files) {
      const FILETIME t = UInt64ToFileTime(f.LastWrite);
      Records.push_back(std::make_unique<TDImage>(f.Folder, f.Name, f.Size, t, t, t));
      TDImage* r = Records.back().get();
      r->BitRate = f.BitRate;
      r->Duration = f.Duration;
      r->CheckState = fcsUserChecked;  // every rule starts from scratch
      group.Add(r);
    }
    AutoCheckGroup(group, Rule, Engine, Options);
    std::string states;
    for (const TDImage* r : group) states += static_cast<char>('0' + r->CheckState);
    return states;
  }

  TSettings Options{false};
  TDFinder Engine;
  std::vector<std::unique_ptr<TDImage>> Records;
};

TRuleFile Rate(int kbps, std::string Folder = "/m/", std::string Name = "a.mp3") {
  TRuleFile f;
  f.BitRate = kbps;
  f.Folder = std::move(Folder);
  f.Name = std::move(Name);
  return f;
}

TRuleFile Length(int Seconds, int kbps = 320) {
  TRuleFile f;
  f.Duration = Seconds;
  f.BitRate = kbps;
  return f;
}

TRuleFile Sized(std::int64_t Bytes, std::string Folder = "/m/") {
  TRuleFile f;
  f.Size = Bytes;
  f.Folder = std::move(Folder);
  return f;
}

TRuleFile Dated(std::uint64_t FileTime) {
  TRuleFile f;
  f.LastWrite = FileTime;
  return f;
}

TRuleFile Named(std::string Name, std::string Folder = "/m/") {
  TRuleFile f;
  f.Name = std::move(Name);
  f.Folder = std::move(Folder);
  return f;
}

constexpr std::int64_t GB = 1024LL * 1024 * 1024;
constexpr std::uint64_t Day = 864000000000ull;  // in FILETIME units
constexpr std::uint64_t T0 = 133000000000000000ull;

}  // namespace

TEST_F(AutoCheckRules, EachRuleChecksTheWorseFilesAndKeepsOne) {
  const struct {
    const char* What;
    TAutoCheckType Rule;
    std::vector<TRuleFile> Files;
    const char* States;
  } cases[] = {
      {"nothing", acNone, {Rate(128), Rate(320)}, "00"},
      {"lower bit rate: the last of the best is kept",
       acLowerBitrate,
       {Rate(128), Rate(320), Rate(320)},
       "110"},
      {"lower bit rate, best in an excluded folder",
       acLowerBitrate,
       {Rate(128), Rate(320), Rate(320, "/x/")},
       "110"},
      {"lower bit rate, equal rates: nothing", acLowerBitrate, {Rate(320), Rate(320)}, "00"},
      {"shorter duration", acShorterDuration, {Length(200), Length(200), Length(199)}, "101"},
      {"shorter duration, rates differ: nothing",
       acShorterDuration,
       {Length(200, 128), Length(199, 320)},
       "00"},
      {"either rule: equal rates go by duration",
       acLowerBitrateOrShorterDuration,
       {Length(180), Length(200)},
       "10"},
      {"either rule: rates differ go by rate",
       acLowerBitrateOrShorterDuration,
       {Length(300, 128), Length(200, 320)},
       "10"},
      // The excluded first file is still the reference: rates count as different.
      {"either rule, excluded first file sets the reference",
       acLowerBitrateOrShorterDuration,
       {Rate(128, "/x/"), Rate(320), Rate(320)},
       "011"},
      {"smaller sizes, 64-bit", acSmallerSize, {Sized(5 * GB), Sized(1 * GB)}, "01"},
      {"bigger sizes, 64-bit", acBiggerSize, {Sized(5 * GB), Sized(1 * GB), Sized(3 * GB)}, "101"},
      {"older dates", acOlderDate, {Dated(T0), Dated(T0 + Day), Dated(T0 - Day)}, "101"},
      {"older dates, same millisecond: the last is kept", acOlderDate, {Dated(T0), Dated(T0 + 5000)}, "10"},
      // No file reaches the start value (30 December 1899): still one file stays.
      {"older dates, all before 1899", acOlderDate, {Dated(Day), Dated(2 * Day)}, "10"},
      // The file to keep first: a search that never leaves its start value would keep the last file.
      {"newer dates", acNewerDate, {Dated(T0 - Day), Dated(T0), Dated(T0 + Day)}, "011"},
      {"shorter names", acShorterName, {Named("ab.mp3"), Named("abcd.mp3"), Named("a.mp3")}, "101"},
      {"longer names", acLongerName, {Named("a.mp3"), Named("ab.mp3"), Named("abcd.mp3")}, "011"},
      {"shorter paths", acShorterPath, {Named("a.mp3", "/m/"), Named("a.mp3", "/m/deep/")}, "10"},
      {"longer paths", acLongerPath, {Named("a.mp3", "/m/"), Named("a.mp3", "/m/deep/")}, "01"},
      {"one file stays under every rule", acSmallerSize, {Sized(1)}, "0"},
      // With an excluded file in the group every eligible file is checked: the excluded one stays.
      {"excluded by the settings", acSmallerSize, {Sized(1), Named("keep.wav"), Sized(9)}, "101"},
      {"excluded by its folder", acBiggerSize, {Sized(1, "/x/"), Sized(5), Sized(9)}, "011"},
      {"only excluded files", acSmallerSize, {Named("a.wav"), Named("b.wav", "/x/")}, "00"},
      {"an unknown rule", static_cast<TAutoCheckType>(12), {Rate(128), Rate(320)}, "00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.Rule, c.Files), c.States) << c.What;
}

TEST_F(AutoCheckRules, NoRuleChecksAWholeGroupOrAnExcludedFile) {
  std::mt19937 random(20240611);
  const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Few distinct values, so ties, all-equal groups and keys at the start values come up often.
  const std::int32_t rates[] = {0, 128, 320};
  const std::int64_t sizes[] = {0, 1, 5 * GB, INT64_MAX};
  const std::uint64_t times[] = {0, Day, T0, T0 + 1000, T0 + Day};
  const char* const names[] = {"a.mp3", "bb.mp3", "c.wav"};
  const char* const folders[] = {"/m/", "/m/deep/", "/x/"};
  for (int round = 0; round < 3000; ++round) {
    std::vector<TRuleFile> files(static_cast<std::size_t>(1 + pick(6)));
    for (TRuleFile& f : files) {
      f.BitRate = rates[pick(3)];
      f.Duration = pick(3) * 100;
      f.Size = sizes[pick(4)];
      f.LastWrite = times[pick(5)];
      f.Name = names[pick(3)];
      f.Folder = folders[pick(3)];
    }
    const auto rule = static_cast<TAutoCheckType>(pick(12));
    const std::string states = Run(rule, files);
    bool keptOne = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const bool excluded = files[i].Folder == "/x/" || files[i].Name == "c.wav";
      ASSERT_FALSE(excluded && states[i] != '0')
          << "rule " << rule << " checked excluded file " << i << ": " << states;
      ASSERT_TRUE(states[i] == '0' || states[i] == '1') << states;
      keptOne = keptOne || states[i] == '0';
    }
    ASSERT_TRUE(keptOne) << "rule " << rule << " checked every file: " << states;
  }
}
