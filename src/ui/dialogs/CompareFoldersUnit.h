#pragma once
// The compare folders dialog: one source folder and the target folders it is compared with. OK
// replaces the scan's folder list with the source (never auto-checked, its files not compared with
// each other) followed by the targets; the caller then starts the scan.
#include <string>
#include <vector>

#include "ui/dialogs/DialogBase.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class TDialogHost;
struct TFolderEntry;
struct TFolderOnDisk;

class TCompareFoldersForm : public TDialogBase {
  Q_OBJECT
 public:
  explicit TCompareFoldersForm(TDialogHost& Host);

  QLineEdit* SourceFolder = nullptr;
  QPushButton* BrowseSource = nullptr;
  QListWidget* TargetFolders = nullptr;
  QPushButton *BrowseTarget = nullptr, *RemoveButton = nullptr, *ClearButton = nullptr;

 private:
  void BrowseSourceClick();
  void BrowseTargetClick();
  void RemoveButtonClick();
  // The reason the folders cannot be compared, or empty when they can.
  std::string CheckFolders(const TFolderOnDisk& Source) const;
  // The source (never auto-checked, not compared with itself) followed by each target once.
  std::vector<TFolderEntry> ComparedFolders(const std::string& Source) const;
  void OKButtonClick();

  TDialogHost& FHost;
};
