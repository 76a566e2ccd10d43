// The folder walk: breadth-first listing, visited folders, system folders left out, links followed once.
#include "engine/collect/FindFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/base/FileTimes.h"
#include "engine/settings/Filter.h"
#include "platform/FreeNames.h"
#include "platform/PathHelpers.h"

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string s) {
  for (char& c : s) c = LowerAscii(c);
  return s;
}

std::string WithDelimiter(const std::string& Folder) {
  if (Folder.empty() || Folder.back() == '/') return Folder;
  return Folder + '/';
}

// Everything from the last dot of the name, as the masks are built ("" when there is none).
std::string ExtensionOf(const std::string& Name) {
  const auto dot = Name.rfind('.');
  return dot == std::string::npos ? std::string() : Name.substr(dot);
}

// The final path of a folder or link; the path itself when it cannot be resolved.
std::string ReparseTarget(const std::string& Path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(Path.c_str(), nullptr), &std::free);
  return real ? WithDelimiter(real.get()) : WithDelimiter(Path);
}

struct TEntry {
  TSearchRec Rec;
  bool IsLink = false;
  bool IsDir = false;
  bool IsFile = false;
};

// Lists a folder once: links are followed for their kind and times, so a link to a folder is a
// folder and a link to a file is a file. Anything else (devices, pipes, sockets, dangling links)
// is never handed out: opening a pipe as audio would block a worker.
std::vector<TEntry> ListFolder(const std::string& Folder) {
  std::vector<TEntry> entries;
  const int dirFd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return entries;
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return entries;
  }
  while (const dirent* d = readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    TEntry e;
    if (!ReadSearchRec(dirFd, d->d_name, e.Rec)) continue;
    e.IsLink = e.Rec.IsLink;
    e.IsDir = (e.Rec.Attr & faDirectory) != 0;
    e.IsFile = !e.IsDir;
    entries.push_back(std::move(e));
  }
  closedir(dir);
  // Directory order is the file system's whim; a fixed order makes every scan list files alike.
  std::sort(entries.begin(), entries.end(),
            [](const TEntry& a, const TEntry& b) { return a.Rec.Name < b.Rec.Name; });
  return entries;
}

bool Identity(const std::string& Path, std::uint64_t& Dev, std::uint64_t& Ino) {
  struct statx stx {};
  if (statx(AT_FDCWD, Path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_INO, &stx) != 0) return false;
  Dev = (static_cast<std::uint64_t>(stx.stx_dev_major) << 32) | stx.stx_dev_minor;
  Ino = stx.stx_ino;
  return true;
}

std::string EnvFolder(const char* Name) {
  const char* v = std::getenv(Name);
  return (v && *v == '/') ? WithDelimiter(v) : std::string();
}

std::string ParentFolder(const std::string& Folder) {
  if (Folder.size() < 2) return {};
  const auto slash = Folder.rfind('/', Folder.size() - 2);
  return slash == std::string::npos ? std::string() : Folder.substr(0, slash + 1);
}

}  // namespace

bool ReadSearchRec(int DirFd, const char* Name, TSearchRec& Rec) {
  struct statx stx {};
  constexpr unsigned what = STATX_BASIC_STATS | STATX_BTIME;
  if (statx(DirFd, Name, AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, what, &stx) != 0) return false;
  // The link's own last change counts too: a link put at a name later is a change of that name.
  std::uint64_t linkChanged = 0;
  Rec.IsLink = S_ISLNK(stx.stx_mode);
  if (Rec.IsLink) {
    if (stx.stx_mask & STATX_CTIME)
      linkChanged = FileTimeToUInt64(UnixTimeToFileTime(stx.stx_ctime.tv_sec, stx.stx_ctime.tv_nsec));
    if (statx(DirFd, Name, AT_STATX_SYNC_AS_STAT, what, &stx) != 0) return false;
  }
  const bool isDir = S_ISDIR(stx.stx_mode);
  if (!isDir && !S_ISREG(stx.stx_mode)) return false;
  const char* slash = std::strrchr(Name, '/');
  Rec.Name = slash ? slash + 1 : Name;
  Rec.Size = static_cast<std::int64_t>(stx.stx_size);
  Rec.Attr = isDir ? faDirectory : faArchive;
  if (Rec.Name[0] == '.') Rec.Attr |= faHidden;
  if (!(stx.stx_mode & S_IWUSR)) Rec.Attr |= faReadOnly;
  auto time = [](const struct statx_timestamp& t) {
    return FileTimeToUInt64(UnixTimeToFileTime(t.tv_sec, t.tv_nsec));
  };
  Rec.LastWriteTime = time(stx.stx_mtime);
  Rec.LastAccessTime = time(stx.stx_atime);
  Rec.CreationTime = (stx.stx_mask & STATX_BTIME) ? time(stx.stx_btime) : Rec.LastWriteTime;
  Rec.Dev = (static_cast<std::uint64_t>(stx.stx_dev_major) << 32) | stx.stx_dev_minor;
  Rec.Ino = stx.stx_ino;
  Rec.ChangeTime = std::max((stx.stx_mask & STATX_CTIME) ? time(stx.stx_ctime) : 0, linkChanged);
  return true;
}

bool TMaskLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

TFindFile::TFindFile() {
  // The folders that stand where the system's own data lives; only used with SkipSystemFolders.
  const std::string home = EnvFolder("HOME");
  std::string dataHome = EnvFolder("XDG_DATA_HOME");
  if (dataHome.empty() && !home.empty()) dataHome = home + ".local/share/";
  SpecialFolders = {home,
                    ParentFolder(home),
                    ParentFolder(dataHome),
                    "/usr/",
                    "/opt/",
                    home.empty() ? std::string() : home + "Desktop/",
                    "/var/lib/"};
}

TFindFile::~TFindFile() = default;

void TFindFile::SetFilters(const std::vector<std::string>& Value) {
  Filters.clear();
  for (const auto& mask : Value) AddFilter(mask);
}

void TFindFile::AddFilter(const std::string& Mask) { Filters.insert(Mask); }

void TFindFile::Execute() {
  AttrMask = 0;
  if (Attributes & AttrBit(ffReadOnly)) AttrMask |= faReadOnly;
  if (Attributes & AttrBit(ffHidden)) AttrMask |= faHidden;
  if (Attributes & AttrBit(ffSystem)) AttrMask |= faSystem;
  if (Attributes & AttrBit(ffDirectory)) AttrMask |= faDirectory;
  if (Attributes & AttrBit(ffArchive)) AttrMask |= faArchive;
  SkippedSystemFolders.clear();
  FilteredFolders.clear();
  Files.clear();
  VisitedFolders.clear();
  ReportedFiles.clear();

  std::vector<std::string> starts = Folders;
  if (starts.empty() && !Directory.empty()) starts.push_back(Directory);
  for (const auto& start : starts) {
    if (Recurse)
      WalkTree(start);
    else
      ScanFolder(start);
  }
}

bool TFindFile::MarkVisitedFolder(const std::string& Folder) {
  TFileId id{};
  if (!Identity(Folder, id.Dev, id.Ino)) return true;  // unreadable: listing it yields nothing anyway
  return VisitedFolders.insert(id).second;
}

void TFindFile::WalkTree(const std::string& Folder) {
  const std::string start = WithDelimiter(Folder);
  if (SkipSystemFolders && IsSystemFolder(start)) return;
  // A start folder already walked (listed twice, or reached through another start folder's link) is
  // not walked again, so no file is reported twice.
  if (!MarkVisitedFolder(start)) return;
  std::vector<std::string> queue{start};
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::string current = queue[head];
    AddSubFolders(queue, current);
    ScanFolder(current);
    if (Abort) break;
  }
}

void TFindFile::AddSubFolders(std::vector<std::string>& Queue, const std::string& Folder) {
  const std::string parent = WithDelimiter(Folder);
  const std::string realParent = ReparseTarget(parent);
  for (const TEntry& e : ListFolder(parent)) {
    if (!e.IsDir) continue;
    const std::string sub = parent + e.Rec.Name + '/';
    if (e.IsLink && !FollowLink(parent, realParent, sub)) continue;
    // Whatever the links, each physical folder is walked once.
    if (!VisitedFolders.insert(TFileId{e.Rec.Dev, e.Rec.Ino}).second) continue;
    Queue.push_back(sub);
  }
}

void TFindFile::ScanFolder(const std::string& Folder) {
  const std::string dir = WithDelimiter(Folder);
  if (SkipSystemFolders && IsSystemFolder(dir)) return;
  if (OnNewPath) OnNewPath(this, dir, static_cast<int>(Files.size()), Abort);
  if (Abort || Filters.empty()) return;

  const bool allFiles = Filters.count("*.*") > 0;
  const bool useFilter = Filter && Filter->EnableFilter;
  const std::string desktop = SpecialFolders.size() > 5 ? SpecialFolders[5] : std::string();
  const bool onDesktop = !desktop.empty() && PathIsInFolder(dir, desktop);

  for (const TEntry& e : ListFolder(dir)) {
    if (!e.IsFile) continue;
    const TSearchRec& rec = e.Rec;
    if ((rec.Attr & faHidden) && !(AttrMask & faHidden)) continue;
    // What a stopped run left half written beside a file is no copy of it.
    if (IsFileWrittenBeside(rec.Name)) continue;
    const std::string ext = LowerText(ExtensionOf(rec.Name));
    if (!allFiles && !Filters.count("*" + ext)) continue;
    if (SkipEmptyFiles && rec.Size == 0) continue;
    if (allFiles && onDesktop && ext == ".lnk") continue;
    if (useFilter) {
      const bool match = Filter->Match(dir, rec);
      const bool accepted = Filter->FilterMode == ftmExcludeMatches ? !match : match;
      if (!accepted) {
        FilteredFolders.insert(dir);
        continue;
      }
    }
    if (!ReportedFiles.insert(TFileId{rec.Dev, rec.Ino}).second) continue;
    if (OnNewFileEvent)
      OnNewFileEvent(dir, rec);
    else
      Files.push_back(dir + rec.Name);
  }
}

bool TFindFile::IsSystemFolder(const std::string& Folder) {
  const auto under = [&](std::size_t i) {
    return i < SpecialFolders.size() && !SpecialFolders[i].empty() &&
           PathIsInFolder(Folder, SpecialFolders[i]);
  };
  const bool otherProfile = under(1) && !under(0);
  if (otherProfile || under(2) || under(3) || under(4) || under(6)) {
    SkippedSystemFolders.insert(Folder);
    return true;
  }
  return false;
}

bool TFindFile::FollowLink(const std::string& Parent, const std::string& RealParent,
                           const std::string& Link) const {
  const std::string target = ReparseTarget(Link);
  // A link to an ancestor, whether of its own path, of the folder's real path or of a start folder,
  // would walk folders beside the listed ones: inside a followed link the link's own path and its
  // parent's real path no longer tell the same story, so each is asked. The own path is read with its
  // "." and ".." taken by their text: "/m/x/../y/L" does not lie inside "/m/x".
  const std::string ownPath = std::filesystem::path(Link).lexically_normal().string();
  if (PathIsInFolder(ownPath, target) || PathIsInFolder(RealParent, target) || HoldsStartFolder(target))
    return false;
  // A target inside the folder being walked, or under a start folder, is reached from there.
  return !PathIsInFolder(target, Parent) && !PathIsInFolder(target, RealParent) &&
         !IsUnderStartFolder(target);
}

bool TFindFile::HoldsStartFolder(const std::string& Path) const {
  for (const auto& start : Folders) {
    if (!start.empty() && PathIsInFolder(ReparseTarget(start), Path)) return true;
  }
  return false;
}

bool TFindFile::IsUnderStartFolder(const std::string& Path) const {
  for (const auto& start : Folders) {
    if (!start.empty() && PathIsInFolder(Path, ReparseTarget(start))) return true;
  }
  return false;
}
