#include "ui/dialogs/BrowseForFolderUnit.h"

TBrowseForFoldersForm::TBrowseForFoldersForm(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle(QStringLiteral("Browse for Folder"));
}

void TBrowseForFoldersForm::SetStartFolder(const std::string&) {}

std::vector<std::string> TBrowseForFoldersForm::GetFolders() const { return FFolders; }
