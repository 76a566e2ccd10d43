// Wildcard masks over ASCII or full code points, and matching a list of words inside a name.
#include "engine/base/WordMatch.h"

#include <algorithm>

#include "engine/base/Text.h"

namespace {

template <typename Char>
bool MatchesMaskOver(std::basic_string_view<Char> text, std::basic_string_view<Char> mask) {
  std::size_t t = 0, m = 0;
  std::size_t starMask = std::basic_string_view<Char>::npos, starText = 0;
  while (t < text.size()) {
    if (m < mask.size() && (mask[m] == '?' || mask[m] == text[t])) {
      ++t;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starText = t;
    } else if (starMask != std::basic_string_view<Char>::npos) {
      // Let the last "*" take one more character and try the rest again.
      m = starMask + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool HoldsCarriedByte(const std::u32string& s) { return std::any_of(s.begin(), s.end(), IsCarriedByte); }

}  // namespace

bool MatchesMask(std::string_view text, std::string_view mask) {
  if (IsAscii(text) && IsAscii(mask)) return MatchesMaskOver(text, mask);
  // "?" is one character; a name that is not UTF-8 has no characters to speak of and matches by bytes.
  const std::u32string t = ToCodePoints(text), m = ToCodePoints(mask);
  if (HoldsCarriedByte(t) || HoldsCarriedByte(m)) return MatchesMaskOver(text, mask);
  return MatchesMaskOver(std::u32string_view(t), std::u32string_view(m));
}

std::string LowerWordText(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char32_t c : ToCodePoints(text)) {
    // A unit carrying a byte that is not UTF-8 (or a lone surrogate) stays as it is.
    const char32_t lower = c >= 0xD800 && c <= 0xDFFF ? c : LowerChar(c);
    if (lower < 0x10000) {
      out += static_cast<char16_t>(lower);
    } else {
      out += static_cast<char16_t>(0xD800 + ((lower - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((lower - 0x10000) & 0x3FF));
    }
  }
  return Utf16ToUtf8(out);
}

bool MatchesAnyWord(const std::vector<std::string>& words, const std::string& text) {
  for (const auto& word : words) {
    if (word.empty()) continue;
    const std::string w = LowerWordText(word);
    if (text.find(w) != std::string::npos || MatchesMask(text, w)) return true;
  }
  return false;
}
