// The project document composed as XML, escaped, scrambled and written in place of the old file.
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
  AppendAttr(out, "C", std::to_string(f.CheckState));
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

// Writes Bytes to a new file beside Target and renames it over Target. Empty on success, else the
// reason; the temporary file never outlives a failure.
std::string WriteReplacing(const std::string& target, const std::string& bytes) {
  std::string temp;
  const int fd = CreateFileBeside(target, ".tmp", 0666, temp);
  if (fd < 0) return std::strerror(errno);
  // Saving over a project keeps the permissions the user gave it.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  std::size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return std::strerror(err);
  }
  return {};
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

std::string ComposeProjectDocument(const TDFinder& engine, const std::string& cacheName,
                                   const std::function<void()>& processMessages) {
  return ComposeProjectDocument(engine.Groups, engine.Folders, cacheName, processMessages);
}

std::string ComposeProjectDocument(const std::vector<std::unique_ptr<TDGroup>>& groups,
                                   const std::vector<TFolderEntry>& folders, const std::string& cacheName,
                                   const std::function<void()>& processMessages) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Project>";
  AppendNameElement(out, "CacheName", "", cacheName);
  std::uint64_t written = 0;
  for (const auto& group : groups) {
    out += "<G ID=\"" + std::to_string(group->ID) + "\">";
    for (const TDImage* f : group->Items) {
      AppendFile(out, *f);
      if (++written % 10000 == 0 && processMessages) processMessages();
    }
    out += "</G>";
  }
  out += "<Folders>";
  for (const auto& folder : folders)
    AppendNameElement(out, "Folder", " V=\"" + std::to_string(folder.Flags) + "\"", folder.Path);
  out += "</Folders></Project>";
  return out;
}

std::string EncodeProjectFile(std::string_view document) {
  const std::string text = Utf16ToUtf8(ScrambleText(Utf8ToUtf16(document)));
  if (text.size() > 0x7FFFFFFFu) throw std::length_error("The project is too large for its file format.");
  const auto n = static_cast<std::uint32_t>(text.size());
  std::string bytes;
  bytes.reserve(4 + text.size());
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((n >> (8 * i)) & 0xFF);
  bytes += text;
  return bytes;
}

bool TProject::Save(std::string& ErrorText, const TDFinder* Engine) {
  ErrorText.clear();
  if (!Engine) Engine = Finder;
  const std::string document = Engine ? ComposeProjectDocument(*Engine, CacheName, ProcessMessages)
                                      : ComposeProjectDocument({}, {}, CacheName, ProcessMessages);
  std::string reason;
  try {
    reason = WriteReplacing(FileName, EncodeProjectFile(document));
  } catch (const std::exception& e) {
    reason = e.what();
  }
  if (reason.empty()) return true;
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
