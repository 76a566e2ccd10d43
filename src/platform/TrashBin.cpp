#include "platform/TrashBin.h"

#include <sys/stat.h>

#include <QFile>
#include <QString>
#include <cerrno>

#include "platform/ServiceSlot.h"

int DesktopTrashBin::MoveToTrash(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  // Names are bytes: the local 8-bit decoding carries any byte sequence through unchanged.
  if (QFile::moveToTrash(QFile::decodeName(QByteArray::fromStdString(path)))) return 0;
  return EIO;
}

int RecordingTrashBin::MoveToTrash(const std::string& path) {
  Paths.push_back(path);
  return Result;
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
