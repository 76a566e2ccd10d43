// Choosing the decoder family by extension.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/scan/CreateAudioStream.h"
#include "support/TestSupport.h"

namespace {

constexpr std::array<const char*, 11> kFamilies{"Core", "Flac", "Wma",  "Wv",  "Mpc", "Aac",
                                                "Mp4",  "Ac3",  "Alac", "Ape", "Tta"};

// Accepting lists the families whose opener returns a handle; Calls, File and Flags record what
// each opener was given.
struct FakeLibrary {
  std::vector<std::string> Calls;
  std::set<std::string> Accepting;
  std::string File;
  std::uint32_t Flags = 0;
};
// A global because the openers are plain function templates that cannot capture state; every case
// resets it before its call.
FakeLibrary g_fake;

template <int I>
AudioHandle FakeOpen(const std::string& file, std::uint32_t flags) {
  g_fake.Calls.push_back(kFamilies[I]);
  g_fake.File = file;
  g_fake.Flags = flags;
  // A refusing family returns 0, which CreateAudioStream passes on as its own failure.
  return g_fake.Accepting.count(kFamilies[I]) ? 100 + I : 0;
}

const TAudioOpeners kFakes{FakeOpen<0>, FakeOpen<1>, FakeOpen<2>, FakeOpen<3>, FakeOpen<4>, FakeOpen<5>,
                           FakeOpen<6>, FakeOpen<7>, FakeOpen<8>, FakeOpen<9>, FakeOpen<10>};

struct Case {
  const char* File;
  std::set<std::string> Accepting;
  std::vector<std::string> Calls;
  AudioHandle Result;
};

TEST(CreateAudioStreamTest, ChoosesTheFamilyByLowerCasedExtension) {
  const std::set<std::string> all(kFamilies.begin(), kFamilies.end());
  // Extensions are lower-cased first, so "A.MP3" and "a.TTA" pick the same families as their
  // lower-case forms. The last case shows that a refusal by the chosen family returns 0 without
  // trying any other.
  const Case cases[] = {
      {"/m/a.mp3", all, {"Core"}, 100},  {"/m/A.MP3", all, {"Core"}, 100},  {"/m/a.Wav", all, {"Core"}, 100},
      {"/m/a.ogg", all, {"Core"}, 100},  {"/m/a.aiff", all, {"Core"}, 100}, {"/m/a.aif", all, {"Core"}, 100},
      {"/m/a.mp2", all, {"Core"}, 100},  {"/m/a.mp1", all, {"Core"}, 100},  {"/m/a.mpa", all, {"Core"}, 100},
      {"/m/a.flac", all, {"Flac"}, 101}, {"/m/a.wma", all, {"Wma"}, 102},   {"/m/a.wv", all, {"Wv"}, 103},
      {"/m/a.mpc", all, {"Mpc"}, 104},   {"/m/a.aac", all, {"Aac"}, 105},   {"/m/a.mp4", all, {"Mp4"}, 106},
      {"/m/a.ac3", all, {"Ac3"}, 107},   {"/m/a.ape", all, {"Ape"}, 109},   {"/m/a.TTA", all, {"Tta"}, 110},
      {"/m/a.mp3", {}, {"Core"}, 0},  // refused: no other family is tried
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    g_fake = FakeLibrary{{}, c.Accepting, {}, 0};
    EXPECT_EQ(CreateAudioStream(c.File, 0x80200102, kFakes), c.Result);
    EXPECT_EQ(g_fake.Calls, c.Calls);
    EXPECT_EQ(g_fake.File, c.File);
    // The flags must reach the opener unchanged.
    EXPECT_EQ(g_fake.Flags, 0x80200102u);
  }
}

TEST(CreateAudioStreamTest, M4aFallsThroughMp4AlacAac) {
  const std::vector<std::string> chain{"Mp4", "Alac", "Aac"};
  // For m4a, m4r and m4p, Mp4, Alac and Aac are tried in that order, stopping at the first that
  // accepts. In the second case Mp4 refuses, Alac accepts, so the result is 108 after two calls;
  // in the last none of the three accepts and the result is 0.
  const Case cases[] = {
      {"/m/a.m4a", {"Mp4", "Alac", "Aac"}, {"Mp4"}, 106},
      {"/m/a.m4a", {"Alac", "Aac"}, {"Mp4", "Alac"}, 108},
      {"/m/a.M4R", {"Aac"}, chain, 105},
      {"/m/a.m4p", {"Core", "Flac"}, chain, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    g_fake = FakeLibrary{{}, c.Accepting, {}, 0};
    EXPECT_EQ(CreateAudioStream(c.File, 0x80000000, kFakes), c.Result);
    EXPECT_EQ(g_fake.Calls, c.Calls);
  }
}

TEST(CreateAudioStreamTest, UnknownOrMissingExtensionCallsNothing) {
  // Only the text after the last dot of the file name counts: a folder named like a FLAC file, a
  // ".bak" suffix, a trailing dot and ".mp3x" all give no known extension.
  for (const char* file :
       {"/m/a.xyz", "/m/noext", "/m/album.flac/track", "/m/a.mp3.bak", "/m/a.", "", "/m/.mp3x"}) {
    SCOPED_TRACE(file);
    g_fake = FakeLibrary{{}, {kFamilies.begin(), kFamilies.end()}, {}, 0};
    EXPECT_EQ(CreateAudioStream(file, 0x80200000, kFakes), 0u);
    EXPECT_TRUE(g_fake.Calls.empty());
  }
}

// Every fixture of formats/ opens through the real library, the m4a fall-through included.
TEST(CreateAudioStreamTest, OpensEveryFormatOfTheFixtures) {
  VL_REQUIRE_FIXTURES();
  ASSERT_NE(AudioInit(0, 44100, 0), 0);
  int opened = 0;
  for (const auto& entry : std::filesystem::directory_iterator(vltest::FixturesDir() / "formats")) {
    SCOPED_TRACE(entry.path().string());
    // Without an openers argument the real library opens the file.
    const AudioHandle h = CreateAudioStream(entry.path().string(), 0x80200000);
    EXPECT_NE(h, 0u) << "error " << AudioErrorGetCode();
    AudioChannelInfo info;
    EXPECT_TRUE(AudioChannelGetInfo(h, &info));
    // Every fixture in formats/ is expected to be stereo.
    EXPECT_EQ(info.chans, 2u);
    EXPECT_TRUE(AudioStreamFree(h));
    ++opened;
  }
  // At least 21 files must have opened, so an empty or missing folder cannot pass.
  EXPECT_GE(opened, 21);
  AudioFree();
}

}  // namespace
