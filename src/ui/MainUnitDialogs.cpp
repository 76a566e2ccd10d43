// The buttons and commands that open the window's dialogs, what their results mean for the window,
// and what the dialogs reach of it.
#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include "engine/results/DFinder.h"
#include "engine/settings/Filter.h"
#include "engine/settings/SettingsUnit.h"
#include "ui/GridGuards.h"
#include "ui/MainUnit.h"
#include "ui/dialogs/CompareFoldersUnit.h"
#include "ui/dialogs/ExcludeUnit.h"
#include "ui/dialogs/FilterUnit.h"
#include "ui/dialogs/OptionsFormUnit.h"
#include "ui/dialogs/QuickCheckUnit.h"
#include "ui/dialogs/TagsUnit.h"

namespace {

// The filter's switch and its tool-bar button, turned together without the button's signal.
void SetFilterSwitch(TFilter& Filter, QToolButton* Button, bool On) {
  Filter.EnableFilter = On;
  const QSignalBlocker block(Button);
  Button->setChecked(On);
}

}  // namespace

QWidget* TMainForm::DialogOwner() { return this; }

QAbstractItemView* TMainForm::DupGridView() { return DupGrid; }

QAbstractItemModel* TMainForm::DupGridItems() { return DupGridModel; }

void TMainForm::ReplaceFolders(const std::vector<TFolderEntry>& Folders) {
  Finder->Folders = Folders;
  RebuildFoldersGrid();
}

TFilter& TMainForm::ScanFilter() { return *Settings->Filter; }

void TMainForm::SaveSettings() { Settings->Save(); }

void TMainForm::SwitchFilterOff() { SetFilterSwitch(*Settings->Filter, FilterToolButton, false); }

void TMainForm::ConnectDialogCommands() {
  connect(FilterToolButton, &QToolButton::toggled, this, Slot(this, &TMainForm::FilterToolButtonClick));
  connect(QuickCheckToolButton, &QToolButton::clicked, this,
          Slot(this, &TMainForm::QuickCheckToolButtonClick));
  connect(CompareFolders1, &QAction::triggered, this, Slot(this, &TMainForm::CompareFoldersClick));
  connect(ActionOptions, &QAction::triggered, this, Slot(this, &TMainForm::ActionOptionsExecute));
}

int TMainForm::ShowOptionsDialog() {
  TOptionsForm dialog(*this);
  return dialog.exec();
}

int TMainForm::ShowExcludeDialog() {
  int result = 0;
  {
    TExcludeForm dialog(this);
    result = dialog.exec();
  }
  UpdateExcludeCaption();
  return result;
}

void TMainForm::UpdateExcludeCaption() {
  const bool active = Settings && IsAutoCheckExclusionActive(*Settings);
  const QSignalBlocker block(AutoAdvanced);
  AutoAdvanced->setChecked(active);
  AutoAdvanced->setText(active ? QStringLiteral("Exclude is ON") : QStringLiteral("Exclude is OFF"));
}

int TMainForm::ShowFilterDialog() {
  int result = 0;
  {
    TFilterForm dialog(*this);
    result = dialog.exec();
  }
  UpdateFilterCaption();
  return result;
}

int TMainForm::ShowQuickCheckDialog() {
  TQuickCheckForm dialog(*this);
  return dialog.exec();
}

int TMainForm::ShowCompareFoldersDialog(const std::function<void()>& StartScan) {
  int result = 0;
  {
    TCompareFoldersForm dialog(*this);
    result = dialog.exec();
  }
  if (result == QDialog::Accepted) {
    if (StartScan)
      StartScan();
    else
      ActionStartScanExecute();
  }
  return result;
}

int TMainForm::ShowTagsDialog() {
  int result = 0;
  {
    TTagsForm dialog(this);
    result = dialog.exec();
  }
  if (result != QDialog::Accepted && Settings && Settings->FindMode < CompareMethod->count()) {
    const QSignalBlocker block(CompareMethod);
    CompareMethod->setCurrentIndex(Settings->FindMode);
  }
  TagsSpeedButton->setVisible(CompareMethod->currentIndex() == fmSimilarTags);
  return result;
}

void TMainForm::FilterToolButtonClick() {
  if (!Settings || !Settings->Filter) return;
  TFilter& filter = *Settings->Filter;
  SetFilterSwitch(filter, FilterToolButton, !filter.EnableFilter);
  if (filter.EnableFilter) ShowFilterDialog();
  UpdateFilterCaption();
}

void TMainForm::QuickCheckToolButtonClick() { ShowQuickCheckDialog(); }

// The dialog puts its folders into the list and starts the scan on OK.
void TMainForm::CompareFoldersClick() { ShowCompareFoldersDialog(); }

// The dialog refills the cache list itself when its OK takes a new cache folder.
void TMainForm::ActionOptionsExecute() { ShowOptionsDialog(); }
