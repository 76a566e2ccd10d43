#pragma once
// Word and mask matching of names and folders, as the filter, auto-check and quick check use it.
#include <string>
#include <string_view>
#include <vector>

// Whole-text mask: "*" any run of characters, "?" any one character, everything else itself.
// Characters are code points; a text or mask that is not UTF-8 is matched byte by byte.
// Iterative, so that names from the disk cannot make it take exponential time.
bool MatchesMask(std::string_view Text, std::string_view Mask);
// Lower case for word matching (UTF-8 in and out).
std::string LowerWordText(std::string_view Text);
// True at the first word (lower-cased) contained in Text or matching all of it as a mask. Text must
// be lower case already. Empty words match nothing.
bool MatchesAnyWord(const std::vector<std::string>& Words, const std::string& Text);
