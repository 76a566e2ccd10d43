// Reading text lines in UTF-8 or UTF-16, joining lines with CR LF, and writing a file atomically.
#include "engine/store/TextFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/base/Text.h"
#include "platform/FreeNames.h"

namespace {

// Read once per atomic write: while set, the temporary file is fsynced before it is renamed over
// the target.
std::atomic<bool> WriteSync{true};

// Each two bytes make one code unit, low byte first unless BigEndian; for example "A\0"
// little-endian gives U+0041. A last odd byte is dropped.
std::u16string DecodeUtf16(std::string_view Bytes, bool BigEndian) {
  std::u16string Text;
  Text.reserve(Bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < Bytes.size(); i += 2) {
    const auto Lo = static_cast<unsigned char>(Bytes[i + (BigEndian ? 1 : 0)]);
    const auto Hi = static_cast<unsigned char>(Bytes[i + (BigEndian ? 0 : 1)]);
    Text += static_cast<char16_t>(Lo | (Hi << 8));
  }
  return Text;
}

// Reads errno when called, so it must come before any other call that could change errno.
std::string SystemError(const std::string& What, const std::string& FileName) {
  return What + " \"" + FileName + "\": " + std::strerror(errno);
}

}  // namespace

std::vector<std::string> LoadTextLines(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) throw std::runtime_error(SystemError("Cannot open", FileName));
  std::ostringstream Buffer;
  Buffer << In.rdbuf();
  if (In.bad()) throw std::runtime_error(SystemError("Cannot read", FileName));
  return TextLines(Buffer.str());
}

// A prefix test: rfind from position 0 only matches at the start. A UTF-8 mark is dropped, and a
// UTF-16 mark makes the rest be decoded and turned into UTF-8; without a mark the bytes are kept
// as they are.
std::vector<std::string> TextLines(std::string Text) {
  if (Text.rfind("\xEF\xBB\xBF", 0) == 0) {
    Text.erase(0, 3);
  } else if (Text.rfind("\xFF\xFE", 0) == 0) {
    Text = Utf16ToUtf8(DecodeUtf16(std::string_view(Text).substr(2), false));
  } else if (Text.rfind("\xFE\xFF", 0) == 0) {
    Text = Utf16ToUtf8(DecodeUtf16(std::string_view(Text).substr(2), true));
  }

  std::vector<std::string> Lines;
  std::size_t Start = 0;
  // A CR LF pair ends one line, not two: "a\r\n\nb" gives "a", "" and "b". A final terminator adds
  // no empty last line.
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\r' && Text[i] != '\n') continue;
    Lines.emplace_back(Text, Start, i - Start);
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    Start = i + 1;
  }
  // Keeps a last line that has no terminator.
  if (Start < Text.size()) Lines.emplace_back(Text, Start);
  return Lines;
}

std::string JoinCrLfLines(const std::vector<std::string>& Lines) {
  std::string Text;
  for (const std::string& Line : Lines) Text.append(Line).append("\r\n");
  return Text;
}

void WriteFileAtomically(const std::string& FileName, std::string_view Bytes) {
  WriteFileAtomically(FileName, [Bytes](const TByteSink& Put) { Put(Bytes); });
}

void WriteFileAtomically(const std::string& FileName,
                         const std::function<void(const TByteSink& Put)>& Produce) {
  std::string Temp;
  const int Fd = CreateFileBeside(FileName, ".tmp", 0666, Temp);
  if (Fd < 0) throw std::runtime_error(SystemError("Cannot write", FileName));
  bool Ok = true;
  const TByteSink Put = [&](std::string_view Piece) {
    // Partial writes are continued and EINTR is retried; a write that returns 0 counts as a
    // failure, so the loop cannot spin forever.
    for (std::size_t Done = 0; Ok && Done < Piece.size();) {
      const ssize_t N = write(Fd, Piece.data() + Done, Piece.size() - Done);
      if (N < 0 && errno == EINTR) continue;
      Ok = N > 0;
      if (Ok) Done += static_cast<std::size_t>(N);
    }
    // The rest is not worth making when a piece could not be written.
    if (!Ok) throw std::runtime_error(SystemError("Cannot write", FileName));
  };
  // If Produce throws, the temporary file is closed and removed, and the old file is never
  // touched.
  try {
    Produce(Put);
  } catch (...) {
    close(Fd);
    unlink(Temp.c_str());
    throw;
  }
  Ok = !WriteSync.load(std::memory_order_relaxed) || fsync(Fd) == 0;
  // Saved because close can overwrite errno.
  const int SavedErrno = errno;
  Ok = (close(Fd) == 0) && Ok;
  if (Ok && rename(Temp.c_str(), FileName.c_str()) == 0) return;
  // A failed rename reports its own errno; a failed fsync or close reports the errno saved after
  // fsync.
  errno = Ok ? errno : SavedErrno;
  // Built before unlink, so unlink's errno cannot replace the reason.
  const std::string Reason = SystemError("Cannot write", FileName);
  unlink(Temp.c_str());
  throw std::runtime_error(Reason);
}

void SetWriteSync(bool Sync) { WriteSync.store(Sync, std::memory_order_relaxed); }
