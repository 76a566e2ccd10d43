// Comparison by identical content, equal size and similar tags, and the properties and tags read from
// real files through the audio layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/MemPools.h"
#include "engine/results/DFinder.h"
#include "engine/scan/CreateAudioStream.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/audio/AudioLib.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The first content block is Block0 bytes and each later block Block1 bytes. A file of Block0 +
// Block1 + 1 bytes therefore has three blocks, and its third block starts at offset Block0 +
// Block1.
constexpr std::int64_t Block0 = 32768;
constexpr std::int64_t Block1 = 1048576;

struct CompareTest : ::testing::Test {
  TSettings Options{false};
  // Captured when the fixture is constructed, before SetUp points the global at Options, so
  // TearDown puts back whatever settings were active before the test.
  TSettings* Saved = Settings;
  TDFinder Engine;
  // Three buffers, each large enough for the longest block, shared by every comparison in a test.
  TByteArrayPool Pool{3, static_cast<std::size_t>(Block1)};
  fs::path Dir = vltest::MakeTempDir("cmp");

  void SetUp() override { Settings = &Options; }
  void TearDown() override { Settings = Saved; }

  // The record gets zeroed file times, and the file need not exist, which is enough for the size
  // comparison. The returned pointer is owned by Engine.Files and stays valid until Files is
  // cleared.
  TDImage* Add(const std::string& name, std::int64_t size) {
    Engine.Files.push_back(
        std::make_unique<TDImage>(Dir.string(), name, size, FILETIME{}, FILETIME{}, FILETIME{}));
    return Engine.Files.back().get();
  }
  // Writes the bytes first, then records their exact length as the size, so the record and the
  // file on disk agree.
  TDImage* AddWritten(const std::string& name, const std::string& bytes) {
    vltest::WriteFile(Dir / name, bytes);
    return Add(name, static_cast<std::int64_t>(bytes.size()));
  }
  // Every pair once, in list order, as the scan's comparison loop does.
  void CompareAll(const TDFinder::TCompareOptions& o) {
    for (std::size_t i = 0; i + 1 < Engine.Files.size(); ++i)
      for (std::size_t j = i + 1; j < Engine.Files.size(); ++j)
        Engine.ComparePair(*Engine.Files[i], *Engine.Files[j], o, Pool);
  }
  // Renders each group as its ID, a colon, then each name followed by a blank, e.g. "1:a.mp3 b.mp3
  // ". Expected strings therefore end in a space.
  std::vector<std::string> Groups() const {
    std::vector<std::string> out;
    for (const auto& g : Engine.Groups) {
      std::string text = std::to_string(g->ID) + ":";
      for (const TDImage* f : *g) text += f->Name + " ";
      out.push_back(text);
    }
    return out;
  }
};

// Deterministic per seed: two calls with the same n and seed return the same bytes, which is how
// exact copies are made.
std::string Noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

TEST_F(CompareTest, IdenticalContentAtBlockBoundariesReadsNoFurtherThanNeeded) {
  struct {
    const char* Name;
    std::int64_t Size;
    std::int64_t Changed;  // -1: an exact copy
    std::size_t BlocksRead;
  } cases[] = {
      {"OneBlockCopy", Block0, -1, 1},
      {"OneBlockLastByte", Block0, Block0 - 1, 1},
      {"FirstByte", Block0 + Block1 + 1, 0, 1},
      {"LastByteOfFirstBlock", Block0 + Block1 + 1, Block0 - 1, 1},
      {"FirstByteOfSecondBlock", Block0 + Block1 + 1, Block0, 2},
      {"OneByteThirdBlock", Block0 + Block1 + 1, Block0 + Block1, 3},
      {"ThreeBlockCopy", Block0 + Block1 + 1, -1, 3},
  };
  TDFinder::TCompareOptions o;
  o.FindMode = fmIdenticalFiles;
  // Each case clears Groups and Files so hashes cached by the previous case cannot carry over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Engine.Groups.clear();
    Engine.Files.clear();
    std::string bytes = Noise(static_cast<std::size_t>(c.Size), 7);
    TDImage* a = AddWritten(std::string(c.Name) + "-a.mp3", bytes);
    // The change is applied only after a is written, so a keeps the original bytes and b differs
    // in that one byte; Changed of -1 leaves b an exact copy.
    if (c.Changed >= 0) bytes[static_cast<std::size_t>(c.Changed)] ^= 0x20;
    TDImage* b = AddWritten(std::string(c.Name) + "-b.mp3", bytes);
    Engine.ComparePair(*a, *b, o, Pool);
    EXPECT_EQ(Engine.Groups.size(), c.Changed < 0 ? 1u : 0u);
    // The count of stored hashes shows how far reading went. A change at offset Block0 leaves the
    // first blocks equal and the second different, so both files stop after 2 blocks. An exact
    // three-block copy must hash all 3.
    EXPECT_EQ(a->BlockHashes.size(), c.BlocksRead);
    EXPECT_EQ(b->BlockHashes.size(), c.BlocksRead);
  }
}

TEST_F(CompareTest, IdenticalFilesNeedEqualSizesAndReadableContent) {
  TDFinder::TCompareOptions o;
  o.FindMode = fmIdenticalFiles;
  // Three blocks, with 10 bytes in the third, so a full comparison reads past the first block.
  const std::string bytes = Noise(Block0 + Block1 + 10, 3);
  TDImage* a = AddWritten("a.mp3", bytes);
  TDImage* b = AddWritten("b.mp3", bytes);
  // One byte longer, so it is never grouped with the equal-sized copies.
  AddWritten("c.mp3", bytes + "x");
  TDImage* d = AddWritten("d.mp3", bytes);
  // A copy that vanishes after its first block was hashed is not identical to anything.
  ASSERT_TRUE(d->CalcBlockHashes(Pool, 0));
  // d's first-block hash now matches a and b, but its later blocks can no longer be read, and the
  // expected groups leave it out.
  fs::remove(Dir / "d.mp3");
  CompareAll(o);
  EXPECT_EQ(Groups(), (std::vector<std::string>{"1:a.mp3 b.mp3 "}));
  EXPECT_EQ(a->Similarity, 1.0f);
  EXPECT_EQ(b->Similarity, 1.0f);
}

// Trace of CompareAll: a against b is the first equal pair and opens group 1. x against y, found
// while i is 1, opens group 2. a against c then adds c to group 1. z, alone at 30, gets no group.
TEST_F(CompareTest, EqualSizesFormOneGroupPerSize) {
  TDFinder::TCompareOptions o;
  o.FindMode = fmFileSize;
  Add("a", 10);
  Add("x", 20);
  Add("b", 10);
  Add("y", 20);
  Add("c", 10);
  Add("z", 30);
  CompareAll(o);
  EXPECT_EQ(Groups(), (std::vector<std::string>{"1:a b c ", "2:x y "}));
  // Grouped files are expected at similarity 1 and the lone z at 0.
  for (const auto& f : Engine.Files) EXPECT_EQ(f->Similarity, f->Group ? 1.0f : 0.0f) << f->Name;
}

// Aggregate initialization follows the field order Artist, Album, Title, Genre. {"Band", nullptr,
// "abcd"} therefore sets artist and title and leaves album absent.
struct TTags4 {
  const char* Artist = nullptr;  // nullptr: the file has no such tag
  const char* Album = nullptr;
  const char* Title = nullptr;
  const char* Genre = nullptr;
};

// A null text marks the tag absent: flag false, value empty. An empty string is a tag that is
// present but empty.
void SetTags(TDImage& f, const TTags4& t) {
  auto set = [](std::string& value, bool& has, const char* text) {
    has = text != nullptr;
    value = text ? text : "";
  };
  set(f.Artist, f.HasArtist, t.Artist);
  set(f.Album, f.HasAlbum, t.Album);
  set(f.Title, f.HasTitle, t.Title);
  set(f.Genre, f.HasGenre, t.Genre);
}

// In TitleBelowItsThreshold, "abcd" and "abcx" differ in one of four characters and stay apart at
// 80. In TitleAtNinetyJoins, one of ten differs, and b's expected title similarity is 0.9.
// CaseCountsBelow100 expects 1/3 when only the middle letter of "Abc" and "abd" is equal.
TEST_F(CompareTest, SimilarTags) {
  struct {
    const char* Name;
    std::uint8_t TagTypes;
    float Artist, Title;  // thresholds; album and genre stay at 100
    TTags4 A, B;
    bool Joined;
    float ArtistSim, AlbumSim, TitleSim, GenreSim;  // of B when joined
  } cases[] = {
      {"CaseDoesNotMatterAt100", ttArtist, 100, 100, {"Quartet"}, {"QUARTET"}, true, 1, 0, 0, 0},
      {"TrailingBlankMattersAt100", ttArtist, 100, 100, {"Quartet"}, {"Quartet "}, false, 0, 0, 0, 0},
      {"OnlyAsciiLettersFoldAt100",
       ttArtist,
       100,
       100,
       {"\xC3\x84rger"},
       {"\xC3\xA4rger"},
       false,
       0,
       0,
       0,
       0},
      {"CaseCountsBelow100", ttArtist, 30, 100, {"Abc"}, {"abd"}, true, 1.0f / 3, 0, 0, 0},
      {"TitleBelowItsThreshold",
       ttArtist | ttTitle,
       100,
       80,
       {"Band", nullptr, "abcd"},
       {"band", nullptr, "abcx"},
       false,
       0,
       0,
       0,
       0},
      {"TitleAtNinetyJoins",
       ttArtist | ttTitle,
       100,
       80,
       {"Band", nullptr, "abcdefghij"},
       {"Band", nullptr, "abcdefghix"},
       true,
       1,
       0,
       0.9f,
       0},
      {"UnselectedTagIsNotCompared", ttArtist, 100, 100, {"Band", "One"}, {"Band", "Two"}, true, 1, 0, 0, 0},
      {"SelectedTagMissingInOneFileNeitherRejectsNorCounts",
       ttArtist | ttTitle,
       100,
       100,
       {"Band", nullptr, "x"},
       {"Band"},
       true,
       1,
       0,
       0,
       0},
      {"NoTagsAtAll", ttAll, 100, 100, {}, {}, false, 0, 0, 0, 0},
      {"TagsOnOneSideOnly", ttAll, 100, 100, {"Band"}, {}, false, 0, 0, 0, 0},
      {"OnlyEmptyTags", ttAll, 100, 100, {"", ""}, {"", ""}, false, 0, 0, 0, 0},
      {"EmptyTagsCountOnceOneValueIsThere",
       ttArtist | ttAlbum,
       100,
       100,
       {"", "X"},
       {"", "x"},
       true,
       1,
       1,
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Engine.Groups.clear();
    Engine.Files.clear();
    // Different sizes, so only the tags can join the pair.
    TDImage* a = Add("a", 1);
    TDImage* b = Add("b", 2);
    SetTags(*a, c.A);
    SetTags(*b, c.B);
    TDFinder::TCompareOptions o;
    o.FindMode = fmSimilarTags;
    o.TagTypes = c.TagTypes;
    o.ArtistSimilarity = c.Artist;
    o.TitleSimilarity = c.Title;
    Engine.ComparePair(*a, *b, o, Pool);
    // ASSERT rather than EXPECT: when the group count is wrong, the similarity checks below would
    // read meaningless values.
    ASSERT_EQ(Engine.Groups.size(), c.Joined ? 1u : 0u);
    if (!c.Joined) continue;
    // In every joined case, a is expected at 1 for artist and genre. Only b's four values change
    // from case to case.
    EXPECT_EQ(a->ArtistSimilarity, 1.0f);
    EXPECT_EQ(a->GenreSimilarity, 1.0f);
    EXPECT_FLOAT_EQ(b->ArtistSimilarity, c.ArtistSim);
    EXPECT_FLOAT_EQ(b->AlbumSimilarity, c.AlbumSim);
    EXPECT_FLOAT_EQ(b->TitleSimilarity, c.TitleSim);
    EXPECT_FLOAT_EQ(b->GenreSimilarity, c.GenreSim);
  }
}

// ---- properties and tags of real files

struct ReadFileInfoTest : CompareTest {
  // Runs once for the whole suite, before any test opens a stream.
  static void SetUpTestSuite() { AudioInit(0, 44100, 0); }

  // Opens the file as the scan does and reads it; the record is left in Out.
  bool Read(const fs::path& path, std::unique_ptr<TDImage>& out) {
    // The record's size is taken from the file on disk.
    out = std::make_unique<TDImage>(path.parent_path().string(), path.filename().string(),
                                    static_cast<std::int64_t>(fs::file_size(path)), FILETIME{}, FILETIME{},
                                    FILETIME{});
    const AudioHandle stream = CreateAudioStream(out->GetFullName(), AUDIO_UNICODE | AUDIO_STREAM_DECODE);
    const bool ok = Engine.ReadFileInfo(stream, *out);
    // The stream is released only if it was created; the values read stay in out.
    if (stream) AudioStreamFree(stream);
    return ok;
  }
};

TEST_F(ReadFileInfoTest, PropertiesThroughTheAudioLayerAndMediaInfo) {
  VL_REQUIRE_FIXTURES();
  const fs::path formats = vltest::FixturesDir() / "formats";
  // The MPEG-4 files go through MediaInfo, which gives no bit depth for AAC: 16.
  const std::pair<const char*, int> files[] = {
      {"song.wav", 16}, {"song.flac", 24}, {"song.m4r", 16}, {"song.m4p", 16}};
  for (const auto& [name, bits] : files) {
    SCOPED_TRACE(name);
    std::unique_ptr<TDImage> f;
    // Each fixture is expected to read as stereo, 44100 Hz and 35 whole seconds, with a bit depth
    // that depends on the format.
    ASSERT_TRUE(Read(formats / name, f));
    EXPECT_EQ(f->Channels, 2);
    EXPECT_EQ(f->SampleRate, 44100);
    EXPECT_EQ(f->Duration, 35);
    EXPECT_EQ(f->BitsPerSample, bits);
    EXPECT_GT(f->BitRate, 0);
  }
  std::unique_ptr<TDImage> wav;
  ASSERT_TRUE(Read(formats / "song.wav", wav));
  EXPECT_EQ(wav->BitRate, 1411);  // 44100 x 2 x 16 bits, plus the header, over 35 s
  std::unique_ptr<TDImage> ringtone;
  ASSERT_TRUE(Read(formats / "song.m4r", ringtone));
  EXPECT_EQ(ringtone->BitRate, 160);  // MediaInfo's rate of the generated AAC stream
  // The name reaches MediaInfo as the same characters, capitals in the extension and all.
  fs::copy_file(formats / "song.m4r", Dir / "S\xC3\xB3ng \xE2\x99\xAA.M4R");
  // The same MPEG-4 content under a non-ASCII name with an upper-case extension must give the same
  // bit rate as the original.
  ASSERT_TRUE(Read(Dir / "S\xC3\xB3ng \xE2\x99\xAA.M4R", ringtone));
  EXPECT_EQ(ringtone->BitRate, 160);
}

// A mono 8-bit WAV of Samples samples at 8000 Hz.
std::string Wav(std::uint32_t Samples) {
  // Writes v as n little-endian bytes, lowest byte first.
  auto le = [](std::uint32_t v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  // A 44-byte header followed by Samples bytes of noise. The RIFF size is 36 + Samples, and the
  // fmt chunk is 16 bytes: format 1, one channel, 8000 Hz, 8000 bytes per second, block align 1, 8
  // bits. At one byte per sample, 8000 samples last exactly 1 s.
  return "RIFF" + le(36 + Samples, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
         le(8000, 4) + le(1, 2) + le(8, 2) + "data" + le(Samples, 4) + Noise(Samples, 5);
}

TEST_F(ReadFileInfoTest, FilesWithoutPropertiesAreDropped) {
  VL_REQUIRE_FIXTURES();
  std::unique_ptr<TDImage> f;
  // 4000 samples at 8000 Hz is 0.5 s, which truncates to a duration of 0.
  vltest::WriteFile(Dir / "half.wav", Wav(4000));
  EXPECT_FALSE(Read(Dir / "half.wav", f)) << "half a second is 0 whole seconds";
  vltest::WriteFile(Dir / "one.wav", Wav(8000));
  ASSERT_TRUE(Read(Dir / "one.wav", f));
  EXPECT_EQ(f->Duration, 1);
  EXPECT_EQ(f->BitsPerSample, 8);
  EXPECT_EQ(f->Channels, 1);
  // Neither broken fixture is expected to produce a record.
  EXPECT_FALSE(Read(vltest::FixturesDir() / "broken" / "random.mp3", f));
  EXPECT_FALSE(Read(vltest::FixturesDir() / "broken" / "header.flac", f));
}

TEST_F(ReadFileInfoTest, FourTagsWithPresenceFlags) {
  VL_REQUIRE_FIXTURES();
  const fs::path tags = vltest::FixturesDir() / "tags";
  // Every extension the scan lists but ".ape" (no encoder: its fixture holds no APE audio).
  for (const char* name :
       {"tagged.mp3",  "tagged.mp2",  "tagged.mp1", "tagged.mpa", "tagged.wav", "tagged.ogg",    "tagged.aif",
        "tagged.aiff", "tagged.flac", "tagged.wma", "tagged.wv",  "tagged.mpc", "tagged.aac",    "tagged.mp4",
        "tagged.m4a",  "tagged.m4p",  "tagged.m4r", "tagged.ac3", "tagged.tta", "tagged-ape.aac"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TDImage> f;
    // Every tagged fixture must yield the same four values with all four presence flags set.
    ASSERT_TRUE(Read(tags / name, f));
    EXPECT_EQ(f->Title, "Morning Light");
    EXPECT_EQ(f->Artist, "The Fixtures");
    EXPECT_EQ(f->Album, "Generated Sounds");
    EXPECT_EQ(f->Genre, "Ambient");
    EXPECT_TRUE(f->HasTitle && f->HasArtist && f->HasAlbum && f->HasGenre);
  }
  std::unique_ptr<TDImage> bare;
  // A file without tags still reads successfully: only its flags are false and its values empty.
  ASSERT_TRUE(Read(tags / "untagged.mp3", bare));
  EXPECT_FALSE(bare->HasTitle || bare->HasArtist || bare->HasAlbum || bare->HasGenre);
  EXPECT_TRUE(bare->Title.empty());
}

}  // namespace
