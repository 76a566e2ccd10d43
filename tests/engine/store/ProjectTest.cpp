// Project files: the exact bytes written, read and written again alike, names XML cannot hold, failed
// saves that keep the old file, and hostile files refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/KVGlobals.h"
#include "engine/base/Text.h"
#include "engine/collect/FindFile.h"
#include "engine/results/DFinder.h"
#include "engine/results/FileActions.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "engine/store/ProjectReader.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr char Declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Undoes the scrambling by the format's own description: prefix, then every UTF-16 unit exclusive-or'ed
// with the odd or even parameter by its 1-based position.
std::string Unscramble(const std::string& bytes) {
  // The first four bytes are the count that Count reads, so the text starts after them; the
  // scrambling is defined on UTF-16 units, which is why the rest is converted before it is undone.
  std::u16string text = Utf8ToUtf16(bytes.substr(4));
  // Each stored document must begin with these five units, whatever its content; the empty project
  // in EmptyProjectIsDeclarationCacheNameAndFolders checks this too.
  EXPECT_EQ(text.substr(0, 5), ScramblePrefix);
  text.erase(0, 5);
  // Here i counts from 0, so unit i is at 1-based position i + 1: i = 0 is position 1 and takes
  // ScrambleOdd, i = 1 is position 2 and takes ScrambleEven. Only the low 16 bits of each
  // parameter can reach a UTF-16 unit.
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(text[i] ^ ((i % 2 == 0 ? ScrambleOdd : ScrambleEven) & 0xFFFF));
  // The result goes back to UTF-8 so it can be compared directly with the plain strings the tests
  // expect.
  return Utf16ToUtf8(text);
}

// Reads the first four bytes as an unsigned little-endian number, last byte first. For example,
// the bytes 2C 01 00 00 give 0x012C, which is 300. Callers must pass at least four bytes.
std::uint32_t Count(const std::string& bytes) {
  std::uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return n;
}

// Each test gets fresh settings in place of the global Settings and an engine of its own. The
// tests fill the engine through AddGroup and AddFile, then write it through Write.
struct ProjectTest : ::testing::Test {
  TSettings Options{false};
  // Taken when the fixture is built, before SetUp swaps the global, so TearDown puts back the
  // settings that were in effect before the test.
  TSettings* Saved = Settings;
  TDFinder Engine;

  void SetUp() override { Settings = &Options; }
  void TearDown() override { Settings = Saved; }

  // The three FILETIMEs end up as FD64, CFD64 and AFD64, in that order, as
  // WritesEveryAttributeInOrder shows. The file is owned by Engine.Files, and the returned pointer
  // stays valid as long as the engine keeps it.
  TDImage* AddFile(TDGroup& g, const std::string& folder, const std::string& name, std::int64_t size) {
    auto f =
        std::make_unique<TDImage>(folder, name, size, FILETIME{0x80000000u, 1}, FILETIME{7, 0}, FILETIME{});
    // The identity a scan gives: device 8:1, an inode of its own, a last change.
    f->Device = (std::uint64_t{8} << 32) | 1;
    // Each file gets its own inode: the first file added to an engine gets 1000 and the next 1001,
    // which is why the expected text shows INO="1000".
    f->Inode = 1000 + Engine.Files.size();
    // The low half has its top bit set and is written as a signed 32-bit number: 0xFFFFFFF0
    // appears as -16, and 0x01DB0000 as 31129600. The device, 8 << 32 | 1, appears as 34359738369.
    f->ChangeTime = FILETIME{0xFFFFFFF0u, 0x01DB0000u};
    // The file points to its group, and the group lists the file, before ownership moves into
    // Engine.Files. The reader must rebuild both links, as the round-trip test checks with
    // back.Group.
    f->Group = &g;
    g.Add(f.get());
    Engine.Files.push_back(std::move(f));
    return Engine.Files.back().get();
  }
  // Groups are written in the order they are pushed here. The ID is stored as given and is not
  // required to follow that order.
  TDGroup& AddGroup(std::int32_t id) {
    Engine.Groups.push_back(std::make_unique<TDGroup>());
    Engine.Groups.back()->ID = id;
    return *Engine.Groups.back();
  }
  // Count files in groups of perGroup, with names that put multi-byte characters, surrogate pairs,
  // entities and escapes all along the file.
  void AddManyFiles(int count, int perGroup) {
    // Null only until the first pass: i = 0 always opens a group, so g is set before any file uses
    // it.
    TDGroup* g = nullptr;
    for (int i = 0; i < count; ++i) {
      // Group IDs start at 1. With perGroup = 4, files 0 to 3 go to group 1 and file 4 opens group
      // 2. So 25000 files make 6250 groups.
      if (i % perGroup == 0) g = &AddGroup(i / perGroup + 1);
      // Folders cycle through seven names (i % 7). Each name holds a 4-byte character, and every
      // fifth file (i % 5 == 0) has a Latin-1 byte that is not UTF-8 where the others have "&".
      // This spreads multi-byte sequences, entities and escaped bytes all through the document.
      TDImage* f = AddFile(*g, "/m/\xC3\xA9t\xC3\xA9 \xF0\x9D\x84\x9E " + std::to_string(i % 7) + "/",
                           (i % 5 ? "song & " : "caf\xE9 ") + std::to_string(i) + " \xE2\x82\xAC.mp3", i + 1);
      // Cycles through check states 0, 1 and 2. The hostile cases refuse C = 3 as out of range.
      f->CheckState = static_cast<TFileCheckState>(i % 3);
      // The scores run 1, 1/2, … 1/11, so most of them need many digits when written.
      f->Similarity = 1.0f / static_cast<float>(i % 11 + 1);
    }
    // One folder holds every file, with flags 1.
    Engine.Folders.push_back({"/m/", 1});
  }
  // Saves into a new temporary folder each time and returns the raw bytes. A failed save is
  // reported with EXPECT, so the test still goes on with whatever was read.
  std::string Write(const std::string& cacheName) {
    TProject project;
    project.CacheName = cacheName;
    project.FileName = (vltest::MakeTempDir("prj") / "p.vlpf").string();
    std::string error;
    EXPECT_TRUE(project.Save(error, &Engine)) << error;
    return vltest::ReadFile(project.FileName);
  }
};

TEST_F(ProjectTest, EmptyProjectIsDeclarationCacheNameAndFolders) {
  const std::string bytes = Write("");
  // The count gives the number of bytes after the four-byte count field itself.
  EXPECT_EQ(Count(bytes), bytes.size() - 4);
  EXPECT_EQ(Unscramble(bytes),
            std::string(Declaration) + "<Project><CacheName></CacheName><Folders></Folders></Project>");
}

TEST_F(ProjectTest, WritesEveryAttributeInOrder) {
  TDGroup& g = AddGroup(3);
  // 5 GiB is 5368709120, more than 32 bits can hold. The folder and name carry all of &, ", < and
  // >, which must become entities. The apostrophe stays as it is, inside a double-quoted
  // attribute.
  TDImage* f = AddFile(g, "/music/Rock & Roll's/", "\"Live\" <1>.mp3", 5ll * 1024 * 1024 * 1024);
  f->CheckState = fcsUserChecked;
  // Written as the float widened to double with 15 significant digits, which gives
  // "0.850000023841858", not "0.85".
  f->Similarity = 0.85f;
  // -1 reads back as 4294967295 in the expected text.
  f->BitRate = -1;  // its 32 bits, unsigned
  f->SampleRate = 44100;
  f->BitsPerSample = 16;
  f->Channels = 2;
  f->Duration = 215;
  f->ArtistSimilarity = 0.5f;
  // The folder flags appear as the V attribute.
  Engine.Folders.push_back({"/music/", 3});
  EXPECT_EQ(
      Unscramble(Write("Default")),
      std::string(Declaration) +
          "<Project><CacheName>Default</CacheName><G ID=\"3\"><A FS=\"5368709120\" "
          "FN=\"/music/Rock &amp; Roll's/&quot;Live&quot; &lt;1&gt;.mp3\" C=\"2\" S=\"0.850000023841858\" "
          "FD64=\"-2147483648,1\" CFD64=\"7,0\" AFD64=\"0,0\" BR=\"4294967295\" SR=\"44100\" BPS=\"16\" "
          "CN=\"2\" L=\"215\" CRC=\"0\" AS=\"0.5\" ALS=\"0\" TS=\"0\" GS=\"0\" DEV=\"34359738369\" "
          "INO=\"1000\" CT64=\"-16,31129600\" /></G>"
          "<Folders><Folder V=\"3\">/music/</Folder></Folders></Project>");
}

TEST_F(ProjectTest, WrittenReadAndWrittenAgainGivesTheSameBytes) {
  TDGroup& g1 = AddGroup(1);
  TDImage* a = AddFile(g1, "/music/R&B \"mix\"/", "tab\there.mp3", 1234);
  a->Similarity = 1.0f;
  // The newline and carriage return in the folder, and the 4-byte character in the name, must
  // survive XML writing and reading unchanged.
  TDImage* b = AddFile(g1, "/music/line\nbreak\r/", "clef \xF0\x9D\x84\x9E.flac", 5678);
  b->Similarity = 0.7312f;
  b->CheckState = fcsAutoChecked;
  TDGroup& g2 = AddGroup(4);
  AddFile(g2, "/x/", "one.wav", 1)->Similarity = 0.999f;
  AddFile(g2, "/x/", "two.wav", 1)->TitleSimilarity = 0.25f;
  Engine.Folders.push_back({"/music/R&B \"mix\"/", 1});
  Engine.Folders.push_back({"/x/", 2});
  // Set before both writes, so the first and second documents are composed under the same mode.
  Options.FindMode = fmAudioCompare;

  // The cache name holds "&", so the CacheName text goes through entity escaping too.
  const std::string first = Write("Mine & Yours");
  const fs::path file = vltest::MakeTempDir("rt") / "again.vlpf";
  vltest::WriteFile(file, first);

  TDFinder loaded;
  TProject project;
  std::string error;
  // Reads the first written bytes back into a new engine and project, using the same functions the
  // application uses.
  ASSERT_TRUE(LoadProject(file.string(), loaded, project, error)) << error;
  EXPECT_EQ(project.CacheName, "Mine & Yours");
  // A project just read has nothing unsaved.
  EXPECT_FALSE(project.Modified);
  ASSERT_EQ(loaded.Groups.size(), 2u);
  // Items[1] is file b, so the order of files within a group must survive the round trip.
  const TDImage& back = *loaded.Groups[0]->Items[1];
  EXPECT_EQ(back.GetFullName(), "/music/line\nbreak\r/clef \xF0\x9D\x84\x9E.flac");
  EXPECT_EQ(back.Similarity, 0.7312f);
  EXPECT_EQ(back.CheckState, fcsAutoChecked);
  // The group back-pointer is rebuilt by the reader, not stored.
  EXPECT_EQ(back.Group, loaded.Groups[0].get());
  EXPECT_EQ(loaded.Groups[0]->Items[0]->Name, "tab\there.mp3");
  EXPECT_EQ(loaded.Folders[1].Flags, 2u);
  EXPECT_EQ(loaded.Files.size(), 4u);

  std::string again;
  // A successful SaveAs moves project.FileName to the new path, which is why the next read uses
  // project.FileName.
  ASSERT_TRUE(project.SaveAs((file.parent_path() / "third.vlpf").string(), again, &loaded)) << again;
  const std::string second = vltest::ReadFile(project.FileName);
  // Comparing the unscrambled text first gives a readable difference if they disagree. The byte
  // comparison after it also covers the count and the scrambling.
  EXPECT_EQ(Unscramble(second), Unscramble(first));
  EXPECT_TRUE(second == first);
}

// Two lowercase digits per byte, high nibble first: the byte E9 becomes "e9". Comparing hex makes
// a mismatch print as readable digits.
std::string Hex(const std::string& bytes) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += Digits[static_cast<unsigned char>(c) >> 4];
    out += Digits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

// The bytes a varied project has always been written as: names of one to four bytes a character (a
// surrogate pair at an odd and at an even position), escapes and entities, names that are not UTF-8,
// control characters, an empty group, every number at its widest and its sign.
TEST_F(ProjectTest, AVariedProjectIsWrittenToTheBytesItAlwaysHad) {
  const struct {
    const char* Folder;
    const char* Name;
    std::int64_t Size;
  } files[] = {
      {"/music/Rock & Roll's/", "\"Live\" <1>.mp3", 5ll * 1024 * 1024 * 1024},
      {"/music/caf\xE9/", "tab\there 100%.flac", 0},
      {"/x/line\r\nbreak/",
       "clef \xF0\x9D\x84\x9E"
       "a\xF0\x9F\x8E\xB5.wav",
       9223372036854775807ll},
      {"/x/\xE6\x97\xA5\xE6\x9C\xAC/", "\xE6\xAD\x8C \xC3\x84\xC3\x96\xC3\x9C.ogg", 1},
  };
  // The group with ID 2 gets no files, so the written form of an empty group is part of the
  // expected bytes. Files 0 and 1 go to group 1, files 2 and 3 to group 7.
  TDGroup& first = AddGroup(1);
  AddGroup(2);
  TDGroup& third = AddGroup(7);
  for (std::size_t i = 0; i < std::size(files); ++i) {
    TDImage* f = AddFile(i < 2 ? first : third, files[i].Folder, files[i].Name, files[i].Size);
    // Zero identity and zero change time make these records look like ones from before identities
    // were kept.
    f->Device = f->Inode = 0;  // unknown, as records were before projects kept identities
    f->ChangeTime = FILETIME{};
    f->CheckState = static_cast<TFileCheckState>(i % 3);
    // The first file scores 0.85, the rest 1/3, 1/4 and 1/5.
    f->Similarity = i == 0 ? 0.85f : 1.0f / static_cast<float>(i + 2);
    // Both halves have their top bit set, so their signed forms are in the expected bytes too.
    f->LastWriteTime = FILETIME{0xFFFFFFFFu - static_cast<std::uint32_t>(i), 0x80000000u + 3};
    f->CreationTime = FILETIME{static_cast<std::uint32_t>(i), 0x01D00000};
    f->LastAccessTime = FILETIME{0x7FFFFFFFu, 0xFFFFFFFFu};
    f->BitRate = i == 0 ? -1 : 320;
    f->SampleRate = 44100 + static_cast<std::int32_t>(i);
    f->BitsPerSample = 24;
    // The fourth file uses 255, the largest channel count. The reader refuses 256.
    f->Channels = static_cast<std::uint8_t>(i == 3 ? 255 : i);
    // The durations are 0, 3600, 7200 and 10800.
    f->Duration = 3600 * static_cast<std::int32_t>(i);
    f->CRC = 0xFFFFFFFFu - static_cast<std::uint32_t>(i);
    f->ArtistSimilarity = 0.5f;
    f->AlbumSimilarity = 1e-7f;
    f->TitleSimilarity = 0.999999f;
    f->GenreSimilarity = 1.0f;
  }
  // The flags differ per folder (0, 1, 3), and the names include a Latin-1 byte and a CRLF.
  Engine.Folders = {{"/music/Rock & Roll's/", 0}, {"/music/caf\xE9/", 1}, {"/x/line\r\nbreak/", 3}};
  Options.FindMode = fmAudioCompare;
  // The whole expected file in hex, count included. Any change to attribute order, number
  // formatting, escaping or scrambling changes these digits.
  const char* const Golden =
      "240b0000564c505831ca89c7b8cb8dc6aacb99c7a7cb83c6a2cb87c6b4cb9cc6a8cb9bc7baca97c7b6ca9bc7b7ca97c7a7cb"
      "90c6a9cb96c6a8cb91c6aecb9bc6a0ca88c7a5cba0c693cbb3c7aaca8dc7a5ca8ac7b9ca89c697cb87c6a8cb9fc6a2cb96c6"
      "b3ca8bc7bbcbb6c6a6cb96c6afcb90c689cb94c6aacb90c7a7cbb0c7baca97c7b6ca97c7b9cbb6c6a6cb93c7a2cbb0c7beca"
      "95c7a1cb94c6aacb85c7bcca95c7a1cb84c6b2cb9ac6b3ca8ec684cb9ac7a1cb84c6b2cb9ac6b3ca8ec7bbca9ac684cb94c6"
      "a4cb9dc6a2cbbbc6a6cb98c6a2ca8bc7bbcbb2c7a7cbbcc683ca88c7a5ca84c7a5ca8bc7bbcbb4c7a7cbb3c694ca88c7a5ca"
      "80c7b4ca83c7bfca82c7b7ca8cc7b6ca87c7b7ca97c7a7cbb3c689ca88c7a5ca9ac6aacb80c6b4cb9cc6a4ca9ac695cb9ac6"
      "a4cb9ec7a7ca93c6a6cb98c6b7ca8ec7a7cba7c6a8cb99c6abca92c6b4ca9ac7a1cb84c6b2cb9ac6b3ca8ec68bcb9cc6b1cb"
      "90c7a1cb84c6b2cb9ac6b3ca8ec7a7ca93c6abcb81c7bcca84c7a1cb92c6b3ca8ec7a9cb98c6b7ca86c7a5ca95c684ca88c7"
      "a5ca85c7a5ca95c694ca88c7a5ca85c7a9ca8dc7b2ca85c7b7ca85c7b7ca85c7b5ca86c7bfca81c7b6ca8dc7b2ca8dc7a5ca"
      "95c681cbb1c7b1ca81c7baca97c7aaca84c7abca98c7b5ca84c7b3ca82c7b3ca8dc7b4ca83c7b3ca80c7a5ca95c684cbb3c6"
      "83ca83c7b3ca88c7a5ca85c7abca86c7b7ca81c7b7ca8dc7b0ca85c7b3ca97c7a7cbb4c681cbb1c7b1ca81c7baca97c7b5ca"
      "84c7b3ca82c7b3ca8dc7b4ca83c7b3ca82c7abca98c7b6ca97c7a7cbb7c695ca88c7a5ca81c7b5ca8cc7b3ca8cc7b1ca82c7"
      "b5ca8cc7b2ca97c7a7cba6c695ca88c7a5ca81c7b3ca84c7b7ca85c7a5ca95c685cba5c694ca88c7a5ca87c7b3ca97c7a7cb"
      "b6c689ca88c7a5ca85c7a5ca95c68bca88c7a5ca85c7a5ca95c684cba7c684ca88c7a5ca81c7b5ca8cc7b3ca8cc7b1ca82c7"
      "b5ca8cc7b2ca97c7a7cbb4c694ca88c7a5ca85c7a9ca80c7a5ca95c686cbb9c694ca88c7a5ca84c7a9ca85c7b7ca85c7b7ca"
      "85c7b7ca85c7b6ca84c7b1ca8dc7b1ca84c682ca98c7b0ca97c7a7cba1c694ca88c7a5ca85c7a9ca8cc7beca8cc7beca8cc7"
      "bfca8cc7bfca83c7b0ca87c7b6ca85c7b4ca8cc7a5ca95c680cba6c7baca97c7b6ca97c7a7ca9ac7b9ca89c686ca95c681cb"
      "a6c7baca97c7b7ca97c7a7cbb3c689ca88c7a5ca9ac6aacb80c6b4cb9cc6a4ca9ac6a4cb94c6a1ca90c682ca8cc7a8cb81c6"
      "a6cb97c7a1ca96c7beca8ec6afcb90c6b5cb90c7a7ca84c7b7ca85c7a2ca87c7b2ca9bc6a1cb99c6a6cb96c7a5ca95c684ca"
      "88c7a5ca84c7a5ca95c694ca88c7a5ca85c7a9ca86c7b4ca86c7b4ca86c7b4ca86c7b3ca86c7b5ca83c7b0ca81c7b3ca84c7"
      "a5ca95c681cbb1c7b1ca81c7baca97c7aaca87c7abca98c7b5ca84c7b3ca82c7b3ca8dc7b4ca83c7b3ca80c7a5ca95c684cb"
      "b3c683ca83c7b3ca88c7a5ca84c7abca86c7b7ca81c7b7ca8dc7b0ca85c7b3ca97c7a7cbb4c681cbb1c7b1ca81c7baca97c7"
      "b5ca84c7b3ca82c7b3ca8dc7b4ca83c7b3ca82c7abca98c7b6ca97c7a7cbb7c695ca88c7a5ca86c7b5ca85c7a5ca95c694cb"
      "a7c7baca97c7b3ca81c7b6ca85c7b6ca97c7a7cbb7c697cba6c7baca97c7b5ca81c7a5ca95c684cbbbc7baca97c7b6ca97c7"
      "a7cbb9c7baca97c7b4ca83c7b7ca85c7a5ca95c684cba7c684ca88c7a5ca81c7b5ca8cc7b3ca8cc7b1ca82c7b5ca8cc7b3ca"
      "97c7a7cbb4c694ca88c7a5ca85c7a9ca80c7a5ca95c686cbb9c694ca88c7a5ca84c7a9ca85c7b7ca85c7b7ca85c7b7ca85c7"
      "b6ca84c7b1ca8dc7b1ca84c682ca98c7b0ca97c7a7cba1c694ca88c7a5ca85c7a9ca8cc7beca8cc7beca8cc7bfca8cc7bfca"
      "83c7b0ca87c7b6ca85c7b4ca8cc7a5ca95c680cba6c7baca97c7b6ca97c7a7cbb0c7baca97c7b6ca97c7a7ca9ac7b9ca89c7"
      "a8cbb2c7b9ca89c680ca95c68ecbb1c7baca97c7b5ca97c7b9ca89c7a8cbb2c7b9ca89c680ca95c68ecbb1c7baca97c7b0ca"
      "97c7b9ca89c686ca95c681cba6c7baca97c7beca87c7b5ca86c7b4ca82c7b5ca85c7b4ca83c7bfca80c7b3ca82c7b0ca80c7"
      "bfca85c7b0ca97c7a7cbb3c689ca88c7a5ca9ac6bfca9ac6abcb9cc6a9cb90c7a1ca96c7b6ca86c7bcca93c7a4ca84c7b7ca"
      "8ec6a5cb87c6a2cb94c6acca9ac6a4cb99c6a2cb93c7a7f2b09399cb94f28eb480c7a9cb82c6a6cb83c7a5ca95c684ca88c7"
      "a5ca87c7a5ca95c694ca88c7a5ca85c7a9ca87c7b2ca97c7a7cbb3c683ca83c7b3ca88c7a5ca98c7b4ca99c7aaca87c7b6ca"
      "81c7b0ca81c7bfca86c7b1ca81c7b2ca97c7a7cbb6c681cbb1c7b1ca81c7baca97c7b5ca99c7b4ca85c7b3ca85c7bfca82c7"
      "b7ca81c7a5ca95c686cbb3c683ca83c7b3ca88c7a5ca87c7b6ca81c7b0ca81c7bfca86c7b1ca81c7b0ca99c7aaca84c7a5ca"
      "95c685cba7c7baca97c7b4ca87c7b7ca97c7a7cba6c695ca88c7a5ca81c7b3ca84c7b7ca87c7a5ca95c685cba5c694ca88c7"
      "a5ca87c7b3ca97c7a7cbb6c689ca88c7a5ca87c7a5ca95c68bca88c7a5ca82c7b5ca85c7b7ca97c7a7cbb6c695cbb6c7baca"
      "97c7b3ca87c7beca81c7beca83c7b0ca87c7beca86c7a5ca95c686cba6c7baca97c7b7ca9bc7b2ca97c7a7cbb4c68bcba6c7"
      "baca97c7b6ca9bc7b7ca85c7b7ca85c7b7ca85c7b7ca84c7b6ca83c7bfca83c7b6cbb0c7aaca82c7a5ca95c693cba6c7baca"
      "97c7b7ca9bc7beca8cc7beca8cc7beca8dc7beca8dc7b1ca82c7b5ca84c7b7ca86c7beca97c7a7cbb2c694ca88c7a5ca84c7"
      "a5ca95c7a8ca8bc7bbcbb4c7a7cbb3c694ca88c7a5ca84c7a5ca95c681cbbbc7baca97c7a8cb8dc7a8e69d90e69babca9ae6"
      "aa8bca95c483c9a3c49bca9bc6a8cb92c6a0ca97c7a7cbb6c7baca97c7b7ca97c7a7cba6c7baca97c7b7ca9bc7b5ca85c7b7"
      "ca85c7b7ca85c7b7ca85c7b5ca8cc7bfca85c7b5ca86c7b5ca97c7a7cbb3c683ca83c7b3ca88c7a5ca98c7b3ca99c7aaca87"
      "c7b6ca81c7b0ca81c7bfca86c7b1ca81c7b2ca97c7a7cbb6c681cbb1c7b1ca81c7baca97c7b4ca99c7b4ca85c7b3ca85c7bf"
      "ca82c7b7ca81c7a5ca95c686cbb3c683ca83c7b3ca88c7a5ca87c7b6ca81c7b0ca81c7bfca86c7b1ca81c7b0ca99c7aaca84"
      "c7a5ca95c685cba7c7baca97c7b4ca87c7b7ca97c7a7cba6c695ca88c7a5ca81c7b3ca84c7b7ca86c7a5ca95c685cba5c694"
      "ca88c7a5ca87c7b3ca97c7a7cbb6c689ca88c7a5ca87c7b2ca80c7a5ca95c68bca88c7a5ca84c7b7ca8dc7b7ca85c7a5ca95"
      "c684cba7c684ca88c7a5ca81c7b5ca8cc7b3ca8cc7b1ca82c7b5ca8cc7b5ca97c7a7cbb4c694ca88c7a5ca85c7a9ca80c7a5"
      "ca95c686cbb9c694ca88c7a5ca84c7a9ca85c7b7ca85c7b7ca85c7b7ca85c7b6ca84c7b1ca8dc7b1ca84c682ca98c7b0ca97"
      "c7a7cba1c694ca88c7a5ca85c7a9ca8cc7beca8cc7beca8cc7bfca8cc7bfca83c7b0ca87c7b6ca85c7b4ca8cc7a5ca95c680"
      "cba6c7baca97c7b6ca97c7a7ca9ac7b9ca89c7a8cbb2c7b9ca89c681cb9ac6abcb91c6a2cb87c6b4ca8bc7bbcbb3c6a8cb99"
      "c6a3cb90c6b5ca95c691ca88c7a5ca85c7a5ca8bc7a8cb98c6b2cb86c6aecb96c7a8cba7c6a8cb96c6acca95c7a1cb94c6aa"
      "cb85c7bcca95c695cb9ac6abcb99c7a0cb86c7a8ca89c7a8cbb3c6a8cb99c6a3cb90c6b5ca8bc7bbcbb3c6a8cb99c6a3cb90"
      "c6b5ca95c691ca88c7a5ca84c7a5ca95c682ca88c7a5ca84c7a5ca8bc7a8cb98c6b2cb86c6aecb96c7a8cb96c6a6cb93c7a2"
      "cbb0c7beca9ac7bbca9ac681cb9ac6abcb91c6a2cb87c7b9ca89c681cb9ac6abcb91c6a2cb87c7a7cba3c7baca97c7b4ca97"
      "c7b9ca9ac6bfca9ac6abcb9cc6a9cb90c7a1ca96c7b6ca86c7bcca93c7a4ca84c7b7ca8ec6a5cb87c6a2cb94c6acca9ac7bb"
      "ca9ac681cb9ac6abcb91c6a2cb87c7b9ca89c7a8cbb3c6a8cb99c6a3cb90c6b5cb86c7b9ca89c7a8cba5c6b5cb9ac6adcb90"
      "c6a4cb81c7b9";
  // The cache name carries a non-UTF-8 byte, an ampersand and double quotes at once.
  EXPECT_EQ(Hex(Write("Caf\xE9 & \"Co\"")), Golden);
}

// The stored text as the format defines it: the text in UTF-16, scrambled, back in UTF-8 (stray bytes
// travelling as their escape units both ways).
std::string StoredAsDefined(const std::string& document) {
  // The document is converted to UTF-16, scrambled by ScrambleText, and converted back. It is then
  // preceded by the byte length of that UTF-8 result, little-endian. For example, 300 bytes give
  // the count bytes 2C 01 00 00.
  const std::string text = Utf16ToUtf8(ScrambleText(Utf8ToUtf16(document)));
  std::string bytes;
  // The count is in bytes of the stored UTF-8 text, not in UTF-16 units.
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((text.size() >> (8 * i)) & 0xFF);
  return bytes + text;
}

// Each case puts text through EncodeProjectFile and through the definition above. The cases cover
// empty text, surrogate pairs at either parity, stray and cut bytes, and surrogates encoded one at
// a time.
TEST_F(ProjectTest, AnyTextIsStoredAsTheFormatDefinesIt) {
  const struct {
    const char* Name;
    std::string Text;
  } cases[] = {
      {"empty", ""},
      {"ASCII", "<Project>&amp;</Project>"},
      {"two and three bytes", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xEF\xBF\xBD"},
      {"a pair at an even position", "\xF0\x9D\x84\x9E"},
      {"a pair at an odd position",
       "a\xF0\x9F\x8E\xB5"
       "b"},
      {"stray and cut bytes",
       "\xFF\x80"
       "caf\xE9\xC3"},
      {"surrogates written one by one", "\xED\xA0\x80\xED\xB0\x80 \xED\xA0\x80x \xED\xB0\x80"},
      {"a surrogate in the escape range", "\xED\xB2\x80"},
      {"a lone high surrogate last", "x\xED\xAF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both sides are compared as hex so that a mismatch shows the position of the differing byte.
    EXPECT_EQ(Hex(EncodeProjectFile(c.Text)), Hex(StoredAsDefined(c.Text)));
  }
}

// A project of many pieces: written to the bytes its whole document is stored as, telling its progress
// every 10000 files.
TEST_F(ProjectTest, ALargeProjectIsWrittenInPiecesWithItsProgress) {
  // 25000 files in groups of 4 make a document larger than one piece.
  AddManyFiles(25000, 4);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
  TProject project;
  project.CacheName = "Default";
  project.FileName = (vltest::MakeTempDir("pieces") / "p.vlpf").string();
  // Records every progress call as (done, total).
  project.Progress = [&](std::uint64_t done, std::uint64_t total) { told.emplace_back(done, total); };
  std::string error;
  ASSERT_TRUE(project.Save(error, &Engine)) << error;
  const std::string bytes = vltest::ReadFile(project.FileName);
  // 8u << 20 is 8 MiB.
  EXPECT_GT(bytes.size(), 8u << 20) << "enough for several pieces";
  // The file written in pieces must equal the whole document composed at once and encoded by
  // definition. EXPECT_TRUE on == avoids printing megabytes when they differ.
  EXPECT_TRUE(bytes == StoredAsDefined(ComposeProjectDocument(Engine, "Default")));
  // Progress is reported at 10000 and 20000 files. There is no report for the final 25000.
  EXPECT_EQ(told, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{10000, 25000}, {20000, 25000}}));
}

// A project keeps each file's identity and last change, all 64 bits of them, and whether its name was
// a link. One written before projects kept them gives its files the time it was itself written as the
// latest change they may have had, and keeps that time when it is saved again.
TEST_F(ProjectTest, FilesKeepTheirIdentityAndAnOlderProjectTheTimeItWasWritten) {
  TDGroup& g = AddGroup(1);
  TDImage* known = AddFile(g, "/m/", "known.mp3", 1);
  // The top bits are set in both values, so all 64 bits must be written and read. Truncating to 32
  // bits or reading them as signed would change them.
  known->Device = 0xFFFFFFFF00000001ull;
  known->Inode = 0xFFFFFFFFFFFFFFFFull;
  known->ListedThroughLink = true;
  TDImage* older = AddFile(g, "/m/", "older.mp3", 2);
  // This record has no identity and no change time, like one written before projects kept them.
  older->Device = older->Inode = 0;
  older->ChangeTime = FILETIME{};
  const fs::path dir = vltest::MakeTempDir("identity");
  // Moves the file's modification time back by the given number of days. It then reads that time
  // through stat at nanosecond resolution, giving exactly the value the file system stored, as a
  // FILETIME.
  const auto writtenAt = [](const fs::path& file, int daysAgo) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24 * daysAgo));
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return UnixTimeToFileTime(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
  };
  const fs::path first = dir / "first.vlpf", second = dir / "second.vlpf";
  // Only the bytes come from Write; the file whose time matters is this copy.
  vltest::WriteFile(first, Write(""));
  // Thirty days back, well apart from the second file's time set below.
  const FILETIME firstWritten = writtenAt(first, 30);

  TDFinder loaded;
  TProject project;
  std::string error;
  ASSERT_TRUE(LoadProject(first.string(), loaded, project, error)) << error;
  ASSERT_EQ(loaded.Files.size(), 2u);
  EXPECT_EQ(loaded.Files[0]->Device, known->Device);
  EXPECT_EQ(loaded.Files[0]->Inode, known->Inode);
  EXPECT_TRUE(loaded.Files[0]->ChangeTime == known->ChangeTime);
  EXPECT_TRUE(loaded.Files[0]->ListedThroughLink);
  EXPECT_FALSE(loaded.Files[1]->ListedThroughLink);
  EXPECT_EQ(loaded.Files[1]->Device, 0u);
  EXPECT_EQ(loaded.Files[1]->Inode, 0u);
  // The record without a change time takes the write time of the project it was read from.
  EXPECT_TRUE(loaded.Files[1]->ChangeTime == firstWritten);

  // The second save writes the older record again. It is then dated one day back, later than the
  // first file. If the reader took the second file's time, the ChangeTime would differ from
  // firstWritten.
  ASSERT_TRUE(project.SaveAs(second.string(), error, &loaded)) << error;
  writtenAt(second, 1);
  TDFinder again;
  ASSERT_TRUE(LoadProject(second.string(), again, project, error)) << error;
  EXPECT_TRUE(again.Files[1]->ChangeTime == firstWritten) << "not the later time of the second save";
  EXPECT_EQ(again.Files[0]->Inode, known->Inode);
}

// A project written before projects kept identities cannot tell a file by its inode: a kept copy
// counts only while it and each folder between it and its scanned folder are unchanged since the
// project was written. Renaming a folder leaves its files' last change as it was, not the folder's
// own. Files found so when the project is opened take their identity then, so that later changes
// beside them (a file of the folder trashed) do not count against them. Folders taken off the list
// after opening change none of that: a file no listed folder holds any more cannot be told at all.
TEST_F(ProjectTest, AnOlderProjectsFileCountsWhileItAndItsFoldersAreUnchanged) {
  // The folder list after opening: as written, or with the folder listed before the scanned one, or
  // the scanned one itself, taken off.
  enum class TListAfter { AsWritten, OtherTakenOff, ScannedTakenOff };
  // Moves the scanned folder aside and puts the other folder in its place. It then recreates src/b
  // with a copy of the song, so the checked file's path still exists.
  const auto swapScanned = [](const fs::path& D) {
    fs::rename(D / "src", D / "gone");
    fs::rename(D / "other", D / "src");
    fs::create_directories(D / "src/b");
    fs::copy_file(D / "gone/b/song.mp3", D / "src/b/song.mp3");
  };
  const struct {
    const char* Name;
    std::function<void(const fs::path&)> Change;  // given the case's folder, after the project is written
    // Whether the kept copy still counts as an unchanged copy after the change.
    bool KeptCounts;
    TListAfter List = TListAfter::AsWritten;
  } cases[] = {
      {"nothing changed", [](const fs::path&) {}, true},
      {"the kept copy's folder swapped for another holding another recording",
       [](const fs::path& D) {
         // The other folder's song has the same size as the kept copy (18 bytes each) and the same
         // modification time (set below). So nothing but the folder's own change can show that it
         // is another file.
         fs::rename(D / "src/a", D / "gone");
         fs::rename(D / "other/a", D / "src/a");
       },
       false},
      {"the scanned folder swapped", swapScanned, false},
      {"a file added beside the kept copy",
       [](const fs::path& D) { vltest::WriteFile(D / "src/a/new.mp3", "new"); }, false},
      {"nothing changed, another folder taken off the list", [](const fs::path&) {}, true,
       TListAfter::OtherTakenOff},
      {"the scanned folder swapped, another folder taken off the list", swapScanned, false,
       TListAfter::OtherTakenOff},
      {"the scanned folder swapped, then taken off the list", swapScanned, false,
       TListAfter::ScannedTakenOff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path dir = vltest::MakeTempDir("older");
    // This is written first so its modification time can be given to both copies.
    vltest::WriteFile(dir / "other/a/song.mp3", "another recording!");
    for (const char* copy : {"src/a/song.mp3", "src/b/song.mp3"}) {
      vltest::WriteFile(dir / copy, "the very recording");
      // Both copies get the other recording's time, so size and time alone cannot tell any of the
      // three apart.
      fs::last_write_time(dir / copy, fs::last_write_time(dir / "other/a/song.mp3"));
    }
    TDFinder older;
    // The "elsewhere" folder is listed before "src". OtherTakenOff removes entry 0 and
    // ScannedTakenOff removes entry 1.
    older.Folders = {{(dir / "elsewhere").string() + "/", 0}, {(dir / "src").string() + "/", 0}};
    older.Groups.push_back(std::make_unique<TDGroup>());
    older.Groups.back()->ID = 1;
    for (const char* copy : {"src/a/song.mp3", "src/b/song.mp3"}) {
      TSearchRec rec;
      // Reads the copy's size and times from the file system, as a scan would.
      ASSERT_TRUE(ReadSearchRec(AT_FDCWD, (dir / copy).c_str(), rec));
      auto f = std::make_unique<TDImage>((dir / copy).parent_path().string(), rec);
      // The identity is cleared so the project is written as an older one would have been.
      f->Device = f->Inode = 0;
      f->ChangeTime = FILETIME{};
      f->Group = older.Groups.back().get();
      older.Groups.back()->Add(f.get());
      older.Files.push_back(std::move(f));
    }
    TProject project;
    project.FileName = (dir / "older.vlpf").string();
    std::string error;
    ASSERT_TRUE(project.Save(error, &older)) << error;
    // Every change after the project was written is in a later tick of the file system's clock.
    for (int i = 0; i < 1000000; ++i) {
      vltest::WriteFile(dir / "probe", "now");
      if (fs::last_write_time(dir / "probe") > fs::last_write_time(project.FileName)) break;
    }
    c.Change(dir);

    TDFinder loaded;
    ASSERT_TRUE(LoadProject(project.FileName, loaded, project, error)) << error;
    // The global Finder is restored when the case's scope ends, even when an ASSERT leaves it
    // early. The old value is captured before Finder is pointed at the loaded engine.
    const struct TRestore {
      TDFinder* Saved = Finder;
      ~TRestore() { Finder = Saved; }
    } restore;
    Finder = &loaded;
    if (c.List != TListAfter::AsWritten)
      loaded.Folders.erase(loaded.Folders.begin() + (c.List == TListAfter::OtherTakenOff ? 0 : 1));
    ASSERT_EQ(loaded.Files.size(), 2u);
    // Files keep their written order: the copy in src/a is kept, and the one in src/b is the one
    // checked.
    TDImage& kept = *loaded.Files[0];
    TDImage& checked = *loaded.Files[1];
    // A kept copy found unchanged on opening takes its identity then. The new file beside it
    // afterwards changes its folder, and that must not make it stop counting.
    if (c.KeptCounts) {
      EXPECT_NE(kept.Inode, 0u) << "known by its identity from now on";
      vltest::WriteFile(dir / "src/a/later.mp3", "a file put beside it after the project was opened");
    }
    // Empty when nothing tells against the kept copy. Otherwise it holds the reason.
    const std::string said = ListedFileChange(kept);
    EXPECT_EQ(said.empty(), c.KeptCounts) << said;
    // With only the src/b file checked, its group has a copy left exactly when the kept copy
    // counts. Then both of these calls return empty.
    EXPECT_EQ(GroupsLeftWithoutCopy({&checked}).empty(), c.KeptCounts);
    EXPECT_EQ(NoCopyLeft(checked, {&checked}).empty(), c.KeptCounts);
  }
}

TEST_F(ProjectTest, NamesThatAreNotTextComeBackByteForByte) {
  // Latin-1 and damaged names, control characters and an overlong "/" that must never read back as
  // a delimiter; a "%" in a plain name beside them stays a plain "%".
  const std::vector<std::pair<std::string, std::string>> names = {{"/m/caf\xE9/", "caf\xE9 %41.mp3"},
                                                                  {"/m/caf\xE9/", "bell\x07.mp3"},
                                                                  {"/m/", "\xC0\xAF.mp3"},
                                                                  {"/m/", "100%.mp3"},
                                                                  {"/m/", "tab\t\xFF\xFE\r\n.mp3"},
                                                                  {"/m/", "\xEF\xBF\xBE.mp3"}};
  TDGroup& g = AddGroup(1);
  for (std::size_t i = 0; i < names.size(); ++i) {
    TDImage* f = AddFile(g, names[i].first, names[i].second, static_cast<std::int64_t>(i) + 1);
    f->CheckState = i == 0 ? fcsUnchecked : fcsUserChecked;
  }
  Engine.Folders.push_back({"/m/caf\xE9/", 2});
  Engine.Folders.push_back({"/m/", 1});

  const std::string bytes = Write("Caf\xE9");
  const std::string doc = Unscramble(bytes);
  // Names that are not text are stored in an escaped form, so the document itself stays valid
  // UTF-8 XML.
  EXPECT_TRUE(IsProjectText(doc)) << "the document stays XML in UTF-8";
  // A "%" in a name that is already text is written literally. Only escaped names read "%" as an
  // escape, as the E attribute in the hostile cases shows.
  EXPECT_NE(doc.find("100%.mp3"), std::string::npos) << "names that are text are written as before";

  const fs::path file = vltest::MakeTempDir("bytes") / "p.vlpf";
  vltest::WriteFile(file, bytes);
  TDFinder loaded;
  TProject project;
  std::string error;
  ASSERT_TRUE(LoadProject(file.string(), loaded, project, error)) << error;
  // The Latin-1 byte in the cache name also comes back unchanged.
  EXPECT_EQ(project.CacheName, "Caf\xE9");
  ASSERT_EQ(loaded.Groups.size(), 1u);
  ASSERT_EQ(loaded.Groups[0]->Items.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const TDImage& back = *loaded.Groups[0]->Items[i];
    EXPECT_EQ(back.Folder, names[i].first);
    // "caf\xE9 %41.mp3" must come back with "%41" intact, not decoded to "A". The overlong
    // "\xC0\xAF" must not turn into "/".
    EXPECT_EQ(back.Name, names[i].second);
    EXPECT_EQ(back.CheckState, i == 0 ? fcsUnchecked : fcsUserChecked);
  }
  ASSERT_EQ(loaded.Folders.size(), 2u);
  EXPECT_EQ(loaded.Folders[0].Path, "/m/caf\xE9/");
  // The flags stay with the folder whose name is not UTF-8.
  EXPECT_EQ(loaded.Folders[0].Flags, 2u);
  EXPECT_EQ(loaded.Folders[1].Path, "/m/");

  std::string again;
  ASSERT_TRUE(project.SaveAs((file.parent_path() / "again.vlpf").string(), again, &loaded)) << again;
  // Escaping must be deterministic, so a project read and written again gives the same bytes.
  EXPECT_TRUE(vltest::ReadFile(project.FileName) == bytes) << "written again, the same bytes";
}

TEST_F(ProjectTest, FailedSaveReportsTheNameAndKeepsTheOldFileWhole) {
  const fs::path dir = vltest::MakeTempDir("fail");
  TProject project;
  std::string error;
  // The folder does not exist, so the save cannot create its file.
  EXPECT_FALSE(project.SaveAs((dir / "missing" / "p.vlpf").string(), error, &Engine));
  // rfind(…, 0) == 0 tests that the error starts with this text.
  EXPECT_EQ(error.rfind("Error while saving " + (dir / "missing" / "p.vlpf").string() + "\r\n", 0), 0u)
      << error;
  // The folder is named with a trailing slash after "in the folder".
  EXPECT_NE(error.find("in the folder " + (dir / "missing").string() + "/: "), std::string::npos) << error;
  // A new TProject is named "untitled.vlpf", and a failed SaveAs must not change that.
  EXPECT_EQ(project.FileName, "untitled.vlpf") << "a failed save as keeps the name the project had";

  // A write that runs out of room part-way must leave the old project and no temporary file behind.
  ASSERT_TRUE(project.SaveAs((dir / "p.vlpf").string(), error, &Engine)) << error;
  // Mode 0600 in place of whatever the first save gave, so keeping the mode on the next save can
  // be seen.
  fs::permissions(project.FileName, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(project.Save(error, &Engine)) << error;
  EXPECT_EQ(fs::status(project.FileName).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write)
      << "saving over a project keeps its permissions";
  const std::string old = vltest::ReadFile(project.FileName);
  TDGroup& g = AddGroup(1);
  // 200 file records make the document larger than the 4096-byte limit set below.
  for (int i = 0; i < 200; ++i) AddFile(g, "/music/", "file" + std::to_string(i) + ".mp3", i + 1);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Without this, going past RLIMIT_FSIZE sends SIGXFSZ, which ends the process by default.
  // Ignored, the write fails with an error instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool ok = project.Save(error, &Engine);
  // The limit and handler are restored before any check, so a failing expectation cannot leave
  // them set for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(ok);
  // The old project is still whole after the failed save.
  EXPECT_EQ(vltest::ReadFile(project.FileName), old);
  // The folder holds only the project file: the failed save left no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// ---- reading hostile files

std::string Element(std::map<std::string, std::string> changes) {
  std::map<std::string, std::string> attrs = {
      {"FS", "10"},     {"FN", "/m/a.mp3"}, {"C", "0"},      {"S", "1"},    {"FD64", "0,0"}, {"CFD64", "0,0"},
      {"AFD64", "0,0"}, {"BR", "128"},      {"SR", "44100"}, {"BPS", "16"}, {"CN", "2"},     {"L", "60"},
      {"CRC", "0"},     {"AS", "0"},        {"ALS", "0"},    {"TS", "0"},   {"GS", "0"}};
  for (const auto& [k, v] : changes) attrs[k] = v;
  std::string out = "<A";
  for (const auto& [k, v] : attrs) out += " " + k + "=\"" + v + "\"";
  return out + " />";
}

// A whole valid document around body, with one absolute folder. The cache name can be replaced to
// test its checks.
std::string Document(const std::string& body, const std::string& cache = "Default") {
  return std::string(Declaration) + "<Project><CacheName>" + cache + "</CacheName>" + body +
         "<Folders><Folder V=\"0\">/m/</Folder></Folders></Project>";
}

// The group ID is text, so a case can give it any value, including "0".
std::string Group(const std::string& elements, const std::string& id = "1") {
  return "<G ID=\"" + id + "\">" + elements + "</G>";
}

struct THostileCase {
  const char* Name;
  std::string Bytes;
  const char* Reason;  // part of the error text
};

// Overwrites the first four bytes with n in little-endian order and leaves the rest. The input
// must already have those four bytes.
std::string WithCount(std::string bytes, std::uint32_t n) {
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return bytes;
}

std::vector<THostileCase> HostileCases() {
  // A valid one-file project. Each case changes one thing about it and names part of the error it
  // must cause.
  const std::string good = EncodeProjectFile(Document(Group(Element({}))));
  // The right count for good; the cases set it one above and one below.
  const auto n = static_cast<std::uint32_t>(good.size() - 4);
  // A DTD that declares an entity. The reader must refuse the DTD itself, not just the entity it
  // declares.
  const std::string doctype =
      std::string(Declaration) +
      "<!DOCTYPE Project [<!ENTITY big \"/m/x.mp3\">]><Project><CacheName></CacheName>"
      "<Folders></Folders></Project>";
  // The cases cover the count field, bytes that are not UTF-8, a foreign prefix, DTDs and
  // undefined entities, and relative or parent paths. They also cover values out of range,
  // attributes that are missing or halved, the same file listed twice under different spellings, a
  // flood of attributes, unknown elements, cut-off documents, and malformed or path-cutting
  // escapes.
  return {
      {"CountBeyondTheFile", WithCount(good, n + 1), "byte count"},
      {"CountShortOfTheFile", WithCount(good, n - 1), "byte count"},
      {"NegativeCount", WithCount(good, 0xFFFFFFF0u), "byte count"},
      {"ShorterThanTheCount", good.substr(0, 3), "byte count"},
      {"NotUtf8", WithCount(good.substr(0, 9) + "\xFF" + good.substr(10), n), "UTF-8"},
      {"ForeignPrefix", EncodeProjectFile("x").replace(4, 5, "ABCDE"), "start"},
      {"Doctype", EncodeProjectFile(doctype), "DTD"},
      {"UndefinedEntity", EncodeProjectFile(Document(Group(Element({{"FN", "/m/&big;"}})))), "entity"},
      {"RelativeFile", EncodeProjectFile(Document(Group(Element({{"FN", "m/a.mp3"}})))), "absolute"},
      {"ParentRelativeFile", EncodeProjectFile(Document(Group(Element({{"FN", "../a.mp3"}})))), "absolute"},
      {"FolderWithoutName", EncodeProjectFile(Document(Group(Element({{"FN", "/m/"}})))), "no name"},
      {"RelativeFolder",
       EncodeProjectFile(
           std::string(Declaration) +
           "<Project><CacheName></CacheName><Folders><Folder V=\"0\">music/</Folder></Folders></Project>"),
       "absolute"},
      {"CacheNameLeavesTheFolder", EncodeProjectFile(Document("", "../Evil")), "cache name"},
      {"CacheNameIsParent", EncodeProjectFile(Document("", "..")), "cache name"},
      {"CheckStateOutOfRange", EncodeProjectFile(Document(Group(Element({{"C", "3"}})))), "range"},
      {"ChannelsOutOfRange", EncodeProjectFile(Document(Group(Element({{"CN", "256"}})))), "range"},
      {"NegativeSize", EncodeProjectFile(Document(Group(Element({{"FS", "-1"}})))), "range"},
      {"ScoreAboveOne", EncodeProjectFile(Document(Group(Element({{"S", "1.5"}})))), "range"},
      {"ScoreNotANumber", EncodeProjectFile(Document(Group(Element({{"TS", "nan"}})))), "range"},
      {"BitRateBeyond32Bits", EncodeProjectFile(Document(Group(Element({{"BR", "4294967296"}})))), "range"},
      {"TimeWithoutHighHalf", EncodeProjectFile(Document(Group(Element({{"FD64", "12"}})))), "file time"},
      {"HalfAnIdentity", EncodeProjectFile(Document(Group(Element({{"DEV", "2049"}})))), "half"},
      {"NegativeInode", EncodeProjectFile(Document(Group(Element({{"DEV", "2049"}, {"INO", "-1"}})))),
       "range"},
      {"ChangeTimeWithoutHighHalf", EncodeProjectFile(Document(Group(Element({{"CT64", "12"}})))),
       "file time"},
      {"LinkMarkNotZeroOrOne", EncodeProjectFile(Document(Group(Element({{"LNK", "2"}})))), "range"},
      {"GroupNumberZero", EncodeProjectFile(Document(Group(Element({}), "0"))), "range"},
      {"MissingAttribute", EncodeProjectFile(Document(Group("<A FN=\"/m/a.mp3\" />"))), "lacks"},
      {"SameFileTwice", EncodeProjectFile(Document(Group(Element({})) + Group(Element({{"FS", "11"}}), "2"))),
       "twice"},
      {"SameFileTwiceThroughParent",
       EncodeProjectFile(Document(Group(Element({}) + Element({{"FN", "/m/x/../a.mp3"}})))), "twice"},
      {"SameFileTwiceThroughEmptyAndDotParts",
       EncodeProjectFile(Document(Group(Element({}), "1") + Group(Element({{"FN", "/m//./a.mp3"}}), "2"))),
       "twice"},
      {"ThousandsOfAttributes", EncodeProjectFile(Document(Group([] {
         // 100000 distinct attribute names, X0 to X99999; the reader must stop with "too many".
         std::string many = "<A";
         for (int i = 0; i < 100000; ++i) many += " X" + std::to_string(i) + "=\"\"";
         return many + " />";
       }()))),
       "too many"},
      {"UnknownElement", EncodeProjectFile(Document("<Script>x</Script>")), "unexpected"},
      {"TruncatedDocument", EncodeProjectFile(Document(Group(Element({}))).substr(0, 150)), "damaged"},
      {"ControlCharacterReference", EncodeProjectFile(Document(Group(Element({{"FN", "/m/&#1;.mp3"}})))),
       "reference"},
      {"EscapeWithoutHexDigits",
       EncodeProjectFile(Document(Group(Element({{"FN", "/m/a%G1.mp3"}, {"E", "1"}})))), "escape"},
      {"EscapeCutShort", EncodeProjectFile(Document(Group(Element({{"FN", "/m/a.mp3%4"}, {"E", "1"}})))),
       "escape"},
      {"EscapedNulCutsThePath",
       EncodeProjectFile(Document(Group(Element({{"FN", "/m/a.mp3%00/../../etc/x"}, {"E", "1"}})))),
       "escape"},
      {"EscapedRelativePath",
       EncodeProjectFile(Document(Group(Element({{"FN", "%2E%2E/a.mp3"}, {"E", "1"}})))), "absolute"},
      {"EscapeMarkOutOfRange", EncodeProjectFile(Document(Group(Element({{"E", "2"}})))), "range"},
      {"EscapedFolderWithNul",
       EncodeProjectFile(std::string(Declaration) +
                         "<Project><CacheName></CacheName><Folders><Folder V=\"0\" E=\"1\">/m%00/</Folder>"
                         "</Folders></Project>"),
       "escape"},
  };
}

TEST_F(ProjectTest, HostileFilesAreRefusedAndChangeNothing) {
  // A loaded project that a refused file must leave as it is.
  TDGroup& g = AddGroup(7);
  // Engine and project already hold a loaded state, so the test can see whether a refused file
  // changed it.
  AddFile(g, "/keep/", "me.mp3", 1);
  Engine.Folders.push_back({"/keep/", 1});
  TProject project;
  project.CacheName = "Kept";

  {
    // The unchanged base document parses, so each refusal below comes from the one change its case
    // makes.
    TProjectContent content;
    std::string error;
    ASSERT_TRUE(ParseProjectFile(EncodeProjectFile(Document(Group(Element({})))), content, error)) << error;
  }
  const fs::path dir = vltest::MakeTempDir("hostile");
  for (const auto& c : HostileCases()) {
    SCOPED_TRACE(c.Name);
    const fs::path file = dir / (std::string(c.Name) + ".vlpf");
    vltest::WriteFile(file, c.Bytes);
    std::string error;
    // Loads straight into the fixture's engine and project. A refusal must leave both as they
    // were.
    EXPECT_FALSE(LoadProject(file.string(), Engine, project, error));
    EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    // The error must begin with "Error while opening" and the file's path.
    EXPECT_EQ(error.rfind("Error while opening " + file.string(), 0), 0u) << error;
    // Still the one group with ID 7 and the one file added above, and the cache name "Kept".
    ASSERT_EQ(Engine.Groups.size(), 1u);
    EXPECT_EQ(Engine.Groups[0]->ID, 7);
    EXPECT_EQ(Engine.Files.size(), 1u);
    EXPECT_EQ(project.CacheName, "Kept");
  }
}

TEST_F(ProjectTest, ReaderTakesWhatXmlAllowsBesideTheWritersForm) {
  // Not what the writer produces, but valid XML: an empty-element CacheName, single quotes,
  // whitespace between elements, &apos;, a hex character reference, a decimal reference, an empty
  // group and a folder without a trailing slash.
  const std::string doc =
      std::string(Declaration) + "\n<Project>\n  <CacheName/>\n  <G ID='2'>\n    " +
      Element({{"FN", "/m/it&apos;s&#x20;&#233;.mp3"}}) +
      "\n  </G>\n  <G ID=\"3\"/>\n  <Folders>\n    <Folder V=\"1\">/m</Folder>\n  </Folders>\n"
      "</Project>\n";
  TProjectContent content;
  std::string error;
  ASSERT_TRUE(ParseProjectFile(EncodeProjectFile(doc), content, error)) << error;
  // Group 3 has no files and is not kept.
  ASSERT_EQ(content.Groups.size(), 1u) << "an empty group is dropped";
  EXPECT_EQ(content.Groups[0]->ID, 2);
  // &#x20; gives a space, and &#233; gives é as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(content.Files[0]->Name, "it's \xC3\xA9.mp3");
  // The reader adds the trailing slash.
  EXPECT_EQ(content.Folders[0].Path, "/m/");
  EXPECT_TRUE(content.CacheName.empty());
}

// "." and ".." are resolved on the text alone. A ".." at the root stays at the root:
// "/../../d.mp3" becomes "/d.mp3". A path ending in a separator names a folder and is refused as a
// file.
TEST_F(ProjectTest, DotAndDotDotAreFoldedByTheirText) {
  const struct {
    const char* Written;
    const char* Read;
  } files[] = {
      {"/tmp/x/../../etc/a.mp3", "/etc/a.mp3"},
      {"/m/./b//c.mp3", "/m/b/c.mp3"},
      {"/../../d.mp3", "/d.mp3"},
      {"/m/e.mp3/./", nullptr},  // a folder, not a file
  };
  for (const auto& c : files) {
    SCOPED_TRACE(c.Written);
    TProjectContent content;
    std::string error;
    const bool read =
        ParseProjectFile(EncodeProjectFile(Document(Group(Element({{"FN", c.Written}})))), content, error);
    if (!c.Read) {
      EXPECT_FALSE(read);
      continue;
    }
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(content.Files[0]->GetFullName(), c.Read);
  }

  // One folder however it is spelled, with the flags of its first entry.
  const std::string doc =
      std::string(Declaration) +
      "<Project><CacheName/><Folders><Folder V=\"1\">/tmp/../etc/</Folder><Folder V=\"2\">/n/x/..</Folder>"
      "<Folder V=\"3\">/etc</Folder><Folder V=\"2\">/n//./</Folder><Folder V=\"0\">/..</Folder></Folders>"
      "</Project>";
  TProjectContent content;
  std::string error;
  ASSERT_TRUE(ParseProjectFile(EncodeProjectFile(doc), content, error)) << error;
  ASSERT_EQ(content.Folders.size(), 3u);
  EXPECT_EQ(content.Folders[0].Path, "/etc/");
  EXPECT_EQ(content.Folders[0].Flags, 1u);
  EXPECT_EQ(content.Folders[1].Path, "/n/");
  EXPECT_EQ(content.Folders[2].Path, "/");
}

// ---- reading in pieces

std::string CountedText(const std::string& text) {
  // Four placeholder bytes are replaced by the text's length. Nothing is scrambled and no prefix
  // is added, so the result cannot start like a project.
  std::string bytes(4, '\0');
  return WithCount(bytes + text, static_cast<std::uint32_t>(text.size()));
}

// The count is right and only the last byte is not UTF-8. A reader that checked the whole file
// first would give a different error, and would read all of it before doing so.
TEST_F(ProjectTest, AFileThatIsNoProjectIsRefusedByItsFirstBytes) {
  // Its count is right and only its end is not UTF-8: the start alone tells that it is no project.
  std::string text;
  while (text.size() < 4 * 1024 * 1024) text += "<html><body>not a project at all</body></html>\n";
  text += "\xFF";
  const fs::path file = vltest::MakeTempDir("foreign") / "page.vlpf";
  vltest::WriteFile(file, CountedText(text));
  std::uint64_t furthest = 0;
  std::string error;
  TProject project;
  // The progress callback records the furthest point read.
  EXPECT_FALSE(LoadProject(file.string(), Engine, project, error,
                           [&](std::uint64_t done, std::uint64_t) { furthest = std::max(furthest, done); }));
  EXPECT_NE(error.find("does not start like a project"), std::string::npos) << error;
  // Refused before a quarter of the text was read.
  EXPECT_LT(furthest, text.size() / 4) << "refused without reading it whole";
}

// 6000 files in groups of 3 make a document large enough to split into several pieces.
TEST_F(ProjectTest, ALargeProjectIsReadInPiecesWithItsProgress) {
  // Enough files that every piece boundary falls somewhere inside a name, a multi-byte character, a
  // surrogate pair or an escape.
  AddManyFiles(6000, 3);
  const std::string bytes = Write("Default");
  const fs::path file = vltest::MakeTempDir("large") / "p.vlpf";
  vltest::WriteFile(file, bytes);

  std::vector<std::uint64_t> done;
  TDFinder loaded;
  TProject project;
  std::string error;
  // Every progress call reports the file's full size as the total.
  ASSERT_TRUE(LoadProject(file.string(), loaded, project, error, [&](std::uint64_t at, std::uint64_t total) {
    EXPECT_EQ(total, bytes.size());
    done.push_back(at);
  })) << error;
  // More than two reports, so the file was read in several pieces.
  ASSERT_GT(done.size(), 2u);
  // Progress never goes backwards.
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  // The last report is at the end of the file.
  EXPECT_EQ(done.back(), bytes.size());
  EXPECT_EQ(loaded.Files.size(), 6000u);
  ASSERT_TRUE(project.SaveAs((file.parent_path() / "again.vlpf").string(), error, &loaded)) << error;
  // Written again, the same bytes as the original. So splitting into pieces, wherever the
  // boundaries fall, changed nothing that was read.
  EXPECT_TRUE(vltest::ReadFile(project.FileName) == bytes);
}

}  // namespace
