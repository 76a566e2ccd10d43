// The buttons and commands that open the window's dialogs, what their results mean for the window,
// and what the dialogs reach of it.
#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>

#include "engine/collect/FindFile.h"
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
  // Without the blocker, setChecked would emit toggled, which ConnectDialogCommands routes to
  // FilterToolButtonClick. That handler would flip EnableFilter back and could open the filter
  // dialog again.
  const QSignalBlocker block(Button);
  Button->setChecked(On);
}

}  // namespace

QWidget* TMainForm::DialogOwner() { return this; }

QAbstractItemView* TMainForm::DupGridView() { return DupGrid; }

QAbstractItemModel* TMainForm::DupGridItems() { return DupGridModel; }

// Replaces the whole list, then rebuilds every grid row from it, so that row i of the folder grid
// stays folder i of Finder->Folders.
void TMainForm::ReplaceFolders(const std::vector<TFolderEntry>& Folders) {
  Finder->Folders = Folders;
  RebuildFoldersGrid();
}

std::vector<std::size_t> TMainForm::DupGroupSizes() const {
  std::vector<std::size_t> sizes;
  // Without a Finder the result is empty. Otherwise it holds one size per group, in the order of
  // Finder->Groups, which is the order SetGroupCheckStates indexes by.
  if (!Finder) return sizes;
  for (const auto& group : Finder->Groups) sizes.push_back(group->size());
  return sizes;
}

void TMainForm::SetGroupCheckStates(const std::vector<std::vector<TFileCheckState>>& States) {
  if (!Finder) return;
  // Only groups present on both sides are touched. With 3 state lists and 5 groups, groups 3 and 4
  // keep their checks, and any extra state lists are ignored. Files inside a group are matched the
  // same way by index, and null entries are skipped.
  const std::size_t groups = std::min(States.size(), Finder->Groups.size());
  for (std::size_t g = 0; g < groups; ++g) {
    const TDGroup& group = *Finder->Groups[g];
    for (std::size_t i = 0; i < std::min(States[g].size(), group.size()); ++i)
      if (TDImage* image = group[i]) image->CheckState = States[g][i];
  }
  DoAutoSelect2(TAutoSelectMode::KeepChecks);
}

TSettings& TMainForm::ProgramSettings() { return *Settings; }

void TMainForm::SaveSettings() { Settings->Save(); }

void TMainForm::SetSearchMasks(const std::vector<std::string>& Masks) {
  // Nothing happens when there is no file search object.
  if (FileSearch) FileSearch->SetFilters(Masks);
}

TFilter& TMainForm::ScanFilter() { return *Settings->Filter; }

void TMainForm::SwitchFilterOff() { SetFilterSwitch(*Settings->Filter, FilterToolButton, false); }

void TMainForm::ConnectDialogCommands() {
  // toggled also fires on a setChecked made in code, which is why every such call in this file
  // goes through a QSignalBlocker.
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
  // Blocked so that setting the button's state from the settings does not count as a press of it.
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
  // Only OK starts a scan. A non-empty StartScan from the caller replaces the default
  // ActionStartScanExecute.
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
  // On cancel the method list goes back to the saved FindMode, if that index exists in the list,
  // without firing its change handler. The tags button then follows whichever index is current.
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
  // Turning the filter on opens the filter dialog; turning it off only clears the switch. The
  // caption is refreshed either way, since ShowFilterDialog runs only on the on path.
  SetFilterSwitch(filter, FilterToolButton, !filter.EnableFilter);
  if (filter.EnableFilter) ShowFilterDialog();
  UpdateFilterCaption();
}

void TMainForm::QuickCheckToolButtonClick() { ShowQuickCheckDialog(); }

// The dialog puts its folders into the list and starts the scan on OK.
void TMainForm::CompareFoldersClick() { ShowCompareFoldersDialog(); }

// The dialog refills the cache list itself when its OK takes a new cache folder.
void TMainForm::ActionOptionsExecute() { ShowOptionsDialog(); }
