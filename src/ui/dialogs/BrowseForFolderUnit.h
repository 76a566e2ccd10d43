#pragma once
// The folder browser: a tree of folders with check boxes under the home folder, the file system and
// the mounted volumes; OK gives the ticked folders, or the selected one when none is ticked.
#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TFolderCheckModel;
class TFolderRootsModel;
class TFolderTreeView;
class TSizeGrip;

class TBrowseForFoldersForm : public QDialog {
  Q_OBJECT
 public:
  explicit TBrowseForFoldersForm(QWidget* Owner = nullptr);
  ~TBrowseForFoldersForm() override;

  // One folder only, chosen by selecting or typing it, under Title: the tree without boxes.
  void SetSingleFolder(const QString& Title);
  // Whether the chosen folders are read with their subfolders (the default); when they are not, a
  // ticked folder inside another ticked folder is given too.
  void SetWithSubfolders(bool WithSubfolders);
  // Expands the tree down to Path and selects it.
  void SetStartFolder(const std::string& Path);
  // The chosen folders after OK: sorted without regard to case, outer folders only (unless read
  // without subfolders), no trailing "/" (but "/" itself). A folder that shows ticked only because
  // every subfolder is ticked is given as those subfolders: its own files were never chosen.
  std::vector<std::string> GetFolders() const;
  // Browses to the folder typed in the edit box, or says why it cannot.
  void GoToFolder();

  QLabel* TopLabel = nullptr;
  TFolderTreeView* VET = nullptr;
  QLabel* FolderLabel = nullptr;
  QLineEdit* FolderEdit = nullptr;
  QPushButton* GotoButton = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  TSizeGrip* SizeGrip = nullptr;
  TFolderRootsModel* Roots = nullptr;
  TFolderCheckModel* Checks = nullptr;

 public slots:
  void done(int Result) override;
  void OKButtonClick();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CreateControls();
  void AddRoots();
  void BrowseTo(const std::string& Path);
  // The selected folders, sorted; the current one when none is selected.
  std::vector<std::string> SelectedFolders() const;
  // Only folders of the current folder's parent stay selected.
  void KeepSiblingsSelected();
  // Space: the selected folders all take the opposite of the current folder's tick.
  void ToggleSelectedTicks();
  void UpdateOKButton();
  // Over the window it serves, or the middle of the screen.
  void CenterOnOwner();

  std::vector<std::string> FFolders;
};

// The folder picker of the window (one folder, as BrowseForFolder asks): the chosen folder, or empty
// when the user cancels.
std::string BrowseForOneFolder(const std::string& Title, const std::string& StartFolder);
