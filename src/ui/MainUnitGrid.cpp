// The duplicates grid: rows, auto-check, hand checks, sorting.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyleOptionHeader>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "engine/base/Desktop.h"
#include "engine/base/FileTimes.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/Text.h"
#include "engine/results/AutoCheckRules.h"
#include "engine/results/DFinder.h"
#include "engine/results/DFinderSort.h"
#include "engine/results/DImage.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/PathHelpers.h"
#include "ui/DupGridDelegate.h"
#include "ui/DupGridView.h"
#include "ui/GridGuards.h"
#include "ui/MainUnit.h"
#include "ui/VorelaneApplication.h"
#include "ui/widgets/FileIconProvider.h"
#include "ui/widgets/KVStatusBar.h"
#include "ui/widgets/MsgDlg.h"

namespace {

// Shared opening of the confirmation texts; each caller appends its own question after the blank
// line, keeping the CRLF breaks in the text.
const char* const ManualChecksQuestion =
    "You have checked some files manually.\r\nThis operation may uncheck some of them.\r\n\r\n";

// Three-way comparison built only on operator<, giving -1, 0 or 1; for example Sign(3, 7) is -1
// and Sign(7, 7) is 0.
template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Whole percent shown for a file: every file of an identical-content or equal-size result is 100 %.
std::uint8_t ShownSimilarity(const TDImage& File, TFindMode FindMode) {
  if (FindMode == fmIdenticalFiles || FindMode == fmFileSize) return 100;
  // The score is clamped while still an int, before narrowing, so an out-of-range value cannot
  // wrap in the byte; for example 130 becomes 100 and -5 becomes 0.
  return static_cast<std::uint8_t>(std::clamp(SimilarityPercent(File), 0, 100));
}

// A file counts as excluded when the settings exclude it or its folder is flagged in the finder; a
// null Settings or Finder just skips that half of the test.
bool IsExcluded(const TDImage& File) {
  return (Settings && Settings->IsExcludedFromAutoCheck(File)) ||
         (Finder && Finder->IsInFlaggedFolder(File.Folder, 0));
}

}  // namespace

// ---- rows

int TMainForm::DupGridRowCount() const { return DupGridModel->rowCount(); }

// Every caller in this file checks the result for null and then does nothing, so a row without a
// file is harmless.
TDImage* TMainForm::DupGridImage(int Row) const { return DupGridModel->Image(Row); }

// Goes through the model, so the view is told of the change; the caption and summary are left to
// each caller.
void TMainForm::SetDupGridCheckState(int Row, TFileCheckState State) {
  DupGridModel->SetCheckState(Row, State);
}

// Empties only the model's rows; the finder's groups and files are left as they are.
void TMainForm::ClearDupGrid() { DupGridModel->Clear(); }

// Rebuilds every grid row from Finder->Groups. Any mode but KeepChecks runs the auto-check rule on
// each group first, and RunAndStoreRule also stores the combo's rule in the settings. Without a
// finder or settings the grid is just emptied.
void TMainForm::DoAutoSelect2(TAutoSelectMode Mode) {
  if (!Finder || !Settings) {
    ClearDupGrid();
    return;
  }
  const bool runRule = Mode != TAutoSelectMode::KeepChecks;
  const bool fromControls = Mode == TAutoSelectMode::RunAndStoreRule;
  // Asks only when the rule will run and a hand check exists anywhere in the results; cancelling
  // leaves both the rows and the checks untouched.
  if (runRule && Finder->HasUserChecked() &&
      !ShowConfirmBox(std::string(ManualChecksQuestion) + "Do you want to use auto check?", this))
    return;
  // An index of -1 means the combo has no choice, so the stored rule stays; the cast relies on the
  // combo's entries being in TAutoCheckType order.
  if (fromControls && AutoCheckCombo->currentIndex() >= 0)
    Settings->AutoCheckType = static_cast<TAutoCheckType>(AutoCheckCombo->currentIndex());
  if (!Finder->Folders.empty()) {
    const auto excluded =
        std::count_if(Finder->Folders.begin(), Finder->Folders.end(),
                      [](const TFolderEntry& f) { return Finder->IsInFlaggedFolder(f.Path, 0); });
    // This applies only when the rule comes from the controls. With three folders and all three
    // flagged the rule could check nothing, so an error is shown and the grid is not rebuilt; with
    // two of three flagged it goes on.
    if (fromControls && excluded == static_cast<std::ptrdiff_t>(Finder->Folders.size())) {
      ShowErrorBox(
          "There is nothing to select - you have disabled auto-check for all folders in the folders list.",
          this);
      return;
    }
  }

  // The user's place, by record: the rows are made anew.
  const TDupGridView::TRecordPlace place = DupGrid->RecordPlace();
  // Auto-size stays off while the rows are rebuilt; the guard below turns it back on and restores
  // the cursor and summary on every exit from here on, an exception included.
  ApplyColumnAutoSize(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TFinally restore([this] {
    QApplication::restoreOverrideCursor();
    UpdateCheckedSummary();
    ApplyColumnAutoSize(true);
  });
  UpdateCaption(true);
  std::vector<TDupGridRow> rows;
  // The finder's count is clamped at zero, so a negative value cannot turn into a huge size_t
  // reservation.
  rows.reserve(static_cast<std::size_t>(std::max(0, Finder->GetDuplicateFileCount())));
  // The stripe colour flips once per non-empty group, so neighbouring groups differ. Empty groups
  // skip the flip: groups A, empty, B and C get 0, nothing, 1 and 0.
  std::uint8_t colour = 0;
  for (const auto& group : Finder->Groups) {
    if (group->Items.empty()) continue;
    // The rule runs before the group's rows are copied, so each row's check-state snapshot already
    // holds the new checks.
    if (runRule) AutoCheckGroup(*group, Settings->AutoCheckType, *Finder, *Settings);
    for (TDImage* file : *group)
      rows.push_back(
          {file, group->ID, file->CheckState, ShownSimilarity(*file, Finder->ResultFindMode), colour});
    colour ^= 1u;
  }
  // DropSingleItemGroups reads the model's rows, so it has to come after SetRows.
  DupGridModel->SetRows(std::move(rows));
  DropSingleItemGroups();
  // The place is restored only after single-file groups are gone, so it is matched against the
  // final rows.
  DupGrid->RestoreRecordPlace(place);
  ShowGroupsSortOrder();
}

// Removes the rows of groups left with exactly one file, detaches those files and erases the
// groups. Nothing happens unless RemoveSingleFileGroups is set.
void TMainForm::DropSingleItemGroups() {
  if (!Settings || !Settings->RemoveSingleFileGroups || !Finder) return;
  std::unordered_set<TDGroup*> single;
  // A group can show up in many rows; the set keeps each group once.
  for (const TDupGridRow& row : DupGridModel->Rows())
    if (row.Image && row.Image->Group && row.Image->Group->Count() == 1) single.insert(row.Image->Group);
  if (single.empty()) return;
  DupGridModel->RemoveRowsIf([&single](const TDupGridRow& row) {
    return row.Image && row.Image->Group && single.count(row.Image->Group) != 0;
  });
  // A file that leaves its group leaves the results: no group link, and no check that an action
  // on checked files or the summary could still see.
  for (TDGroup* group : single)
    for (TDImage* file : *group) {
      // This loop must run before the erase below, because Groups owns each group through
      // unique_ptr and erasing it destroys the group being iterated.
      file->Group = nullptr;
      file->CheckState = fcsUnchecked;
    }
  auto& groups = Finder->Groups;
  groups.erase(
      std::remove_if(groups.begin(), groups.end(),
                     [&single](const std::unique_ptr<TDGroup>& g) { return single.count(g.get()) != 0; }),
      groups.end());
}

// The totals come from Finder->GetStats, not from the grid rows, and are formatted as byte sizes.
void TMainForm::UpdateCheckedSummary() {
  if (!Finder) return;
  std::int64_t checkedSize = 0, checkedCount = 0, duplicateSize = 0, duplicateCount = 0;
  Finder->GetStats(checkedSize, checkedCount, duplicateSize, duplicateCount);
  DupListPanel->setText(
      QStringLiteral("Check the files to be moved/deleted: %1 files checked (%2) / Duplicated files: %3 (%4)")
          .arg(checkedCount)
          .arg(QString::fromStdString(FormatByteSize(checkedSize)))
          .arg(duplicateCount)
          .arg(QString::fromStdString(FormatByteSize(duplicateSize))));
}

// ---- columns

// The settings tell a mask without a data column by these bits.
static_assert(DupGridColumnCount == GridDataColumnCount + 1);

void TMainForm::ApplyColumnVisibility() {
  if (!Settings) return;
  // The boxes are always shown, whatever a stored layout says: checks nobody can see could still be
  // acted on.
  DupGrid->setColumnHidden(CheckBoxColumn, false);
  // Bit n of Settings->Columns shows column n for n from 1 up; bit 0 is never read here, since the
  // check-box column is always visible.
  for (int n = 1; n < DupGridColumnCount; ++n) DupGrid->setColumnHidden(n, !IsBitSet(Settings->Columns, n));
  ApplyColumnAutoSize(true);
}

void TMainForm::ApplyColumnAutoSize(bool Enable) {
  // The check-box column is never auto-sized.
  const std::uint32_t mask =
      Enable && Settings ? static_cast<std::uint32_t>(Settings->ColumnsAutoSize) & ~1u : 0u;
  // Bits at and above DupGridColumnCount are dropped, so a stored mask with extra bits cannot name
  // a column that does not exist.
  DupGrid->SetAutoSizeColumns(mask & ((1u << DupGridColumnCount) - 1));
  // Short folders leave their room to the name, whose end tells the copies of a group apart.
  if (Enable) DupGrid->FitFolderColumn();
}

void TMainForm::ScaleDupGrid(int Ppi) {
  QFont font = DupGrid->font();
  // The grid's font is a fixed pixel size scaled to the screen's PPI; the header height and row
  // height follow that font's metrics, with a scaled floor.
  font.setPixelSize(ScaleToPpi(12, Ppi));
  DupGrid->setFont(font);
  QHeaderView* header = DupGrid->horizontalHeader();
  header->setFont(font);
  const QFontMetrics fm(font);
  header->setFixedHeight(std::max(ScaleToPpi(20, Ppi), fm.height() + 6));
  DupGrid->verticalHeader()->setDefaultSectionSize(std::max(ScaleToPpi(18, Ppi), fm.height() + 2));

  // The design's widths were made for a narrower face: a column is at least as wide as its caption
  // (with room for the sort mark) and a typical value, both measured in the grid's own font.
  static const int designWidths[DupGridColumnCount] = {40, 240, 200, 50, 60, 70, 110, 80, 130, 70, 40};
  FILETIME sampleTime = UnixTimeToFileTime(1735430399, 0);  // 28 Dec 2024 23:59:59 UTC: a long date text
  // Columns with an empty sample are sized from their design width and caption alone; the
  // file-name entry is replaced in the loop.
  const QString samples[DupGridColumnCount] = {{},
                                               {},
                                               {},
                                               QStringLiteral("000:00"),
                                               QStringLiteral("0000"),
                                               QStringLiteral("000000"),
                                               QStringLiteral("24 bit (stereo)"),
                                               QStringLiteral("000 MB"),
                                               QString::fromStdString(FileTimeToStr(sampleTime)),
                                               {},
                                               QStringLiteral("00000")};
  // Bold user checks are the widest a value gets.
  QFont bold = font;
  bold.setBold(true);
  const QFontMetrics bfm(bold);
  for (int n = 0; n < DupGridColumnCount; ++n) {
    // The option is given a sort indicator so the measured caption width includes the room for the
    // sort mark.
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.section = n;
    opt.text = QString::fromLatin1(TDupGridModel::Headers[n]);
    opt.fontMetrics = header->fontMetrics();
    opt.sortIndicator = QStyleOptionHeader::SortDown;
    const int caption =
        header->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), header).width();
    // The 8 pixels are padding beyond the sample's advance width.
    int value = samples[n].isEmpty() ? 0 : bfm.horizontalAdvance(samples[n]) + 8;
    // A name column that fills what the others leave still shows the row number, icon and a name.
    if (n == FileNameColumn) value = bfm.horizontalAdvance(QString(22, QLatin1Char('x')));
    // The width is the largest of the scaled design width, the caption and the sample, while the
    // minimum leaves out the design width. With a caption of 60, a sample of 45 and a scaled
    // design width of 75, the width is 75 and the minimum is 60.
    const int width = std::max({ScaleToPpi(designWidths[n], Ppi), caption, value});
    DupGrid->setColumnWidth(n, width);
    DupGrid->SetMinimumColumnWidth(n, std::max(caption, value));
  }
}

// ---- file-type icons

int TMainForm::ShellIconIndex(const TDImage& Image) {
  // A return of -1 means no icon; the delegate then draws an empty image.
  if (!ShellIcons || !IconExtensions) return -1;
  const auto found = std::find(IconExtensions->begin(), IconExtensions->end(), Image.Ext);
  // A found position is used directly as the icon-list index, so the n-th entry of IconExtensions
  // must always belong to the n-th icon in ShellIcons.
  if (found != IconExtensions->end()) return static_cast<int>(found - IconExtensions->begin());
  // The provider is created the first time an extension is missing from the cache.
  if (!FileIcons) FileIcons = std::make_unique<TMimeIconProvider>();
  // Asked at twice the size, for a screen scaled by 2; the list keeps it and its own size.
  const QImage icon = FileIcons->SmallIcon(QString::fromStdString(Image.Name), 2 * ShellIcons->Width());
  // A type without a picture is asked again at the next paint.
  if (icon.isNull()) return -1;
  const int index = ShellIcons->Add(icon, icon);
  // The extension is recorded only after a successful Add, so the two lists grow together.
  IconExtensions->push_back(Image.Ext);
  return index;
}

// ---- checking by hand

void TMainForm::DupGridChange(int Row, bool Ticked) {
  // Called from the model's CheckBoxChanged signal. A tick becomes a user check, which later makes
  // the bulk commands ask before undoing it.
  if (!Finder || !DupGridImage(Row)) return;
  SetDupGridCheckState(Row, Ticked ? fcsUserChecked : fcsUnchecked);
  UpdateCaption(true);
  UpdateCheckedSummary();
}

void TMainForm::DupGridSpaceKey() {
  const TDImage* image = DupGridImage(DupGrid->CurrentRow());
  if (!image) return;
  // Any checked state, auto or user, becomes unchecked, and an unchecked file becomes
  // user-checked.
  SetDupGridCheckState(DupGrid->CurrentRow(),
                       image->CheckState != fcsUnchecked ? fcsUnchecked : fcsUserChecked);
  UpdateCaption(true);
  UpdateCheckedSummary();
}

// Unchecks the unbroken run of same-group rows around the current row, walking up and then down
// until the first row of another group. With rows 4 to 7 in group G and row 5 current, the run is
// 5, 4, 6, 7. A file with no group unchecks only its own row.
void TMainForm::UncheckSelectedGroup() {
  const int rows = DupGridRowCount();
  const int current = DupGrid->CurrentRow();
  const TDImage* image = DupGridImage(current);
  if (!image) return;
  std::vector<int> run{current};
  if (const TDGroup* group = image->Group) {
    const auto sameGroup = [this, group](int row) {
      const TDImage* other = DupGridImage(row);
      return other && other->Group == group;
    };
    for (int row = current - 1; row >= 0 && sameGroup(row); --row) run.push_back(row);
    for (int row = current + 1; row < rows && sameGroup(row); ++row) run.push_back(row);
  }
  DupGridModel->SetCheckStates(run, [](const TDImage&) { return fcsUnchecked; });
  UpdateCaption(true);
  UpdateCheckedSummary();
}

bool TMainForm::SelectionHasManualChecks() const {
  for (int row : DupGrid->SelectedRows())
    if (const TDImage* image = DupGridImage(row); image && image->CheckState == fcsUserChecked) return true;
  return false;
}

namespace {

std::vector<int> AllRows(int Count) {
  // A negative Count gives an empty list, and the loop then does not run.
  std::vector<int> rows(static_cast<std::size_t>(std::max(0, Count)));
  for (int i = 0; i < Count; ++i) rows[static_cast<std::size_t>(i)] = i;
  return rows;
}

}  // namespace

void TMainForm::CheckSelectedMenuClick(TRowScope Rows) {
  const std::vector<int> rows =
      Rows == TRowScope::Selected ? DupGrid->SelectedRows() : AllRows(DupGridRowCount());
  // The caption is updated only when SetCheckStates reports a change, while the summary is always
  // refreshed.
  if (DupGridModel->SetCheckStates(rows, [](const TDImage&) { return fcsUserChecked; })) UpdateCaption(true);
  UpdateCheckedSummary();
}

namespace {

// A command that may undo hand checks asks first when a selected row holds one; false: cancelled.
bool MayUndoManualChecks(TMainForm& Form, const char* Question) {
  // The short-circuit shows no dialog when no selected row holds a hand check.
  return !Form.SelectionHasManualChecks() ||
         ShowConfirmBox(std::string(ManualChecksQuestion) + Question, &Form);
}

}  // namespace

void TMainForm::UncheckSelectedMenuClick() {
  if (!MayUndoManualChecks(*this, "Are you sure you want to uncheck the selected files?")) return;
  if (DupGridModel->SetCheckStates(DupGrid->SelectedRows(), [](const TDImage&) { return fcsUnchecked; }))
    UpdateCaption(true);
  UpdateCheckedSummary();
}

void TMainForm::InvertSelectedMenuClick() {
  if (!MayUndoManualChecks(*this, "Are you sure you want to invert the checked state of the selected files?"))
    return;
  // Inverting turns auto checks into unchecked files too, not only user checks.
  if (DupGridModel->SetCheckStates(DupGrid->SelectedRows(), [](const TDImage& f) {
        return f.CheckState != fcsUnchecked ? fcsUnchecked : fcsUserChecked;
      }))
    UpdateCaption(true);
  UpdateCheckedSummary();
}

void TMainForm::ClearButtonClick(QWidget* QuestionOwner) {
  // Any user check counts, also one in no visible row.
  if (Finder && Finder->HasUserChecked() &&
      !ShowConfirmBox(
          "You have checked some files manually.\r\nAre you sure that you want to uncheck all files?",
          QuestionOwner))
    return;
  DupGridModel->SetCheckStates(AllRows(DupGridRowCount()), [](const TDImage&) { return fcsUnchecked; });
  UpdateCaption(true);
  UpdateCheckedSummary();
}

void TMainForm::CheckAllExceptExcludedMenuClick() {
  if (!MayUndoManualChecks(*this, "Are you sure that you want to check all except the excluded files?"))
    return;
  // User checks, not auto checks: the colour and face of hand checks apply to them.
  DupGridModel->SetCheckStates(AllRows(DupGridRowCount()), [](const TDImage& f) {
    // Excluded files end up unchecked even when they were checked by hand before.
    return IsExcluded(f) ? fcsUnchecked : fcsUserChecked;
  });
  UpdateCaption(true);
  UpdateCheckedSummary();
}

void TMainForm::CheckAllInFolder(const std::string& Folder, bool WithSubfolders) {
  // Paths compare exactly on whole components: "/m/A/" covers "/m/A/B/", not "/m/AB/" or "/m/a/".
  std::vector<int> rows;
  for (int row = 0; row < DupGridRowCount(); ++row) {
    const TDImage* image = DupGridImage(row);
    // Without subfolders the folder strings must match exactly.
    if (image && (WithSubfolders ? PathIsInFolder(image->Folder, Folder) : image->Folder == Folder))
      rows.push_back(row);
  }
  DupGridModel->SetCheckStates(rows, [](const TDImage&) { return fcsUserChecked; });
  UpdateCaption(true);
  UpdateCheckedSummary();
}

void TMainForm::CheckAllInCurrentFolderMenuClick() {
  if (const TDImage* image = DupGridImage(DupGrid->CurrentRow())) CheckAllInFolder(image->Folder, false);
}

void TMainForm::CheckAllInCurrentFolderandSubfoldersMenuClick() {
  if (const TDImage* image = DupGridImage(DupGrid->CurrentRow())) CheckAllInFolder(image->Folder, true);
}

// ---- sorting

int TMainForm::DupGridCompare(const TDupGridRow& A, const TDupGridRow& B, int Column) {
  // Returns a three-way result for one column. The check-box column orders by the TFileCheckState
  // value, and a row without a file counts as 0 there.
  switch (Column) {
    case CheckBoxColumn:
      return Sign(A.Image ? A.Image->CheckState : 0, B.Image ? B.Image->CheckState : 0);
    // The stored whole percents, as shown: scores a fraction of a percent apart compare equal.
    case ProgressColumn:
      return Sign(A.Similarity, B.Similarity);
    case GroupColumn:
      return Sign(A.GroupID, B.GroupID);
    default:
      // When either row has no file, the two rows compare equal for engine keys.
      return A.Image && B.Image ? CompareFilesByKey(*A.Image, *B.Image, Column) : 0;
  }
}

// Returns false when nothing was sorted; the header click handler then puts back the previous sort
// mark.
bool TMainForm::DupGridSort(int Column, Qt::SortOrder Order, TSortWarning Warning) {
  if (Column < 0 || Column >= DupGridColumnCount) return false;
  // Without settings, group order is treated as preserved.
  const bool keepGroups = !Settings || Settings->PreserveGroupOrder;
  // With groups kept only the engine's keys sort; the check boxes leave every row where it is.
  if (keepGroups && (Column < 1 || Column > 10)) return false;
  QHeaderView* header = DupGrid->horizontalHeader();
  {
    // Header signals are blocked while the mark is set, so setting it does not trigger a further
    // round of header signals.
    const QSignalBlocker block(header);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(Column, Order);
  }
  DupGridModel->SetSortedColumn(Column);
  // With groups kept together the rows keep their order here; the engine sorts after.
  if (!keepGroups) {
    // A hundred thousand rows take a second or so.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TFinally restore([] { QApplication::restoreOverrideCursor(); });
    const bool descending = Order == Qt::DescendingOrder;
    DupGridModel->SortRows([Column, descending](const TDupGridRow& a, const TDupGridRow& b) {
      // Descending order swaps the arguments rather than negating the result, which keeps the
      // comparison a strict ordering for equal rows.
      return descending ? DupGridCompare(b, a, Column) < 0 : DupGridCompare(a, b, Column) < 0;
    });
    // Scrolls the current row back into view after the rows have moved.
    if (DupGrid->currentIndex().isValid()) DupGrid->scrollTo(DupGrid->currentIndex());
  }
  // Returns at once unless groups are kept; otherwise this is where the engine sorts.
  DupGridAfterSort(Warning, Column);
  return true;
}

void TMainForm::ShowGroupsSortOrder() {
  if (!Finder || DupGridRowCount() == 0) return;
  QHeaderView* header = DupGrid->horizontalHeader();
  const QSignalBlocker block(header);
  const int key = Finder->SortedKey;
  // A key outside 1 to DupGridColumnCount-1 means the groups are not in a column order, so the
  // mark and the model's sorted column are cleared.
  if (key < 1 || key >= DupGridColumnCount) {
    header->setSortIndicator(-1, Qt::AscendingOrder);
    DupGridModel->SetSortedColumn(-1);
    return;
  }
  header->setSortIndicatorShown(true);
  header->setSortIndicator(key, Finder->SortedDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  DupGridModel->SetSortedColumn(key);
}

void TMainForm::DupGridAfterSort(TSortWarning Warning, int Column) {
  if (Column < 1 || Column > 10 || !Settings || !Settings->PreserveGroupOrder || !Finder) return;
  // The order is read back from the header mark, which DupGridSort has just set.
  const bool descending = DupGrid->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder;
  {
    const TGroupChangeLock lock(*this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A range of 0 to 0 shows a busy bar with no percentage; the guard restores 0 to 100.
    ProgressBar->setRange(0, 0);
    StatusBar->SetPanelText(0, QStringLiteral("Preparing results..."));
    const TFinally restore([this] {
      StatusBar->SetPanelText(0, QString());
      ProgressBar->setRange(0, 100);
      ProgressBar->setValue(0);
      QApplication::restoreOverrideCursor();
    });
    // The callback lets Qt handle events while the engine sorts, so the window keeps painting.
    Finder->SortGroups(Column, descending, [] { QCoreApplication::processEvents(); });
    // KeepChecks rebuilds the rows in the new group order without running the auto-check rule
    // again.
    DoAutoSelect2(TAutoSelectMode::KeepChecks);
  }
  // The hint is shown only once the results are past the comparing phase and there are at least
  // two groups to reorder.
  if (Warning == TSortWarning::Never || HideSortWarning || Finder->Phase <= spComparing ||
      Finder->Groups.size() <= 1)
    return;
  TMessageDlg dlg(this);
  dlg.Color = palette().color(QPalette::Button);
  dlg.SetCheckBox(true);
  dlg.IniSection = QString::fromStdString(RegistryRoot);
  dlg.SetIniItem(QStringLiteral("HidePreserveGroupsWarning"));
  dlg.Execute(QStringLiteral(
                  "Items are sorted without breaking the groups.\r\nIf you want to sort regardless of the "
                  "groups, go to File->Options->Columns and un-tick \"Preserve group integrity on sort\"."),
              mtInformation, MsgButtons({mbOK}), 0);
  // The dialog's "don't show" choice is kept, so later sorts skip the hint.
  HideSortWarning = dlg.DontShow;
}

void TMainForm::ReapplySort() {
  // The hint stays hidden while the sort is repeated, and the guard clears the flag again on exit.
  HideSortWarning = true;
  const TFinally show([this] { HideSortWarning = false; });
  const QHeaderView* header = DupGrid->horizontalHeader();
  if (!header->isSortIndicatorShown()) return;
  int column = header->sortIndicatorSection();
  Qt::SortOrder order = header->sortIndicatorOrder();
  // A mark on the check-box column is replaced by the file name in ascending order, a column
  // DupGridSort accepts in both group modes.
  if (column == CheckBoxColumn) {
    column = FileNameColumn;
    order = Qt::AscendingOrder;
  }
  DupGridSort(column, order, TSortWarning::UnlessHidden);
}

// ---- wiring

void TMainForm::ConnectDupGrid() {
  // The delegate keeps pointers to these members and reads them at paint time, so later changes
  // apply without wiring it again.
  DupGridDelegate->BarFont = &ProgressColumnFont;
  DupGridDelegate->LowValueBound = &ProgressColumnLowValueBound;
  DupGridDelegate->FileCount = [] { return Finder ? static_cast<int>(Finder->Files.size()) : 0; };
  DupGridDelegate->Icon = [this](const TDImage& image) {
    const int index = ShellIconIndex(image);
    // The icon is drawn for the view's device pixel ratio; index -1 gives an empty image.
    return index >= 0 ? ShellIcons->Sharp(index, DupGrid->devicePixelRatioF()) : QImage();
  };
  connect(DupGridModel, &TDupGridModel::CheckBoxChanged, this, Slot(this, &TMainForm::DupGridChange));
  connect(DupGrid, &TDupGridView::SpaceKey, this, Slot(this, &TMainForm::DupGridSpaceKey));
  QHeaderView* header = DupGrid->horizontalHeader();
  // The header has turned its sort mark already when it reports the click.
  connect(header, &QHeaderView::sectionPressed, this, [this, header] {
    // The mark as it stood before the press is kept so that a refused sort can put it back.
    SortBeforeClick = {header->sortIndicatorSection(), header->sortIndicatorOrder()};
  });
  connect(header, &QHeaderView::sectionClicked, this, [this, header](int column) {
    Guarded(this, [&] {
      // If the sort is refused, the earlier mark is restored with header signals blocked.
      if (DupGridSort(column, header->sortIndicatorOrder(), TSortWarning::UnlessHidden)) return;
      const QSignalBlocker block(header);
      header->setSortIndicator(SortBeforeClick.first, SortBeforeClick.second);
    });
  });
  // Binds a menu action to a member handler that takes no arguments.
  const auto bind = [this](QAction* Item, void (TMainForm::*Handler)()) {
    connect(Item, &QAction::triggered, this, Slot(this, Handler));
  };
  bind(UncheckSelectedMenu, &TMainForm::UncheckSelectedMenuClick);
  bind(InvertSelectedMenu, &TMainForm::InvertSelectedMenuClick);
  bind(CheckAllExceptExcludedMenu, &TMainForm::CheckAllExceptExcludedMenuClick);
  bind(CheckAllInCurrentFolderMenu, &TMainForm::CheckAllInCurrentFolderMenuClick);
  bind(CheckAllInCurrentFolderandSubfoldersMenu, &TMainForm::CheckAllInCurrentFolderandSubfoldersMenuClick);
  // This handler needs an argument, so it is connected through a lambda.
  connect(CheckSelectedMenu, &QAction::triggered, this,
          [this] { Guarded(this, [this] { CheckSelectedMenuClick(TRowScope::Selected); }); });
  const auto autoCheck = [this] {
    Guarded(this, [this] { DoAutoSelect2(TAutoSelectMode::RunAndStoreRule); });
  };
  // The button and the tool button both run the rule and store the combo's choice.
  connect(AutoCheckButton, &QPushButton::clicked, this, autoCheck);
  connect(AutoCheckToolButton, &QToolButton::clicked, this, autoCheck);
  connect(ClearButton, &QPushButton::clicked, this,
          [this] { Guarded(this, [this] { ClearButtonClick(this); }); });
  ConnectRowCommands();
}
