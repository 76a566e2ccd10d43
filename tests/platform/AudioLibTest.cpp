// The audio library against the generated fixtures (scripts/make-fixtures).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/audio/AudioLib.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Decode-only streams are read by the caller with AudioChannelGetData, never sent to a device; a
// stream opened without AUDIO_STREAM_DECODE refuses such reads, as HandlesAreCheckedAndFreedOnce
// checks.
constexpr std::uint32_t kDecode = AUDIO_UNICODE | AUDIO_STREAM_DECODE;
// Float mono output has 4 bytes per sample, which is why byte counts from these streams are
// divided by 4 to get samples.
constexpr std::uint32_t kDecodeFloatMono = kDecode | AUDIO_SAMPLE_FLOAT | AUDIO_SAMPLE_MONO;
// Flags for the 8000 Hz mixer that DecodeThroughMixer builds; it gives float samples to the caller
// instead of to a device.
constexpr std::uint32_t kMixerFlags = AUDIO_MIXER_END | AUDIO_STREAM_DECODE | AUDIO_SAMPLE_FLOAT;

// Joins a path relative to the fixtures directory; callers pass the result to the open entries and
// compare it with the filename the library reports.
std::string Fixture(const std::string& rel) { return (vltest::FixturesDir() / rel).string(); }

class AudioLibTest : public ::testing::Test {
 protected:
  // Clears any abort flag and restores the 60000 deadline before each test, so a test that changes
  // the interrupt cannot affect the next one.
  void SetUp() override {
    AudioSetInterrupt(nullptr, 60000);
    // Device 0 is enough for decoding, as NoSoundSystemFailsTheDefaultDeviceButNotDecoding shows;
    // a nonzero result means success.
    ASSERT_NE(AudioInit(0, 44100, 0), 0);
  }
  // Tests that call AudioFree themselves initialise the library again before they end, so there is
  // something here to free.
  void TearDown() override { AudioFree(); }
};

// Everything the 8000 Hz mixer gives for a file, with the size of every read.
struct MixerOutput {
  // Mono float samples from every successful read, in order.
  std::vector<float> Samples;
  // Byte count of each nonzero read, used to check that every read but the last fills the whole
  // 32768-byte request.
  std::vector<std::uint32_t> Reads;
  std::uint32_t Error = 0;  // a read result above the request
  int Code = AUDIO_OK;      // the error code of that read
};

// Opens the file as a float mono decode stream, adds it to an 8000 Hz mono mixer with downmix, and
// reads 32768 bytes at a time until the mixer returns 0 or a value larger than the request; both
// handles are freed before returning.
MixerOutput DecodeThroughMixer(AudioCreateFileFn open, const std::string& file) {
  MixerOutput out;
  const AudioHandle stream = open(file, kDecodeFloatMono);
  EXPECT_NE(stream, 0u) << file << " error " << AudioErrorGetCode();
  // A failed open returns an empty output with Error 0; the EXPECT above has already marked the
  // failure.
  if (!stream) return out;
  const AudioHandle mixer = AudioMixerStreamCreate(8000, 1, kMixerFlags);
  EXPECT_TRUE(AudioMixerStreamAddChannel(mixer, stream, AUDIO_MIXER_CHAN_DOWNMIX));
  // 8192 floats hold exactly the 32768 bytes asked for in each read.
  std::vector<float> buffer(8192);
  for (;;) {
    const std::uint32_t n = AudioChannelGetData(mixer, buffer.data(), 32768);
    if (n == 0) break;
    // A result above the request is an error marker, not a byte count; it is stored and nothing
    // from that read is kept.
    if (n > 32768) {
      out.Error = n;
      out.Code = AudioErrorGetCode();
      break;
    }
    out.Reads.push_back(n);
    // Example: a full read of 32768 bytes adds 8192 samples, about 1.02 s at 8000 Hz.
    out.Samples.insert(out.Samples.end(), buffer.begin(), buffer.begin() + n / 4);
  }
  AudioStreamFree(mixer);
  AudioStreamFree(stream);
  return out;
}

// Sign changes per second of a steady tone: twice its frequency.
double ToneFrequency(const std::vector<float>& s, std::size_t from, std::size_t count, double rate) {
  int crossings = 0;
  // Each pair of neighbours on opposite sides of zero counts once; count samples give count - 1
  // pairs.
  for (std::size_t i = from + 1; i < from + count; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
  // Example: a 1000 Hz tone over 64000 samples at 8000 Hz has about 16000 crossings, and 16000 / 2
  // / 8 s gives 1000 Hz.
  return crossings / 2.0 / (count / rate);
}

float Peak(const std::vector<float>& s, std::size_t from, std::size_t count) {
  float peak = 0;
  // The bound on s.size() lets a range that runs past the end, or an empty vector, give the peak
  // of what is there, or 0.
  for (std::size_t i = from; i < from + count && i < s.size(); ++i) peak = std::max(peak, std::fabs(s[i]));
  return peak;
}

struct FileCase {
  const char* File;
  AudioCreateFileFn Open;
};

// ---- every family opens and reports its properties

struct FamilyCase {
  const char* File;
  AudioCreateFileFn Open;
  std::uint32_t Chans;
  float Freq;
  std::uint32_t Bits;
  double Seconds;
  double Tolerance;  // lossy containers estimate their length
};

// Each file is opened with kDecode, and its reported channels, resolution, filename, rate and byte
// length are checked against the table; lossy formats get a tolerance on their duration.
TEST_F(AudioLibTest, EveryFamilyReportsChannelsRateResolutionAndDuration) {
  VL_REQUIRE_FIXTURES();
  const FamilyCase cases[] = {
      {"formats/song.wav", AudioStreamCreateFile, 2, 44100, 16, 35.0, 0.0},
      {"formats/song.mp3", AudioStreamCreateFile, 2, 44100, 16, 35.0, 0.1},
      {"formats/song.mp2", AudioStreamCreateFile, 2, 44100, 16, 35.0, 0.1},
      {"formats/song.mp1", AudioStreamCreateFile, 2, 44100, 16, 35.0, 0.1},
      {"formats/song.mpa", AudioStreamCreateFile, 2, 44100, 16, 35.0, 0.1},
      {"formats/song.ogg", AudioStreamCreateFile, 2, 44100, 16, 35.0, 0.01},
      {"formats/song.aiff", AudioStreamCreateFile, 2, 44100, 16, 35.0, 0.0},
      {"formats/song.aif", AudioStreamCreateFile, 2, 44100, 16, 35.0, 0.0},
      {"formats/song.flac", AudioFlacStreamCreateFile, 2, 44100, 24, 35.0, 0.0},
      {"formats/song.wma", AudioWmaStreamCreateFile, 2, 44100, 16, 35.0, 0.1},
      {"formats/song.wv", AudioWvStreamCreateFile, 2, 44100, 16, 35.0, 0.0},
      {"formats/song.mpc", AudioMpcStreamCreateFile, 2, 44100, 16, 35.0, 0.15},
      {"formats/song.aac", AudioAacStreamCreateFile, 2, 44100, 16, 35.0, 0.1},
      {"formats/song.m4a", AudioAacStreamCreateFile, 2, 44100, 16, 35.0, 0.1},
      {"formats/song.mp4", AudioMp4StreamCreateFile, 2, 44100, 16, 35.0, 0.1},
      {"formats/song.m4a", AudioMp4StreamCreateFile, 2, 44100, 16, 35.0, 0.1},
      {"formats/song.ac3", AudioAc3StreamCreateFile, 2, 44100, 16, 35.0, 0.1},
      {"formats/song-alac.m4a", AudioAlacStreamCreateFile, 2, 44100, 16, 35.0, 0.0},
      {"formats/song.tta", AudioTtaStreamCreateFile, 2, 44100, 16, 35.0, 0.0},
      {"tones/tone1k-mono22050-u8.wav", AudioStreamCreateFile, 1, 22050, 8, 10.0, 0.0},
      {"tones/tone1k-48000-s24.flac", AudioFlacStreamCreateFile, 2, 48000, 24, 10.0, 0.0},
      {"tones/tone1k-6ch.wav", AudioStreamCreateFile, 6, 48000, 16, 10.0, 0.0},
  };
  for (const FamilyCase& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string path = Fixture(c.File);
    // A failed open stops the whole test, so the cases after it are not checked.
    const AudioHandle h = c.Open(path, kDecode);
    ASSERT_NE(h, 0u) << "error " << AudioErrorGetCode();
    AudioChannelInfo info;
    ASSERT_TRUE(AudioChannelGetInfo(h, &info));
    EXPECT_EQ(info.chans, c.Chans);
    EXPECT_EQ(AudioResolutionBits(info), c.Bits);
    EXPECT_EQ(info.filename, path);
    float freq = 0;
    ASSERT_TRUE(AudioChannelGetAttribute(h, AUDIO_ATTRIB_FREQ, &freq));
    EXPECT_EQ(freq, c.Freq);
    // The byte length must be a multiple of Chans * 2 even for 24-bit FLAC, so decoded output here
    // is 16-bit whatever the source resolution.
    const std::uint64_t bytes = AudioChannelGetLength(h, AUDIO_POS_BYTE);
    ASSERT_NE(bytes, AUDIO_LENGTH_ERROR);
    EXPECT_EQ(bytes % (c.Chans * 2), 0u) << "16-bit frames of every channel";
    // Example: 35 s of 44100 Hz stereo at 2 bytes per sample is 6174000 bytes.
    EXPECT_NEAR(AudioChannelBytes2Seconds(h, bytes), c.Seconds, c.Tolerance);
    EXPECT_TRUE(AudioStreamFree(h));
  }
}

// AudioResolutionBits takes origres when it is nonzero; for 0 it reads the flags: 8 for
// AUDIO_SAMPLE_8BITS, 32 for AUDIO_SAMPLE_FLOAT, and 16 otherwise.
TEST_F(AudioLibTest, ResolutionRuleWhenTheCodecDoesNotSay) {
  const struct {
    std::uint32_t OrigRes, Flags, Bits;
  } cases[] = {
      {24, 0, 24}, {0, 0, 16}, {0, AUDIO_SAMPLE_8BITS, 8}, {0, AUDIO_SAMPLE_FLOAT, 32}, {0x10010, 0, 16}};
  for (const auto& c : cases) {
    AudioChannelInfo info;
    info.origres = c.OrigRes;
    info.flags = c.Flags;
    EXPECT_EQ(AudioResolutionBits(info), c.Bits) << c.OrigRes << "/" << c.Flags;
  }
}

// Every entry gives a null handle for another family's file; FILEFORM and CODEC show whether the
// container or the codec inside it was refused.
TEST_F(AudioLibTest, AnEntryRefusesOtherFamilies) {
  VL_REQUIRE_FIXTURES();
  const struct {
    const char* File;
    AudioCreateFileFn Open;
    int Error;
  } cases[] = {
      {"formats/song.flac", AudioStreamCreateFile, AUDIO_ERROR_FILEFORM},
      {"formats/song.mp3", AudioFlacStreamCreateFile, AUDIO_ERROR_FILEFORM},
      {"formats/song.wma", AudioAacStreamCreateFile, AUDIO_ERROR_FILEFORM},
      {"formats/song-alac.m4a", AudioMp4StreamCreateFile, AUDIO_ERROR_CODEC},
      {"formats/song-alac.m4a", AudioAacStreamCreateFile, AUDIO_ERROR_CODEC},
      {"formats/song.m4a", AudioAlacStreamCreateFile, AUDIO_ERROR_CODEC},
      {"formats/song-adts.m4a", AudioMp4StreamCreateFile, AUDIO_ERROR_FILEFORM},
      {"formats/song.wv", AudioTtaStreamCreateFile, AUDIO_ERROR_FILEFORM},
      {"formats/song.ogg", AudioFlacStreamCreateFile, AUDIO_ERROR_CODEC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    EXPECT_EQ(c.Open(Fixture(c.File), kDecode), 0u);
    // The code is read right after the failed open, since the next call may change it.
    EXPECT_EQ(AudioErrorGetCode(), c.Error);
  }
}

// ---- broken and foreign input

TEST_F(AudioLibTest, BrokenAndForeignFilesGiveAnErrorCode) {
  VL_REQUIRE_FIXTURES();
  const FileCase cases[] = {
      {"broken/empty.mp3", AudioStreamCreateFile},        {"broken/empty.flac", AudioFlacStreamCreateFile},
      {"broken/random.mp3", AudioStreamCreateFile},       {"broken/random.flac", AudioFlacStreamCreateFile},
      {"broken/random.m4a", AudioMp4StreamCreateFile},    {"broken/header.flac", AudioFlacStreamCreateFile},
      {"broken/truncated.m4a", AudioMp4StreamCreateFile}, {"broken/no-such-file.mp3", AudioStreamCreateFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    // Opened with the same flags DecodeThroughMixer uses, so a file that gets past this open also
    // gets past the one in the mixer helper.
    const AudioHandle h = c.Open(Fixture(c.File), kDecodeFloatMono);
    if (h == 0) {
      EXPECT_NE(AudioErrorGetCode(), AUDIO_OK);
      continue;
    }
    // Whatever opens must fail while decoding, never end as if it were audio.
    const MixerOutput out = DecodeThroughMixer(c.Open, Fixture(c.File));
    EXPECT_EQ(out.Error, AUDIO_DATA_ERROR);
    EXPECT_NE(out.Code, AUDIO_OK);
    AudioStreamFree(h);
  }
  // A missing file has to be reported as FILEOPEN, not as just any nonzero code like the other
  // broken inputs.
  EXPECT_EQ(AudioStreamCreateFile(Fixture("broken/no-such-file.mp3"), kDecode), 0u);
  EXPECT_EQ(AudioErrorGetCode(), AUDIO_ERROR_FILEOPEN);
}

TEST_F(AudioLibTest, PipesAndDevicesAreNotOpened) {
  const fs::path dir = vltest::MakeTempDir("special");
  ASSERT_EQ(mkfifo((dir / "pipe.mp3").c_str(), 0600), 0);  // an open would wait for a writer
  // A link to a character device behind an ordinary audio name; reading it would never reach an
  // end.
  fs::create_symlink("/dev/zero", dir / "zero.wav");
  fs::create_directory(dir / "folder.mp3");
  for (const char* name : {"pipe.mp3", "zero.wav", "folder.mp3"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(AudioStreamCreateFile((dir / name).string(), kDecode), 0u);
    // All three are refused as FILEOPEN, that is before their contents are looked at.
    EXPECT_EQ(AudioErrorGetCode(), AUDIO_ERROR_FILEOPEN);
  }
}

TEST_F(AudioLibTest, DamagedDataIsAnErrorNotTheEnd) {
  VL_REQUIRE_FIXTURES();
  const MixerOutput out = DecodeThroughMixer(AudioMp4StreamCreateFile, Fixture("broken/damaged.m4a"));
  // More than 8192 samples is over one second at 8000 Hz, so the damage is reported only after
  // real audio came out.
  EXPECT_GT(out.Samples.size(), 8192u);  // the sound before the damage
  EXPECT_EQ(out.Error, AUDIO_DATA_ERROR);
  // BROKEN, not a clean end, tells a caller that the file stopped because of bad data.
  EXPECT_EQ(out.Code, AUDIO_ERROR_BROKEN);
}

TEST_F(AudioLibTest, TruncatedFilesEndEarlyWithoutError) {
  VL_REQUIRE_FIXTURES();
  const FileCase cases[] = {{"broken/truncated.mp3", AudioStreamCreateFile},
                            {"broken/truncated.flac", AudioFlacStreamCreateFile}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const MixerOutput out = DecodeThroughMixer(c.Open, Fixture(c.File));
    EXPECT_EQ(out.Error, 0u);
    // A truncated file ends cleanly with Error 0 after 10 to 25 s of audio at 8000 samples per
    // second.
    EXPECT_GT(out.Samples.size(), 8000u * 10);
    EXPECT_LT(out.Samples.size(), 8000u * 25);
  }
}

TEST_F(AudioLibTest, PlaylistOrConcatScriptNamedMp3OpensNothingElse) {
  VL_REQUIRE_FIXTURES();
  // Both name formats/song.wav, which the core entry opens; through them it must open nothing.
  ASSERT_NE(AudioStreamCreateFile(Fixture("formats/song.wav"), kDecode), 0u);
  const fs::path dir = vltest::MakeTempDir("playlists");
  const std::string song = Fixture("formats/song.wav");
  // Written with the target's absolute path, so a refusal cannot come from a relative path failing
  // to resolve.
  vltest::WriteFile(dir / "abs-playlist.mp3", "#EXTM3U\n#EXTINF:35.0,\n" + song + "\n#EXT-X-ENDLIST\n");
  vltest::WriteFile(dir / "abs-concat.mp3", "ffconcat version 1.0\nfile '" + song + "'\n");
  const std::string files[] = {Fixture("broken/playlist.mp3"), Fixture("broken/concat.mp3"),
                               (dir / "abs-playlist.mp3").string(), (dir / "abs-concat.mp3").string()};
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    for (AudioCreateFileFn open :
         {AudioStreamCreateFile, AudioAacStreamCreateFile, AudioMp4StreamCreateFile}) {
      // Each of the three entries must refuse with FILEFORM instead of following the script to the
      // WAV.
      EXPECT_EQ(open(f, kDecode), 0u);
      EXPECT_EQ(AudioErrorGetCode(), AUDIO_ERROR_FILEFORM);
    }
  }
}

TEST_F(AudioLibTest, NamesAreFileNamesNeverUrls) {
  VL_REQUIRE_FIXTURES();
  const fs::path dir = vltest::MakeTempDir("names");
  const std::string tone = vltest::ReadFile(Fixture("tones/tone1k.wav"));
  for (const char* name :
       {"http:x.wav", "a:b %41|c?.wav", "pipe:0.wav", "file:y.wav", "caf\xc3\xa9 \xff.wav"}) {
    SCOPED_TRACE(name);
    const fs::path file = dir / name;
    vltest::WriteFile(file, tone);
    const AudioHandle h = AudioStreamCreateFile(file.string(), kDecode);
    EXPECT_NE(h, 0u) << "error " << AudioErrorGetCode();
    AudioChannelInfo info;
    EXPECT_TRUE(AudioChannelGetInfo(h, &info));
    // The reported name is byte for byte the name that was passed in.
    EXPECT_EQ(info.filename, file.string());
    AudioStreamFree(h);
  }
}

// ---- the 8000 Hz mixer

TEST_F(AudioLibTest, MixerKeepsAToneAndGives8000SamplesPerSecond) {
  // Tones with different rates, sample formats and channel counts must all come out as 10 s of
  // mono at 8000 Hz with the same pitch and level.
  VL_REQUIRE_FIXTURES();
  const FileCase cases[] = {
      {"tones/tone1k.wav", AudioStreamCreateFile},
      {"tones/tone1k-mono22050-u8.wav", AudioStreamCreateFile},
      {"tones/tone1k-48000-s24.flac", AudioFlacStreamCreateFile},
      {"tones/tone1k-6ch.wav", AudioStreamCreateFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const MixerOutput out = DecodeThroughMixer(c.Open, Fixture(c.File));
    ASSERT_EQ(out.Error, 0u);
    EXPECT_EQ(out.Samples.size(), 80000u);  // 10.0 s
    // Measured from 1 s to 9 s, leaving out the first and last second.
    EXPECT_NEAR(ToneFrequency(out.Samples, 8000, 8000 * 8, 8000), 1000.0, 1.0);
    // The mean of equal channels is the channel: no surround mixing levels.
    EXPECT_NEAR(Peak(out.Samples, 8000, 8000), 0.5, 0.02);
  }
}

// Every read except the last must be a full 32768 bytes, and the sample count must match the file
// length exactly: 30.0 s gives 240000 samples and 29.9 s gives 239200.
TEST_F(AudioLibTest, MixerHandsOutWholeChunksAndFlushesTheResampler) {
  VL_REQUIRE_FIXTURES();
  const struct {
    const char* File;
    AudioCreateFileFn Open;
    std::size_t Samples;
  } cases[] = {
      {"lengths/len30.0.wav", AudioStreamCreateFile, 240000},
      {"lengths/len30.0.flac", AudioFlacStreamCreateFile, 240000},
      {"lengths/len29.9.wav", AudioStreamCreateFile, 239200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const MixerOutput out = DecodeThroughMixer(c.Open, Fixture(c.File));
    ASSERT_EQ(out.Error, 0u);
    EXPECT_EQ(out.Samples.size(), c.Samples);
    // ASSERT stops at the first short read instead of reporting every later one.
    for (std::size_t i = 0; i + 1 < out.Reads.size(); ++i) ASSERT_EQ(out.Reads[i], 32768u) << "read " << i;
    // The last samples are sound, not padding: the tail came out of the resampler.
    EXPECT_GT(Peak(out.Samples, out.Samples.size() - 400, 400), 0.05f);
  }
  const AudioHandle h = AudioStreamCreateFile(Fixture("lengths/len30.0.wav"), kDecode);
  // The byte length of a 30.0 s WAV converts back to exactly 30.0 s.
  EXPECT_EQ(AudioChannelBytes2Seconds(h, AudioChannelGetLength(h, AUDIO_POS_BYTE)), 30.0);
  const AudioHandle s = AudioStreamCreateFile(Fixture("lengths/len29.9.wav"), kDecode);
  // Truncating the 29.9 s length gives 29, so the length is not rounded up to a whole second.
  EXPECT_EQ(std::trunc(AudioChannelBytes2Seconds(s, AudioChannelGetLength(s, AUDIO_POS_BYTE))), 29.0);
}

// Raw ADTS and Musepack only guess their length; it is counted, and the stream then still starts at
// its first sample.
TEST_F(AudioLibTest, CountedLengthAndDecodedSamplesAgree) {
  // The reported length and the decoded sample count must both be about 35 s, and audio must start
  // at once.
  VL_REQUIRE_FIXTURES();
  const FileCase cases[] = {{"formats/song.aac", AudioAacStreamCreateFile},
                            {"formats/song.mpc", AudioMpcStreamCreateFile},
                            {"formats/song.mp3", AudioStreamCreateFile}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const AudioHandle h = c.Open(Fixture(c.File), kDecode);
    const double seconds = AudioChannelBytes2Seconds(h, AudioChannelGetLength(h, AUDIO_POS_BYTE));
    // The handle used for the length is freed before the decode, which opens its own handle.
    AudioStreamFree(h);
    const MixerOutput out = DecodeThroughMixer(c.Open, Fixture(c.File));
    EXPECT_NEAR(seconds, 35.0, 0.15);
    EXPECT_NEAR(out.Samples.size() / 8000.0, 35.0, 0.05);
    // 800 samples are the first 0.1 s at 8000 Hz.
    EXPECT_GT(Peak(out.Samples, 0, 800), 0.05f) << "the first 0.1 s is there";
  }
}

// The files are decoded one after another, then all four at once on separate threads, and each
// parallel result must be exactly equal to its serial one.
TEST_F(AudioLibTest, MixerGivesTheSameSamplesOnEveryRunAndThread) {
  VL_REQUIRE_FIXTURES();
  const FileCase files[] = {{"formats/song.mp3", AudioStreamCreateFile},
                            {"formats/song.ogg", AudioStreamCreateFile},
                            {"formats/song.m4a", AudioMp4StreamCreateFile},
                            {"formats/song.wma", AudioWmaStreamCreateFile}};
  std::vector<MixerOutput> serial;
  for (const auto& f : files) serial.push_back(DecodeThroughMixer(f.Open, Fixture(f.File)));
  // Sized before the threads start, so each thread writes only its own element and the vector is
  // never reallocated.
  std::vector<MixerOutput> parallel(std::size(files));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < std::size(files); ++i) {
    threads.emplace_back([&, i] { parallel[i] = DecodeThroughMixer(files[i].Open, Fixture(files[i].File)); });
  }
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(files[i].File);
    // Checks that the serial output is more than 34 s long, so the comparison below cannot pass on
    // two empty vectors.
    ASSERT_GT(serial[i].Samples.size(), 8000u * 34);
    EXPECT_TRUE(serial[i].Samples == parallel[i].Samples);
  }
}

// ---- decode-only streams: seeking and interruption

// The lag, in frames of 2 channels, at which part[from..] best matches whole around the same place.
int BestLag(const std::vector<float>& part, const float* whole, std::size_t from) {
  // Tries every lag from -300 to 300 frames and keeps the one with the smallest sum of squared
  // differences; on a tie the earlier, more negative lag is kept. whole needs 300 frames of room
  // on both sides of the compared range.
  int best = 0;
  double bestError = 1e30;
  for (int lag = -300; lag <= 300; ++lag) {
    double error = 0;
    for (std::size_t i = from * 2; i < part.size(); ++i) {
      // The index moves by lag * 2 because the samples are interleaved stereo.
      const double d = part[i] - whole[static_cast<std::ptrdiff_t>(i) + lag * 2];
      error += d * d;
    }
    if (error < bestError) bestError = error, best = lag;
  }
  return best;
}

// The first 12 s are decoded in one pass, then a second handle seeks to 7.25, 0.5 and 10.0 s in
// that order, going forward and back; each 32768-byte read after a seek is compared with the same
// place in the first pass.
TEST_F(AudioLibTest, SeekLandsWhereAsked) {
  VL_REQUIRE_FIXTURES();
  const struct {
    const char* File;
    AudioCreateFileFn Open;
    int Lag;  // -1: the same samples (lossless); else the largest lag, in frames, once a lossy decoder
              // settled
  } cases[] = {{"formats/song.wav", AudioStreamCreateFile, -1},
               {"formats/song.flac", AudioFlacStreamCreateFile, -1},
               {"formats/song.wv", AudioWvStreamCreateFile, -1},
               {"formats/song.mp3", AudioStreamCreateFile, 0},
               // Raw AC-3 times its frames in 90 kHz ticks, which 1536 samples at 44.1 kHz do not fill.
               {"formats/song.ac3", AudioAc3StreamCreateFile, 150}};
  constexpr std::uint32_t flags = kDecode | AUDIO_SAMPLE_FLOAT;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const AudioHandle whole = c.Open(Fixture(c.File), flags);
    // 12 s of 44100 Hz stereo floats, enough for the 10 s seek plus its 4096-frame read and the
    // 300-frame lag.
    std::vector<float> all(44100 * 2 * 12);
    std::size_t got = 0;
    while (got < all.size()) {
      // Asks for at most 32768 bytes and never for more than the room left in all.
      const auto want = static_cast<std::uint32_t>(std::min<std::size_t>(32768, (all.size() - got) * 4));
      const std::uint32_t n = AudioChannelGetData(whole, all.data() + got, want);
      ASSERT_GT(n, 0u);
      ASSERT_LE(n, want);
      // got counts floats, and the 4-byte floats match the byte count returned.
      got += n / 4;
    }
    const AudioHandle h = c.Open(Fixture(c.File), flags);
    for (double seconds : {7.25, 0.5, 10.0}) {
      const std::uint64_t pos = AudioChannelSeconds2Bytes(h, seconds);
      // Example: 7.25 s is 319725 frames, times 8 bytes for two float channels gives 2557800, and
      // pos / 4 = 639450 is the float index in all.
      ASSERT_EQ(pos, static_cast<std::uint64_t>(seconds * 44100) * 8);
      ASSERT_TRUE(AudioChannelSetPosition(h, pos, AUDIO_POS_BYTE));
      EXPECT_EQ(AudioChannelGetPosition(h, AUDIO_POS_BYTE), pos);
      std::vector<float> part(8192);
      // 32768 bytes is 4096 frames; a shorter read after a seek fails the test.
      ASSERT_EQ(AudioChannelGetData(h, part.data(), 32768), 32768u);
      if (c.Lag < 0)
        EXPECT_EQ(std::memcmp(part.data(), all.data() + pos / 4, 32768), 0) << "at " << seconds << " s";
      else
        EXPECT_LE(std::abs(BestLag(part, all.data() + pos / 4, 2048)), c.Lag) << "at " << seconds << " s";
      EXPECT_EQ(AudioChannelGetPosition(h, AUDIO_POS_BYTE), pos + 32768);
    }
    // 36 s is past the end of the 35 s song, so the seek fails with POSITION.
    EXPECT_FALSE(AudioChannelSetPosition(h, AudioChannelSeconds2Bytes(h, 36.0), AUDIO_POS_BYTE));
    EXPECT_EQ(AudioErrorGetCode(), AUDIO_ERROR_POSITION);
  }
}

// Once the abort flag is raised, reads and opens fail with ABORTED; clearing the flag lets the
// same handle read again. A separate 1 ms deadline has to abort a single long read.
TEST_F(AudioLibTest, AbortFlagAndDeadlineInterruptDecoding) {
  VL_REQUIRE_FIXTURES();
  std::atomic<bool> abort{false};
  AudioSetInterrupt(&abort, 60000);
  const AudioHandle h = AudioStreamCreateFile(Fixture("formats/song.mp3"), kDecode);
  ASSERT_NE(h, 0u);
  std::vector<char> buffer(32768);
  ASSERT_EQ(AudioChannelGetData(h, buffer.data(), 32768), 32768u);
  abort = true;
  EXPECT_EQ(AudioChannelGetData(h, buffer.data(), 32768), AUDIO_DATA_ERROR);
  EXPECT_EQ(AudioErrorGetCode(), AUDIO_ERROR_ABORTED);
  EXPECT_EQ(AudioStreamCreateFile(Fixture("formats/song.mp3"), kDecode), 0u);
  EXPECT_EQ(AudioErrorGetCode(), AUDIO_ERROR_ABORTED);
  abort = false;
  // The handle still works after the aborted read.
  EXPECT_EQ(AudioChannelGetData(h, buffer.data(), 32768), 32768u);

  // Decoding all 35 s in one read takes far longer than a deadline of 1 ms.
  AudioSetInterrupt(nullptr, 1);
  // 6174000 bytes: the whole 35 s of 16-bit stereo at 44100 Hz in one request.
  std::vector<char> whole(35 * 44100 * 2 * 2);
  EXPECT_EQ(AudioChannelGetData(h, whole.data(), static_cast<std::uint32_t>(whole.size())), AUDIO_DATA_ERROR);
  EXPECT_EQ(AudioErrorGetCode(), AUDIO_ERROR_ABORTED);
  // Restores the deadline that SetUp sets, so TearDown and later tests are not cut short.
  AudioSetInterrupt(nullptr, 60000);
}

// ---- handles and misuse

TEST_F(AudioLibTest, HandlesAreCheckedAndFreedOnce) {
  // The same file opened for decoding and for playback gives two different handles, and each
  // refuses what the other kind allows. A freed or zero handle is reported as HANDLE, and after
  // AudioFree opens fail with INIT.
  VL_REQUIRE_FIXTURES();
  const AudioHandle h = AudioStreamCreateFile(Fixture("tones/tone1k.wav"), kDecode);
  ASSERT_NE(h, 0u);
  const AudioHandle play = AudioStreamCreateFile(Fixture("tones/tone1k.wav"), AUDIO_UNICODE);
  ASSERT_NE(play, 0u);
  EXPECT_NE(h, play);
  char buffer[64];
  EXPECT_EQ(AudioChannelGetData(play, buffer, sizeof buffer), AUDIO_DATA_ERROR);  // not decode-only
  EXPECT_FALSE(AudioChannelPlay(h, true));
  // Playing a decode-only stream fails with DECODE.
  EXPECT_EQ(AudioErrorGetCode(), AUDIO_ERROR_DECODE);
  EXPECT_FALSE(AudioChannelPlay(play, true));  // device 0: no sound
  EXPECT_EQ(AudioErrorGetCode(), AUDIO_ERROR_DRIVER);
  EXPECT_TRUE(AudioStreamFree(h));
  // Freeing a second time fails, so each handle is freed only once.
  EXPECT_FALSE(AudioStreamFree(h));
  EXPECT_EQ(AudioErrorGetCode(), AUDIO_ERROR_HANDLE);
  AudioChannelInfo info;
  EXPECT_FALSE(AudioChannelGetInfo(h, &info));
  EXPECT_EQ(AudioChannelGetLength(0, AUDIO_POS_BYTE), AUDIO_LENGTH_ERROR);
  EXPECT_EQ(AudioErrorGetCode(), AUDIO_ERROR_HANDLE);
  AudioFree();
  EXPECT_EQ(AudioStreamCreateFile(Fixture("tones/tone1k.wav"), kDecode), 0u);
  EXPECT_EQ(AudioErrorGetCode(), AUDIO_ERROR_INIT);
}

// An SDL_AUDIODRIVER that does not exist makes the default device (-1) fail with DRIVER, while
// device 0 still initialises because it needs no device.
TEST_F(AudioLibTest, NoSoundSystemFailsTheDefaultDeviceButNotDecoding) {
  AudioFree();
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(AudioInit(-1, 44100, 0), 0);
  EXPECT_EQ(AudioErrorGetCode(), AUDIO_ERROR_DRIVER);
  EXPECT_NE(AudioInit(0, 44100, 0), 0);  // decoding needs no device
  // The dummy driver is set again so later tests in this process get a working silent device.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// ---- playback, captured by SDL's disk driver

struct Capture {
  // Float samples read back from the file that SDL's disk driver wrote.
  std::vector<float> Samples;
  // How far the position moved, in bytes, from the point the seek set.
  std::uint64_t Position = 0;
};

// Selects the disk driver and its output file before AudioInit, then plays the file, seeks to 2 s,
// waits until 0.2 s more has been taken, pauses, records the position, stops and frees the
// library. The raw file is read only after AudioFree has shut the device down; callers must have
// freed the library first.
Capture PlayAndCapture(const fs::path& file, float volume, const fs::path& raw) {
  Capture c;
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  EXPECT_NE(AudioInit(-1, 44100, 0), 0);
  const AudioHandle h = AudioStreamCreateFile(file.string(), AUDIO_UNICODE | AUDIO_SAMPLE_FLOAT);
  EXPECT_NE(h, 0u);
  EXPECT_TRUE(AudioChannelSetAttribute(h, AUDIO_ATTRIB_VOL, volume));
  EXPECT_TRUE(AudioChannelPlay(h, true));
  // With float stereo at 44100 Hz, 2.0 s is 2 * 44100 * 8 = 705600 bytes.
  const std::uint64_t from = AudioChannelSeconds2Bytes(h, 2.0);
  EXPECT_TRUE(AudioChannelSetPosition(h, from, AUDIO_POS_BYTE));
  EXPECT_EQ(AudioChannelIsActive(h), AUDIO_ACTIVE_PLAYING);
  // Until the device has taken a fifth of a second.
  EXPECT_TRUE(vltest::WaitUntil([&] {
    return AudioChannelGetPosition(h, AUDIO_POS_BYTE) >= from + AudioChannelSeconds2Bytes(h, 0.2);
  }));
  EXPECT_TRUE(AudioChannelPause(h));
  EXPECT_EQ(AudioChannelIsActive(h), AUDIO_ACTIVE_PAUSED);
  // The position is read while paused, so it no longer moves between the check above and here.
  c.Position = AudioChannelGetPosition(h, AUDIO_POS_BYTE) - from;
  EXPECT_TRUE(AudioChannelStop(h));
  EXPECT_EQ(AudioChannelIsActive(h), AUDIO_ACTIVE_STOPPED);
  AudioFree();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string bytes = vltest::ReadFile(raw);
  // A trailing partial float, if there is one, is dropped.
  c.Samples.resize(bytes.size() / 4);
  std::memcpy(c.Samples.data(), bytes.data(), c.Samples.size() * 4);
  return c;
}

TEST_F(AudioLibTest, EveryFamilyPlaysAndRestarts) {
  VL_REQUIRE_FIXTURES();
  AudioFree();
  // Device -1 opens the default device, which is what playback needs.
  ASSERT_NE(AudioInit(-1, 44100, 0), 0);  // SDL's silent driver in tests
  const FileCase cases[] = {
      {"formats/song.mp3", AudioStreamCreateFile},      {"formats/song.mp2", AudioStreamCreateFile},
      {"formats/song.ogg", AudioStreamCreateFile},      {"formats/song.aiff", AudioStreamCreateFile},
      {"formats/song.flac", AudioFlacStreamCreateFile}, {"formats/song.wma", AudioWmaStreamCreateFile},
      {"formats/song.wv", AudioWvStreamCreateFile},     {"formats/song.mpc", AudioMpcStreamCreateFile},
      {"formats/song.aac", AudioAacStreamCreateFile},   {"formats/song.m4a", AudioMp4StreamCreateFile},
      {"formats/song.ac3", AudioAc3StreamCreateFile},   {"formats/song-alac.m4a", AudioAlacStreamCreateFile},
      {"formats/song.tta", AudioTtaStreamCreateFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const AudioHandle h = c.Open(Fixture(c.File), AUDIO_UNICODE | AUDIO_SAMPLE_FLOAT);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(AudioChannelPlay(h, true)) << AudioErrorGetCode();
    EXPECT_TRUE(vltest::WaitUntil([h] { return AudioChannelGetPosition(h, AUDIO_POS_BYTE) > 0; }));
    EXPECT_EQ(AudioChannelIsActive(h), AUDIO_ACTIVE_PLAYING);
    // Calling play again with restart set must succeed and go back to near the start.
    EXPECT_TRUE(AudioChannelPlay(h, true)) << "restart: " << AudioErrorGetCode();
    // Less than 0.1 s in after the restart, not where the first play had got to.
    EXPECT_LT(AudioChannelGetPosition(h, AUDIO_POS_BYTE), AudioChannelSeconds2Bytes(h, 0.1));
    EXPECT_TRUE(AudioStreamFree(h));
  }
  AudioFree();
  // Back to device 0, the state that SetUp creates and TearDown expects.
  ASSERT_NE(AudioInit(0, 44100, 0), 0);
}

TEST_F(AudioLibTest, VolumeScalesWhatThePreviewPlays) {
  VL_REQUIRE_FIXTURES();
  // PlayAndCapture initialises the library itself with the disk driver, so the one from SetUp is
  // freed first.
  AudioFree();
  const fs::path dir = vltest::MakeTempDir("capture");
  const Capture full = PlayAndCapture(Fixture("tones/tone1k.wav"), 1.0f, dir / "full.raw");
  const Capture quarter = PlayAndCapture(Fixture("tones/tone1k.wav"), 0.25f, dir / "quarter.raw");
  ASSERT_GT(full.Samples.size(), 4410u);
  ASSERT_GT(quarter.Samples.size(), 4410u);
  // At full volume the tone peaks at 0.5; at 0.25 the peak is 0.125.
  EXPECT_NEAR(Peak(full.Samples, 0, full.Samples.size()), 0.5, 0.01);
  EXPECT_NEAR(Peak(quarter.Samples, 0, quarter.Samples.size()), 0.125, 0.005);
  // From the position set, it moved on with what was played, in bytes of 2 float channels at 44100 Hz.
  EXPECT_GT(full.Position, 44100u * 8 / 10);
  EXPECT_LT(full.Position, 44100u * 8 * 3);
  // A multiple of 8, so the position stays on whole frames of two float channels.
  EXPECT_EQ(full.Position % 8, 0u);
  // Initialises device 0 again, as SetUp left it.
  ASSERT_NE(AudioInit(0, 44100, 0), 0);
}

}  // namespace
