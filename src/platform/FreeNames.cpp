// Numbered names: the plain name, a remembered next number, then the number after the highest taken.
#include "platform/FreeNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unordered_map>

namespace {

// After the names taken have been counted, a name still taken this many times in a row means
// something keeps taking them: never an endless search.
constexpr long long kMaxTriesAfterCount = 10000;

// The highest number that an entry of the folder takes; 0 for none.
long long HighestTaken(const TNumberedName& Name, const TNameFolder& Folder) {
  const std::string& head = Name.Head;
  const std::string tail = Name.Tail + Folder.Suffix;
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
    if (entry.size() <= head.size() + tail.size() || entry.compare(0, head.size(), head) != 0 ||
        entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    const std::string digits = entry.substr(head.size(), entry.size() - head.size() - tail.size());
    // A number too long to count on is not one of ours.
    if (digits.size() > 15 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    highest = std::max(highest, std::stoll(digits));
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
  return std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + '\0' + Name.Head + '\0' + Name.Tail;
}

}  // namespace

TNumberedName::TNumberedName(const std::string& Plain, const std::string& Open, const std::string& Close)
    : Name(Plain) {
  std::size_t dot = Plain.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = Plain.size();
  Head = Plain.substr(0, dot) + Open;
  Tail = Close + Plain.substr(dot);
}

std::string TNumberedName::WithNumber(long long Number) const {
  return Number < 2 ? Name : Head + std::to_string(Number) + Tail;
}

int TakeFreeName(const TNumberedName& Name, const std::vector<TNameFolder>& Folders,
                 const std::function<int(const std::string& Candidate)>& Take, std::string& Taken) {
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
