// UTF-8 and UTF-16 conversions that carry stray bytes, edit distance, case folding, byte sizes and the
// scrambler.
#include "engine/base/Text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <vector>

#include "engine/base/KVGlobals.h"

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Each byte yields at most one UTF-16 unit (a four-byte sequence yields two), so the byte count
  // is an upper bound for the result.
  out.reserve(text.size());
  ForEachUtf16Unit(text, [&out](char16_t unit) { out += unit; });
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  // Each unit writes at least one byte, so the unit count is a lower bound for the result.
  out.reserve(text.size());
  TUtf8Writer writer(out);
  for (const char16_t unit : text) writer.Unit(unit);
  // A text that ends in a high surrogate keeps it only through Finish; without it that unit would
  // be dropped.
  writer.Finish();
  return out;
}

int EditDistance(std::u16string_view a, std::u16string_view b) {
  std::u16string_view l = a, s = b;
  if (s.size() > l.size()) std::swap(l, s);
  // The common prefix and suffix are trimmed so the table covers only the differing middle; "abcd"
  // against "abxd" leaves "c" and "x", whose distance is 1.
  while (!s.empty() && l.front() == s.front()) {
    l.remove_prefix(1);
    s.remove_prefix(1);
  }
  while (!s.empty() && l.back() == s.back()) {
    l.remove_suffix(1);
    s.remove_suffix(1);
  }
  // Once the shorter text is used up, each remaining unit of the longer one costs one.
  if (s.empty()) return static_cast<int>(l.size());

  const std::size_t m = l.size(), n = s.size();
  // The swap above put the shorter text in s, so the single row has its length plus one.
  std::vector<int> row(n + 1);
  for (std::size_t j = 0; j <= n; ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= m; ++i) {
    // left is the cell just computed in this row, diag the previous row's cell one column back,
    // and row[j] still holds the previous row's value for this column until it is overwritten.
    int left = static_cast<int>(i), diag = static_cast<int>(i - 1);
    const char16_t li = l[i - 1];
    for (std::size_t j = 1; j <= n; ++j) {
      const char16_t sj = s[j - 1];
      int value;
      // A match or a crossed neighbouring pair takes diag with no added cost. Trace "ab" against
      // "ba": the first row becomes 1,1, then at i=2, j=2 'b' equals s[0] and 'a' equals l[0], so
      // the result is 1.
      if (li == sj || (i > 1 && j > 1 && li == s[j - 2] && sj == l[i - 2])) {
        value = diag;
      } else {
        value = 1 + std::min({left, diag, row[j]});
      }
      diag = row[j];
      row[j] = value;
      left = value;
    }
  }
  return row[n];
}

int EditDistance(std::string_view a, std::string_view b) {
  // Stray bytes become one unit each, so each counts as one character.
  return EditDistance(Utf8ToUtf16(a), Utf8ToUtf16(b));
}

namespace {
bool SameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  // Only A to Z fold; other units must match exactly.
  auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}
}  // namespace

double TextSimilarity(std::u16string_view a, std::u16string_view b) {
  // Two empty texts return here, which keeps the division below from dividing by zero.
  if (SameIgnoringAsciiCase(a, b)) return 1.0;
  const double longer = static_cast<double>(std::max(a.size(), b.size()));
  // "abcd" against "abxd" gives 1 - 1/4 = 0.75.
  return 1.0 - EditDistance(a, b) / longer;
}

double TextSimilarity(std::string_view a, std::string_view b) {
  return TextSimilarity(Utf8ToUtf16(a), Utf8ToUtf16(b));
}

std::string FloatToStrSep(double value, char separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // 15 significant digits, rounded; the exponent is that of the rounded value.
  // Not printf: its decimal separator is the process locale's, and in some locales more than one byte.
  char buf[40] = {};
  // The output is "d.dddddddddddddde±xx" with '.' whatever the locale, and the last byte of buf
  // stays zero for strchr.
  std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific, 14);
  std::string digits;
  // The leading digit plus the 14 after the point skip the '.' at buf[1]. For 1234.5 this gives
  // "12345" after trimming, with exp10 = 3.
  digits += buf[0];
  digits.append(buf + 2, 14);
  const int exp10 = std::atoi(std::strchr(buf, 'e') + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = value < 0 ? "-" : "";
  // Very small or very large values use the exponent form: 1e-6 becomes "1E-6".
  if (exp10 < -5 || exp10 >= 15) {
    out += digits[0];
    if (digits.size() > 1) out += separator + digits.substr(1);
    out += 'E';
    out += std::to_string(exp10);
    return out;
  }
  // 0.0123 has exp10 = -2, so one zero follows the separator: "0.0123".
  if (exp10 < 0) {
    out += '0';
    out += separator;
    out.append(static_cast<std::size_t>(-exp10 - 1), '0');
    out += digits;
    return out;
  }
  const std::size_t intDigits = static_cast<std::size_t>(exp10) + 1;
  // 1000 has digits "1" and four integer digits, so three zeros are padded.
  if (digits.size() <= intDigits) {
    out += digits;
    out.append(intDigits - digits.size(), '0');
  } else {
    out += digits.substr(0, intDigits);
    out += separator;
    out += digits.substr(intDigits);
  }
  return out;
}

bool IsValidFileName(std::string_view name) {
  return !name.empty() && name.find_first_of("\"*/:<>?\\|") == std::string_view::npos;
}

// The bit is masked to 0..31, so bit 33 acts as bit 1; the unsigned cast keeps the shift defined
// for negative values.
bool IsBitSet(std::int32_t value, int bit) { return (static_cast<std::uint32_t>(value) >> (bit & 31)) & 1u; }

std::int32_t IncludeBit(std::int32_t value, int bit) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) | (1u << (bit & 31)));
}

std::int32_t ExcludeBit(std::int32_t value, int bit) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & ~(1u << (bit & 31)));
}

std::u32string ToCodePoints(std::string_view text) {
  std::u16string u16 = Utf8ToUtf16(text);
  std::u32string out;
  for (std::size_t i = 0; i < u16.size(); ++i) {
    char32_t cp = u16[i];
    // Only a high unit followed by a low unit is combined: D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = 0x1F600. A lone surrogate or carried byte passes through as its own value.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < u16.size() && u16[i + 1] >= 0xDC00 && u16[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (u16[i + 1] - 0xDC00);
      ++i;
    }
    out += cp;
  }
  return out;
}

namespace {
// The Unicode tables of C.UTF-8, which every Debian system has, not those of the process locale.
const std::ctype<wchar_t>& UnicodeCType() {
  // The locale is built once. Where "C.UTF-8" is missing the classic locale is used instead.
  static const std::locale loc = [] {
    try {
      return std::locale("C.UTF-8");
    } catch (...) {
      return std::locale::classic();
    }
  }();
  return std::use_facet<std::ctype<wchar_t>>(loc);
}
}  // namespace

char32_t LowerChar(char32_t ch) {
  if (ch < 0x80) return ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch;
  static const std::ctype<wchar_t>& unicode = UnicodeCType();
  return static_cast<char32_t>(unicode.tolower(static_cast<wchar_t>(ch)));
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
  if (prefix.empty()) return false;
  const std::u32string t = ToCodePoints(text), p = ToCodePoints(prefix);
  if (p.size() > t.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (t[i] != p[i] && LowerChar(t[i]) != LowerChar(p[i])) return false;
  return true;
}

std::u16string ScrambleText(std::u16string_view text) {
  std::u16string out = ScramblePrefix;
  out.reserve(out.size() + text.size());
  // Only the low 16 bits of each parameter apply, since the units are 16 bits wide.
  const auto odd = static_cast<char16_t>(ScrambleOdd & 0xFFFF),
             even = static_cast<char16_t>(ScrambleEven & 0xFFFF);
  for (std::size_t i = 0; i < text.size(); ++i)
    out += static_cast<char16_t>(text[i] ^ (i % 2 == 0 ? odd : even));  // position i + 1
  return out;
}

std::string FormatByteSize(std::int64_t size) {
  // Negative sizes also take this branch, so -5 gives "-5 bytes".
  if (size < 1024) return std::to_string(size) + " bytes";
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  // Whole-number arithmetic: a double would round the largest sizes up instead of truncating.
  const std::uint64_t bytes = static_cast<std::uint64_t>(size);
  int shift = 10;
  int unit = 0;
  // A unit holds values below 1000; 1000 to 1023 of it read as "0.97" of the next.
  while ((bytes >> shift) >= 1000 && unit < 5) {
    shift += 10;
    ++unit;
  }
  // Units are powers of two, so the hundredths of the rest come exactly from 64-bit products, also
  // where no 128-bit integer exists (32-bit x86): the low ten bits first, then the bits above them.
  const std::uint64_t rest = bytes & ((std::uint64_t{1} << shift) - 1);
  // This is rest * 100 >> shift, split so that no product can overflow 64 bits. For 1,024,000
  // bytes, (1000 * 100 + 0) >> 10 gives 97, printed as "0.97 MB".
  const std::uint64_t restHundredths = ((rest >> 10) * 100 + (((rest & 1023) * 100) >> 10)) >> (shift - 10);
  const auto hundredths = static_cast<unsigned long long>((bytes >> shift) * 100 + restHundredths);
  char buf[32];
  // Below 10 two decimals are shown, below 100 one decimal (truncated), and above that none. For
  // example, 1200 bytes gives 117 hundredths, printed as "1.17 KB".
  if (hundredths < 1000)
    std::snprintf(buf, sizeof buf, "%llu.%02llu %s", hundredths / 100, hundredths % 100, kUnits[unit]);
  else if (hundredths < 10000)
    std::snprintf(buf, sizeof buf, "%llu.%llu %s", hundredths / 100, hundredths / 10 % 10, kUnits[unit]);
  else
    std::snprintf(buf, sizeof buf, "%llu %s", hundredths / 100, kUnits[unit]);
  return buf;
}
