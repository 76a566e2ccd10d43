// The home and top-level trash folders found per device, and a file moved in with its info entry.
#include "platform/TrashBin.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/FileDescriptor.h"
#include "platform/FreeNames.h"
#include "platform/KnownFolders.h"
#include "platform/PathHelpers.h"
#include "platform/ServiceSlot.h"

namespace {

// A trash folder (with "/") and the prefix its Path lines leave out: empty for the home trash, which
// keeps absolute paths; the top folder for a file system's own trash, which keeps relative ones.
struct TTrash {
  std::string Dir;
  std::string PathBase;
};

bool StatNoFollow(const std::string& path, struct statx& sx) {
  return ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE | STATX_UID, &sx) == 0;
}

dev_t DeviceOf(const struct statx& sx) { return makedev(sx.stx_dev_major, sx.stx_dev_minor); }

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

int MakeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return 0;
  return errno;
}

int MakeDirs(const std::string& path) {
  for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    if (int rc = MakeDir(path.substr(0, at))) return rc;
    if (at == std::string::npos) return 0;
  }
}

int MakeFilesAndInfo(const std::string& dir) {
  const int rc = MakeDir(dir + "files");
  return rc ? rc : MakeDir(dir + "info");
}

// A real folder, not a link, that belongs to us: nobody else can steer what lands in it.
bool IsOwnFolder(const std::string& path) {
  struct statx sx {};
  return StatNoFollow(path, sx) && S_ISDIR(sx.stx_mode) && sx.stx_uid == ::getuid();
}

// The file's path with the links above it resolved; the file itself may be a link and stays one.
int AbsoluteName(const std::string& path, std::string& out) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  char* real = ::realpath(folder.c_str(), nullptr);
  if (!real) return errno;
  const std::string dir = real;
  std::free(real);
  out = (dir == "/" ? dir : dir + "/") + path.substr(slash + 1);
  return 0;
}

// The home trash, when it lies (or would lie) on the file's file system; EXDEV when it does not.
int HomeTrash(dev_t device, TTrash& trash) {
  const std::string data = KnownFolders::LocalAppData();
  if (data.empty() || data.front() != '/') return EXDEV;
  std::string probe = data + "Trash";
  struct statx sx {};
  while (::statx(AT_FDCWD, probe.c_str(), 0, STATX_TYPE, &sx) != 0) {
    if (errno != ENOENT) return errno;
    probe = ParentOf(probe);
  }
  if (DeviceOf(sx) != device) return EXDEV;
  trash = {data + "Trash/", ""};
  const int rc = MakeDirs(data + "Trash");
  return rc ? rc : MakeFilesAndInfo(trash.Dir);
}

bool IsMountRoot(const std::string& folder) {
#ifdef STATX_ATTR_MOUNT_ROOT
  struct statx sx {};
  return ::statx(AT_FDCWD, folder.c_str(), 0, STATX_TYPE, &sx) == 0 &&
         (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
#else
  (void)folder;
  return false;
#endif
}

// The top folder of the file system that holds Folder (a resolved path).
std::string MountTop(std::string folder, dev_t device) {
  while (folder != "/" && !IsMountRoot(folder)) {
    const std::string up = ParentOf(folder);
    struct statx sx {};
    if (::statx(AT_FDCWD, up.c_str(), 0, STATX_TYPE, &sx) != 0 || DeviceOf(sx) != device) break;
    folder = up;
  }
  return folder;
}

// $top/.Trash/$uid when an administrator made $top/.Trash a sticky folder, else $top/.Trash-$uid.
int TopTrash(const std::string& top, TTrash& trash) {
  const std::string base = top == "/" ? top : top + "/";
  const std::string uid = std::to_string(::getuid());
  struct statx sx {};
  const std::string shared = base + ".Trash";
  if (StatNoFollow(shared, sx) && S_ISDIR(sx.stx_mode) && (sx.stx_mode & S_ISVTX)) {
    const std::string dir = shared + "/" + uid;
    if (MakeDir(dir) == 0 && IsOwnFolder(dir) && MakeFilesAndInfo(dir + "/") == 0) {
      trash = {dir + "/", base};
      return 0;
    }
  }
  const std::string own = base + ".Trash-" + uid;
  if (const int rc = MakeDir(own)) return rc;
  if (!IsOwnFolder(own)) return EACCES;
  trash = {own + "/", base};
  return MakeFilesAndInfo(trash.Dir);
}

std::string PercentEncoded(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string InfoText(const std::string& pathLine) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32] = {};
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + PercentEncoded(pathLine) + "\nDeletionDate=" + date + "\n";
}

int WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Never over a file already in the trash: that one would be lost.
int RenameNoReplace(const std::string& from, int toDir, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  struct stat st {};
  if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(AT_FDCWD, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

// Reserves a free name with its information file (O_EXCL), then moves the file in under that name:
// "song.mp3", else "song.2.mp3", "song.3.mp3" ..., a number taken by a file or by an information
// file being taken; each shortened where it and ".trashinfo" would not fit one name.
int MoveInto(const TTrash& trash, const std::string& path, const std::string& pathLine) {
  const TFd files(::open((trash.Dir + "files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!files.Valid()) return errno;
  const TFd infos(::open((trash.Dir + "info").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!infos.Valid()) return errno;
  const std::string info = InfoText(pathLine);
  std::string trashed;
  return TakeFreeName(
      TNumberedName(path.substr(path.rfind('/') + 1), ".", ""),
      {{files.Get(), ""}, {infos.Get(), ".trashinfo"}},
      [&](const std::string& name) {
        const std::string infoName = name + ".trashinfo";
        const TFd fd(::openat(infos.Get(), infoName.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // Only a name that is taken is worth another try.
        if (!fd.Valid()) return errno;
        int rc = WriteAll(fd.Get(), info);
        if (rc == 0) rc = RenameNoReplace(path, files.Get(), name);
        if (rc != 0) ::unlinkat(infos.Get(), infoName.c_str(), 0);
        return rc;
      },
      trashed);
}

}  // namespace

int DesktopTrashBin::MoveToTrash(const std::string& path) {
  // statx: 64-bit sizes in every build, so a large file is not refused as EOVERFLOW in 32-bit.
  struct statx sx {};
  if (!StatNoFollow(path, sx)) return errno;
  if (S_ISDIR(sx.stx_mode)) return EISDIR;
  std::string original;
  if (const int rc = AbsoluteName(path, original)) return rc;
  const dev_t device = DeviceOf(sx);
  TTrash trash;
  int rc = HomeTrash(device, trash);
  if (rc == 0) rc = MoveInto(trash, original, original);
  // The home trash on another mount of the same file system gives EXDEV: the file's own trash is next.
  if (rc != EXDEV) return rc;
  if ((rc = TopTrash(MountTop(ParentOf(original), device), trash)) != 0) return rc;
  return MoveInto(trash, original, original.substr(trash.PathBase.size()));
}

namespace {

// The path with every link of its existing part resolved.
std::string Resolved(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  return ec ? std::filesystem::path(path).lexically_normal().string() : p.string();
}

// ".Trash" or ".Trash-" followed by digits.
bool IsTrashName(const std::string& name) {
  if (name == ".Trash") return true;
  if (name.rfind(".Trash-", 0) != 0 || name.size() == 7) return false;
  return name.find_first_not_of("0123456789", 7) == std::string::npos;
}

}  // namespace

std::string TrashFolderHolding(const std::string& Path) {
  const std::string place = Resolved(Path);
  const std::string data = KnownFolders::LocalAppData();
  if (!data.empty() && data.front() == '/') {
    const std::string home = Resolved(data + "Trash");
    if (PathIsInFolder(place, home)) return home;
  }
  std::string folder;
  for (const auto& part : std::filesystem::path(place)) {
    folder = (std::filesystem::path(folder) / part).string();
    if (IsTrashName(part.string())) return folder;
  }
  return {};
}

namespace {
ServiceSlot<ITrashBin, DesktopTrashBin>& Slot() {
  static ServiceSlot<ITrashBin, DesktopTrashBin> slot;
  return slot;
}
}  // namespace

ITrashBin& CurrentTrashBin() { return Slot().Get(); }

std::unique_ptr<ITrashBin> InstallTrashBin(std::unique_ptr<ITrashBin> trash) {
  return Slot().Install(std::move(trash));
}
