// The project document composed as XML, escaped, scrambled and written in place of the old file.
#include "engine/store/Project.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "engine/base/FileTimes.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/Text.h"
#include "engine/results/DFinder.h"
#include "engine/settings/Log.h"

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

// Logs a name that cannot go into the document and remembers it for the caller.
bool Representable(const std::string& text, std::vector<std::string>* leftOut) {
  if (IsProjectText(text)) return true;
  LogIfEnabled("Project: left out a name that cannot be stored: " + text);
  if (leftOut) leftOut->push_back(text);
  return false;
}

void AppendFile(std::string& out, const TDImage& f, const std::string& fullName) {
  out += "<A";
  AppendAttr(out, "FS", std::to_string(f.Size));
  AppendAttr(out, "FN", EscapeProjectText(fullName));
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
  out += " />";
}

// Writes Bytes to a new file beside Target and renames it over Target. Empty on success, else the
// reason; the temporary file never outlives a failure.
std::string WriteReplacing(const std::string& target, const std::string& bytes) {
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return std::strerror(errno);
  }
  if (fd < 0) return std::strerror(EEXIST);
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

std::string ComposeProjectDocument(const TDFinder& engine, const std::string& cacheName,
                                   const std::function<void()>& processMessages,
                                   std::vector<std::string>* leftOut) {
  return ComposeProjectDocument(engine.Groups, engine.Folders, cacheName, processMessages, leftOut);
}

std::string ComposeProjectDocument(const std::vector<std::unique_ptr<TDGroup>>& groups,
                                   const std::vector<TFolderEntry>& folders, const std::string& cacheName,
                                   const std::function<void()>& processMessages,
                                   std::vector<std::string>* leftOut) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Project><CacheName>";
  if (Representable(cacheName, leftOut)) out += EscapeProjectText(cacheName);
  out += "</CacheName>";
  std::uint64_t written = 0;
  for (const auto& group : groups) {
    const std::size_t start = out.size();
    out += "<G ID=\"" + std::to_string(group->ID) + "\">";
    bool any = false;
    for (const TDImage* f : group->Items) {
      const std::string fullName = f->GetFullName();
      if (!Representable(fullName, leftOut)) continue;
      AppendFile(out, *f, fullName);
      any = true;
      if (++written % 10000 == 0 && processMessages) processMessages();
    }
    // A group whose every name was left out would come back empty: leave it out as well.
    if (!any && !group->Items.empty()) {
      out.resize(start);
      continue;
    }
    out += "</G>";
  }
  out += "<Folders>";
  for (const auto& folder : folders) {
    if (!Representable(folder.Path, leftOut)) continue;
    out +=
        "<Folder V=\"" + std::to_string(folder.Flags) + "\">" + EscapeProjectText(folder.Path) + "</Folder>";
  }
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
  LeftOut.clear();
  const std::string document = Engine ? ComposeProjectDocument(*Engine, CacheName, ProcessMessages, &LeftOut)
                                      : ComposeProjectDocument({}, {}, CacheName, ProcessMessages, &LeftOut);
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
  FileName = NewFileName;
  return Save(ErrorText, Engine);
}
