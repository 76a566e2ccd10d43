// Unscrambling and checking a project document, reading its folders, groups and files, and loading it.
#include "engine/store/ProjectReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "engine/base/FileTimes.h"
#include "engine/base/Files.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/Text.h"
#include "engine/store/Project.h"
#include "engine/store/Storage.h"

namespace {

class EProjectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Damaged(const std::string& why) {
  throw EProjectError("The project file is damaged: " + why);
}

// UTF-8 to UTF-16, strictly; a lone surrogate in its three-byte form is let through, because the
// writer carries scrambled surrogate units that way.
std::u16string DecodeStoredText(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) Damaged("its text is not UTF-8.");
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) Damaged("its text is not UTF-8.");
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < Least[len] || cp > 0x10FFFF) Damaged("its text is not UTF-8.");
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

bool IsWellFormedUtf16(std::u16string_view t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] >= 0xD800 && t[i] <= 0xDBFF) {
      if (i + 1 >= t.size() || t[i + 1] < 0xDC00 || t[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (t[i] >= 0xDC00 && t[i] <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// The document text of a project file's bytes: count checked, UTF-8 decoded, scrambling undone.
std::string UnpackDocument(std::string_view bytes) {
  if (bytes.size() < 4) Damaged("it is shorter than its byte count.");
  std::uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(bytes[i]);
  if (n > 0x7FFFFFFFu || n != bytes.size() - 4) Damaged("its byte count does not match its size.");
  const std::u16string stored = DecodeStoredText(bytes.substr(4));
  if (stored.compare(0, ScramblePrefix.size(), ScramblePrefix) != 0 || stored.size() < ScramblePrefix.size())
    Damaged("it does not start like a project file.");
  // Scrambling is an exclusive or by position, so scrambling the scrambled part again undoes it.
  std::u16string text = ScrambleText(std::u16string_view(stored).substr(ScramblePrefix.size()));
  text.erase(0, ScramblePrefix.size());
  if (!IsWellFormedUtf16(text)) Damaged("its text does not decode.");
  std::string document = Utf16ToUtf8(text);
  if (!IsProjectText(document)) Damaged("its text holds characters an XML document cannot hold.");
  return document;
}

// A reader for the small part of XML that project files use. It knows no DTD and expands no entity
// but the five predefined ones and character references: markup it has no place for is an error.
class TXmlCursor {
 public:
  explicit TXmlCursor(std::string_view text) : S(text) {}

  struct TTag {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Attrs;
    bool Empty = false;  // <Name ... />
  };

  void SkipDeclaration() {
    if (S.substr(0, 6) != "<?xml " && S.substr(0, 7) != "<?xml?>") return;
    const std::size_t end = S.find("?>");
    if (end == std::string_view::npos) Damaged("its XML declaration is not closed.");
    const std::string_view decl = S.substr(5, end - 5);
    const std::size_t enc = decl.find("encoding");
    if (enc != std::string_view::npos) {
      const std::string_view rest = decl.substr(enc);
      if (rest.find("UTF-8") == std::string_view::npos && rest.find("utf-8") == std::string_view::npos)
        Damaged("it is not in UTF-8.");
    }
    Pos = end + 2;
  }

  // Text up to the next markup, with references resolved and line ends normalised.
  std::string Text() {
    const std::size_t end = S.find('<', Pos);
    if (end == std::string_view::npos) Damaged("the document ends early.");
    std::string out = Resolve(S.substr(Pos, end - Pos), false);
    Pos = end;
    return out;
  }

  // Only blanks and line ends may stand between the elements.
  void SkipSpace() {
    const std::string text = Text();
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) Damaged("it holds text outside its values.");
  }

  // Next start or empty tag; nullopt-like false when an end tag comes instead.
  bool StartTag(TTag& tag) {
    SkipSpace();
    Expect('<');
    if (Peek() == '/') {
      --Pos;
      return false;
    }
    if (Peek() == '!' || Peek() == '?') Damaged("it holds a DTD, a comment or a processing instruction.");
    tag = TTag{};
    tag.Name = Name();
    for (;;) {
      const bool spaced = SkipBlanks();
      if (Peek() == '/') {
        ++Pos;
        Expect('>');
        tag.Empty = true;
        return true;
      }
      if (Peek() == '>') {
        ++Pos;
        return true;
      }
      if (!spaced) Damaged("an element's attributes run together.");
      // No element of a project has more than 17; many more would only make the look-ups slow.
      if (tag.Attrs.size() >= 32) Damaged("an element " + tag.Name + " has too many attributes.");
      std::string attr = Name();
      SkipBlanks();
      Expect('=');
      SkipBlanks();
      const char quote = Peek();
      if (quote != '"' && quote != '\'') Damaged("an attribute value is not quoted.");
      ++Pos;
      const std::size_t end = S.find(quote, Pos);
      if (end == std::string_view::npos) Damaged("an attribute value is not closed.");
      for (const auto& a : tag.Attrs)
        if (a.first == attr) Damaged("an element names the attribute " + attr + " twice.");
      tag.Attrs.emplace_back(std::move(attr), Resolve(S.substr(Pos, end - Pos), true));
      Pos = end + 1;
    }
  }

  void EndTag(const std::string& name) {
    SkipSpace();
    Expect('<');
    Expect('/');
    if (Name() != name) Damaged("the element " + name + " is not closed.");
    SkipBlanks();
    Expect('>');
  }

  // The end of an element whose start was just read: nothing for <X/>, else its end tag.
  void CloseEmpty(const TTag& tag) {
    if (!tag.Empty) EndTag(tag.Name);
  }

  void ExpectEnd() {
    if (S.substr(Pos).find_first_not_of(" \t\r\n") != std::string_view::npos)
      Damaged("it holds more after the end of the project.");
  }

 private:
  char Peek() const {
    if (Pos >= S.size()) Damaged("the document ends early.");
    return S[Pos];
  }
  void Expect(char c) {
    if (Peek() != c) Damaged(std::string("a '") + c + "' is missing in its markup.");
    ++Pos;
  }
  bool SkipBlanks() {
    const std::size_t start = Pos;
    while (Pos < S.size() && (S[Pos] == ' ' || S[Pos] == '\t' || S[Pos] == '\r' || S[Pos] == '\n')) ++Pos;
    return Pos != start;
  }
  std::string Name() {
    const std::size_t start = Pos;
    // ASCII by hand: isalnum would follow the process locale, which in an 8-bit one takes bytes of UTF-8.
    const auto isNameChar = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
             c == '-' || c == '.' || c == ':';
    };
    while (Pos < S.size() && isNameChar(S[Pos])) ++Pos;
    if (Pos == start) Damaged("its markup is broken.");
    return std::string(S.substr(start, Pos - start));
  }

  // Resolves references; in attribute values a literal blank character reads as a space, as XML says.
  static std::string Resolve(std::string_view raw, bool attribute) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      if (c == '<') Damaged("a value holds a '<'.");
      if (c == '\r') {
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        out += attribute ? ' ' : '\n';
        continue;
      }
      if (attribute && (c == '\t' || c == '\n')) {
        out += ' ';
        continue;
      }
      if (c != '&') {
        out += c;
        continue;
      }
      const std::size_t semi = raw.find(';', i);
      if (semi == std::string_view::npos) Damaged("a reference is not closed.");
      const std::string_view ref = raw.substr(i + 1, semi - i - 1);
      i = semi;
      if (ref == "amp")
        out += '&';
      else if (ref == "lt")
        out += '<';
      else if (ref == "gt")
        out += '>';
      else if (ref == "quot")
        out += '"';
      else if (ref == "apos")
        out += '\'';
      else if (ref.size() > 1 && ref[0] == '#')
        AppendCharRef(out, ref.substr(1));
      else
        Damaged("it uses the entity &" + std::string(ref) + "; which project files do not define.");
    }
    return out;
  }

  static void AppendCharRef(std::string& out, std::string_view digits) {
    int base = 10;
    if (digits[0] == 'x') {
      base = 16;
      digits.remove_prefix(1);
    }
    std::uint32_t cp = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, base);
    const bool xmlChar = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || !xmlChar)
      Damaged("it holds a character reference to no allowed character.");
    std::u16string unit;
    if (cp >= 0x10000) {
      unit.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      unit.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      unit.push_back(static_cast<char16_t>(cp));
    }
    out += Utf16ToUtf8(unit);
  }

  std::string_view S;
  std::size_t Pos = 0;
};

// ---- values

const std::string* FindAttr(const TXmlCursor::TTag& tag, const char* name) {
  for (const auto& a : tag.Attrs)
    if (a.first == name) return &a.second;
  return nullptr;
}

const std::string& Attr(const TXmlCursor::TTag& tag, const char* name) {
  const std::string* v = FindAttr(tag, name);
  if (!v) Damaged("an element " + tag.Name + " lacks its attribute " + name + ".");
  return *v;
}

template <typename T>
T Number(std::string_view text, std::int64_t least, std::int64_t most, const char* what) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < least || v > most)
    Damaged(std::string("the value \"") + std::string(text) + "\" of " + what + " is out of range.");
  return static_cast<T>(v);
}

std::uint32_t UInt32(std::string_view text, const char* what) {
  return Number<std::uint32_t>(text, 0, 0xFFFFFFFFll, what);
}

float Score(std::string_view text, const char* what) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0 ||
      v > 1)
    Damaged(std::string("the value \"") + std::string(text) + "\" of " + what + " is out of range.");
  return static_cast<float>(v);
}

FILETIME FileTime(std::string_view text, const char* what) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) Damaged(std::string("the value of ") + what + " is not a file time.");
  const auto lo = Number<std::int32_t>(text.substr(0, comma), INT32_MIN, INT32_MAX, what);
  const auto hi = Number<std::int32_t>(text.substr(comma + 1), INT32_MIN, INT32_MAX, what);
  return FILETIME{static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi)};
}

// A path from the file: without a foreign long-path prefix, and absolute, so that it can never be
// taken relative to wherever the program happens to run.
std::string AbsolutePath(const std::string& text, const char* what) {
  std::string path = StripLongPathPrefix(text);
  if (path.empty() || path.front() != '/')
    Damaged(std::string(what) + " \"" + text + "\" is not an absolute path.");
  return path;
}

// One spelling per place: "//" and "." components dropped, ".." taken back a component. Two names with
// one spelling are the same file, whatever else they look like.
std::string Spelling(const std::string& path) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 1; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = std::string_view(path).substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string_view part : parts) out.append("/").append(part);
  return out.empty() ? "/" : out;
}

std::unique_ptr<TDImage> ReadFile(const TXmlCursor::TTag& a) {
  const std::string path = AbsolutePath(Attr(a, "FN"), "the file");
  const std::size_t slash = path.rfind('/');
  if (slash + 1 == path.size()) Damaged("the file \"" + path + "\" has no name.");
  auto f = std::make_unique<TDImage>(path.substr(0, slash + 1), path.substr(slash + 1),
                                     Number<std::int64_t>(Attr(a, "FS"), 0, INT64_MAX, "FS"),
                                     FileTime(Attr(a, "FD64"), "FD64"), FileTime(Attr(a, "CFD64"), "CFD64"),
                                     FileTime(Attr(a, "AFD64"), "AFD64"));
  f->CheckState = Number<std::uint8_t>(Attr(a, "C"), 0, 2, "C");
  f->Similarity = Score(Attr(a, "S"), "S");
  f->BitRate = static_cast<std::int32_t>(UInt32(Attr(a, "BR"), "BR"));
  f->SampleRate = static_cast<std::int32_t>(UInt32(Attr(a, "SR"), "SR"));
  f->BitsPerSample = static_cast<std::int32_t>(UInt32(Attr(a, "BPS"), "BPS"));
  f->Channels = Number<std::uint8_t>(Attr(a, "CN"), 0, 255, "CN");
  f->Duration = static_cast<std::int32_t>(UInt32(Attr(a, "L"), "L"));
  f->CRC = UInt32(Attr(a, "CRC"), "CRC");
  f->ArtistSimilarity = Score(Attr(a, "AS"), "AS");
  f->AlbumSimilarity = Score(Attr(a, "ALS"), "ALS");
  f->TitleSimilarity = Score(Attr(a, "TS"), "TS");
  f->GenreSimilarity = Score(Attr(a, "GS"), "GS");
  return f;
}

void ReadGroup(TXmlCursor& xml, const TXmlCursor::TTag& g, TProjectContent& content,
               std::unordered_set<std::string>& names) {
  auto group = std::make_unique<TDGroup>();
  group->ID = Number<std::int32_t>(Attr(g, "ID"), 1, INT32_MAX, "ID");
  TXmlCursor::TTag a;
  while (!g.Empty && xml.StartTag(a)) {
    if (a.Name != "A") Damaged("a group holds an element " + a.Name + ".");
    xml.CloseEmpty(a);
    auto f = ReadFile(a);
    // The same file twice would let a check on one copy remove the only one.
    // A second spelling of it too ("/m/x/../a.mp3"): a check on one copy would remove the only one.
    if (!names.insert(Spelling(f->GetFullName())).second)
      Damaged("it names the file \"" + f->GetFullName() + "\" twice.");
    f->Group = group.get();
    group->Add(f.get());
    content.Files.push_back(std::move(f));
  }
  xml.CloseEmpty(g);
  if (!group->Items.empty()) content.Groups.push_back(std::move(group));
}

void ReadFolders(TXmlCursor& xml, const TXmlCursor::TTag& list, TProjectContent& content) {
  TXmlCursor::TTag tag;
  while (!list.Empty && xml.StartTag(tag)) {
    if (tag.Name != "Folder") Damaged("the folder list holds an element " + tag.Name + ".");
    TFolderEntry entry;
    entry.Flags = UInt32(Attr(tag, "V"), "V");
    if (!tag.Empty) {
      entry.Path = xml.Text();
      xml.EndTag("Folder");
    }
    entry.Path = AbsolutePath(entry.Path, "the folder");
    if (entry.Path.back() != '/') entry.Path += '/';
    // A folder listed twice is one folder: the first entry and its flags stand.
    const auto same = [&](const TFolderEntry& listed) {
      return Spelling(listed.Path) == Spelling(entry.Path);
    };
    if (std::none_of(content.Folders.begin(), content.Folders.end(), same))
      content.Folders.push_back(std::move(entry));
  }
  xml.CloseEmpty(list);
}

void ReadDocument(std::string_view document, TProjectContent& content) {
  TXmlCursor xml(document);
  xml.SkipDeclaration();
  TXmlCursor::TTag root;
  if (!xml.StartTag(root) || root.Name != "Project") Damaged("it holds no project.");
  std::unordered_set<std::string> names;
  bool cacheSeen = false, foldersSeen = false;
  TXmlCursor::TTag tag;
  while (!root.Empty && xml.StartTag(tag)) {
    if (tag.Name == "CacheName" && !cacheSeen) {
      cacheSeen = true;
      if (!tag.Empty) {
        content.CacheName = xml.Text();
        xml.EndTag("CacheName");
      }
    } else if (tag.Name == "G") {
      ReadGroup(xml, tag, content, names);
    } else if (tag.Name == "Folders" && !foldersSeen) {
      foldersSeen = true;
      ReadFolders(xml, tag, content);
    } else {
      Damaged("it holds an unexpected element " + tag.Name + ".");
    }
  }
  xml.CloseEmpty(root);
  xml.ExpectEnd();
  if (!content.CacheName.empty() && !IsValidCacheName(content.CacheName))
    Damaged("its cache name \"" + content.CacheName + "\" is not a single file name.");
}

}  // namespace

bool ParseProjectFile(std::string_view Bytes, TProjectContent& Content, std::string& ErrorText) {
  ErrorText.clear();
  TProjectContent parsed;
  try {
    ReadDocument(UnpackDocument(Bytes), parsed);
  } catch (const std::exception& e) {
    ErrorText = e.what();
    return false;
  }
  Content = std::move(parsed);
  return true;
}

bool LoadProject(const std::string& FileName, TDFinder& Engine, TProject& Project, std::string& ErrorText) {
  std::ifstream in(FileName, std::ios::binary);
  std::string bytes;
  if (in) {
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The count is 32-bit: anything longer is not a project, and is not read into memory.
    if (size >= 0 && size <= 4 + 0x7FFFFFFFll) {
      bytes.resize(static_cast<std::size_t>(size));
      in.seekg(0);
      in.read(bytes.data(), size);
    } else {
      bytes.assign(1, '\0');
    }
  }
  if (!in) {
    ErrorText = "Error while opening " + FileName + "\r\nThe file cannot be read.";
    return false;
  }
  TProjectContent content;
  if (!ParseProjectFile(bytes, content, ErrorText)) {
    ErrorText = "Error while opening " + FileName + "\r\n" + ErrorText;
    return false;
  }
  Engine.ClearAll();
  Engine.Folders = std::move(content.Folders);
  for (auto& f : content.Files) {
    f->FolderIndex = Engine.GetFolderIndex(f->GetDisplayFullName());
    Engine.Files.push_back(std::move(f));
  }
  for (auto& g : content.Groups) Engine.Groups.push_back(std::move(g));
  Engine.FileCount = static_cast<std::int32_t>(Engine.Files.size());
  Project.FileName = FileName;
  Project.CacheName = content.CacheName;
  Project.Modified = false;
  return true;
}
