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

// The unit that carries such a byte.
constexpr char16_t ByteEscapeBase = 0xDC00;
constexpr bool IsCarriedByte(char32_t cp) { return cp >= 0xDC80 && cp <= 0xDCFF; }

// The two conversions a unit at a time, for text that should not stand whole in UTF-16.
// Calls Take with each UTF-16 unit of Text, as Utf8ToUtf16 gives them.
template <typename F>
void ForEachUtf16Unit(std::string_view text, F&& Take) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      Take(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    const std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // An encoded escape unit is taken byte by byte, or it would come back as a single byte.
    if (!ok || cp < kMin[len] || cp > 0x10FFFF || IsCarriedByte(cp)) {
      Take(static_cast<char16_t>(ByteEscapeBase + c));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      Take(static_cast<char16_t>(0xD800 + (cp >> 10)));
      Take(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      Take(static_cast<char16_t>(cp));
    }
    i += len;
  }
}

// Appends UTF-16 units given one by one to Out as Utf16ToUtf8 writes them; Finish after the last.
class TUtf8Writer {
 public:
  explicit TUtf8Writer(std::string& out) : Out(out) {}
  void Unit(char16_t unit) {
    if (High != 0) {
      const char16_t high = High;
      High = 0;
      if (unit >= 0xDC00 && unit < 0xE000) {
        const char32_t cp = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00);
        Out += static_cast<char>(0xF0 | (cp >> 18));
        Out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (cp & 0x3F));
        return;
      }
      Put(high);
    }
    if (unit >= 0xD800 && unit < 0xDC00)
      High = unit;  // waits for the unit after it
    else
      Put(unit);
  }
  void Finish() {
    if (High != 0) Put(High);
    High = 0;
  }

 private:
  void Put(char16_t unit) {
    if (IsCarriedByte(unit)) {
      Out += static_cast<char>(unit - ByteEscapeBase);
    } else if (unit < 0x80) {
      Out += static_cast<char>(unit);
    } else if (unit < 0x800) {
      Out += static_cast<char>(0xC0 | (unit >> 6));
      Out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      Out += static_cast<char>(0xE0 | (unit >> 12));
      Out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  std::string& Out;
  char16_t High = 0;
};
// The code points of UTF-8 text, each byte that is not part of valid UTF-8 carried as above.
std::u32string ToCodePoints(std::string_view text);
