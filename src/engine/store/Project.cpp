// The project document composed as XML, escaped, scrambled and written in place of the old file, a
// piece at a time.
#include "engine/store/Project.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "engine/base/FileTimes.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/Text.h"
#include "engine/results/DFinder.h"
#include "platform/FreeNames.h"

namespace {

// The document is composed, scrambled and written a piece of about this size at a time, so that a
// save takes little memory beside the records.
constexpr std::size_t PieceSize = 1 << 20;
// Files written between two turns of the window.
constexpr std::uint64_t FilesPerTurn = 10000;

// Length of the UTF-8 sequence at p (n bytes left) and its code point, or 0 when it is not UTF-8.
std::size_t DecodeUtf8(const unsigned char* p, std::size_t n, char32_t& cp) {
  const unsigned char c = p[0];
  const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || len > n) return 0;
  cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < Least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool IsXmlChar(char32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

void AppendAttr(std::string& out, const char* name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

std::string Score(float value) { return FloatToStrSep(static_cast<double>(value), '.'); }

// The attribute or element text of a name, and whether it holds escaped bytes.
std::string NameText(const std::string& name, bool& escaped) {
  escaped = !IsProjectText(name);
  return EscapeProjectText(escaped ? EscapeNameBytes(name) : name);
}

void AppendFile(std::string& out, const TDImage& f) {
  bool escaped = false;
  out += "<A";
  AppendAttr(out, "FS", std::to_string(f.Size));
  AppendAttr(out, "FN", NameText(f.GetFullName(), escaped));
  AppendAttr(out, "C", std::to_string(static_cast<int>(f.CheckState)));
  AppendAttr(out, "S", Score(f.GetSimilarity()));
  AppendAttr(out, "FD64", FileTimeToNumbers(f.LastWriteTime));
  AppendAttr(out, "CFD64", FileTimeToNumbers(f.CreationTime));
  AppendAttr(out, "AFD64", FileTimeToNumbers(f.LastAccessTime));
  AppendAttr(out, "BR", std::to_string(static_cast<std::uint32_t>(f.BitRate)));
  AppendAttr(out, "SR", std::to_string(static_cast<std::uint32_t>(f.SampleRate)));
  AppendAttr(out, "BPS", std::to_string(static_cast<std::uint32_t>(f.BitsPerSample)));
  AppendAttr(out, "CN", std::to_string(f.Channels));
  AppendAttr(out, "L", std::to_string(static_cast<std::uint32_t>(f.Duration)));
  AppendAttr(out, "CRC", std::to_string(f.CRC));
  AppendAttr(out, "AS", Score(f.ArtistSimilarity));
  AppendAttr(out, "ALS", Score(f.AlbumSimilarity));
  AppendAttr(out, "TS", Score(f.TitleSimilarity));
  AppendAttr(out, "GS", Score(f.GenreSimilarity));
  // The file's identity, so that a project opened again tells the listed file from another one put in
  // its place, as the scan that listed it could.
  if (f.Device != 0 || f.Inode != 0) {
    AppendAttr(out, "DEV", std::to_string(f.Device));
    AppendAttr(out, "INO", std::to_string(f.Inode));
  }
  if (FileTimeToUInt64(f.ChangeTime) != 0) AppendAttr(out, "CT64", FileTimeToNumbers(f.ChangeTime));
  if (f.ListedThroughLink) AppendAttr(out, "LNK", "1");
  if (escaped) AppendAttr(out, "E", "1");
  out += " />";
}

// <Name>text</Name>, or <Name E="1">text</Name> for a name with escaped bytes.
void AppendNameElement(std::string& out, const char* name, const std::string& attrs,
                       const std::string& text) {
  bool escaped = false;
  const std::string inner = NameText(text, escaped);
  out.append("<").append(name).append(attrs);
  if (escaped) out += " E=\"1\"";
  out.append(">").append(inner).append("</").append(name).append(">");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The document text handed on a piece at a time, each piece ending between two elements; Progress is
// told after every FilesPerTurn files.
void ComposePieces(const std::vector<std::unique_ptr<TDGroup>>& groups,
                   const std::vector<TFolderEntry>& folders, const std::string& cacheName,
                   const TProjectProgress& progress, const std::function<void(std::string_view)>& take) {
  std::uint64_t total = 0, written = 0;
  for (const auto& group : groups) total += group->Items.size();
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Project>";
  out.reserve(PieceSize + 64 * 1024);
  const auto handOn = [&] {
    if (out.size() < PieceSize) return;
    take(out);
    out.clear();
  };
  AppendNameElement(out, "CacheName", "", cacheName);
  for (const auto& group : groups) {
    out += "<G ID=\"" + std::to_string(group->ID) + "\">";
    for (const TDImage* f : group->Items) {
      AppendFile(out, *f);
      handOn();
      if (++written % FilesPerTurn == 0 && progress) progress(written, total);
    }
    out += "</G>";
  }
  out += "<Folders>";
  for (const auto& folder : folders) {
    AppendNameElement(out, "Folder", " V=\"" + std::to_string(folder.Flags) + "\"", folder.Path);
    handOn();
  }
  out += "</Folders></Project>";
  take(out);
}

// The stored form of the document as it comes: the scrambler's prefix, then every UTF-16 unit of the
// text exclusive-or'ed with the parameter of its position, given as UTF-8 by the text conversions'
// rules, without the text ever standing whole in UTF-16.
class TScrambledText {
 public:
  explicit TScrambledText(std::string& out)
      : Writer(out),
        Odd(static_cast<char16_t>(ScrambleOdd & 0xFFFF)),
        Even(static_cast<char16_t>(ScrambleEven & 0xFFFF)) {
    for (const char16_t unit : ScramblePrefix) Writer.Unit(unit);
  }

  // Text ends at the end of a character (or is the last of the document).
  void Add(std::string_view text) {
    ForEachUtf16Unit(text, [this](char16_t unit) {
      Writer.Unit(static_cast<char16_t>(unit ^ (Position++ % 2 == 0 ? Odd : Even)));
    });
  }
  void Finish() { Writer.Finish(); }

 private:
  TUtf8Writer Writer;
  const char16_t Odd, Even;
  std::uint64_t Position = 0;  // units of the text so far, the prefix not counted
};

// The count of the stored bytes as the file's first 4 bytes.
std::string CountBytes(std::uint64_t n) {
  if (n > 0x7FFFFFFFu) throw std::length_error("The project is too large for its file format.");
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return bytes;
}

// A write of the project's file that failed, with the system's words for why.
class EWriteFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void WriteFailed(int error) { throw EWriteFailed(std::strerror(error)); }

// A new file beside Target: its name and descriptor. Empty on success, else the reason, which names
// the folder: a user who may write the old file but not its folder would look at the file.
std::string CreateTemporary(const std::string& target, std::string& temp, int& fd) {
  fd = CreateFileBeside(target, ".tmp", 0666, temp);
  if (fd >= 0) return {};
  const std::string reason = std::strerror(errno);
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "./" : target.substr(0, slash + 1);
  return "A new file could not be made in the folder " + folder + ": " + reason +
         ".\r\nThe project is written to a new file in the same folder, which then takes the old " +
         "file's place, so the folder must be writable.";
}

// The file a project is written into: a temporary file beside the target, renamed over it once it is
// whole; one that is never committed does not outlive its writer.
class TReplacingFile {
 public:
  explicit TReplacingFile(const std::string& target) : Target(target) {}
  ~TReplacingFile() {
    if (Fd >= 0) ::close(Fd);
    if (!Temp.empty()) ::unlink(Temp.c_str());
  }
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // Empty on success, else the reason.
  std::string Create() {
    std::string reason = CreateTemporary(Target, Temp, Fd);
    if (!reason.empty()) {
      Temp.clear();
      return reason;
    }
    // Saving over a project keeps the permissions the user gave it.
    struct stat old {};
    if (::stat(Target.c_str(), &old) == 0) ::fchmod(Fd, old.st_mode & 07777);
    return {};
  }

  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(Fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) WriteFailed(errno);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void WriteAt(std::string_view bytes, off_t offset) {
    if (::pwrite(Fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size()))
      WriteFailed(errno != 0 ? errno : EIO);
  }

  // Made safe on disk and put in the target's place.
  void Commit() {
    if (::fsync(Fd) != 0) WriteFailed(errno);
    const int fd = std::exchange(Fd, -1);
    if (::close(fd) != 0) WriteFailed(errno);
    if (::rename(Temp.c_str(), Target.c_str()) != 0) WriteFailed(errno);
    Temp.clear();
  }

 private:
  const std::string& Target;
  std::string Temp;
  int Fd = -1;
};

// Writes the project file in place of FileName, composing, scrambling and writing it a piece at a
// time. The byte count goes first as a stand-in and is put in its place at the end.
void WriteProjectFile(const std::string& fileName, const std::vector<std::unique_ptr<TDGroup>>& groups,
                      const std::vector<TFolderEntry>& folders, const std::string& cacheName,
                      const TProjectProgress& progress) {
  TReplacingFile file(fileName);
  if (std::string reason = file.Create(); !reason.empty()) throw EWriteFailed(reason);
  std::string stored;
  stored.reserve(2 * PieceSize);
  std::uint64_t count = 0;
  const auto store = [&] {
    count += stored.size();
    CountBytes(count);  // refused as soon as the count would not fit
    file.Write(stored);
    stored.clear();
  };
  file.Write(CountBytes(0));
  TScrambledText text(stored);
  ComposePieces(groups, folders, cacheName, progress, [&](std::string_view piece) {
    text.Add(piece);
    store();
  });
  text.Finish();
  store();
  file.WriteAt(CountBytes(count), 0);
  file.Commit();
}

}  // namespace

bool IsProjectText(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(p + i, text.size() - i, cp);
    if (len == 0 || !IsXmlChar(cp)) return false;
    i += len;
  }
  return true;
}

std::string EscapeProjectText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string EscapeNameBytes(std::string_view name) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size() + 8);
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  for (std::size_t i = 0; i < name.size();) {
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(p + i, name.size() - i, cp);
    if (len != 0 && cp != '%' && IsXmlChar(cp)) {
      out.append(name.substr(i, len));
      i += len;
      continue;
    }
    // The whole sequence of a character XML refuses, else the one byte that starts no character.
    for (const std::size_t end = i + (len == 0 ? 1 : len); i < end; ++i) {
      out += '%';
      out += Hex[p[i] >> 4];
      out += Hex[p[i] & 0xF];
    }
  }
  return out;
}

bool UnescapeNameBytes(std::string_view text, std::string& name) {
  name.clear();
  name.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      name += text[i];
      continue;
    }
    const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
    if (low < 0 || (high == 0 && low == 0)) return false;
    name += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

std::string ComposeProjectDocument(const TDFinder& engine, const std::string& cacheName) {
  return ComposeProjectDocument(engine.Groups, engine.Folders, cacheName);
}

std::string ComposeProjectDocument(const std::vector<std::unique_ptr<TDGroup>>& groups,
                                   const std::vector<TFolderEntry>& folders, const std::string& cacheName) {
  std::string document;
  ComposePieces(groups, folders, cacheName, {}, [&](std::string_view piece) { document += piece; });
  return document;
}

std::string EncodeProjectFile(std::string_view document) {
  std::string text;
  TScrambledText scrambled(text);
  scrambled.Add(document);
  scrambled.Finish();
  return CountBytes(text.size()) + text;
}

bool TProject::Save(std::string& ErrorText, const TDFinder* Engine) {
  ErrorText.clear();
  if (!Engine) Engine = Finder;
  static const std::vector<std::unique_ptr<TDGroup>> NoGroups;
  static const std::vector<TFolderEntry> NoFolders;
  std::string reason;
  try {
    WriteProjectFile(FileName, Engine ? Engine->Groups : NoGroups, Engine ? Engine->Folders : NoFolders,
                     CacheName, Progress);
    return true;
  } catch (const EWriteFailed& e) {
    reason = e.what();
  } catch (const std::length_error& e) {
    reason = e.what();
  }
  ErrorText = "Error while saving " + FileName + "\r\n" + reason;
  return false;
}
bool TProject::SaveAs(const std::string& NewFileName, std::string& ErrorText, const TDFinder* Engine) {
  // Until the new file stands, the project is still the one it was: its title and the next Save.
  struct TKeepName {
    std::string& Name;
    std::string Previous;
    bool Saved = false;
    ~TKeepName() {
      if (!Saved) Name = std::move(Previous);
    }
  } keep{FileName, std::exchange(FileName, NewFileName)};
  keep.Saved = Save(ErrorText, Engine);
  return keep.Saved;
}
