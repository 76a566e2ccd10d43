#pragma once
// The filter dialog: the rules of the scan filter (extensions, sizes, dates, file-name words, folders
// and folder-name words) and whether matching files are left out or are the only ones kept. OK
// stores them and saves the settings; Cancel switches the filter off; Esc leaves everything.
#include "ui/dialogs/DialogBase.h"
#include "ui/dialogs/DialogParts.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TFilter;
class TDialogHost;

constexpr int FilterHelpTopic = 1102;

class TFilterForm : public TDialogBase {
  Q_OBJECT
 public:
  explicit TFilterForm(TDialogHost& Host);

  QRadioButton *ExcludeRadioButton = nullptr, *IncludeRadioButton = nullptr;
  QLineEdit* ExtEdit = nullptr;
  QPushButton* AddButton = nullptr;
  QListWidget* ExtCheckListBox = nullptr;
  TSizeRule Smaller, Bigger;
  TDateRule Older, Newer;
  QCheckBox* DoNotMarkFileNames = nullptr;
  QLineEdit* ExcludeFileNameWords = nullptr;
  QListWidget* FoldersListBox = nullptr;
  QPushButton *AddFolderButton = nullptr, *RemoveFolderButton = nullptr;
  QCheckBox* DoNotMarkFolderNames = nullptr;
  QLineEdit* ExcludeFolderNameWords = nullptr;
  QPushButton* ResetButton = nullptr;

  // Every control from the filter's values.
  void ShowFilter(const TFilter& Filter);
  // Every value the dialog edits, from the controls (the two date types have no control and stay).
  void StoreFilter(TFilter& Filter) const;

 private:
  QWidget* CreateModeRow();
  QWidget* CreateExtensionGroup();
  QWidget* CreateFilesGroup();
  QWidget* CreateFoldersGroup();
  void ConnectRuleBoxes();
  void OKButtonClick();
  void CancelButtonClick();
  void ResetButtonClick();

  TDialogHost& FHost;
};
