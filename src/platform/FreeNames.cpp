// Numbered names (the plain name, a remembered next number, then the number after the highest taken),
// cut to fit the folder; and short names for the files written beside others.
#include "platform/FreeNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <random>
#include <unordered_map>

namespace {

// After the names taken have been counted, a name still taken this many times in a row means
// something keeps taking them: never an endless search.
constexpr long long kMaxTriesAfterCount = 10000;

// True when Text is made of UTF-8 sequences throughout: each lead byte followed by as many
// continuation bytes as it announces. That is all a cut at a character boundary needs to know.
bool IsUtf8(const std::string& Text) {
  for (std::size_t i = 0; i < Text.size();) {
    const auto c = static_cast<unsigned char>(Text[i]);
    const std::size_t len = c < 0x80           ? 1
                            : (c >> 5) == 0x6  ? 2
                            : (c >> 4) == 0xE  ? 3
                            : (c >> 3) == 0x1E ? 4
                                               : 0;
    if (len == 0 || i + len > Text.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(Text[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// Text cut to at most Size bytes; where Text is UTF-8, never inside a character.
std::string CutTo(const std::string& Text, std::size_t Size) {
  if (Text.size() <= Size) return Text;
  if (IsUtf8(Text))
    while (Size > 0 && (static_cast<unsigned char>(Text[Size]) & 0xC0) == 0x80) --Size;
  return Text.substr(0, Size);
}

// The highest number that an entry of the folder takes; 0 for none.
long long HighestTaken(const TNumberedName& Name, const TNameFolder& Folder) {
  const std::string tail = Name.Close + Name.Ext + Folder.Suffix;
  // Its own descriptor, so that reading the folder moves no other offset.
  const int fd = ::openat(Folder.Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!listing) {
    if (fd >= 0) ::close(fd);
    return 0;
  }
  long long highest = 0;
  while (const struct dirent* e = ::readdir(listing)) {
    const std::string entry = e->d_name;
    if (entry.size() <= tail.size() || entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    const std::size_t end = entry.size() - tail.size();
    std::size_t start = end;
    while (start > 0 && end - start <= 15 && entry[start - 1] >= '0' && entry[start - 1] <= '9') --start;
    // A number too long to count on is not one of ours; nor is an entry that is not the numbered
    // form, shortened as this folder shortens it.
    if (start == end || end - start > 15) continue;
    const long long number = std::stoll(entry.substr(start, end - start));
    if (number > highest && Name.WithNumber(number) + Folder.Suffix == entry) highest = number;
  }
  ::closedir(listing);
  return highest;
}

// The next free number per folder and name, so that the thousandth "Track 01.mp3" of a run does not
// count the others again; a guess only, as Take decides.
class TNameHints {
 public:
  long long Get(const std::string& Key) {
    const std::lock_guard<std::mutex> lock(Mutex);
    const auto it = Next.find(Key);
    return it == Next.end() ? 0 : it->second;
  }
  void Set(const std::string& Key, long long Number) {
    const std::lock_guard<std::mutex> lock(Mutex);
    Next[Key] = Number;
  }

 private:
  std::mutex Mutex;
  std::unordered_map<std::string, long long> Next;
};

TNameHints& NameHints() {
  static TNameHints hints;
  return hints;
}

// The folder by identity, however it was reached, and the numbered form of the name.
std::string HintKey(const TNumberedName& Name, const std::vector<TNameFolder>& Folders) {
  struct stat st {};
  if (Folders.empty() || ::fstat(Folders.front().Fd, &st) != 0) return {};
  return std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + '\0' + Name.Stem + '\0' + Name.Open +
         '\0' + Name.Close + '\0' + Name.Ext + '\0' + std::to_string(Name.Limit);
}

}  // namespace

TNumberedName::TNumberedName(const std::string& Plain, const std::string& Opening, const std::string& Closing)
    : Name(Plain), Open(Opening), Close(Closing) {
  std::size_t dot = Plain.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = Plain.size();
  Stem = Plain.substr(0, dot);
  Ext = Plain.substr(dot);
}

std::string TNumberedName::WithNumber(long long Number) const {
  if (Number < 2 && Name.size() <= Limit) return Name;
  const std::string middle = Number < 2 ? std::string() : Open + std::to_string(Number) + Close;
  const std::size_t fixed = middle.size() + Ext.size();
  return CutTo(Stem, Limit > fixed ? Limit - fixed : 0) + middle + Ext;
}

TNumberedName TNumberedName::FittedTo(std::size_t Size) const {
  TNumberedName fitted = *this;
  fitted.Limit = Size;
  // An extension is kept only beside room for the widest number and a whole character of the stem;
  // a name whose "extension" leaves none is cut like any other text.
  constexpr std::size_t WidestNumber = 19, WidestCharacter = 4;
  if (Ext.size() + Open.size() + WidestNumber + Close.size() + WidestCharacter > Size) {
    fitted.Stem = Name;
    fitted.Ext.clear();
  }
  return fitted;
}

namespace {

// The longest name an entry may have, as its file system says (pathconf's answer), or NAME_MAX.
std::size_t NameLimit(long Said) { return Said > 0 ? static_cast<std::size_t>(Said) : NAME_MAX; }

}  // namespace

int TakeFreeName(const TNumberedName& Given, const std::vector<TNameFolder>& Folders,
                 const std::function<int(const std::string& Candidate)>& Take, std::string& Taken) {
  // Each folder's own limit, less what its entries add to the name.
  std::size_t limit = std::string::npos;
  for (const TNameFolder& folder : Folders) {
    const std::size_t most = NameLimit(::fpathconf(folder.Fd, _PC_NAME_MAX));
    limit = std::min(limit, most > folder.Suffix.size() ? most - folder.Suffix.size() : 0);
  }
  const TNumberedName Name = Given.FittedTo(limit);
  const std::string key = HintKey(Name, Folders);
  enum { Plain, Hinted, Counted } stage = Plain;
  long long afterCount = 0;
  const auto next = [&](long long tried) -> long long {
    if (stage == Plain) {
      stage = Hinted;
      if (const long long hint = key.empty() ? 0 : NameHints().Get(key); hint > tried) return hint;
    }
    if (stage == Hinted) {
      stage = Counted;
      long long highest = tried;
      for (const TNameFolder& folder : Folders) highest = std::max(highest, HighestTaken(Name, folder));
      return highest + 1;
    }
    ++afterCount;
    return tried + 1;
  };
  for (long long number = 1;; number = next(number)) {
    Taken = Name.WithNumber(number);
    const int answer = Take(Taken);
    if (answer == 0 && !key.empty()) NameHints().Set(key, number + 1);
    if (answer != EEXIST) return answer;
    if (afterCount >= kMaxTriesAfterCount) return EEXIST;
  }
}

namespace {

constexpr char BesidePrefix[] = ".vorelane-",
               BesideLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t BesideRandomLength = 6;

}  // namespace

bool IsFileWrittenBeside(const std::string& Name) {
  constexpr std::size_t Fixed = sizeof BesidePrefix - 1, Stem = Fixed + BesideRandomLength;
  if (Name.size() < Stem || Name.compare(0, Fixed, BesidePrefix) != 0) return false;
  for (std::size_t k = Fixed; k < Stem; ++k)
    if (std::char_traits<char>::find(BesideLetters, sizeof BesideLetters - 1, Name[k]) == nullptr)
      return false;
  return Name.size() == Stem || Name[Stem] == '.';
}

int CreateFileBeside(const std::string& Target, const std::string& Ext, mode_t Mode, std::string& Temp) {
  constexpr std::size_t Tries = 100;
  const std::string folder = Target.substr(0, Target.rfind('/') + 1);
  const std::size_t limit = NameLimit(::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX));
  const std::string tail =
      sizeof BesidePrefix - 1 + BesideRandomLength + Ext.size() <= limit ? Ext : std::string();
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> letter(0, sizeof BesideLetters - 2);
  for (std::size_t attempt = 0; attempt < Tries; ++attempt) {
    Temp = folder + BesidePrefix;
    for (std::size_t k = 0; k < BesideRandomLength; ++k) Temp += BesideLetters[letter(random)];
    Temp += tail;
    const int fd = ::open(Temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}
