#pragma once
// The Options dialog: program behaviour, scan priority, the cache folder, the scanned file types and
// the columns of the duplicates grid. OK stores them in the settings, applies them to the window
// and saves the settings.
#include <array>
#include <cstdint>
#include <string>

#include "ui/dialogs/DialogBase.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TDialogHost;

// Help topic of the Options dialog.
constexpr int OptionsHelpTopic = 1011;

// Shown when a folder name holds a character that cannot be part of it.
extern const char* const FolderNameMessage;
// Texts of the file-type rows, in row order, and the member each row stands for.
constexpr int FileTypeRowCount = 12;
extern const char* const FileTypeRowTexts[FileTypeRowCount];
extern const std::uint8_t FileTypeRowMembers[FileTypeRowCount];
// Captions of the column boxes; box k stands for bit k + 1 of its mask.
constexpr int ColumnBoxCount = 10;
extern const char* const ColumnCaptions[ColumnBoxCount];

class TOptionsForm : public TDialogBase {
  Q_OBJECT
 public:
  explicit TOptionsForm(TDialogHost& Host);

  QTabWidget* PageControl = nullptr;
  QCheckBox *MinimizeToTray = nullptr, *LoadLastProject = nullptr, *ShowUserCheckedColor = nullptr,
            *ShowUserCheckedBold = nullptr, *NotDuplicateEnabled = nullptr, *RemoveSingleFileGroups = nullptr,
            *DelWholeGroupWarning = nullptr, *EnableLog = nullptr;
  QSpinBox* NotDuplicateDiff = nullptr;
  QComboBox* PriorityComboBox = nullptr;
  QLineEdit* CacheFolder = nullptr;
  QToolButton* CacheFolderBrowse = nullptr;
  QListWidget* FileTypesListBox = nullptr;
  std::array<QCheckBox*, ColumnBoxCount> VisibleColumns{};
  std::array<QCheckBox*, ColumnBoxCount> AutoSizeColumns{};
  QCheckBox* PreserveGroupOrder = nullptr;

  // Every control from its setting.
  void ShowSettings();
  // The message that refuses Text when a character of it cannot be part of a folder name (control
  // characters, '"', '<', '>', '|'), else empty.
  static std::string BadFolderCharacterMessage(const std::string& Text);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  bool focusNextPrevChild(bool Next) override;

 private:
  QWidget* CreateGeneralPage();
  QWidget* CreateFileFormatsPage();
  QWidget* CreateColumnsPage();
  void OKButtonClick();
  void StoreFileTypes();
  void StoreChecksAndColumns();
  void BrowseCacheFolder();

  TDialogHost& FHost;
};
