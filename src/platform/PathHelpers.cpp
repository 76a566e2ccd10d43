// Whether a path lies in a folder, and the folder of a path, by their text alone.
#include "platform/PathHelpers.h"

bool PathIsInFolder(const std::string& Path, const std::string& Folder) {
  if (Folder.empty()) return false;
  std::size_t Len = Folder.size();
  if (Folder.back() == '/') --Len;  // "/" itself reduces to the empty prefix
  if (Path.size() < Len || Path.compare(0, Len, Folder, 0, Len) != 0) return false;
  // Whole components only: "/music/keep" is not inside "/music/keep2/".
  return Path.size() == Len || Path[Len] == '/' || Len == 0;
}

std::string FolderOf(const std::string& Path) {
  const std::size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}
