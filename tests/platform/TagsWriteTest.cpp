// Writing tags: a named tag replaced and the others kept, a file reached through a link, and a file
// that refuses them left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/TagsLibrary.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Listed(const fs::path& File) {
  TTags tags;
  tags.LoadFromFile(File.string());
  std::vector<std::string> rows;
  for (const auto& t : tags.List()) rows.push_back(t.Name + "=" + t.Value);
  return rows;
}

TEST(TagsWrite, ANamedTagIsReplacedAndEveryOtherKept) {
  VL_REQUIRE_FIXTURES();
  const fs::path dir = vltest::MakeTempDir("tagwrite");
  for (const char* ext : {"mp3", "flac", "ogg", "m4a"}) {
    SCOPED_TRACE(ext);
    const fs::path file = dir / (std::string("song.") + ext);
    fs::copy_file(vltest::FixturesDir() / "tags" / file.filename().string().replace(0, 4, "tagged"), file);
    std::string error;
    ASSERT_TRUE(SaveTagsToFile(file.string(), {{"title", "New"}, {"COMMENT", "one"}, {"ALBUM", ""}}, error))
        << error;
    TTags tags;
    ASSERT_TRUE(tags.LoadFromFile(file.string()));
    EXPECT_EQ(tags.GetTag("TITLE"), "New");
    EXPECT_EQ(tags.GetTag("ARTIST"), "The Fixtures");
    EXPECT_EQ(tags.GetTag("ALBUM"), "Generated Sounds");  // an empty value erases nothing
    EXPECT_EQ(tags.GetTag("GENRE"), "Ambient");
    // One comment: an MP3 without an ID3v1 tag does not get one that repeats it.
    int comments = 0;
    for (const auto& t : tags.List()) comments += t.Name == "COMMENT";
    EXPECT_EQ(comments, 1);
  }
}

TEST(TagsWrite, ThroughALinkTheFileGetsTheTagsAndTheLinkStays) {
  VL_REQUIRE_FIXTURES();
  const fs::path dir = vltest::MakeTempDir("taglink");
  fs::copy_file(vltest::FixturesDir() / "tags/tagged.flac", dir / "real.flac");
  fs::create_symlink("real.flac", dir / "link.flac");
  std::string error;
  ASSERT_TRUE(SaveTagsToFile((dir / "link.flac").string(), {{"TITLE", "Through the link"}}, error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir / "link.flac"));
  EXPECT_EQ(Listed(dir / "real.flac"), Listed(dir / "link.flac"));
  TTags tags;
  tags.LoadFromFile((dir / "real.flac").string());
  EXPECT_EQ(tags.GetTag("TITLE"), "Through the link");
}

TEST(TagsWrite, AFileTheTagsCannotBeWrittenToStaysAsItWas) {
  VL_REQUIRE_FIXTURES();
  const fs::path dir = vltest::MakeTempDir("tagfail");
  fs::copy_file(vltest::FixturesDir() / "broken/header.flac", dir / "header.flac");
  const std::string bytes = vltest::ReadFile(dir / "header.flac");
  for (const char* name : {"header.flac", "missing.mp3"}) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(SaveTagsToFile((dir / name).string(), {{"TITLE", "x"}}, error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(vltest::ReadFile(dir / "header.flac"), bytes);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no side file left
}

}  // namespace
