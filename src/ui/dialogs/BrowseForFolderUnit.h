#pragma once
// The folder browser: a tree of folders with check boxes; OK gives the ticked folders.
#include <QDialog>

#include <string>
#include <vector>

class TBrowseForFoldersForm : public QDialog {
  Q_OBJECT
 public:
  explicit TBrowseForFoldersForm(QWidget* Owner = nullptr);
  void SetStartFolder(const std::string& Path);
  // The chosen folders, after OK.
  std::vector<std::string> GetFolders() const;

 private:
  std::vector<std::string> FFolders;
};
