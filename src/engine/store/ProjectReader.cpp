// Reading a project file piece by piece: the count checked against the size, the stored text decoded
// and unscrambled as it comes, the XML read element by element into file records and groups; loading.
#include "engine/store/ProjectReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "engine/base/FileTimes.h"
#include "engine/base/Files.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/Text.h"
#include "engine/results/FileActions.h"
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

// Small enough that a file which is no project is refused after its first piece.
constexpr std::size_t PieceSize = 256 * 1024;

// Where the stored bytes come from.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // When the bytes were last written; 0 when unknown.
  virtual FILETIME Written() const { return {}; }
  // Up to Count bytes into Buffer; 0 at the end.
  virtual std::size_t Read(char* Buffer, std::size_t Count) = 0;
};

// Bytes already in memory, handed out in small pieces: short inputs cross piece boundaries as a
// large file does, inside a character, a reference or a tag.
class TMemorySource : public TByteSource {
 public:
  explicit TMemorySource(std::string_view bytes) : Bytes(bytes) {}
  std::uint64_t Size() const override { return Bytes.size(); }
  std::size_t Read(char* buffer, std::size_t count) override {
    const std::size_t n = std::min({count, Bytes.size() - Pos, std::size_t{4093}});
    std::copy_n(Bytes.data() + Pos, n, buffer);
    Pos += n;
    return n;
  }

 private:
  std::string_view Bytes;
  std::size_t Pos = 0;
};

// Thrown when the file itself cannot be read, as opposed to read and found damaged.
class EUnreadable : public std::runtime_error {
 public:
  EUnreadable() : std::runtime_error("The file cannot be read.") {}
};

class TFileSource : public TByteSource {
 public:
  explicit TFileSource(const std::string& fileName) {
    Fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (Fd < 0 || ::fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (Fd >= 0) ::close(Fd);
      throw EUnreadable();
    }
    Bytes = static_cast<std::uint64_t>(st.st_size);
    WrittenAt = UnixTimeToFileTime(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
  }
  ~TFileSource() override { ::close(Fd); }
  TFileSource(const TFileSource&) = delete;
  TFileSource& operator=(const TFileSource&) = delete;
  std::uint64_t Size() const override { return Bytes; }
  FILETIME Written() const override { return WrittenAt; }
  std::size_t Read(char* buffer, std::size_t count) override {
    for (;;) {
      const ssize_t n = ::read(Fd, buffer, count);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw EUnreadable();
    }
  }

 private:
  int Fd = -1;
  std::uint64_t Bytes = 0;
  FILETIME WrittenAt;
};

bool IsXmlChar(char32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Writes the UTF-8 form of Cp at Out; returns the end.
char* PutUtf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// The document text of a project file, a piece at a time: the count checked against the size, the
// stored UTF-8 decoded strictly (a lone surrogate in its three-byte form is let through, as the writer
// carries scrambled surrogate units that way), the prefix checked, the scrambling undone by position,
// and the result checked to be characters an XML document can hold.
class TDocumentText {
 public:
  TDocumentText(TByteSource& source, const TProjectProgress& progress) : Source(source), Progress(progress) {
    char count[4];
    if (Source.Size() < 4 || Source.Read(count, 4) != 4) Damaged("it is shorter than its byte count.");
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(count[i]);
    if (n > 0x7FFFFFFFu || n != Source.Size() - 4) Damaged("its byte count does not match its size.");
    Left = n;
    Done = 4;
    Raw.resize(PieceSize);
  }

  // Appends the next piece of the text to Out; false once the text has ended.
  bool Next(std::string& out) {
    const std::size_t start = out.size();
    while (out.size() == start) {
      if (Left == 0) {
        Finish();
        return false;
      }
      std::size_t got = Source.Read(
          Raw.data() + Carry, static_cast<std::size_t>(std::min<std::uint64_t>(Left, Raw.size() - Carry)));
      if (got == 0) Damaged("it ends before its byte count.");
      Left -= got;
      Done += got;
      got += Carry;
      Carry = Decode(got, Left == 0, out);
      // The bytes of a character cut by the piece's end go first into the next piece.
      std::copy(Raw.begin() + static_cast<std::ptrdiff_t>(got - Carry),
                Raw.begin() + static_cast<std::ptrdiff_t>(got), Raw.begin());
      if (Progress) Progress(Done, Source.Size());
    }
    return true;
  }

 private:
  // Decodes Raw[0, n) onto Out; returns how many bytes at its end belong to a character not yet
  // complete. The loop that every byte of a project passes through: flat, writing in place.
  std::size_t Decode(std::size_t n, bool last, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(Raw.data());
    const std::size_t start = out.size();
    // No stored character gives more than three bytes of text for each of its own.
    out.resize(start + 3 * n);
    char* o = out.data() + start;
    const auto odd = static_cast<char16_t>(ScrambleOdd & 0xFFFF),
               even = static_cast<char16_t>(ScrambleEven & 0xFFFF);
    std::size_t i = 0;
    while (i < n) {
      const unsigned char c = p[i];
      const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      if (len == 0) Damaged("its text is not UTF-8.");
      if (i + len > n) {
        if (last) Damaged("its text is not UTF-8.");
        break;
      }
      char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      for (std::size_t k = 1; k < len; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) Damaged("its text is not UTF-8.");
        cp = (cp << 6) | (p[i + k] & 0x3F);
      }
      static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < Least[len] || cp > 0x10FFFF) Damaged("its text is not UTF-8.");
      i += len;
      char16_t units[2];
      std::size_t count = 1;
      if (cp >= 0x10000) {
        units[0] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        units[1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        count = 2;
      } else {
        units[0] = static_cast<char16_t>(cp);
      }
      for (std::size_t u = 0; u < count; ++u) {
        if (Units < ScramblePrefix.size()) {
          if (units[u] != ScramblePrefix[Units]) Damaged("it does not start like a project file.");
          ++Units;
          continue;
        }
        // Scrambling is an exclusive or by position, so the same exclusive or undoes it.
        const auto unit =
            static_cast<char16_t>(units[u] ^ ((Units++ - ScramblePrefix.size()) % 2 ? even : odd));
        char32_t plain = unit;
        if (High != 0) {
          if (unit < 0xDC00 || unit > 0xDFFF) Damaged("its text does not decode.");
          plain = 0x10000 + ((static_cast<char32_t>(High) - 0xD800) << 10) + (unit - 0xDC00);
          High = 0;
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
          High = unit;
          continue;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
          Damaged("its text does not decode.");
        }
        if (!IsXmlChar(plain)) Damaged("its text holds characters an XML document cannot hold.");
        o = PutUtf8(o, plain);
      }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return n - i;
  }

  void Finish() const {
    if (Units < ScramblePrefix.size()) Damaged("it does not start like a project file.");
    if (High != 0) Damaged("its text does not decode.");
  }

  TByteSource& Source;
  const TProjectProgress& Progress;
  std::uint64_t Left = 0;  // bytes of the count not yet read
  std::uint64_t Done = 0;  // bytes of the file read
  std::string Raw;
  std::size_t Carry = 0;
  std::size_t Units = 0;  // UTF-16 units decoded, the prefix's among them
  char16_t High = 0;      // a high surrogate waiting for its low half
};

// A reader for the small part of XML that project files use, over text that arrives in pieces. It
// knows no DTD and expands no entity but the five predefined ones and character references: markup it
// has no place for is an error. It keeps only the text from the element it reads onwards.
class TXmlCursor {
 public:
  explicit TXmlCursor(TDocumentText& text) : Source(text) {}

  struct TTag {
    std::string Name;
    // Attribute names and values; the first Count are this tag's, the rest kept for their storage.
    std::vector<std::pair<std::string, std::string>> Attrs;
    std::size_t Count = 0;
    bool Empty = false;            // <Name ... />
    mutable std::size_t Hint = 0;  // where the next look-up of an attribute starts
  };

  void SkipDeclaration() {
    Have(7);
    const std::string_view start = std::string_view(Buf).substr(Pos);
    if (start.substr(0, 6) != "<?xml " && start.substr(0, 7) != "<?xml?>") return;
    const std::size_t end = Find("?>", Pos);
    if (end == std::string::npos) Damaged("its XML declaration is not closed.");
    const std::string_view decl = std::string_view(Buf).substr(Pos + 5, end - Pos - 5);
    const std::size_t enc = decl.find("encoding");
    if (enc != std::string_view::npos) {
      const std::string_view rest = decl.substr(enc);
      if (rest.find("UTF-8") == std::string_view::npos && rest.find("utf-8") == std::string_view::npos)
        Damaged("it is not in UTF-8.");
    }
    Pos = end + 2;
  }

  // Text up to the next markup, with references resolved and line ends normalised.
  void Text(std::string& out) {
    const std::size_t end = Find("<", Pos);
    if (end == std::string::npos) Damaged("the document ends early.");
    Resolve(std::string_view(Buf).substr(Pos, end - Pos), false, out);
    Pos = end;
  }

  // Only blanks and line ends may stand between the elements.
  void SkipSpace() {
    SkipBlanks();
    if (Peek() != '<') Damaged("it holds text outside its values.");
  }

  // Next start or empty tag; false when an end tag comes instead.
  bool StartTag(TTag& tag) {
    DropRead();
    SkipSpace();
    Expect('<');
    if (Peek() == '/') {
      --Pos;
      return false;
    }
    if (Peek() == '!' || Peek() == '?') Damaged("it holds a DTD, a comment or a processing instruction.");
    Name(tag.Name);
    tag.Count = 0;
    tag.Hint = 0;
    tag.Empty = false;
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
      // No element of a project has more than 21; many more would only make the look-ups slow.
      if (tag.Count >= 32) Damaged("an element " + tag.Name + " has too many attributes.");
      if (tag.Count == tag.Attrs.size()) tag.Attrs.emplace_back();
      auto& [attr, value] = tag.Attrs[tag.Count];
      Name(attr);
      SkipBlanks();
      Expect('=');
      SkipBlanks();
      const char quote = Peek();
      if (quote != '"' && quote != '\'') Damaged("an attribute value is not quoted.");
      ++Pos;
      const std::size_t end = Find(std::string_view(&quote, 1), Pos);
      if (end == std::string::npos) Damaged("an attribute value is not closed.");
      for (std::size_t k = 0; k < tag.Count; ++k)
        if (tag.Attrs[k].first == attr) Damaged("an element names the attribute " + attr + " twice.");
      Resolve(std::string_view(Buf).substr(Pos, end - Pos), true, value);
      ++tag.Count;
      Pos = end + 1;
    }
  }

  void EndTag(const std::string& name) {
    DropRead();
    SkipSpace();
    Expect('<');
    Expect('/');
    std::string closing;
    Name(closing);
    if (closing != name) Damaged("the element " + name + " is not closed.");
    SkipBlanks();
    Expect('>');
  }

  // The end of an element whose start was just read: nothing for <X/>, else its end tag.
  void CloseEmpty(const TTag& tag) {
    if (!tag.Empty) EndTag(tag.Name);
  }

  void ExpectEnd() {
    do {
      if (std::string_view(Buf).substr(Pos).find_first_not_of(" \t\r\n") != std::string_view::npos)
        Damaged("it holds more after the end of the project.");
      Pos = Buf.size();
      DropRead();
    } while (More());
  }

 private:
  bool More() { return Source.Next(Buf); }
  // At least N characters from Pos on, where the text has them.
  bool Have(std::size_t n) {
    while (Buf.size() - Pos < n)
      if (!More()) return false;
    return true;
  }
  // Where What next stands at or after From, reading on as needed; npos when the text ends first.
  std::size_t Find(std::string_view what, std::size_t from) {
    for (;;) {
      const std::size_t at = Buf.find(what, from);
      if (at != std::string::npos) return at;
      from = std::max(from, Buf.size() - std::min(Buf.size(), what.size() - 1));
      if (!More()) return std::string::npos;
    }
  }
  // Lets go of the text already read, once there is enough of it to be worth moving the rest.
  void DropRead() {
    if (Pos < PieceSize) return;
    Buf.erase(0, Pos);
    Pos = 0;
  }
  char Peek() {
    if (!Have(1)) Damaged("the document ends early.");
    return Buf[Pos];
  }
  void Expect(char c) {
    if (Peek() != c) Damaged(std::string("a '") + c + "' is missing in its markup.");
    ++Pos;
  }
  bool SkipBlanks() {
    const std::size_t start = Pos;
    while (Have(1) && (Buf[Pos] == ' ' || Buf[Pos] == '\t' || Buf[Pos] == '\r' || Buf[Pos] == '\n')) ++Pos;
    return Pos != start;
  }
  void Name(std::string& out) {
    const std::size_t start = Pos;
    // ASCII by hand: isalnum would follow the process locale, which in an 8-bit one takes bytes of UTF-8.
    const auto isNameChar = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
             c == '-' || c == '.' || c == ':';
    };
    while (Have(1) && isNameChar(Buf[Pos])) ++Pos;
    if (Pos == start) Damaged("its markup is broken.");
    out.assign(Buf, start, Pos - start);
  }

  // Resolves references; in attribute values a literal blank character reads as a space, as XML says.
  static void Resolve(std::string_view raw, bool attribute, std::string& out) {
    // Most values hold nothing to resolve: taken whole.
    std::size_t i = 0;
    while (i < raw.size() && raw[i] != '&' && raw[i] != '<' && raw[i] != '\r' &&
           (!attribute || (raw[i] != '\t' && raw[i] != '\n')))
      ++i;
    out.assign(raw.substr(0, i));
    for (; i < raw.size(); ++i) {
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
  }

  static void AppendCharRef(std::string& out, std::string_view digits) {
    int base = 10;
    if (digits[0] == 'x') {
      base = 16;
      digits.remove_prefix(1);
    }
    std::uint32_t cp = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, base);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || !IsXmlChar(cp))
      Damaged("it holds a character reference to no allowed character.");
    char bytes[4];
    out.append(bytes, PutUtf8(bytes, cp));
  }

  TDocumentText& Source;
  std::string Buf;
  std::size_t Pos = 0;
};

// ---- values

const std::string* FindAttr(const TXmlCursor::TTag& tag, const char* name) {
  // Looked up in the order the writer writes them, each search starts where the last one ended.
  for (std::size_t n = 0; n < tag.Count; ++n) {
    const std::size_t k = (tag.Hint + n) % tag.Count;
    if (tag.Attrs[k].first == name) {
      tag.Hint = k + 1;
      return &tag.Attrs[k].second;
    }
  }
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

std::uint64_t UInt64(std::string_view text, const char* what) {
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    Damaged(std::string("the value \"") + std::string(text) + "\" of " + what + " is out of range.");
  return v;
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

// The name an element holds in Text: its bytes back from their escapes when it is marked E="1".
const std::string& NameOf(const TXmlCursor::TTag& tag, const std::string& text, std::string& bytes) {
  const std::string* mark = FindAttr(tag, "E");
  if (!mark || Number<int>(*mark, 0, 1, "E") == 0) return text;
  if (!UnescapeNameBytes(text, bytes)) Damaged("the escaped name \"" + text + "\" does not decode.");
  return bytes;
}

// A path from the file: without a foreign long-path prefix, absolute, so that it can never be taken
// relative to wherever the program happens to run, and with "." and ".." folded by their text, so that
// one place has one spelling.
std::string AbsolutePath(const std::string& text, const char* what) {
  std::string stripped;
  const std::string* path = &text;
  if (text.rfind("\\\\?\\", 0) == 0) path = &(stripped = StripLongPathPrefix(text));
  if (path->empty() || path->front() != '/')
    Damaged(std::string(what) + " \"" + text + "\" is not an absolute path.");
  return FoldPathText(*path);
}

// The identity a file had when it was listed. A project written before projects kept it gives its
// files the time the project was written instead: a file put in a listed file's place since then has
// a later last change.
void ReadIdentity(const TXmlCursor::TTag& a, FILETIME projectWritten, TDImage& f) {
  const std::string* device = FindAttr(a, "DEV");
  const std::string* inode = FindAttr(a, "INO");
  if (!device != !inode) Damaged("an element A holds only half of its file's identity.");
  if (device) {
    f.Device = UInt64(*device, "DEV");
    f.Inode = UInt64(*inode, "INO");
  }
  const std::string* changed = FindAttr(a, "CT64");
  f.ChangeTime = changed ? FileTime(*changed, "CT64") : projectWritten;
  const std::string* link = FindAttr(a, "LNK");
  f.ListedThroughLink = link && Number<int>(*link, 0, 1, "LNK") == 1;
}

std::unique_ptr<TDImage> ReadFile(const TXmlCursor::TTag& a, std::string& bytes, FILETIME projectWritten) {
  const std::string path = AbsolutePath(NameOf(a, Attr(a, "FN"), bytes), "the file");
  if (path.back() == '/') Damaged("the file \"" + path + "\" has no name.");
  auto f = std::make_unique<TDImage>(std::string(), std::string(),
                                     Number<std::int64_t>(Attr(a, "FS"), 0, INT64_MAX, "FS"),
                                     FileTime(Attr(a, "FD64"), "FD64"), FileTime(Attr(a, "CFD64"), "CFD64"),
                                     FileTime(Attr(a, "AFD64"), "AFD64"));
  f->SetFullName(path);
  f->CheckState = static_cast<TFileCheckState>(Number<std::uint8_t>(Attr(a, "C"), 0, 2, "C"));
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
  ReadIdentity(a, projectWritten, *f);
  return f;
}

// The files read so far, told apart by their folded full names, which their records hold: an open
// table of record pointers, so that a million files cost no allocation each.
class TFileNames {
 public:
  // False when a file of that name was added before.
  bool Add(const TDImage* file) {
    if ((Count + 1) * 2 > Slots.size()) Grow();
    std::size_t at = Hash(*file) & (Slots.size() - 1);
    for (; Slots[at]; at = (at + 1) & (Slots.size() - 1))
      if (Slots[at]->Name == file->Name && Slots[at]->Folder == file->Folder) return false;
    Slots[at] = file;
    ++Count;
    return true;
  }

 private:
  static std::size_t Hash(const TDImage& f) {
    return std::hash<std::string_view>()(f.Folder) * 31 + std::hash<std::string_view>()(f.Name);
  }
  void Grow() {
    std::vector<const TDImage*> old(std::max<std::size_t>(1024, Slots.size() * 2), nullptr);
    old.swap(Slots);
    for (const TDImage* f : old) {
      if (!f) continue;
      std::size_t at = Hash(*f) & (Slots.size() - 1);
      while (Slots[at]) at = (at + 1) & (Slots.size() - 1);
      Slots[at] = f;
    }
  }
  std::vector<const TDImage*> Slots;
  std::size_t Count = 0;
};

struct TReadState {
  TXmlCursor::TTag Tag;  // reused, so that its strings keep their storage from file to file
  TFileNames Names;
  std::unordered_set<std::string> Folders;
  std::string Text, Bytes;
  FILETIME ProjectWritten;  // when the project file was written; 0 when unknown
};

void ReadGroup(TXmlCursor& xml, const TXmlCursor::TTag& g, TProjectContent& content, TReadState& state) {
  auto group = std::make_unique<TDGroup>();
  group->ID = Number<std::int32_t>(Attr(g, "ID"), 1, INT32_MAX, "ID");
  TXmlCursor::TTag& a = state.Tag;
  while (!g.Empty && xml.StartTag(a)) {
    if (a.Name != "A") Damaged("a group holds an element " + a.Name + ".");
    xml.CloseEmpty(a);
    auto f = ReadFile(a, state.Bytes, state.ProjectWritten);
    // The same file twice, under any spelling, would let a check on one copy remove the only one.
    if (!state.Names.Add(f.get())) Damaged("it names the file \"" + f->GetFullName() + "\" twice.");
    f->Group = group.get();
    group->Add(f.get());
    content.Files.push_back(std::move(f));
  }
  xml.CloseEmpty(g);
  if (!group->Items.empty()) content.Groups.push_back(std::move(group));
}

void ReadFolders(TXmlCursor& xml, const TXmlCursor::TTag& list, TProjectContent& content, TReadState& state) {
  TXmlCursor::TTag& tag = state.Tag;
  while (!list.Empty && xml.StartTag(tag)) {
    if (tag.Name != "Folder") Damaged("the folder list holds an element " + tag.Name + ".");
    TFolderEntry entry;
    entry.Flags = UInt32(Attr(tag, "V"), "V");
    state.Text.clear();
    if (!tag.Empty) {
      xml.Text(state.Text);
      xml.EndTag("Folder");
    }
    entry.Path = AbsolutePath(NameOf(tag, state.Text, state.Bytes), "the folder");
    if (entry.Path.back() != '/') entry.Path += '/';
    // A folder listed twice is one folder: the first entry and its flags stand.
    if (state.Folders.insert(entry.Path).second) content.Folders.push_back(std::move(entry));
  }
  xml.CloseEmpty(list);
}

void ReadDocument(TDocumentText& text, FILETIME written, TProjectContent& content) {
  TXmlCursor xml(text);
  xml.SkipDeclaration();
  TXmlCursor::TTag root;
  if (!xml.StartTag(root) || root.Name != "Project") Damaged("it holds no project.");
  TReadState state;
  state.ProjectWritten = written;
  bool cacheSeen = false, foldersSeen = false;
  TXmlCursor::TTag tag;
  while (!root.Empty && xml.StartTag(tag)) {
    if (tag.Name == "CacheName" && !cacheSeen) {
      cacheSeen = true;
      if (!tag.Empty) {
        xml.Text(state.Text);
        content.CacheName = NameOf(tag, state.Text, state.Bytes);
        xml.EndTag("CacheName");
      }
    } else if (tag.Name == "G") {
      ReadGroup(xml, tag, content, state);
    } else if (tag.Name == "Folders" && !foldersSeen) {
      foldersSeen = true;
      ReadFolders(xml, tag, content, state);
    } else {
      Damaged("it holds an unexpected element " + tag.Name + ".");
    }
  }
  xml.CloseEmpty(root);
  xml.ExpectEnd();
  if (!content.CacheName.empty() && !IsValidCacheName(content.CacheName))
    Damaged("its cache name \"" + content.CacheName + "\" is not a single file name.");
}

// Reads the whole project from Source; false with the reason when it cannot be trusted.
bool ReadProject(TByteSource& source, TProjectContent& content, std::string& errorText,
                 const TProjectProgress& progress) {
  errorText.clear();
  TProjectContent parsed;
  try {
    TDocumentText text(source, progress);
    ReadDocument(text, source.Written(), parsed);
  } catch (const std::exception& e) {
    errorText = e.what();
    return false;
  }
  content = std::move(parsed);
  return true;
}

}  // namespace

bool ParseProjectFile(std::string_view Bytes, TProjectContent& Content, std::string& ErrorText) {
  TMemorySource source(Bytes);
  return ReadProject(source, Content, ErrorText, {});
}

bool LoadProject(const std::string& FileName, TDFinder& Engine, TProject& Project, std::string& ErrorText,
                 const TProjectProgress& Progress) {
  TProjectContent content;
  bool read = false;
  try {
    TFileSource source(FileName);
    read = ReadProject(source, content, ErrorText, Progress);
  } catch (const EUnreadable& e) {
    ErrorText = e.what();
  }
  if (!read) {
    ErrorText = "Error while opening " + FileName + "\r\n" + ErrorText;
    return false;
  }
  Engine.ClearAll();
  Engine.Folders = std::move(content.Folders);
  Engine.Files.reserve(content.Files.size());
  const TDImage* previous = nullptr;
  TIdentityTaker identities;
  for (auto& f : content.Files) {
    // Files of one folder mostly follow each other; the folder's index is looked up once for them.
    f->FolderIndex = previous && previous->Folder == f->Folder
                         ? previous->FolderIndex
                         : Engine.GetFolderIndex(f->GetDisplayFullName());
    // A file of a project written before projects kept identities, found unchanged since then, is
    // known by its identity from now on: what later changes beside it no longer counts against it.
    if (f->Device == 0 && f->Inode == 0)
      identities.Take(*f, f->FolderIndex >= 0 ? Engine.Folders[static_cast<std::size_t>(f->FolderIndex)].Path
                                              : std::string());
    previous = f.get();
    Engine.Files.push_back(std::move(f));
  }
  for (auto& g : content.Groups) Engine.Groups.push_back(std::move(g));
  Engine.FileCount = static_cast<std::int32_t>(Engine.Files.size());
  Project.FileName = FileName;
  Project.CacheName = content.CacheName;
  Project.Modified = false;
  return true;
}
