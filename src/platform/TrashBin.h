#pragma once
// Moving files to the desktop's trash. A file that cannot be trashed stays where it is: the trash
// never falls back to deleting.
#include <memory>
#include <string>
#include <vector>

class ITrashBin {
 public:
  virtual ~ITrashBin() = default;
  // 0 on success, else an errno value: ENOENT for a missing file, EISDIR for a folder, EXDEV when
  // no trash lies on the file's file system, or whatever the file system answered. A name too long
  // to sit in the trash beside its information file is shortened there; the information file keeps
  // the whole original path, so the file comes back under its own name.
  virtual int MoveToTrash(const std::string& path) = 0;
};

// The freedesktop.org trash: the home trash ($XDG_DATA_HOME/Trash) for files on its file system,
// else the trash at the top of the file's own file system ($topdir/.Trash/$uid, else
// $topdir/.Trash-$uid). Every step is a single system call, so a refusal comes back at once.
class DesktopTrashBin : public ITrashBin {
 public:
  int MoveToTrash(const std::string& path) override;
};

// The trash folder that holds Path, links resolved, or empty: the home trash, or a file system's own
// (".Trash", ".Trash-$uid"). Files put there by hand are lost when the trash is emptied.
std::string TrashFolderHolding(const std::string& Path);

ITrashBin& CurrentTrashBin();
std::unique_ptr<ITrashBin> InstallTrashBin(std::unique_ptr<ITrashBin> trash);
