// Reading tags: one piece tagged in every format the program reads, each in the container its format
// carries, and tag blocks whose sizes do not fit their file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
      {"id3-longer-than-file.aac",
       std::string("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10) + audio.substr(0, 4096)},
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
