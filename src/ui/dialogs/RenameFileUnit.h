#pragma once
// The rename box: a file's name and extension, old and new. "OK" renames the file on disk and ends
// the box with OK only when the file now has the new name; an existing file is never replaced.
#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

class TRenameFileForm : public QDialog {
  Q_OBJECT
 public:
  explicit TRenameFileForm(QWidget* Owner);

  QLineEdit *OldFileName = nullptr, *OldExt = nullptr, *NewFileName = nullptr, *NewExt = nullptr;
  QPushButton *OKButton = nullptr, *CancelButton = nullptr;
  // The file's folder with a trailing "/".
  std::string Folder;
  // Asked right before the rename: a reason leaves the file as it is, is shown, and ends the box
  // with Cancel. The caller's "is this still the file that was listed?".
  std::function<std::string()> Check;

  // Fills Folder and the four fields from a file's full path (names that are not UTF-8 survive).
  void SetFile(const std::string& FullPath);
  // The file the box was opened for (the old fields only show it); Folder + the new name and
  // extension.
  std::string OldFullName() const;
  std::string NewFullName() const;

  void OKButtonClick();

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  // The old fields are read-only to the keyboard, not to an accessibility client: the name is kept
  // here, and the file renamed is always the one the box was opened for.
  std::string FOldName;
};
