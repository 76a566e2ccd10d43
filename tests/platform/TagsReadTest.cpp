// Reading tags: one piece tagged in every format the program reads, each in the container its format
// carries; files carrying several tag blocks, each name taken from the first block that holds it;
// and tag blocks whose sizes do not fit their file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/TagsLibrary.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

TEST(TagsRead, EveryReadFormatGivesTheFourTagsOfItsContainer) {
  VL_REQUIRE_FIXTURES();
  const char* const names[] = {
      // one per extension the scan lists
      "tagged.mp3", "tagged.mp2", "tagged.mp1", "tagged.mpa", "tagged.wav", "tagged.ogg", "tagged.aif",
      "tagged.aiff", "tagged.flac", "tagged.wma", "tagged.wv", "tagged.mpc", "tagged.aac", "tagged.mp4",
      "tagged.m4a", "tagged.m4p", "tagged.m4r", "tagged.ac3", "tagged.ape", "tagged.tta",
      // streams with the other tag block they may carry, and an ADTS stream under an MP4 name
      "tagged-ape.aac", "tagged-ape.ac3", "tagged-adts.m4a"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TTags tags;
    ASSERT_TRUE(tags.LoadFromFile((vltest::FixturesDir() / "tags" / name).string()));
    EXPECT_EQ(tags.GetTag("TITLE"), "Morning Light");
    EXPECT_EQ(tags.GetTag("artist"), "The Fixtures");
    EXPECT_EQ(tags.GetTag("ALBUM"), "Generated Sounds");
    EXPECT_EQ(tags.GetTag("GENRE"), "Ambient");
  }
  // A stream that carries no tag block has no tags, and is not an error.
  TTags none;
  EXPECT_TRUE(none.LoadFromFile((vltest::FixturesDir() / "formats/song.ac3").string()));
  EXPECT_EQ(none.Count(), 0);
}

void PutLE32(std::string& Out, std::uint32_t V) {
  for (int i = 0; i < 4; ++i) Out += static_cast<char>(V >> (8 * i));
}

void PutBE32(std::string& Out, std::uint32_t V) {
  for (int i = 3; i >= 0; --i) Out += static_cast<char>(V >> (8 * i));
}

// An ID3v1 block holding the four tags (genre 26 is Ambient), and nothing else.
std::string Id3v1Tags() {
  std::string b = "TAG";
  for (const auto& [text, size] : std::vector<std::pair<std::string, std::size_t>>{
           {"Morning Light", 30}, {"The Fixtures", 30}, {"Generated Sounds", 30}, {"", 4}, {"", 30}})
    b += text + std::string(size - text.size(), '\0');
  return b + '\x1a';
}

// An ID3v2.3 block of text frames (Latin-1), such as an encoder's TSSE alone.
std::string Id3v2Block(const std::vector<std::pair<std::string, std::string>>& Frames) {
  std::string frames;
  for (const auto& [id, text] : Frames) {
    frames += id;
    PutBE32(frames, static_cast<std::uint32_t>(text.size() + 1));
    frames += std::string(3, '\0') + text;  // flags, then the Latin-1 encoding byte
  }
  std::string tag = std::string("ID3\x03\x00\x00", 6);
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((frames.size() >> shift) & 0x7f);
  return tag + frames;
}

// An APE block (header, items, footer), such as the small one an encoder writes at the end of its
// stream, holding ENCODER alone.
std::string ApeBlock(const std::vector<std::pair<std::string, std::string>>& Items) {
  std::string items;
  for (const auto& [key, value] : Items) {
    PutLE32(items, static_cast<std::uint32_t>(value.size()));
    PutLE32(items, 0);
    items += key + '\0' + value;
  }
  const auto frame = [&](std::uint32_t Flags) {
    std::string f = "APETAGEX";
    for (std::uint32_t v : {2000u, static_cast<std::uint32_t>(items.size() + 32),
                            static_cast<std::uint32_t>(Items.size()), Flags})
      PutLE32(f, v);
    return f + std::string(8, '\0');
  };
  return frame(0xA0000000u) + items + frame(0x80000000u);
}

const std::vector<std::pair<std::string, std::string>> EncoderOnly = {{"ENCODER", "Lavf59.27.100"}};

std::string RiffChunk(const std::string& Id, const std::string& Data) {
  std::string c = Id;
  PutLE32(c, static_cast<std::uint32_t>(Data.size()));
  return c + Data + (Data.size() % 2 ? std::string(1, '\0') : std::string());
}

// A short WAV whose RIFF INFO list holds the four tags and whose ID3v2 chunk holds only the encoder.
std::string WavWithInfoTagsAndAnEncoderId3() {
  std::string fmt;
  for (std::uint32_t v : {0x00010001u, 8000u, 16000u, 0x00100002u}) PutLE32(fmt, v);  // PCM, mono, 16 bits
  std::string info = "INFO";
  for (const auto& [id, text] : std::vector<std::pair<std::string, std::string>>{{"INAM", "Morning Light"},
                                                                                 {"IART", "The Fixtures"},
                                                                                 {"IPRD", "Generated Sounds"},
                                                                                 {"IGNR", "Ambient"}})
    info += RiffChunk(id, text + '\0');
  const std::string body = "WAVE" + RiffChunk("fmt ", fmt) + RiffChunk("data", std::string(1600, '\0')) +
                           RiffChunk("LIST", info) +
                           RiffChunk("id3 ", Id3v2Block({{"TSSE", "Lavf59.27.100"}}));
  std::string riff = "RIFF";
  PutLE32(riff, static_cast<std::uint32_t>(body.size()));
  return riff + body;
}

// A file whose tags an ID3v1 (or INFO, or ID3v2) block holds and which also carries the block an encoder
// writes, holding its name only, in a place read before them: every name of both blocks is read.
TEST(TagsRead, EachNameComesFromTheFirstBlockThatHoldsIt) {
  VL_REQUIRE_FIXTURES();
  const fs::path dir = vltest::MakeTempDir("tagblocks");
  const auto audio = [](const char* Name) {
    return vltest::ReadFile(vltest::FixturesDir() / "formats" / Name);
  };
  const std::string encoderId3 = Id3v2Block({{"TSSE", "Lavf59.27.100"}});
  const std::string tagsId3 = Id3v2Block({{"TIT2", "Morning Light"},
                                          {"TPE1", "The Fixtures"},
                                          {"TALB", "Generated Sounds"},
                                          {"TCON", "Ambient"}});
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"encoder-id3v2.mp3", encoderId3 + audio("song.mp3") + Id3v1Tags()},
      {"encoder-ape.mp3", audio("song.mp3") + ApeBlock(EncoderOnly) + Id3v1Tags()},
      {"encoder-id3v2.mp2", encoderId3 + audio("song.mp2") + Id3v1Tags()},
      {"encoder-ape.tta", audio("song.tta") + ApeBlock(EncoderOnly) + Id3v1Tags()},
      {"encoder-ape.aac", audio("song.aac") + ApeBlock(EncoderOnly) + Id3v1Tags()},
      {"encoder-id3v2.ac3", encoderId3 + audio("song.ac3") + Id3v1Tags()},
      {"encoder-ape.wv", audio("song.wv") + ApeBlock(EncoderOnly) + Id3v1Tags()},
      {"encoder-ape.mpc", audio("song.mpc") + ApeBlock(EncoderOnly) + Id3v1Tags()},
      {"encoder-ape.ape", audio("song.ac3") + ApeBlock(EncoderOnly) + Id3v1Tags()},
      {"encoder-id3v2.wav", WavWithInfoTagsAndAnEncoderId3()},
      // Vorbis comments holding the encoder alone, the tags in an ID3v2 block in front.
      {"encoder-vorbis.flac", tagsId3 + audio("song.flac")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    vltest::WriteFile(dir / c.Name, c.Bytes);
    TTags tags;
    ASSERT_TRUE(tags.LoadFromFile((dir / c.Name).string()));
    EXPECT_EQ(tags.GetTag("TITLE"), "Morning Light");
    EXPECT_EQ(tags.GetTag("ARTIST"), "The Fixtures");
    EXPECT_EQ(tags.GetTag("ALBUM"), "Generated Sounds");
    EXPECT_EQ(tags.GetTag("GENRE"), "Ambient");
    // The encoder's block still gives its own name.
    EXPECT_GT(tags.Count(), 4);
  }
}

// A save writes every block the file carries: a name removed does not come back from another block,
// and the names the blocks hold are read back.
TEST(TagsRead, AfterASaveEveryBlockGivesTheNamesWritten) {
  VL_REQUIRE_FIXTURES();
  const fs::path dir = vltest::MakeTempDir("tagblocksave");
  const auto audio = [](const char* Name) {
    return vltest::ReadFile(vltest::FixturesDir() / "formats" / Name);
  };
  const std::vector<std::pair<std::string, std::string>> four = {{"Title", "Morning Light"},
                                                                 {"Artist", "The Fixtures"},
                                                                 {"Album", "Generated Sounds"},
                                                                 {"Genre", "Ambient"}};
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"ape-tags.mp3", Id3v2Block({{"TSSE", "Lavf59.27.100"}}) + audio("song.mp3") + ApeBlock(four)},
      {"encoder-ape.tta", audio("song.tta") + ApeBlock(EncoderOnly) + Id3v1Tags()},
      {"id3-tags.flac", Id3v2Block({{"TIT2", "Morning Light"},
                                    {"TPE1", "The Fixtures"},
                                    {"TALB", "Generated Sounds"},
                                    {"TCON", "Ambient"}}) +
                            audio("song.flac")},
      {"info-tags.wav", WavWithInfoTagsAndAnEncoderId3()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path file = dir / c.Name;
    vltest::WriteFile(file, c.Bytes);
    TTagSave save;
    ASSERT_TRUE(SaveTagsToFile(file.string(), {{"TITLE", "New"}, {"ALBUM", ""}}, save)) << save.Error;
    TTags tags;
    ASSERT_TRUE(tags.LoadFromFile(file.string()));
    EXPECT_EQ(tags.GetTag("TITLE"), "New");
    EXPECT_EQ(tags.TagExists("ALBUM"), -1);
    EXPECT_EQ(tags.GetTag("ARTIST"), "The Fixtures");
    EXPECT_EQ(tags.GetTag("GENRE"), "Ambient");
    EXPECT_GT(tags.Count(), 3);  // the encoder's name stays
  }
}

// Blocks are looked for only where they belong and are read only as far as the file goes.
TEST(TagsRead, TagBlocksThatDoNotFitTheirFileGiveNoTagsAndNoCrash) {
  VL_REQUIRE_FIXTURES();
  const fs::path dir = vltest::MakeTempDir("tagread");
  const std::string audio = vltest::ReadFile(vltest::FixturesDir() / "formats/song.aac");
  // An APE footer: its version, the size of items and footer, the item count, the flags.
  const auto apeFooter = [](std::uint32_t Size) {
    std::string f = "APETAGEX";
    for (std::uint32_t v : {2000u, Size, 1u, 0u}) f += std::string(reinterpret_cast<const char*>(&v), 4);
    return f + std::string(8, '\0');
  };
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      // The APE block at the end lies inside what the ID3v2 tag claims: its TITLE is not to be read.
      {"id3-longer-than-file.aac", std::string("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10) +
                                       audio.substr(0, 4096) + ApeBlock({{"Title", "Morning Light"}})},
      {"ape-longer-than-file.ac3", audio.substr(0, 4096) + apeFooter(0x7fffffff)},
      {"ape-into-id3.aac", std::string("ID3\x04\x00\x00\x00\x00\x00\x00", 10) + apeFooter(100)},
      {"only-a-footer.tta", apeFooter(32)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    vltest::WriteFile(dir / c.Name, c.Bytes);
    TTags tags;
    tags.LoadFromFile((dir / c.Name).string());
    EXPECT_EQ(tags.TagExists("TITLE"), -1);
  }
}

}  // namespace
