// The fingerprint cache: its bytes on disk, hits on size and time, damaged or hostile pairs set aside,
// saves that write only what changed or keep the old pair, and cache names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "engine/base/KVGlobals.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DImage.h"
#include "engine/settings/Log.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Storage.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A fingerprint this system could have made, different for each seed.
void FillFingerPrint(TFingerPrint& Print, int Seed) {
  Print = TFingerPrint();
  Print.Length = 1000 + Seed;
  Print.AvgDom = static_cast<std::int16_t>(Seed);
  Print.AvgFit = static_cast<std::int16_t>(2 * Seed);
  for (int f = 0; f < AnalysedFrames; ++f) {
    Print.Dom[f] = (f * 7 + Seed) % 64;
    for (int b = 0; b < FingerPrintBands; ++b) Print.Fit[f][b] = (f + b + Seed) % 4;
  }
  Print.Pack();
}

std::string StreamForm(const TCompactFingerPrint& Print) {
  std::string Bytes(FingerPrintStreamSize, '\0');
  Print.SaveToBytes(std::span<std::uint8_t, FingerPrintStreamSize>(
      reinterpret_cast<std::uint8_t*>(Bytes.data()), FingerPrintStreamSize));
  return Bytes;
}

bool SamePrint(const TCompactFingerPrint& A, const TCompactFingerPrint& B) {
  return StreamForm(A) == StreamForm(B);
}

std::unique_ptr<TDImage> Song(const std::string& Path, std::int64_t Size, std::uint32_t Time, int Seed) {
  const auto Slash = Path.rfind('/');
  auto Image = std::make_unique<TDImage>(Path.substr(0, Slash + 1), Path.substr(Slash + 1), Size,
                                         FILETIME{Time, 0x01D00000}, FILETIME{}, FILETIME{});
  Image->Channels = 2;
  Image->BitRate = 320;
  Image->SampleRate = 44100;
  Image->Duration = 200 + Seed;
  Image->BitsPerSample = 16;
  TFingerPrint Print;
  FillFingerPrint(Print, Seed);
  Image->FingerPrint->Assign(Print);
  return Image;
}

template <typename T>
void Put(std::string& Out, T Value) {
  for (std::size_t i = 0; i < sizeof(T); ++i)
    Out += static_cast<char>(static_cast<std::uint64_t>(Value) >> (8 * i));
}

std::string Utf16(const std::string& Ascii) {
  std::string Out;
  for (char c : Ascii) Out += c, Out += '\0';
  return Out;
}

class StorageTest : public testing::Test {
 protected:
  fs::path Dir = vltest::MakeTempDir("cache");
  fs::path Idx = Dir / "Songs.idx";
  fs::path Dat = Dir / "Songs.dat";
  std::unique_ptr<TStorage> Open() { return std::make_unique<TStorage>(Dir.string(), "Songs"); }
  // Songs a, b, c ... of seeds 1 .. Count, each of size and time its seed, saved as a new pair.
  void SaveSongs(int Count) {
    auto Cache = Open();
    for (int Seed = 1; Seed <= Count; ++Seed)
      Cache->Store(*Song(std::string("/music/") + static_cast<char>('a' + Seed - 1) + ".mp3", Seed,
                         static_cast<std::uint32_t>(Seed), Seed));
    Cache->Save();
  }
};

TEST_F(StorageTest, TwoEntriesAreWrittenByteForByte) {
  auto A = Song("/music/a.mp3", 1234, 0x11223344, 1);
  auto B = Song("/music/bb.mp3", 5678, 0x55667788, 2);
  {
    auto Cache = Open();
    ASSERT_TRUE(Cache->Store(*A));
    ASSERT_TRUE(Cache->Store(*B));
    Cache->Save();
  }
  std::string ExpectedIdx, ExpectedDat;
  Put<std::int32_t>(ExpectedIdx, 3);
  Put<std::int32_t>(ExpectedIdx, 2);
  Put<std::int32_t>(ExpectedDat, 3);
  std::int64_t Offset = 4;
  for (const TDImage* Image : {A.get(), B.get()}) {
    const std::string Key = Utf16(Image->GetDisplayFullName());
    Put<std::uint32_t>(ExpectedIdx, static_cast<std::uint32_t>(Key.size()));
    ExpectedIdx += Key;
    Put<std::int64_t>(ExpectedIdx, Offset);
    Put<std::int64_t>(ExpectedDat, Image->Size);
    Put<std::uint32_t>(ExpectedDat, Image->LastWriteTime.dwLowDateTime);
    Put<std::uint32_t>(ExpectedDat, Image->LastWriteTime.dwHighDateTime);
    Put<std::uint8_t>(ExpectedDat, Image->Channels);
    Put<std::int32_t>(ExpectedDat, Image->BitRate);
    Put<std::int32_t>(ExpectedDat, Image->SampleRate);
    Put<std::int32_t>(ExpectedDat, Image->Duration);
    Put<std::int32_t>(ExpectedDat, Image->BitsPerSample);
    TFingerPrint Print;
    Image->FingerPrint->Unpack(Print);
    std::string Bytes(FingerPrintStreamSize, '\0');
    Print.SaveToBytes(std::span<std::uint8_t, FingerPrintStreamSize>(
        reinterpret_cast<std::uint8_t*>(Bytes.data()), FingerPrintStreamSize));
    ExpectedDat += Bytes;
    Offset += CacheRecordSize;
  }
  EXPECT_EQ(ExpectedIdx.size(), 8u + 2 * 12 + 2 * 12 + 2 * 13);
  EXPECT_EQ(ExpectedDat.size(), 4u + 2 * 5957);
  EXPECT_EQ(vltest::ReadFile(Idx), ExpectedIdx);
  EXPECT_EQ(vltest::ReadFile(Dat), ExpectedDat);
}

TEST_F(StorageTest, HitsOnlyWhenSizeAndLastWriteTimeMatch) {
  {
    auto Cache = Open();
    Cache->Store(*Song("/music/a.mp3", 1000, 500, 3));
    Cache->Save();
  }
  auto Cache = Open();
  EXPECT_TRUE(Cache->LoadError().empty());
  struct {
    const char* Name;
    std::int64_t Size;
    std::uint32_t Time;
    const char* Path;
    bool Hit;
  } Cases[] = {
      {"unchanged", 1000, 500, "/music/a.mp3", true},        {"other size", 1001, 500, "/music/a.mp3", false},
      {"touched", 1000, 500 + 20000, "/music/a.mp3", false}, {"other case", 1000, 500, "/music/A.mp3", false},
      {"unknown", 1000, 500, "/music/b.mp3", false},
  };
  for (const auto& C : Cases) {
    auto Image = std::make_unique<TDImage>("/music/", fs::path(C.Path).filename().string(), C.Size,
                                           FILETIME{C.Time, 0x01D00000}, FILETIME{}, FILETIME{});
    EXPECT_EQ(Cache->Fetch(*Image), C.Hit) << C.Name;
    if (!C.Hit) continue;
    auto Expected = Song(C.Path, C.Size, C.Time, 3);
    EXPECT_EQ(Image->Channels, 2);
    EXPECT_EQ(Image->Duration, Expected->Duration);
    EXPECT_EQ(Image->BitsPerSample, 16);
    EXPECT_TRUE(SamePrint(*Image->FingerPrint, *Expected->FingerPrint));
    EXPECT_TRUE(Image->FingerPrint->Valid());
  }
}

TEST_F(StorageTest, StoringAKnownPathRewritesItsRecordInPlace) {
  {
    auto Cache = Open();
    Cache->Store(*Song("/music/a.mp3", 1, 1, 1));
    Cache->Store(*Song("/music/b.mp3", 2, 2, 2));
    Cache->Save();
  }
  const auto IdxSize = fs::file_size(Idx), DatSize = fs::file_size(Dat);
  {
    auto Cache = Open();
    Cache->Store(*Song("/music/a.mp3", 10, 10, 5));
    Cache->Save();
  }
  EXPECT_EQ(fs::file_size(Idx), IdxSize);
  EXPECT_EQ(fs::file_size(Dat), DatSize);
  auto Cache = Open();
  auto Image = Song("/music/a.mp3", 10, 10, 0);
  ASSERT_TRUE(Cache->Fetch(*Image));
  EXPECT_TRUE(SamePrint(*Image->FingerPrint, *Song("/music/a.mp3", 10, 10, 5)->FingerPrint));
  EXPECT_TRUE(Cache->Fetch(*Song("/music/b.mp3", 2, 2, 0)));
}

TEST_F(StorageTest, FileNamesThatAreNotUtf8KeepTheirOwnEntries) {
  const std::string Paths[] = {
      "/music/\xff.mp3",
      "/music/\xfe.mp3",
      "/music/caf\xc3\xa9 \xf0\x9f\x8e\xb5.mp3",
      "/music/\xed\xa0\x80\xed\xb0\x80.mp3",  // encoded surrogates: not UTF-8, and no pair
      "/music/\xc0\xaf.mp3",                  // overlong "/"
      "/music/cut\xe2\x82.mp3",
  };
  {
    auto Cache = Open();
    for (std::size_t i = 0; i < std::size(Paths); ++i)
      Cache->Store(*Song(Paths[i], 1, 1, static_cast<int>(i)));
    Cache->Save();
  }
  auto Cache = Open();
  ASSERT_TRUE(Cache->LoadError().empty()) << Cache->LoadError();
  EXPECT_EQ(Cache->Index.size(), std::size(Paths));
  for (const auto& Path : Paths) EXPECT_TRUE(Cache->Fetch(*Song(Path, 1, 1, 0))) << Path;
  // The index holds the text as UTF-16 with a surrogate pair for the note.
  EXPECT_NE(vltest::ReadFile(Idx).find(std::string("\x3c\xd8\xb5\xdf", 4)), std::string::npos);
}

TEST_F(StorageTest, DamagedFingerprintIsAMiss) {
  struct {
    const char* Name;
    std::size_t At;  // offset in the stream form
    char Value;
  } Cases[] = {
      {"length too short", 1, 0},
      {"fit out of range", 8 + 4 * 5, 9},
      {"dominant band out of range", 5576 + 4 * 3, 64},
      {"frame past the analysed ones", 8 + 4 * 16 * 40, 1},
  };
  for (const auto& C : Cases) {
    {
      auto Cache = Open();
      Cache->Store(*Song("/music/a.mp3", 1, 1, 1));
      Cache->Save();
    }
    std::string Bytes = vltest::ReadFile(Dat);
    Bytes[4 + CacheHeaderSize + C.At] = C.Value;
    vltest::WriteFile(Dat, Bytes);
    auto Cache = Open();
    auto Image = Song("/music/a.mp3", 1, 1, 0);
    ASSERT_NE(Cache->Lookup("/music/a.mp3"), nullptr) << C.Name;
    EXPECT_FALSE(Cache->Fetch(*Image)) << C.Name;
    EXPECT_FALSE(Image->FingerPrint->Valid()) << C.Name;
  }
}

// Every damaged or foreign pair gives an empty cache that still works, and the damaged files are kept
// aside when the new pair is saved.
struct THostileCase {
  const char* Name;
  std::function<void(std::string& Idx, std::string& Dat)> Spoil;
};

const THostileCase HostileCases[] = {
    {"TruncatedIndex", [](std::string& I, std::string&) { I.resize(I.size() - 3); }},
    {"IndexTooShort", [](std::string& I, std::string&) { I.resize(6); }},
    {"IndexVersion2", [](std::string& I, std::string&) { I[0] = 2; }},
    {"RecordVersion2", [](std::string&, std::string& D) { D[0] = 2; }},
    {"HugeCount", [](std::string& I, std::string&) { I.replace(4, 4, "\xff\xff\xff\x7f", 4); }},
    {"NegativeCount", [](std::string& I, std::string&) { I.replace(4, 4, "\xff\xff\xff\xff", 4); }},
    {"OddKeyLength", [](std::string& I, std::string&) { I[8] = static_cast<char>(I[8] + 1); }},
    {"KeyLengthPastEnd", [](std::string& I, std::string&) { I.replace(8, 4, "\x00\x00\x00\x70", 4); }},
    {"TrailingIndexBytes", [](std::string& I, std::string&) { I += "x"; }},
    {"RecordFileTooShort", [](std::string&, std::string& D) { D.resize(2); }},
    // Entries that parse, but none of them names a record of its own.
    {"SharedRecord",
     [](std::string& I, std::string&) { I.replace(I.size() - 8, 8, std::string("\x04\0\0\0\0\0\0\0", 8)); }},
    {"EveryRecordCut", [](std::string&, std::string& D) { D.resize(4 + 100); }},
};

class StorageHostileTest : public StorageTest, public testing::WithParamInterface<THostileCase> {};

TEST_P(StorageHostileTest, GivesAnEmptyCacheAndKeepsTheDamagedPair) {
  {
    auto Cache = Open();
    Cache->Store(*Song("/music/a.mp3", 1, 1, 1));
    Cache->Store(*Song("/music/b.mp3", 2, 2, 2));
    Cache->Save();
  }
  std::string IdxBytes = vltest::ReadFile(Idx), DatBytes = vltest::ReadFile(Dat);
  GetParam().Spoil(IdxBytes, DatBytes);
  vltest::WriteFile(Idx, IdxBytes);
  vltest::WriteFile(Dat, DatBytes);

  auto Cache = Open();
  EXPECT_TRUE(Cache->Index.empty());
  EXPECT_FALSE(Cache->LoadError().empty());
  EXPECT_FALSE(Cache->Fetch(*Song("/music/a.mp3", 1, 1, 0)));
  ASSERT_TRUE(Cache->Store(*Song("/music/c.mp3", 3, 3, 3)));
  Cache->Save();
  EXPECT_EQ(vltest::ReadFile(Dir / "Songs.idx.damaged"), IdxBytes);
  EXPECT_EQ(vltest::ReadFile(Dir / "Songs.dat.damaged"), DatBytes);
  auto Reopened = Open();
  EXPECT_EQ(Reopened->Index.size(), 1u);
  EXPECT_TRUE(Reopened->Fetch(*Song("/music/c.mp3", 3, 3, 0)));
}

INSTANTIATE_TEST_SUITE_P(Cases, StorageHostileTest, testing::ValuesIn(HostileCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A pair whose index parses keeps every entry whose record is whole and its own; the bad ones are
// dropped alone and the pair is rewritten without them at the next save.
struct TPartlyDamagedCase {
  const char* Name;
  std::function<void(std::string& Idx, std::string& Dat)> Spoil;
  std::string Kept;  // the songs that survive, of "abc"
};

// Songs a, b and c have keys of 12 characters: entry i stands at 8 + 36 i, its offset 28 bytes in.
std::size_t OffsetField(int Entry) { return 8 + 36 * static_cast<std::size_t>(Entry) + 28; }
std::size_t RecordAt(int Entry) {
  return 4 + static_cast<std::size_t>(CacheRecordSize) * static_cast<std::size_t>(Entry);
}

const TPartlyDamagedCase PartlyDamagedCases[] = {
    {"OffsetPastTheRecords", [](std::string& I, std::string&) { I[OffsetField(1) + 4] = 0x7f; }, "ac"},
    {"OffsetOffBoundary",
     [](std::string& I, std::string&) { I[OffsetField(1)] = static_cast<char>(I[OffsetField(1)] + 1); },
     "ac"},
    {"NegativeOffset",
     [](std::string& I, std::string&) { I.replace(OffsetField(1), 8, std::string(8, '\xff')); }, "ac"},
    {"RecordCutByACrash", [](std::string&, std::string& D) { D.resize(RecordAt(2) + 100); }, "ab"},
    {"ImplausibleRecord", [](std::string&, std::string& D) { D[RecordAt(1) + 7] = '\x80'; }, "ac"},
    {"TwoEntriesShareARecord",
     [](std::string& I, std::string&) { I.replace(OffsetField(2), 8, I.substr(OffsetField(1), 8)); }, "a"},
    {"KeyStoredTwice", [](std::string& I, std::string&) { I[OffsetField(2) - 10] = 'b'; }, "ab"},
};

class StoragePartlyDamagedTest : public StorageTest, public testing::WithParamInterface<TPartlyDamagedCase> {
 protected:
  void ExpectKept(TStorage& Cache, const std::string& Kept) {
    EXPECT_EQ(Cache.Index.size(), Kept.size());
    for (char Name : std::string("abc")) {
      const int Seed = Name - 'a' + 1;
      const std::string Path = std::string("/music/") + Name + ".mp3";
      auto Image = Song(Path, Seed, static_cast<std::uint32_t>(Seed), 0);
      const bool Expected = Kept.find(Name) != std::string::npos;
      EXPECT_EQ(Cache.Fetch(*Image), Expected) << Path;
      if (Expected) {
        EXPECT_TRUE(SamePrint(*Image->FingerPrint, *Song(Path, 0, 0, Seed)->FingerPrint)) << Path;
      }
    }
  }
};

TEST_P(StoragePartlyDamagedTest, KeepsTheWholeRecordsAndRewritesThePair) {
  SaveSongs(3);
  std::string IdxBytes = vltest::ReadFile(Idx), DatBytes = vltest::ReadFile(Dat);
  GetParam().Spoil(IdxBytes, DatBytes);
  vltest::WriteFile(Idx, IdxBytes);
  vltest::WriteFile(Dat, DatBytes);

  const std::string& Kept = GetParam().Kept;
  {
    auto Cache = Open();
    EXPECT_TRUE(Cache->LoadError().empty()) << Cache->LoadError();
    EXPECT_EQ(Cache->DroppedEntries(), 3 - Kept.size());
    ExpectKept(*Cache, Kept);
    Cache->Save();
  }
  EXPECT_FALSE(fs::exists(Dir / "Songs.idx.damaged"));
  EXPECT_EQ(fs::file_size(Dat), 4 + Kept.size() * CacheRecordSize);
  EXPECT_EQ(fs::file_size(Idx), 8 + Kept.size() * 36);
  auto Reopened = Open();
  EXPECT_EQ(Reopened->DroppedEntries(), 0u);
  ExpectKept(*Reopened, Kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoragePartlyDamagedTest, testing::ValuesIn(PartlyDamagedCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Entries are held in compact form: a save after a load must give back the very bytes it read, also
// for records whose fingerprint is damaged (copied from the record file loaded) and for an index whose
// entries name their records in another order.
TEST_F(StorageTest, ASaveAfterALoadWritesTheSameBytes) {
  SaveSongs(5);
  std::string IdxBytes = vltest::ReadFile(Idx), DatBytes = vltest::ReadFile(Dat);
  DatBytes[RecordAt(1) + CacheHeaderSize + 8 + 4 * 5] = 9;        // a fit out of range
  DatBytes[RecordAt(3) + CacheHeaderSize + 8 + 4 * 16 * 40] = 1;  // a frame past the analysed ones
  const std::string First = IdxBytes.substr(OffsetField(0), 8);
  IdxBytes.replace(OffsetField(0), 8, IdxBytes.substr(OffsetField(2), 8));
  IdxBytes.replace(OffsetField(2), 8, First);
  vltest::WriteFile(Idx, IdxBytes);
  vltest::WriteFile(Dat, DatBytes);
  {
    auto Cache = Open();
    ASSERT_TRUE(Cache->LoadError().empty()) << Cache->LoadError();
    EXPECT_EQ(Cache->DroppedEntries(), 0u);
    EXPECT_FALSE(Cache->Fetch(*Song("/music/b.mp3", 2, 2, 0)));
    EXPECT_TRUE(Cache->Fetch(*Song("/music/a.mp3", 3, 3, 0)));  // the record of c
    // Storing what an entry already holds makes the pair one to write anew, and changes no byte.
    Cache->Store(*Song("/music/e.mp3", 5, 5, 5));
    Cache->Save();
  }
  EXPECT_EQ(vltest::ReadFile(Idx), IdxBytes);
  EXPECT_EQ(vltest::ReadFile(Dat), DatBytes);
}

// A damaged record is read again only when the pair is saved. When the record file has changed under
// the cache meanwhile, that entry keeps no fingerprint (a miss, as it was) and the others stay whole.
TEST_F(StorageTest, ADamagedRecordThatCannotBeReadAgainStaysAMiss) {
  SaveSongs(3);
  std::string DatBytes = vltest::ReadFile(Dat);
  DatBytes[RecordAt(2) + CacheHeaderSize + 8 + 4 * 7] = 4;
  vltest::WriteFile(Dat, DatBytes);
  {
    auto Cache = Open();
    ASSERT_NE(Cache->Lookup("/music/c.mp3"), nullptr);
    EXPECT_FALSE(Cache->Fetch(*Song("/music/c.mp3", 3, 3, 0)));
    // Cut where it lies, as a crash of another writer could: the same file, shorter.
    ASSERT_EQ(::truncate(Dat.c_str(), static_cast<off_t>(RecordAt(2) + 100)), 0);
    Cache->Store(*Song("/music/d.mp3", 4, 4, 4));
    Cache->Save();
  }
  auto Cache = Open();
  EXPECT_EQ(Cache->DroppedEntries(), 0u);
  for (const char* Name : {"a", "b", "d"}) {
    const int Seed = Name[0] - 'a' + 1;
    auto Image = Song(std::string("/music/") + Name + ".mp3", Seed, static_cast<std::uint32_t>(Seed), 0);
    ASSERT_TRUE(Cache->Fetch(*Image)) << Name;
    EXPECT_TRUE(SamePrint(*Image->FingerPrint, *Song("/x", 0, 0, Seed)->FingerPrint)) << Name;
  }
  ASSERT_NE(Cache->Lookup("/music/c.mp3"), nullptr);
  EXPECT_FALSE(Cache->Fetch(*Song("/music/c.mp3", 3, 3, 0)));
  EXPECT_EQ(vltest::ReadFile(Dat).substr(RecordAt(2) + CacheHeaderSize, FingerPrintStreamSize),
            std::string(FingerPrintStreamSize, '\0'));
}

TEST_F(StorageTest, ASecondDamageKeepsTheFirstDamagedCopy) {
  const std::string Damage[] = {std::string("\x02\0\0\0\0\0\0\0", 8), std::string("\x01\0\0\0\0\0\0\0", 8)};
  for (const std::string& Bytes : Damage) {
    vltest::WriteFile(Idx, Bytes);
    vltest::WriteFile(Dat, Bytes.substr(0, 4));
    auto Cache = Open();
    ASSERT_FALSE(Cache->LoadError().empty());
    Cache->Store(*Song("/music/a.mp3", 1, 1, 1));
    Cache->Save();
  }
  EXPECT_EQ(vltest::ReadFile(Dir / "Songs.idx.damaged"), Damage[0]);
  EXPECT_EQ(vltest::ReadFile(Dir / "Songs.dat.damaged"), Damage[0].substr(0, 4));
  EXPECT_EQ(vltest::ReadFile(Dir / "Songs.idx.2.damaged"), Damage[1]);
  EXPECT_EQ(vltest::ReadFile(Dir / "Songs.dat.2.damaged"), Damage[1].substr(0, 4));
  EXPECT_EQ(Open()->Index.size(), 1u);
}

// A pair written by another version of the program is no damage: the log and standard error say
// which version it was and where both files were set aside, so that its user knows why the cache
// starts empty.
TEST_F(StorageTest, APairOfAnotherVersionIsSetAsideAndTheLogNamesItsVersion) {
  TSettings Options(false);
  Options.EnableLog = true;
  TLog Log;
  Log.SetMessageMode(lmmSimple);
  Log.SetFileName((Dir / "log.txt").string());
  Log.Open();
  TSettings* const Previous = Settings;
  Settings = &Options;
  AppLog = &Log;
  const struct {
    char Version;
    const char* Says;
  } Cases[] = {{2, "an older version (2)"}, {4, "a newer version (4)"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Says);
    SaveSongs(1);
    for (const fs::path* File : {&Idx, &Dat}) {
      std::string Bytes = vltest::ReadFile(*File);
      Bytes[0] = C.Version;
      vltest::WriteFile(*File, Bytes);
    }
    auto Cache = Open();
    EXPECT_NE(Cache->LoadError().find(C.Says), std::string::npos) << Cache->LoadError();
    Cache->Store(*Song("/music/z.mp3", 9, 9, 9));
    testing::internal::CaptureStderr();
    Cache->Save();
    const std::string Told = testing::internal::GetCapturedStderr();
    const std::string Line = "Fingerprint cache of " + std::string(C.Says) + " kept as " + Idx.string() +
                             ".damaged and " + Dat.string() + ".damaged";
    EXPECT_NE(vltest::ReadFile(Dir / "log.txt").find(Line), std::string::npos);
    // Standard error tells it too, once, whether the log is on or not (it is off by default).
    EXPECT_EQ(Told, "vorelane: " + Line + "\n");
    for (const auto& Entry : fs::directory_iterator(Dir))
      if (Entry.path().extension() == ".damaged") fs::remove(Entry.path());
  }
  AppLog = nullptr;
  Settings = Previous;
  Log.Close();
}

// A pipe where a cache file belongs is refused at once, not waited on, and set aside like damage.
TEST_F(StorageTest, PipeInPlaceOfACacheFileIsSetAsideNotWaitedFor) {
  for (const fs::path* Pipe : {&Idx, &Dat}) {
    {
      auto Cache = Open();
      Cache->Store(*Song("/music/a.mp3", 1, 1, 1));
      Cache->Save();
    }
    fs::remove(*Pipe);
    ASSERT_EQ(::mkfifo(Pipe->c_str(), 0600), 0);
    auto Opening = std::async(std::launch::async, [this] { return Open(); });
    if (Opening.wait_for(std::chrono::milliseconds(vltest::EventWaitMs)) != std::future_status::ready) {
      ::close(::open(Pipe->c_str(), O_WRONLY | O_NONBLOCK));  // lets the stuck reader go
      FAIL() << "opening the cache waits on the pipe " << *Pipe;
    }
    auto Cache = Opening.get();
    EXPECT_TRUE(Cache->Index.empty());
    EXPECT_NE(Cache->LoadError().find("not a regular file"), std::string::npos) << Cache->LoadError();
    Cache->Store(*Song("/music/b.mp3", 2, 2, 2));
    Cache->Save();
    EXPECT_TRUE(fs::is_fifo(Pipe->string() + (Pipe == &Idx ? ".damaged" : ".2.damaged")));
    EXPECT_TRUE(Open()->Fetch(*Song("/music/b.mp3", 2, 2, 0)));
  }
}

TEST_F(StorageTest, NewAndEmptyCachesStartEmptyWithoutComplaint) {
  struct {
    const char* Name;
    const char* Idx;  // nullptr: no file
    const char* Dat;
  } Cases[] = {
      {"neither file", nullptr, nullptr},
      {"index left empty by the cache check", "", nullptr},
      {"empty index beside records", "", "\x03\0\0\0"},
      {"index without entries", "\x03\0\0\0\0\0\0\0", "\x03\0\0\0"},
  };
  for (const auto& C : Cases) {
    fs::remove(Idx), fs::remove(Dat);
    if (C.Idx) vltest::WriteFile(Idx, std::string(C.Idx, C.Idx[0] ? 8 : 0));
    if (C.Dat) vltest::WriteFile(Dat, std::string(C.Dat, 4));
    auto Cache = Open();
    EXPECT_TRUE(Cache->Index.empty()) << C.Name;
    EXPECT_TRUE(Cache->LoadError().empty()) << C.Name;
  }
}

TEST_F(StorageTest, CacheNamesStayInsideTheCacheFolder) {
  // A name too long for its files (a damaged project can carry megabytes of one) is refused too.
  const std::string Longest(NAME_MAX - 4, 'a'), TooLong(NAME_MAX - 3, 'a');
  for (const std::string& Bad : {std::string(), std::string("."), std::string(".."), std::string("../x"),
                                 std::string("a/b"), std::string("/etc/passwd"), TooLong}) {
    EXPECT_FALSE(IsValidCacheName(Bad)) << Bad;
    EXPECT_THROW(TStorage(Dir.string(), Bad), ECacheError) << Bad;
  }
  for (const std::string& Good :
       {std::string("Default"), std::string("..x"), std::string("my cache"), std::string("a.b"), Longest})
    EXPECT_TRUE(IsValidCacheName(Good)) << Good;
  // A name that is one file name, only too long for its files, is refused for that.
  try {
    CacheFilePath(Dir.string(), TooLong, ".idx");
    ADD_FAILURE() << "a name too long was taken";
  } catch (const ECacheError& E) {
    EXPECT_NE(std::string(E.what()).find("is too long"), std::string::npos) << E.what();
  }
  TStorage(Dir.string(), Longest).Save();
  EXPECT_TRUE(fs::exists(Dir / (Longest + ".idx")));
  EXPECT_EQ(CacheFilePath("/c", "Default", ".idx"), "/c/Default.idx");
  EXPECT_EQ(CacheFilePath("/c/", "Default", ".idx"), "/c/Default.idx");
  EXPECT_THROW(CacheFilePath("", "Default", ".idx"), ECacheError);
  EXPECT_FALSE(fs::exists(Dir.parent_path() / "x.idx"));
}

TEST_F(StorageTest, FailedSaveLeavesTheOldPairWhole) {
  {
    auto Cache = Open();
    Cache->Store(*Song("/music/a.mp3", 1, 1, 1));
    Cache->Save();
  }
  const std::string OldIdx = vltest::ReadFile(Idx);
  auto Cache = Open();
  Cache->Store(*Song("/music/b.mp3", 2, 2, 2));
  fs::remove(Dat);
  fs::create_directory(Dat);  // the record file cannot be replaced
  EXPECT_THROW(Cache->Save(), ECacheError);
  EXPECT_EQ(vltest::ReadFile(Idx), OldIdx);
  // No temporary file is left behind: only the index and the folder in the record file's place.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 2);
}

// A cache that only answered look-ups writes nothing; one that took a new entry writes both files.
TEST_F(StorageTest, SaveWritesOnlyWhatChanged) {
  {
    auto Cache = Open();
    Cache->Store(*Song("/music/a.mp3", 1, 1, 1));
    Cache->Save();
  }
  const auto Written = fs::last_write_time(Dat);
  fs::last_write_time(Dat, Written - std::chrono::hours(1));
  const auto Marked = fs::last_write_time(Dat);
  {
    auto Cache = Open();
    auto Hit = Song("/music/a.mp3", 1, 1, 1);
    EXPECT_TRUE(Cache->Fetch(*Hit));
    Cache->Save();
  }
  EXPECT_EQ(fs::last_write_time(Dat), Marked);
  {
    auto Cache = Open();
    Cache->Store(*Song("/music/b.mp3", 2, 2, 2));
    Cache->Save();
  }
  EXPECT_NE(fs::last_write_time(Dat), Marked);
  auto Cache = Open();
  EXPECT_NE(Cache->Lookup("/music/b.mp3"), nullptr);
}

// Whether a request for the lock of Path waits: the kernel lists each waiter, marked "->", after the
// lock it waits for, as "... major:minor:inode ...".
bool SomeoneWaitsForTheLockOf(const fs::path& Path) {
  struct stat Info {};
  if (::stat(Path.c_str(), &Info) != 0) return false;
  char Id[64];
  std::snprintf(Id, sizeof Id, " %02x:%02x:%llu ", major(Info.st_dev), minor(Info.st_dev),
                static_cast<unsigned long long>(Info.st_ino));
  std::ifstream Locks("/proc/locks");
  for (std::string Line; std::getline(Locks, Line);)
    if (Line.find("-> FLOCK") != std::string::npos && Line.find(Id) != std::string::npos) return true;
  return false;
}

// Two running copies saving one cache take turns: a save waits while another holds the folder's lock.
TEST_F(StorageTest, SaveWaitsForTheLockOfAnotherCopy) {
  auto Cache = Open();
  Cache->Store(*Song("/music/a.mp3", 1, 1, 1));
  const int Other = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(Other, 0);
  ASSERT_EQ(::flock(Other, LOCK_EX), 0);
  std::thread Saver([&] { Cache->Save(); });
  // Until the save waits for the lock, or wrote without it.
  EXPECT_TRUE(vltest::WaitUntil([&] { return SomeoneWaitsForTheLockOf(Dir) || fs::exists(Dat); }));
  EXPECT_FALSE(fs::exists(Dat)) << "written while another copy held the lock";
  ::flock(Other, LOCK_UN);
  ::close(Other);
  Saver.join();
  EXPECT_TRUE(fs::exists(Idx));
  EXPECT_TRUE(fs::exists(Dat));
}

TEST_F(StorageTest, NamesACacheInAFolderOrAtAPath) {
  const std::string Folder = (Dir / "folder").string() + "/";
  {
    TStorage Cache(Folder, "Default");
    EXPECT_EQ(Cache.IdxFileName, Folder + "Default.idx");
    EXPECT_EQ(Cache.DatFileName, Folder + "Default.dat");
    EXPECT_TRUE(fs::is_directory(Folder));  // made for the first save
  }
  {
    const auto Cache = TStorage::AtPath((Dir / "cli" / "songs.db").string());
    EXPECT_EQ(Cache->IdxFileName, (Dir / "cli" / "songs.idx").string());
    EXPECT_EQ(Cache->DatFileName, (Dir / "cli" / "songs.dat").string());
  }
  EXPECT_THROW(TStorage::AtPath("songs.db"), ECacheError);  // no folder part
  {
    // A name in a folder stays a cache name, whatever a command-line run opened before.
    TStorage Cache(Folder, "songs.db");
    EXPECT_EQ(Cache.IdxFileName, Folder + "songs.db.idx");
  }
}

class CacheCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    Saved = Settings;
    Settings = &Local;
    Local.CacheFolder = vltest::MakeTempDir("cache").string();  // no trailing "/": the helper adds it
  }
  void TearDown() override { Settings = Saved; }
  TSettings Local{false};
  TSettings* Saved = nullptr;
};

TEST_F(CacheCheckTest, CreatesAMissingIndexAndKeepsAnExistingOne) {
  std::string Error;
  ASSERT_TRUE(CheckCacheFile("Default", &Error)) << Error;
  const auto Idx = std::filesystem::path(Local.CacheFolder) / "Default.idx";
  EXPECT_EQ(std::filesystem::file_size(Idx), 0u);
  vltest::WriteFile(Idx, "keep");
  ASSERT_TRUE(CheckCacheFile("Default", &Error)) << Error;
  EXPECT_EQ(vltest::ReadFile(Idx), "keep");
}

TEST_F(CacheCheckTest, RefusesNamesOutsideTheFolderAndUnwritablePaths) {
  std::string Error;
  EXPECT_FALSE(CheckCacheFile("../escape", &Error));
  EXPECT_NE(Error.find("Cannot create cache: \r\n"), std::string::npos);
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::path(Local.CacheFolder).parent_path() / "escape.idx"));
  EXPECT_FALSE(CheckCacheFile("..", &Error));
  // A folder path under a regular file cannot hold the cache.
  vltest::WriteFile(std::filesystem::path(Local.CacheFolder) / "file", "x");
  Local.CacheFolder += "/file/";
  EXPECT_FALSE(CheckCacheFile("Default", &Error));
  // What is wrong with the folder in the C library's words, as the last line.
  EXPECT_NE(Error.find("\r\n\r\nNot a directory"), std::string::npos) << Error;
  EXPECT_EQ(Error.find("Administrator"), std::string::npos) << Error;
}

}  // namespace
