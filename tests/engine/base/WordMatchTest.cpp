// Wildcard matching of whole names with * and ?, in UTF-8 or raw bytes, in linear time on any mask.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/WordMatch.h"

namespace {

TEST(WordMatchTest, MatchesWholeTextIteratively) {
  struct {
    const char* Text;
    const char* Mask;
    bool Match;
  } cases[] = {
      {"abc", "a*c", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"", "*", true},
      {"", "", true},
      {"a", "", false},
      {"axbxc", "a*b*c", true},
      {"axbxcx", "a*b*c", false},
      {"track 01", "track*", true},
      {"my track", "track*", false},
      {"[a]", "[a]", true},
      {"a", "[a]", false},
      {"abcabd", "*abd", true},
      {"mississippi", "*sip*", true},
      {"ab", "*?*?*", true},
      // "?" is one character of a UTF-8 name, one byte of a name that is not UTF-8.
      {"caf\xC3\xA9", "caf?", true},
      {"caf\xC3\xA9", "caf??", false},
      {"a\xC3\xA9", "a??", false},
      {"\xF0\x9F\x8E\xB5 x", "? x", true},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "*\xE6\x9C\xAC", true},
      {"caf\xE9", "caf?", true},
      {"\x80\xC3\xA9", "???", true},
      {"\x80\xC3\xA9", "??", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.Text, c.Mask), c.Match) << c.Text << " ~ " << c.Mask;
  // A recursive matcher takes exponential time here; a name from the disk must not stall the window.
  EXPECT_FALSE(MatchesMask(std::string(20000, 'a'), "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
}

}  // namespace
