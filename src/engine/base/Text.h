#pragma once
// Text helpers: UTF-8 and UTF-16 that keep any bytes, case and edit distance, numbers and byte sizes
// as text, the project scrambler, and bits of stored integer sets.
#include <cstdint>
#include <string>
#include <string_view>

// Edit distance on UTF-16 units that lets a swapped neighbouring pair cost as little as a match.
int EditDistance(std::u16string_view a, std::u16string_view b);
int EditDistance(std::string_view a, std::string_view b);  // UTF-8, measured in UTF-16 units
double TextSimilarity(std::u16string_view a, std::u16string_view b);
double TextSimilarity(std::string_view a, std::string_view b);
// General decimal form with 15 significant digits and the given decimal separator.
std::string FloatToStrSep(double value, char separator);
// "123 bytes", "1.17 KB", "11.7 KB", "117 KB", "0.97 MB": three significant digits, truncated.
std::string FormatByteSize(std::int64_t size);
bool IsValidFileName(std::string_view name);
bool IsBitSet(std::int32_t value, int bit);
std::int32_t IncludeBit(std::int32_t value, int bit);
std::int32_t ExcludeBit(std::int32_t value, int bit);
// Lower case of one character by Unicode's simple mapping. The same whatever locale the process runs
// under (the command line sets none, the window the user's), so both find the same matches.
char32_t LowerChar(char32_t ch);
// Case-insensitive prefix test; false for an empty prefix. The text comes first.
bool StartsWithText(std::string_view text, std::string_view prefix);
// The scrambler's prefix followed by the text with odd and even units mixed with the parameters.
std::u16string ScrambleText(std::u16string_view text);

// UTF-8 <-> UTF-16, reversible for any bytes: a byte that is not part of valid UTF-8 becomes the
// lone unit U+DC80..U+DCFF and is written back as that byte; other unpaired surrogates are written
// in their three-byte form. So file names that are not UTF-8 are never altered.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// The code points of UTF-8 text, each byte that is not part of valid UTF-8 carried as above.
std::u32string ToCodePoints(std::string_view text);
// True for the unit that carries such a byte.
bool IsCarriedByte(char32_t cp);
