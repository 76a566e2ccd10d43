// The quick check dialog's criteria and command groups, and the commands run over the grid's rows.
#include "ui/dialogs/QuickCheckUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <vector>

#include "engine/results/DImage.h"
#include "engine/settings/SettingsUnit.h"
#include "ui/dialogs/DialogHost.h"
#include "ui/widgets/PathText.h"

namespace {

// The grid's change handler detached and its painting suspended while many rows change; both come
// back however the change ends.
class TGridBulkChange {
 public:
  // The QSignalBlocker silences the grid model's signals, and with them the change handler, for
  // this object's lifetime; the view also stops painting until the destructor runs.
  explicit TGridBulkChange(TDialogHost& Host) : FHost(Host), FBlock(Host.DupGridItems()) {
    FHost.DupGridView()->setUpdatesEnabled(false);
  }
  // Also runs when the scope ends by an exception. The body re-enables painting and queues a
  // repaint first; FBlock is destroyed after the body, so the model's signals come back last.
  ~TGridBulkChange() {
    FHost.DupGridView()->setUpdatesEnabled(true);
    FHost.DupGridView()->viewport()->update();
  }

 private:
  TDialogHost& FHost;
  // While it lives, changes to the model reach no connected slot, so callers refresh the caption
  // and summary themselves.
  QSignalBlocker FBlock;
};

// Shows the busy cursor for its scope; the override is restored on any exit, an exception
// included.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// ShowSettings runs before ConnectWriteThrough, so the write-through handlers are connected only
// once the controls already hold the stored values.
TQuickCheckForm::TQuickCheckForm(TDialogHost& Host)
    : TDialogBase(Host.DialogOwner(), QStringLiteral("Quick Check/Uncheck"), QuickCheckHelpTopic),
      FHost(Host) {
  setObjectName(QStringLiteral("QuickCheckForm"));
  auto* layout = new QGridLayout(this);
  layout->addWidget(CreateExtensionGroup(), 0, 0);
  layout->addWidget(CreateFilesGroup(), 0, 1);
  // The folders group and the command groups each span both columns of their row.
  layout->addWidget(CreateFoldersGroup(), 1, 0, 1, 2);
  layout->addWidget(CreateCommandGroups(), 2, 0, 1, 2);
  CloseButton = NewButton(this, QStringLiteral("Close"), "CloseButton");
  layout->addLayout(ButtonRow({CloseButton}), 3, 0, 1, 2);
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
  // Enter in the extension box adds the mask; no button takes Enter.
  FinishLayout();
  ShowSettings();
  ConnectWriteThrough();
}

// The group builds its own controls; the form keeps pointers to them for ShowSettings and
// SaveToSettings.
QWidget* TQuickCheckForm::CreateExtensionGroup() {
  auto* group = new TExtensionGroup(this, QStringLiteral(" Files with extensions "),
                                    QStringLiteral("Files with extensions"));
  ExtEdit = group->ExtEdit;
  AddButton = group->AddButton;
  ExtCheckListBox = group->ExtCheckListBox;
  return group;
}

QWidget* TQuickCheckForm::CreateFilesGroup() {
  auto* group = Named(new QGroupBox(QStringLiteral(" Files "), this), "FilesGroupBox");
  auto* g = new QGridLayout(group);
  // Each rule gets a caption and its setting's name; the name controls below start at row 4, after
  // the four rule rows.
  const TFileRules rules = AddFileRules(
      g, {"Size smaller than:", "Size bigger than:", "Created before:", "Created after:"},
      {"QuickCheckSmallerFiles", "QuickCheckBiggerFiles", "QuickCheckOlderFiles", "QuickCheckNewerFiles"});
  Smaller = rules.Smaller;
  Bigger = rules.Bigger;
  Older = rules.Older;
  Newer = rules.Newer;
  QuickCheckFileNamesBool =
      Named(new QCheckBox(QStringLiteral("File names containing (separate with | )"), group),
            "QuickCheckFileNamesBool");
  ExcludeFileNameWords = Named(new QLineEdit(group), "ExcludeFileNameWords");
  ExcludeFileNameWords->setAccessibleName(QStringLiteral("File name words"));
  QuickMatchFullPath = Named(new QCheckBox(QStringLiteral("Match full path"), group), "QuickMatchFullPath");
  g->addWidget(QuickCheckFileNamesBool, 4, 0, 1, 3);
  g->addWidget(ExcludeFileNameWords, 5, 0, 1, 3);
  g->addWidget(QuickMatchFullPath, 6, 0, 1, 3);
  g->addWidget(
      new QLabel(QStringLiteral("Supports wildcards, e.g. DSC???? or DSC*\nUse | as file names separator"),
                 group),
      7, 0, 1, 3);
  return group;
}

QWidget* TQuickCheckForm::CreateFoldersGroup() {
  // The folder group is handed the last folder used, taken from the program settings.
  auto* group =
      new TFolderGroup(this, QStringLiteral(" Files in the following folders "),
                       QStringLiteral("Files in the following folders"), FHost.ProgramSettings().LastFolder);
  FoldersListBox = group->FoldersListBox;
  AddFolderButton = group->AddFolderButton;
  RemoveFolderButton = group->RemoveFolderButton;
  return group;
}

QWidget* TQuickCheckForm::CreateCommandGroups() {
  auto* box = new QWidget(this);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  auto* matching =
      Named(new QGroupBox(QStringLiteral(" Items that match the above criteria "), box), "MatchingGroupBox");
  auto* m = new QHBoxLayout(matching);
  CheckButton = NewButton(matching, QStringLiteral("Check"), "CheckButton");
  UncheckButton = NewButton(matching, QStringLiteral("Uncheck"), "UncheckButton");
  SelectButton = NewButton(matching, QStringLiteral("Select"), "SelectButton");
  for (QPushButton* b : {CheckButton, UncheckButton, SelectButton}) m->addWidget(b);
  auto* every =
      Named(new QGroupBox(QStringLiteral(" Regardless of the above options "), box), "EveryGroupBox");
  auto* e = new QHBoxLayout(every);
  CheckAllButton = NewButton(every, QStringLiteral("Check All"), "CheckAllButton");
  CheckAllExceptFirstButton =
      NewButton(every, QStringLiteral("Check All Except First in Group"), "CheckAllExceptFirstButton");
  UncheckAllButton = NewButton(every, QStringLiteral("Uncheck All"), "UncheckAllButton");
  for (QPushButton* b : {CheckAllButton, CheckAllExceptFirstButton, UncheckAllButton}) e->addWidget(b);
  row->addWidget(matching);
  row->addWidget(every);
  // Every command runs inside Safe. Check and Uncheck share SetMatchingRows, and Check marks rows
  // fcsUserChecked, the same state a hand check gives.
  connect(CheckButton, &QPushButton::clicked, this, Safe([this] { SetMatchingRows(fcsUserChecked); }));
  connect(UncheckButton, &QPushButton::clicked, this, Safe([this] { SetMatchingRows(fcsUnchecked); }));
  connect(SelectButton, &QPushButton::clicked, this, Safe([this] { SelectMatchingRows(); }));
  // The every-row commands go to the host: Check All calls its check command with the All scope,
  // and Uncheck All calls its clear command.
  connect(CheckAllButton, &QPushButton::clicked, this,
          Safe([this] { FHost.CheckSelectedMenuClick(TRowScope::All); }));
  connect(CheckAllExceptFirstButton, &QPushButton::clicked, this, Safe([this] { CheckAllExceptFirst(); }));
  connect(UncheckAllButton, &QPushButton::clicked, this, Safe([this] { FHost.ClearButtonClick(this); }));
  return box;
}

// Empty masks in the stored list are skipped and every mask shown starts checked. The full-path
// box always opens unchecked, whatever was stored.
void TQuickCheckForm::ShowSettings() {
  const TSettings& s = FHost.ProgramSettings();
  std::vector<std::string> masks;
  for (const auto& m : s.QuickCheckExtList)
    if (!m.empty()) masks.push_back(m);
  FillMaskList(ExtCheckListBox, masks, [](const std::string&) { return true; });
  FillPathList(FoldersListBox, s.QuickCheckFolders);
  ShowSizeRule(Smaller, s.QuickCheckSmallerFiles, s.QuickCheckSmallerFileSize,
               s.QuickCheckSmallerFileSizeType);
  ShowSizeRule(Bigger, s.QuickCheckBiggerFiles, s.QuickCheckBiggerFileSize, s.QuickCheckBiggerFileSizeType);
  ShowDateRule(Older, s.QuickCheckOlderFiles, s.QuickCheckOlderFilesDate64);
  ShowDateRule(Newer, s.QuickCheckNewerFiles, s.QuickCheckNewerFilesDate64);
  SetCheckedQuietly(QuickCheckFileNamesBool, s.QuickCheckFileNamesBool);
  ExcludeFileNameWords->setText(QString::fromStdString(s.QuickCheckFileNameWords));
  SetCheckedQuietly(QuickMatchFullPath, false);
  // The words box and the full-path box are enabled only while the name rule is on.
  EnableNameRule(s.QuickCheckFileNamesBool);
}

void TQuickCheckForm::EnableNameRule(bool On) {
  ExcludeFileNameWords->setEnabled(On);
  QuickMatchFullPath->setEnabled(On);
}

// The size, date and name-rule controls write straight into the program settings as they change;
// the extensions, words, full-path flag and folders are written only by SaveToSettings. The
// lambdas keep a raw pointer to the settings, which must live as long as the connections.
void TQuickCheckForm::ConnectWriteThrough() {
  TSettings* s = &FHost.ProgramSettings();
  BindSizeRule(
      this, Smaller, s->QuickCheckSmallerFiles, [s](int v) { s->QuickCheckSmallerFileSize = v; },
      s->QuickCheckSmallerFileSizeType);
  BindSizeRule(
      this, Bigger, s->QuickCheckBiggerFiles, [s](int v) { s->QuickCheckBiggerFileSize = v; },
      s->QuickCheckBiggerFileSizeType);
  BindDateRule(this, Older, s->QuickCheckOlderFiles, s->QuickCheckOlderFilesDate64);
  BindDateRule(this, Newer, s->QuickCheckNewerFiles, s->QuickCheckNewerFilesDate64);
  // clicked comes only from the user, not from setChecked, so the fill in ShowSettings does not
  // reach this handler.
  connect(QuickCheckFileNamesBool, &QCheckBox::clicked, this, [this, s](bool checked) {
    s->QuickCheckFileNamesBool = checked;
    EnableNameRule(checked);
  });
}

// Only the checked masks are stored, and the words are trimmed before they are stored.
void TQuickCheckForm::SaveToSettings() {
  TSettings& s = FHost.ProgramSettings();
  s.SetQuickCheckExt(CheckedMasks(ExtCheckListBox));
  s.SetQuickCheckFileNameWords(TrimBlanks(ExcludeFileNameWords->text().toStdString()));
  s.QuickMatchFullPath = QuickMatchFullPath->isChecked();
  s.QuickCheckFolders = ListPaths(FoldersListBox);
  FHost.SaveSettings();
}

// Runs however the box ends, so the criteria are stored on Close and on any other way out.
void TQuickCheckForm::BeforeClose(int) { SaveToSettings(); }

// SaveToSettings comes first because MatchesQuickCheck reads the criteria from the program
// settings, not from the controls.
void TQuickCheckForm::SetMatchingRows(TFileCheckState State) {
  const TWaitCursor wait;
  SaveToSettings();
  {
    // The inner scope restores signals and painting before UpdateCheckedSummary runs. The caption
    // is updated inside it, while the model is still blocked.
    const TGridBulkChange bulk(FHost);
    const TSettings& criteria = FHost.ProgramSettings();
    // The criteria decide alone: checks the user made by hand are changed without a question.
    for (int row = 0; row < FHost.DupGridRowCount(); ++row) {
      const TDImage* image = FHost.DupGridImage(row);
      // Rows without an image are skipped; rows that do not match keep whatever state they had.
      if (image && criteria.MatchesQuickCheck(*image)) FHost.SetDupGridCheckState(row, State);
    }
    FHost.UpdateCaption(true);
  }
  FHost.UpdateCheckedSummary();
}

void TQuickCheckForm::SelectMatchingRows() {
  SaveToSettings();
  // The selection is gathered into one QItemSelection and applied once. ClearAndSelect drops the
  // earlier selection, so with no match nothing ends up selected.
  const TGridBulkChange bulk(FHost);
  const TSettings& criteria = FHost.ProgramSettings();
  QItemSelection selection;
  // A matching row is selected across every column, from 0 to this one.
  const int lastColumn = FHost.DupGridItems()->columnCount() - 1;
  for (int row = 0; row < FHost.DupGridRowCount(); ++row) {
    const TDImage* image = FHost.DupGridImage(row);
    if (image && criteria.MatchesQuickCheck(*image))
      selection.select(FHost.DupGridItems()->index(row, 0), FHost.DupGridItems()->index(row, lastColumn));
  }
  FHost.DupGridView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Builds one state list per duplicate group: every file is checked by hand except the first, which
// is unchecked, and an empty group stays empty. For example, group sizes {3, 2} give {unchecked,
// checked, checked} and {unchecked, checked}.
void TQuickCheckForm::CheckAllExceptFirst() {
  std::vector<std::vector<TFileCheckState>> states;
  for (const std::size_t size : FHost.DupGroupSizes()) {
    std::vector<TFileCheckState>& group = states.emplace_back(size, fcsUserChecked);
    if (!group.empty()) group.front() = fcsUnchecked;
  }
  // The host applies the lists group by group; this command neither saves the criteria nor
  // suspends the grid.
  FHost.SetGroupCheckStates(states);
}
