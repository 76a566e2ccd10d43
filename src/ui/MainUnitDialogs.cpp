// Opening the window's dialogs, what their results mean for the window, and what they reach of it.
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include "engine/settings/SettingsUnit.h"
#include "ui/MainUnit.h"
#include "ui/dialogs/CompareFoldersUnit.h"
#include "ui/dialogs/ExcludeUnit.h"
#include "ui/dialogs/FilterUnit.h"
#include "ui/dialogs/OptionsFormUnit.h"
#include "ui/dialogs/QuickCheckUnit.h"
#include "ui/dialogs/TagsUnit.h"

QWidget* TMainForm::DialogOwner() { return this; }

QAbstractItemView* TMainForm::DupGridView() { return DupGrid; }

QAbstractItemModel* TMainForm::DupGridItems() { return DupGridModel; }

QAbstractButton* TMainForm::FilterButton() { return FilterToolButton; }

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
