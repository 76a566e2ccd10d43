// The filter dialog's groups, the filter shown in them and stored from them, and OK, Cancel and Reset.
#include "ui/dialogs/FilterUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "engine/settings/Filter.h"
#include "engine/settings/SettingsUnit.h"
#include "ui/dialogs/DialogHost.h"
#include "ui/widgets/PathText.h"

namespace {

// A unit list that shows no item keeps the stored unit, which then matches no file as before.
TSizeUnit UnitOf(const TSizeRule& Rule, TSizeUnit Stored) {
  // currentIndex is -1 when the list shows no item; otherwise index 0, 1 or 2 of "Bytes",
  // "KBytes", "MBytes" is cast straight to the unit.
  const int index = Rule.Unit->currentIndex();
  return index < 0 ? Stored : static_cast<TSizeUnit>(index);
}

}  // namespace

// ConnectRuleBoxes runs before ShowFilter, so the boxes that ShowFilter checks already enable
// their controls. The controls edit a copy of the host's filter, which changes only in
// OKButtonClick.
TFilterForm::TFilterForm(TDialogHost& Host)
    : TDialogBase(Host.DialogOwner(), QStringLiteral("Filter Files And Folders"), FilterHelpTopic),
      FHost(Host) {
  setObjectName(QStringLiteral("FilterForm"));
  auto* layout = new QGridLayout(this);
  layout->addWidget(CreateModeRow(), 0, 0, 1, 2);
  layout->addWidget(CreateExtensionGroup(), 1, 0);
  layout->addWidget(CreateFilesGroup(), 1, 1);
  layout->addWidget(CreateFoldersGroup(), 2, 0, 1, 2);
  ResetButton = NewButton(this, QStringLiteral("Reset"), "ResetButton");
  QHBoxLayout* buttons = OKCancelRow([this] { OKButtonClick(); }, [this] { CancelButtonClick(); });
  buttons->insertWidget(0, ResetButton);
  layout->addLayout(buttons, 3, 0, 1, 2);
  connect(ResetButton, &QPushButton::clicked, this, Safe([this] { ResetButtonClick(); }));
  FinishLayout(OKButton);
  ConnectRuleBoxes();
  ShowFilter(FHost.ScanFilter());
}

QWidget* TFilterForm::CreateModeRow() {
  auto* row = new QWidget(this);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  ExcludeRadioButton = Named(new QRadioButton(QStringLiteral("Exclude matches"), row), "ExcludeRadioButton");
  IncludeRadioButton =
      Named(new QRadioButton(QStringLiteral("Include only matches"), row), "IncludeRadioButton");
  // Exclude is the default until ShowFilter picks the radio button for the stored mode.
  ExcludeRadioButton->setChecked(true);
  h->addWidget(ExcludeRadioButton);
  h->addWidget(IncludeRadioButton);
  h->addStretch();
  return row;
}

QWidget* TFilterForm::CreateExtensionGroup() {
  auto* group = new TExtensionGroup(this, QStringLiteral(" Match Files Extensions "),
                                    QStringLiteral("Match files extensions"));
  ExtEdit = group->ExtEdit;
  AddButton = group->AddButton;
  ExtCheckListBox = group->ExtCheckListBox;
  return group;
}

QWidget* TFilterForm::CreateFilesGroup() {
  auto* group = Named(new QGroupBox(QStringLiteral(" Match Files "), this), "FilesGroupBox");
  auto* g = new QGridLayout(group);
  // AddFileRules fills rows 0 to 3 with the shared captions and box names; the file-name rule
  // takes rows 4 to 6.
  const TFileRules rules = AddFileRules(g, FileRuleCaptions, FileRuleBoxNames);
  Smaller = rules.Smaller;
  Bigger = rules.Bigger;
  Older = rules.Older;
  Newer = rules.Newer;
  DoNotMarkFileNames =
      Named(new QCheckBox(QStringLiteral("File names (without extension)"), group), "DoNotMarkFileNames");
  ExcludeFileNameWords = Named(new QLineEdit(group), "ExcludeFileNameWords");
  ExcludeFileNameWords->setAccessibleName(QStringLiteral("File name words"));
  g->addWidget(DoNotMarkFileNames, 4, 0, 1, 3);
  g->addWidget(ExcludeFileNameWords, 5, 0, 1, 3);
  g->addWidget(
      new QLabel(QStringLiteral("Supports wildcards, e.g. DSC???? or DSC*\nUse | as file names separator"),
                 group),
      6, 0, 1, 3);
  return group;
}

QWidget* TFilterForm::CreateFoldersGroup() {
  auto* group = new TFolderGroup(this, QStringLiteral(" Match Folders "), QStringLiteral("Match folders"),
                                 FHost.ProgramSettings().LastFolder);
  FoldersListBox = group->FoldersListBox;
  AddFolderButton = group->AddFolderButton;
  RemoveFolderButton = group->RemoveFolderButton;
  DoNotMarkFolderNames = Named(new QCheckBox(QStringLiteral("Names containing (separate with | )"), group),
                               "DoNotMarkFolderNames");
  ExcludeFolderNameWords = Named(new QLineEdit(group), "ExcludeFolderNameWords");
  ExcludeFolderNameWords->setAccessibleName(QStringLiteral("Folder name words"));
  // TFolderGroup leaves rows from 3 free, so the folder-name rule takes rows 3 to 5 under its list
  // and buttons.
  group->Grid->addWidget(DoNotMarkFolderNames, 3, 0, 1, 2);
  group->Grid->addWidget(ExcludeFolderNameWords, 4, 0, 1, 2);
  group->Grid->addWidget(new QLabel(QStringLiteral("Supports wildcards, e.g. DSC???? or DSC*"), group), 5, 0,
                         1, 2);
  return group;
}

void TFilterForm::ConnectRuleBoxes() {
  // The boxes only enable their controls; the filter changes on OK.
  for (const TSizeRule& rule : {Smaller, Bigger})
    connect(rule.Box, &QCheckBox::toggled, this, [rule](bool on) { EnableSizeRule(rule, on); });
  for (const TDateRule& rule : {Older, Newer})
    connect(rule.Box, &QCheckBox::toggled, rule.Picker, &QWidget::setEnabled);
  connect(DoNotMarkFileNames, &QCheckBox::toggled, ExcludeFileNameWords, &QWidget::setEnabled);
  connect(DoNotMarkFolderNames, &QCheckBox::toggled, ExcludeFolderNameWords, &QWidget::setEnabled);
}

void TFilterForm::ShowFilter(const TFilter& F) {
  (F.FilterMode == ftmIncludeOnlyMatches ? IncludeRadioButton : ExcludeRadioButton)->setChecked(true);
  // Empty entries of the stored list are skipped, so no blank item appears in the mask list.
  std::vector<std::string> masks;
  for (const auto& m : F.FiltExcludeExtList)
    if (!m.empty()) masks.push_back(m);
  // The filter keeps only the masks that were checked on OK, so every stored mask is shown checked
  // again.
  FillMaskList(ExtCheckListBox, masks, [](const std::string&) { return true; });
  ShowSizeRule(Smaller, F.FiltDoNotMarkSmallerFileSize, F.FiltSmallerFileSize, F.FiltSmallerFileSizeType);
  ShowSizeRule(Bigger, F.FiltDoNotMarkBiggerFileSize, F.FiltBiggerFileSize, F.FiltBiggerFileSizeType);
  ShowDateRule(Older, F.FiltDoNotMarkOlderFiles, F.FiltOlderFilesDate64);
  ShowDateRule(Newer, F.FiltDoNotMarkNewerFiles, F.FiltNewerFilesDate64);
  // toggled fires only when the state changes, so the edit's enabled state is set here as well,
  // for a box that was already in the stored state.
  DoNotMarkFileNames->setChecked(F.FiltDoNotMarkFileNames);
  ExcludeFileNameWords->setEnabled(F.FiltDoNotMarkFileNames);
  ExcludeFileNameWords->setText(QString::fromStdString(F.FiltExcludeFileNameWords));
  FillPathList(FoldersListBox, F.FiltFolders);
  DoNotMarkFolderNames->setChecked(F.FiltDoNotMarkFolderNames);
  ExcludeFolderNameWords->setEnabled(F.FiltDoNotMarkFolderNames);
  ExcludeFolderNameWords->setText(QString::fromStdString(F.FiltExcludeFolderNameWords));
}

// The limits, units and dates are stored even while their boxes are off, so they come back
// unchanged the next time the dialog opens.
void TFilterForm::StoreFilter(TFilter& F) const {
  F.FilterMode = IncludeRadioButton->isChecked() ? ftmIncludeOnlyMatches : ftmExcludeMatches;
  F.SetFiltExcludeExt(CheckedMasks(ExtCheckListBox));
  F.FiltDoNotMarkSmallerFileSize = Smaller.Box->isChecked();
  F.FiltSmallerFileSize = Smaller.Limit->value();
  // An empty unit list keeps the filter's current unit rather than storing -1.
  F.FiltSmallerFileSizeType = UnitOf(Smaller, F.FiltSmallerFileSizeType);
  F.FiltDoNotMarkBiggerFileSize = Bigger.Box->isChecked();
  F.FiltBiggerFileSize = Bigger.Limit->value();
  F.FiltBiggerFileSizeType = UnitOf(Bigger, F.FiltBiggerFileSizeType);
  F.FiltDoNotMarkOlderFiles = Older.Box->isChecked();
  F.FiltOlderFilesDate64 = QtToDateTime(Older.Picker->dateTime());
  F.FiltDoNotMarkNewerFiles = Newer.Box->isChecked();
  F.FiltNewerFilesDate64 = QtToDateTime(Newer.Picker->dateTime());
  F.FiltDoNotMarkFileNames = DoNotMarkFileNames->isChecked();
  F.SetFiltExcludeFileNameWords(TrimBlanks(ExcludeFileNameWords->text().toStdString()));
  F.FiltFolders = ListPaths(FoldersListBox);
  F.FiltDoNotMarkFolderNames = DoNotMarkFolderNames->isChecked();
  F.SetFiltExcludeFolderNameWords(TrimBlanks(ExcludeFolderNameWords->text().toStdString()));
}

// The host's filter is changed in place and the settings are saved before the dialog closes.
void TFilterForm::OKButtonClick() {
  StoreFilter(FHost.ScanFilter());
  FHost.SaveSettings();
  accept();
}

// StoreFilter is not called, so the filter's fields stay as the dialog found them; the host is
// asked to switch the filter off.
void TFilterForm::CancelButtonClick() {
  FHost.SwitchFilterOff();
  reject();
}

void TFilterForm::ResetButtonClick() {
  // Back to a filter with no rule; the filter itself changes only on OK.
  TFilter empty;
  // Both dates are set to now, so the pickers show the current moment when their boxes are checked
  // later.
  empty.FiltOlderFilesDate64 = empty.FiltNewerFilesDate64 = NowDateTime();
  ShowFilter(empty);
  // ShowFilter leaves the edit box alone, so a half-typed mask is cleared here.
  ExtEdit->clear();
}
