#include "platform/TrashBin.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QString>
#include <cerrno>

#include "platform/ServiceSlot.h"

int DesktopTrashBin::MoveToTrash(const std::string& path) {
  // statx: 64-bit sizes in every build, so a large file is not refused as EOVERFLOW in 32-bit.
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &sx) != 0) return errno;
  if (S_ISDIR(sx.stx_mode)) return EISDIR;
  // A name that does not survive the trip into a QString would name another file, or none: such
  // a file stays where it is and the caller hears why.
  const QByteArray bytes = QByteArray::fromStdString(path);
  const QString name = QFile::decodeName(bytes);
  if (QFile::encodeName(name) != bytes) return EILSEQ;
  if (QFile::moveToTrash(name)) return 0;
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
