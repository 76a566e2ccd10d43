// Sorting inside groups: the files of every group by one grid column, then the groups by their first
// files. Both sorts are stable: files and groups that tie keep their order, and with it the file that
// auto-check keeps among equals. Every comparer is a strict weak ordering, as the sort requires:
// anything else is undefined behaviour there, not just an odd order.
#include "engine/results/DFinderSort.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "engine/base/FileTimes.h"
#include "engine/base/Text.h"
#include "engine/results/DFinder.h"

namespace {

// Decodes UTF-8 into wide characters for the collation; a byte that is not UTF-8 keeps its own
// distinct value, so that two different names never collate as one by accident of decoding.
std::wstring WidenForCollation(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      ok = (p[i + k] & 0xC0) == 0x80;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (ok && len > 1) {
      static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= Least[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (!ok) {
      out.push_back(static_cast<wchar_t>(0xF700 + c));  // private use: sorts apart from real text
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(LowerChar(cp)));
    i += len;
  }
  return out;
}

template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

int CompareTextNoCase(const std::string& a, const std::string& b) {
  if (a == b) return 0;
  const int r = std::wcscoll(WidenForCollation(a).c_str(), WidenForCollation(b).c_str());
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int SimilarityPercent(const TDImage& File) {
  float s = File.GetSimilarity();
  if (s == 0) s = 1.0f;  // the grid shows a file without a score as 100 %
  // A single-precision product: 0.9f is a hair below 0.9, and a file found at exactly the chosen
  // 90 % must not show 89 %.
  return static_cast<int>(std::trunc(s * 100.0f));
}

int CompareFilesByKey(const TDImage& L, const TDImage& R, int Key) {
  switch (Key) {
    case 1:
      return CompareTextNoCase(L.Name, R.Name);
    case 2:
      return CompareTextNoCase(L.Folder, R.Folder);
    case 3:
      return Sign<std::int64_t>(L.Duration, R.Duration);
    case 4:
      return Sign<std::int64_t>(L.BitRate, R.BitRate);
    case 5:
      return Sign<std::int64_t>(L.SampleRate, R.SampleRate);
    case 6:
      return Sign<std::int64_t>(L.BitsPerSample, R.BitsPerSample);
    case 7:
      return Sign<std::int64_t>(L.Size, R.Size);
    case 8:
      return Sign(CompareFileTimes(L.LastWriteTime, R.LastWriteTime), 0);
    // Whole percents of each file, not of the difference: truncating the difference would make
    // 0.745 ~ 0.75 ~ 0.755 while 0.745 < 0.755, which is not an ordering.
    case 9:
      return Sign(SimilarityPercent(L), SimilarityPercent(R));
    default:
      return 0;
  }
}

int CompareGroupsByKey(const TDGroup& L, const TDGroup& R, int Key) {
  if (Key == 10) return Sign(L.ID, R.ID);
  if (L.Items.empty() || R.Items.empty()) return Sign(!R.Items.empty(), !L.Items.empty());
  return CompareFilesByKey(*L.Items.front(), *R.Items.front(), Key);
}

bool TDFinder::SortGroups(int Key, bool Descending, const std::function<void()>& ProcessMessages) {
  bool expected = false;
  // Processing messages inside the loop could let the window ask for another sort meanwhile.
  if (!Sorting.compare_exchange_strong(expected, true)) return false;
  struct Release {
    std::atomic<bool>& Flag;
    ~Release() { Flag = false; }
  } release{Sorting};

  SortDescending = Descending;
  if (Key < 1 || Key > 10) return true;

  auto fileLess = [this, Key](const TDImage* l, const TDImage* r) {
    return (SortDescending ? CompareFilesByKey(*r, *l, Key) : CompareFilesByKey(*l, *r, Key)) < 0;
  };
  for (std::size_t g = 0; g < Groups.size(); ++g) {
    if (Key <= 9) std::stable_sort(Groups[g]->Items.begin(), Groups[g]->Items.end(), fileLess);
    if (g % 100 == 0 && ProcessMessages) ProcessMessages();
  }

  auto groupLess = [this, Key](const std::unique_ptr<TDGroup>& l, const std::unique_ptr<TDGroup>& r) {
    // Empty groups go first in both directions; only the order of non-empty ones turns round.
    if (Key != 10 && (l->Items.empty() || r->Items.empty())) return l->Items.empty() && !r->Items.empty();
    return (SortDescending ? CompareGroupsByKey(*r, *l, Key) : CompareGroupsByKey(*l, *r, Key)) < 0;
  };
  std::stable_sort(Groups.begin(), Groups.end(), groupLess);
  SortedKey = Key;
  SortedDescending = Descending;
  return true;
}
