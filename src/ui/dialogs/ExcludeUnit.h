#pragma once
// The auto-check exclusions dialog: extensions, size and date limits and file-name words that keep
// files from being checked automatically. The rules are written through to the settings as they
// are changed; the extensions and the words only on OK, which also saves the settings.
#include "ui/dialogs/DialogBase.h"
#include "ui/dialogs/DialogParts.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TSettings;

// The masks the exclusions dialog offers, in list order.
constexpr int ExcludeMaskCount = 20;
extern const char* const ExcludeMasks[ExcludeMaskCount];

// True while an exclusion can still keep a file from being checked: any of the extensions, a size or
// date rule (a size rule only with a limit above 0), or the words when they are matched against the name or
// against the folder ("Match full path" alone goes on excluding by the folder once the name rule is off).
bool IsAutoCheckExclusionActive(const TSettings& Settings);

class TExcludeForm : public TDialogBase {
  Q_OBJECT
 public:
  explicit TExcludeForm(QWidget* Owner);

  QListWidget* ExtCheckListBox = nullptr;
  QPushButton* UncheckAllButton = nullptr;
  TSizeRule Smaller, Bigger;
  TDateRule Older, Newer;
  QCheckBox* DoNotMarkFileNames = nullptr;
  QLineEdit* ExcludeFileNameWords = nullptr;
  QCheckBox* DoNotMarkFolders = nullptr;

  // Every control from its setting.
  void ShowSettings();

 private:
  QWidget* CreateExtensionGroup();
  QWidget* CreateRulesGroup();
  void ConnectWriteThrough();
  void EnableNameRule(bool On);
  void OKButtonClick();
};
