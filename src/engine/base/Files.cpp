// Size by path, delete or trash, link targets and parent folders, on statx and the trash seam.
#include "engine/base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/TrashBin.h"

std::string WithDelimiter(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string AddLongPathPrefix(const std::string& path) { return path; }

std::string StripLongPathPrefix(const std::string& path) {
  if (path.rfind("\\\\?\\UNC", 0) == 0) return "\\" + path.substr(7);
  if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

std::string FoldPathText(const std::string& path) {
  // Most paths have nothing to fold; only those are spared the split into components.
  bool plain = true;
  for (std::size_t start = 0; plain && start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = std::string_view(path).substr(start, end - start);
    // An empty part only before the root's "/" or after a trailing one.
    plain = part != "." && part != ".." && (!part.empty() || start == 0 || end == path.size());
    start = end + 1;
  }
  return plain ? path : std::filesystem::path(path).lexically_normal().string();
}

namespace {
// statx has 64-bit sizes in every build, so large files are not refused as EOVERFLOW in 32-bit.
bool StatOf(const std::string& path, bool followLink, struct statx& sx) {
  return ::statx(AT_FDCWD, path.c_str(), followLink ? 0 : AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE,
                 &sx) == 0;
}
}  // namespace

std::int64_t GetFileSizeByPath(const std::string& path) {
  struct statx sx {};
  if (!StatOf(path, true, sx) || !S_ISREG(sx.stx_mode)) return 0;
  return static_cast<std::int64_t>(sx.stx_size);
}

int DeleteOrRecycleFile(const std::string& path, bool recycle) {
  if (recycle) return CurrentTrashBin().MoveToTrash(StripLongPathPrefix(path));
  struct statx sx {};
  if (!StatOf(path, false, sx)) return errno;
  // Only files: a folder named here by mistake is never removed.
  if (S_ISDIR(sx.stx_mode)) return EISDIR;
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::string ResolveReparsePoint(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct statx sx {};
  if (!StatOf(p, false, sx)) return std::string();
  if (!S_ISLNK(sx.stx_mode)) return path;
  char* real = ::realpath(p.c_str(), nullptr);
  if (!real) return std::string();
  std::string target = real;
  std::free(real);
  return WithDelimiter(target);
}

std::string GetParentFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(folder) / "..", ec);
  if (ec) return std::string();
  std::string out = abs.lexically_normal().string();
  return WithDelimiter(out);
}
