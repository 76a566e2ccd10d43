#pragma once
// The box that asks for a file's new name and extension and renames it on disk. "OK" ends it with
// Accepted only when the file now has the new name; an existing file is never replaced.
#include <string>

#include "ui/dialogs/DialogBase.h"

class QLineEdit;

class TRenameBox : public TDialogBase {
  Q_OBJECT
 public:
  explicit TRenameBox(QWidget* Owner);

  QLineEdit *OldFileName = nullptr, *OldExt = nullptr, *NewFileName = nullptr, *NewExt = nullptr;
  // The file's folder with a trailing "/".
  std::string Folder;

  // Folder and the four fields from a file's full path; names that are not UTF-8 come back unchanged.
  void SetFile(const std::string& FullPath);
  // Folder + the new name and extension.
  std::string NewFullName() const;
  void OKButtonClick();

 protected:
  void showEvent(QShowEvent* Event) override;
};
