#pragma once
// Moving files to the desktop's trash. A file that cannot be trashed stays where it is: the trash
// never falls back to deleting.
#include <memory>
#include <string>
#include <vector>

class ITrashBin {
 public:
  virtual ~ITrashBin() = default;
  // 0 on success, else an errno value (ENOENT for a missing file, EISDIR for a folder, EILSEQ for
  // a name the trash cannot carry, EIO when the trash refuses).
  virtual int MoveToTrash(const std::string& path) = 0;
};

// The freedesktop.org trash of the file's volume.
class DesktopTrashBin : public ITrashBin {
 public:
  int MoveToTrash(const std::string& path) override;
};

// Tests: records the paths and answers with Result (nothing is moved).
class RecordingTrashBin : public ITrashBin {
 public:
  std::vector<std::string> Paths;
  int Result = 0;
  int MoveToTrash(const std::string& path) override;
};

ITrashBin& CurrentTrashBin();
std::unique_ptr<ITrashBin> InstallTrashBin(std::unique_ptr<ITrashBin> trash);
