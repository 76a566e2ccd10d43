// The home folder, the XDG base folders, and the user-dirs entries with home in place of a missing one.
#include "platform/KnownFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Adds "/" only to a non-empty path that lacks one, so an unknown folder stays empty and callers
// can keep testing for "": "/home/me" becomes "/home/me/", and "" stays "".
std::string WithDelimiter(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string HomeRaw() {
  // HOME counts only when it is absolute; otherwise the password entry of the real user id is
  // used, and the result has no trailing "/".
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
  return std::string();
}

// An XDG variable counts only when it holds an absolute path.
std::string XdgOr(const char* variable, const char* underHome) {
  if (const char* v = std::getenv(variable); v && *v == '/') return WithDelimiter(v);
  const std::string home = HomeRaw();
  // With no home known the result is empty rather than a relative ".config/".
  return home.empty() ? std::string() : WithDelimiter(home + "/" + underHome);
}

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  // The error_code overload reports a missing or unreadable path as false instead of throwing.
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

namespace KnownFolders {

std::string Home() { return WithDelimiter(HomeRaw()); }

std::string UserHome(const std::string& Name) {
  if (Name.empty()) return std::string();
  // sysconf can return -1 when it has no size to suggest, so 16384 bytes is the starting buffer
  // then.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // On ERANGE the buffer doubles, so from 16384 it can grow six times, to 1 MiB; past that the
  // last answer stands, and any other error leaves found null.
  while (::getpwnam_r(Name.c_str(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (!found || !found->pw_dir || *found->pw_dir != '/') return std::string();
  return WithDelimiter(found->pw_dir);
}

std::string Config() { return XdgOr("XDG_CONFIG_HOME", ".config"); }

std::string LocalAppData() {
  std::string folder = XdgOr("XDG_DATA_HOME", ".local/share");
  return folder.empty() ? Home() : folder;
}

std::string UserDir(const std::string& name) {
  const std::string config = Config();
  if (config.empty()) return std::string();
  // A missing file leaves the stream failed, so the loop never runs and the result is empty.
  std::ifstream in(config + "user-dirs.dirs");
  std::string line;
  const std::string home = HomeRaw();
  while (std::getline(in, line)) {
    // Lines look like: XDG_DOCUMENTS_DIR="$HOME/Documents"
    if (line.rfind(name + "=", 0) != 0) continue;
    std::string value = line.substr(name.size() + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // Only a leading "$HOME" is expanded, and the "/" after it is kept: "$HOME/Music" with home
    // "/home/me" gives "/home/me/Music".
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) return std::string();
      value = home + value.substr(5);
    }
    if (value.empty() || value.front() != '/') return std::string();
    // "$HOME/" alone means the folder is switched off.
    if (WithDelimiter(value) == WithDelimiter(home)) return std::string();
    return WithDelimiter(value);
  }
  return std::string();
}

std::string Documents(std::string* Unmade) {
  // Emptied first, so it holds text only on the one path where the folder could not be made.
  if (Unmade) Unmade->clear();
  const std::string home = Home();
  std::string folder = UserDir("XDG_DOCUMENTS_DIR");
  if (folder.empty() && !home.empty()) folder = home + "Documents/";
  if (folder.empty()) return home;
  if (!IsDirectory(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The folder is checked again instead of trusting the call: a file already at that path may
    // raise no error, hence "not a folder".
    if (!IsDirectory(folder)) {
      if (Unmade) *Unmade = folder + ": " + (ec ? ec.message() : std::string("not a folder"));
      return home;
    }
  }
  return folder;
}

std::string Downloads() {
  std::string folder = UserDir("XDG_DOWNLOAD_DIR");
  if (!folder.empty()) return folder;
  const std::string home = Home();
  return home.empty() ? std::string() : home + "Downloads/";
}

std::string ProgramFolder() {
  std::error_code ec;
  // The /proc link names the executable even when it was started through a relative path or a
  // symlink.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::string();
  return WithDelimiter(exe.parent_path().string());
}

}  // namespace KnownFolders
