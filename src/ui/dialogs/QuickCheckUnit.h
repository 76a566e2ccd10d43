#pragma once
// The quick check dialog: criteria (extensions, sizes, dates, name words, folders) and the commands
// that check, uncheck or select the grid's rows whose files meet them, plus three commands that work
// on every row. The criteria are stored however the dialog closes.
#include <cstdint>

#include "ui/dialogs/DialogBase.h"
#include "ui/dialogs/DialogParts.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TDialogHost;
enum TFileCheckState : std::uint8_t;

constexpr int QuickCheckHelpTopic = 1103;

class TQuickCheckForm : public TDialogBase {
  Q_OBJECT
 public:
  explicit TQuickCheckForm(TDialogHost& Host);

  QLineEdit* ExtEdit = nullptr;
  QPushButton* AddButton = nullptr;
  QListWidget* ExtCheckListBox = nullptr;
  TSizeRule Smaller, Bigger;
  TDateRule Older, Newer;
  QCheckBox* QuickCheckFileNamesBool = nullptr;
  QLineEdit* ExcludeFileNameWords = nullptr;
  QCheckBox* QuickMatchFullPath = nullptr;
  QListWidget* FoldersListBox = nullptr;
  QPushButton *AddFolderButton = nullptr, *RemoveFolderButton = nullptr;
  QPushButton *CheckButton = nullptr, *UncheckButton = nullptr, *SelectButton = nullptr;
  QPushButton *CheckAllButton = nullptr, *CheckAllExceptFirstButton = nullptr, *UncheckAllButton = nullptr;
  QPushButton* CloseButton = nullptr;

  // Every control from its setting.
  void ShowSettings();
  // The extensions, words, full-path flag and folders into the settings, which are then saved.
  void SaveToSettings();

 protected:
  void BeforeClose(int Result) override;

 private:
  QWidget* CreateExtensionGroup();
  QWidget* CreateFilesGroup();
  QWidget* CreateFoldersGroup();
  QWidget* CreateCommandGroups();
  void ConnectWriteThrough();
  void EnableNameRule(bool On);
  // Check (a hand check) or Uncheck every row whose file meets the criteria.
  void SetMatchingRows(TFileCheckState State);
  void SelectMatchingRows();
  void CheckAllExceptFirst();

  TDialogHost& FHost;
};
