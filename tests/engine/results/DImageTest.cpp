// The file record: content blocks hashed and compared only as far as needed, failures that never count
// as a copy, name forms and the similarity shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/base/CRC32.h"
#include "engine/base/MemPools.h"
#include "engine/base/SuperFastHash.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/settings/SettingsUnit.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A 32 KiB first block, one 1 MiB block and a single byte: three blocks, matching the offsets and
// lengths checked below.
constexpr std::int64_t TwoBlocksAndOne = 32768 + 1048576 + 1;

// Fills the buffer with pseudo-random bytes, each the top byte of the next generator state. The
// same seed always gives the same bytes, and blocks at different offsets do not repeat one
// another.
std::string Pattern(std::size_t Size, unsigned Seed = 1) {
  std::string Bytes(Size, '\0');
  std::uint32_t x = Seed * 2654435761u + 1;
  for (auto& c : Bytes) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return Bytes;
}

// Takes the size from the file as it is on disk now and leaves all three times zero.
std::unique_ptr<TDImage> Record(const fs::path& File) {
  return std::make_unique<TDImage>(File.parent_path().string(), File.filename().string(),
                                   static_cast<std::int64_t>(fs::file_size(File)), FILETIME{}, FILETIME{},
                                   FILETIME{});
}

class DImageBlockTest : public testing::Test {
 protected:
  fs::path Dir = vltest::MakeTempDir("blocks");
  // The buffers are 1 MiB, the largest block. The pool test below shows that three acquisitions
  // empty it.
  TByteArrayPool Pool{2, 1048576};
  fs::path Write(const std::string& Name, const std::string& Bytes) {
    vltest::WriteFile(Dir / Name, Bytes);
    return Dir / Name;
  }
};

TEST_F(DImageBlockTest, BlocksTileTheFileWithChainedValues) {
  const std::string Bytes = Pattern(TwoBlocksAndOne);
  auto Image = Record(Write("a.mp3", Bytes));
  // Block 3 lies past the end of a three-block file, so hashing up to it fails and HashBlocks
  // reports PastEnd rather than a read error.
  EXPECT_FALSE(Image->CalcBlockHashes(Pool, 3));
  EXPECT_EQ(Image->HashBlocks(Pool, 3), TBlockResult::PastEnd);
  ASSERT_TRUE(Image->CalcBlockHashes(Pool, 2));
  ASSERT_EQ(Image->BlockHashes.size(), 3u);
  const std::int64_t Offsets[] = {0, 32768, 32768 + 1048576};
  const std::int64_t Lengths[] = {32768, 1048576, 1};
  // The CRC chain starts from 32768, and each block's CRC continues from the previous one, so
  // BlockCRCs[i] covers blocks 0 through i.
  std::uint32_t Crc = 32768;
  for (int i = 0; i < 3; ++i) {
    const char* Block = Bytes.data() + Offsets[i];
    Crc = CRC32C(Crc, Block, static_cast<std::size_t>(Lengths[i]));
    // Unlike the CRCs, each block hash covers its own block only.
    EXPECT_EQ(Image->BlockHashes[i], SuperFastHash(Block, static_cast<std::int32_t>(Lengths[i]))) << i;
    EXPECT_EQ(Image->BlockCRCs[i], Crc) << i;
  }
}

TEST_F(DImageBlockTest, EmptyAndOneBlockFiles) {
  auto Empty = Record(Write("empty.mp3", ""));
  // A zero-byte file has no blocks, yet asking for any block index still succeeds.
  EXPECT_TRUE(Empty->CalcBlockHashes(Pool, 5));
  EXPECT_TRUE(Empty->BlockHashes.empty());
  auto Empty2 = Record(Write("empty2.mp3", ""));
  // Two empty files are identical without reading a single block.
  EXPECT_TRUE(Empty->IsIdentical(*Empty2, Pool));

  auto One = Record(Write("one.mp3", Pattern(32768)));
  // A 32768-byte file holds block 0 only, so asking for block 1 fails.
  EXPECT_FALSE(One->CalcBlockHashes(Pool, 1));
  EXPECT_TRUE(One->CalcBlockHashes(Pool, 0));
  EXPECT_EQ(One->BlockHashes.size(), 1u);
}

struct TIdenticalCase {
  const char* Name;
  std::int64_t Size;
  std::int64_t ChangedByte;  // -1: none
  bool Identical;
  std::size_t BlocksRead;  // blocks hashed on each side
};

class DImageIdenticalTest : public DImageBlockTest, public testing::WithParamInterface<TIdenticalCase> {};

TEST_P(DImageIdenticalTest, ComparesOnlyAsFarAsNeeded) {
  const auto& C = GetParam();
  std::string Bytes = Pattern(static_cast<std::size_t>(C.Size));
  auto A = Record(Write("a.mp3", Bytes));
  // Changes B's bytes only after A's file has been written, so the two files differ in exactly one
  // byte.
  if (C.ChangedByte >= 0) Bytes[static_cast<std::size_t>(C.ChangedByte)] ^= 0x5A;
  auto B = Record(Write("b.mp3", Bytes));
  EXPECT_EQ(A->IsIdentical(*B, Pool), C.Identical);
  // Reading stops at the first block that differs. FirstByte therefore reads only block 0 on each
  // side, while LastByte must read all 3.
  EXPECT_EQ(A->BlockHashes.size(), C.BlocksRead);
  EXPECT_EQ(B->BlockHashes.size(), C.BlocksRead);
}

INSTANTIATE_TEST_SUITE_P(Cases, DImageIdenticalTest,
                         testing::Values(TIdenticalCase{"Same", TwoBlocksAndOne, -1, true, 3},
                                         TIdenticalCase{"LastByte", TwoBlocksAndOne, TwoBlocksAndOne - 1,
                                                        false, 3},
                                         TIdenticalCase{"FirstByte", TwoBlocksAndOne, 0, false, 1},
                                         TIdenticalCase{"OneBlockSame", 32768, -1, true, 1}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(DImageBlockTest, DifferentSizesAreNeverRead) {
  auto A = Record(Write("a.mp3", Pattern(100)));
  auto B = Record(Write("b.mp3", Pattern(101)));
  // The sizes differ, so the answer comes before any block is read.
  EXPECT_FALSE(A->IsIdentical(*B, Pool));
  EXPECT_TRUE(A->BlockHashes.empty());
}

// A file that vanishes, shrinks or cannot be read part-way through the comparison must not count as a
// copy: auto-check could otherwise mark the only real one.
TEST_F(DImageBlockTest, UnreadableFileIsNotIdentical) {
  const std::string Bytes = Pattern(TwoBlocksAndOne);
  struct {
    const char* Name;
    void (*Spoil)(const fs::path&);
  } Cases[] = {
      {"vanished", [](const fs::path& P) { fs::remove(P); }},
      {"shrank", [](const fs::path& P) { fs::resize_file(P, 40000); }},
      {"replaced by a folder", [](const fs::path& P) { fs::remove(P), fs::create_directory(P); }},
  };
  for (const auto& C : Cases) {
    // Each case writes fresh copies, because the previous case spoiled b.mp3.
    auto A = Record(Write("a.mp3", Bytes));
    const fs::path BPath = Write("b.mp3", Bytes);
    auto B = Record(BPath);
    ASSERT_TRUE(A->CalcBlockHashes(Pool, 0));
    ASSERT_TRUE(B->CalcBlockHashes(Pool, 0));  // block 0 read while preprocessing
    C.Spoil(BPath);
    // Block 1 spans bytes 32768 up to 32768 + 1048576, which a file cut to 40000 bytes cannot
    // supply. A missing file or a folder fails in the same way.
    EXPECT_EQ(B->HashBlocks(Pool, 1), TBlockResult::ReadError) << C.Name;
    EXPECT_FALSE(A->IsIdentical(*B, Pool)) << C.Name;
    // The failure must hold whichever record the comparison starts from.
    EXPECT_FALSE(B->IsIdentical(*A, Pool)) << C.Name;
    // remove_all, because b.mp3 may now be a folder.
    fs::remove_all(BPath);
  }
}

TEST_F(DImageBlockTest, NoFreeBufferIsAFailureNotTheEnd) {
  auto A = Record(Write("a.mp3", Pattern(1000)));
  std::uint8_t* Taken[3];
  for (auto& T : Taken) T = Pool.Acquire();  // the pool holds Count + 1 blocks
  // With every buffer taken, the result is ReadError, never PastEnd, so an exhausted pool is not
  // taken for the end of the file.
  EXPECT_EQ(A->HashBlocks(Pool, 0), TBlockResult::ReadError);
  for (auto* T : Taken) Pool.Release(T);
  EXPECT_EQ(A->HashBlocks(Pool, 0), TBlockResult::Ready);
}

TEST(DImageTest, NameForms) {
  TDImage Image("/music", "Song.MP3", 1, FILETIME{}, FILETIME{}, FILETIME{});
  // The constructor appends the trailing '/' to the folder.
  EXPECT_EQ(Image.Folder, "/music/");
  EXPECT_EQ(Image.GetFullName(), "/music/Song.MP3");
  EXPECT_EQ(Image.GetDisplayFullName(), "/music/Song.MP3");
  // The extension keeps its dot and is lower-cased.
  EXPECT_EQ(Image.Ext, ".mp3");
  EXPECT_EQ(Image.FolderIndex, 0);

  // SetFullName splits at the last '/' and recomputes the name, the folder, the extension and both
  // lengths.
  Image.SetFullName("/mnt/Música/Track.Flac");
  EXPECT_EQ(Image.Name, "Track.Flac");
  EXPECT_EQ(Image.Folder, "/mnt/Música/");
  EXPECT_EQ(Image.Ext, ".flac");
  EXPECT_EQ(Image.NameLength, 10);
  EXPECT_EQ(Image.PathLength, 12);  // characters, not bytes

  Image.SetFullName("/music/README");
  // A name with no dot has an empty extension.
  EXPECT_EQ(Image.Ext, "");

  TDImage Prefixed("\\\\?\\/music/", "a.mp3", 1, FILETIME{}, FILETIME{}, FILETIME{});
  // The display form drops the "\\?\" prefix, while the full name keeps it.
  EXPECT_EQ(Prefixed.GetDisplayFullName(), "/music/a.mp3");
  EXPECT_EQ(Prefixed.GetFullName(), "\\\\?\\/music/a.mp3");
}

TEST(DImageTest, LengthsCountTheUnitsTheNameIsCarriedAs) {
  const struct {
    const char* What;
    const char* Path;
    int NameLength, PathLength;
  } Cases[] = {
      {"ASCII", "/music/Song.MP3", 8, 7},
      {"two-byte letters", "/mnt/M\xC3\xBAsica/Caf\xC3\xA9.flac", 9, 12},
      {"outside the basic plane", "/m/\xF0\x9F\x8E\xB5.mp3", 6, 3},
      {"bytes that are not UTF-8", "/\x80\x80/\x80\x80\x80.mp3", 7, 4},
      {"cut sequence", "/m/caf\xC3.mp3", 8, 3},
  };
  for (const auto& C : Cases) {
    TDImage Image("/x", "y", 1, FILETIME{}, FILETIME{}, FILETIME{});
    Image.SetFullName(C.Path);
    EXPECT_EQ(Image.NameLength, C.NameLength) << C.What;
    EXPECT_EQ(Image.PathLength, C.PathLength) << C.What;
  }
}

TEST(DImageTest, SimilarityByTagsIsTheSmallestSelected) {
  TDImage Image("/m", "a.mp3", 1, FILETIME{}, FILETIME{}, FILETIME{});
  Image.Similarity = 0.7f;
  Image.ArtistSimilarity = 0.9f;
  Image.AlbumSimilarity = 0.5f;
  Image.TitleSimilarity = 0.8f;
  Image.GenreSimilarity = 0.6f;
  struct {
    TFindMode FindMode;
    std::int32_t TagTypes;
    float Expected;
  } Cases[] = {
      {fmAudioCompare, 15, 0.7f},  // not by tags: the audio score
      {fmSimilarTags, 0, 0.0f},    // no tag selected
      {fmSimilarTags, 1 | 2, 0.8f}, {fmSimilarTags, 2 | 4, 0.5f},
      {fmSimilarTags, 15, 0.5f},    {fmSimilarTags, 8, 0.6f},
  };
  for (const auto& C : Cases) EXPECT_FLOAT_EQ(Image.GetSimilarity(C.FindMode, C.TagTypes), C.Expected);
  // A title score of 1.5 read through mask 1 comes back capped at 1.0.
  Image.TitleSimilarity = 1.5f;
  EXPECT_FLOAT_EQ(Image.GetSimilarity(fmSimilarTags, 1), 1.0f);
}

// Picking another method after a scan must not change what the results' scores mean.
TEST(DImageTest, ShownSimilarityFollowsTheMethodOfTheResultsNotTheChosenOne) {
  TDImage Image("/m", "a.mp3", 1, FILETIME{}, FILETIME{}, FILETIME{});
  Image.Similarity = 0.7f;
  Image.ArtistSimilarity = Image.AlbumSimilarity = Image.TitleSimilarity = Image.GenreSimilarity = 0.9f;
  TSettings OwnSettings(false);
  TDFinder Engine;
  // Settings and Finder are globals, so they are swapped for local ones and restored at the end,
  // leaving later tests unaffected.
  TSettings* const OldSettings = Settings;
  TDFinder* const OldFinder = Finder;
  Settings = &OwnSettings;
  Finder = &Engine;
  Engine.ResultFindMode = fmSimilarTags;
  Settings->FindMode = fmAudioCompare;
  // The results were found by tags, so the tag score 0.9 is shown even though audio comparison is
  // now chosen.
  EXPECT_FLOAT_EQ(Image.GetSimilarity(), 0.9f);
  Engine.ResultFindMode = fmAudioCompare;
  Settings->FindMode = fmSimilarTags;
  EXPECT_FLOAT_EQ(Image.GetSimilarity(), 0.7f);
  Engine.ResultFindMode = fmSimilarTags;
  Engine.ClearResults();  // new results, a new meaning: until a scan says otherwise, the stored score
  EXPECT_FLOAT_EQ(Image.GetSimilarity(), 0.7f);
  Settings = OldSettings;
  Finder = OldFinder;
}

}  // namespace

// Hashing ahead must leave each record with exactly the blocks and values that the comparisons alone
// would: files that differ early keep their later blocks unread.
TEST_F(DImageBlockTest, HashingAheadReadsWhatTheComparisonsWould) {
  // A larger pool for the read-ahead side; the plain side keeps the fixture's pool.
  TByteArrayPool Wide{9, 1048576};
  const std::string Bytes = Pattern(TwoBlocksAndOne);
  // Index 0 is the reference. The -1 entries are exact copies. The values 5 and 100 change block
  // 0, 40000 changes block 1, and TwoBlocksAndOne - 1 and 32768 + 1048576 both change the last,
  // one-byte block.
  const std::int64_t Changes[] = {-1, -1, 40000, 5,  TwoBlocksAndOne - 1, -1, 32768 + 1048576,
                                  -1, -1, -1,    100};
  std::vector<std::unique_ptr<TDImage>> Ahead, Plain;
  for (std::size_t i = 0; i < std::size(Changes); ++i) {
    std::string Copy = Bytes;
    if (Changes[i] >= 0) Copy[static_cast<std::size_t>(Changes[i])] ^= 0x33;
    const fs::path File = Write("f" + std::to_string(i) + ".mp3", Copy);
    // Two records per file, so the read-ahead side and the plain side keep separate block state.
    Ahead.push_back(Record(File));
    Plain.push_back(Record(File));
  }
  // Both sides list a 40000-byte file: another size, which must never be read.
  Plain.push_back(Record(Write("short.mp3", Bytes.substr(0, 40000))));
  Ahead.push_back(Record(Dir / "short.mp3"));
  // The file is removed after both sides have listed it, so each side finds it gone.
  fs::remove(Dir / "f9.mp3");  // vanished after it was listed
  std::vector<TDImage*> Others;
  for (std::size_t i = 1; i < Ahead.size(); ++i) Others.push_back(Ahead[i].get());
  // The repeated entry must not be hashed a second time.
  Others.push_back(Ahead[1].get());  // named twice, read once
  Ahead[0]->HashAhead(Others, Wide, nullptr, nullptr);
  EXPECT_EQ(Ahead[8]->BlockHashes.size(), 3u);  // a copy: read through to its end ahead
  EXPECT_TRUE(Ahead[9]->BlockHashes.empty());
  for (std::size_t i = 1; i < Plain.size(); ++i) {
    // The plain side compares with the small fixture pool, the read-ahead side with Wide; both
    // must reach the same verdict and hash the same blocks.
    EXPECT_EQ(Ahead[0]->IsIdentical(*Ahead[i], Wide), Plain[0]->IsIdentical(*Plain[i], Pool)) << i;
    EXPECT_EQ(Ahead[i]->BlockHashes, Plain[i]->BlockHashes) << i;
    EXPECT_EQ(Ahead[i]->BlockCRCs, Plain[i]->BlockCRCs) << i;
  }
  EXPECT_EQ(Ahead[0]->BlockHashes, Plain[0]->BlockHashes);
  EXPECT_EQ(Ahead[3]->BlockHashes.size(), 1u);     // differs in block 0
  EXPECT_TRUE(Ahead.back()->BlockHashes.empty());  // another size
  // Reading ahead must give back every buffer it took.
  EXPECT_EQ(Wide.BusyCount(), 0);
}
