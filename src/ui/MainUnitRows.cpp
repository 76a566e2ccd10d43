// Row commands of the duplicates grid: keys, double click, the context menu and its commands, and
// taking rows and groups out of the list.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTabWidget>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "engine/base/Desktop.h"
#include "engine/base/Files.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/results/FileActions.h"
#include "platform/ShellVerbs.h"
#include "ui/GridGuards.h"
#include "ui/MainUnit.h"
#include "ui/dialogs/RenameFileUnit.h"
#include "ui/player/PreviewPage.h"

namespace {

const TDGroup* GroupOf(const TMainForm& Form, int Row) {
  const TDImage* image = Form.DupGridImage(Row);
  return image ? image->Group : nullptr;
}

// The row's file is the first of its group (or in none): where a group jump stops.
bool IsFirstOfGroup(const TMainForm& Form, int Row) {
  const TDImage* image = Form.DupGridImage(Row);
  return !image || !image->Group || image->Group->Items.empty() || image->Group->Items.front() == image;
}

// From Row past the rows of its group, then on to the first file of a group; Step -1 up, +1 down,
// never past the first or the last row.
int GroupJumpTarget(const TMainForm& Form, int Row, int Step) {
  const int last = Form.DupGridRowCount() - 1;
  const auto inside = [last, Step](int r) { return Step < 0 ? r > 0 : r < last; };
  const TDGroup* group = GroupOf(Form, Row);
  int row = Row;
  while (inside(row) && GroupOf(Form, row) == group) row += Step;
  while (inside(row) && !IsFirstOfGroup(Form, row)) row += Step;
  return row;
}

void JumpToGroup(TMainForm& Form, int Step) {
  const int current = Form.DupGrid->CurrentRow();
  const int last = Form.DupGridRowCount() - 1;
  if (Form.DupGrid->SelectedRows().empty() || current < 0 || (Step < 0 ? current <= 0 : current >= last))
    return;
  Form.DupGrid->SelectOnly(GroupJumpTarget(Form, current, Step));
}

// The current row's record, or null.
TDImage* CurrentFile(const TMainForm& Form) { return Form.DupGridImage(Form.DupGrid->CurrentRow()); }

// A file gone from its place gets a clear message and keeps its row; false then.
bool FileIsThere(TMainForm& Form, const TDImage& File) {
  std::error_code ec;
  (void)std::filesystem::symlink_status(File.GetFullName(), ec);
  if (ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) return true;
  ShowErrorBox("\"" + File.GetDisplayFullName() +
                   "\"\r\n\r\nThe file no longer exists: it was deleted, moved or renamed after it was "
                   "listed. Its row stays in the list until you scan again or remove it.",
               &Form);
  return false;
}

// The file leaves its group and the results: no group link, no check.
void LeaveGroup(TDImage& File) {
  if (File.Group) File.Group->Remove(&File);
  File.Group = nullptr;
  File.CheckState = fcsUnchecked;
}

// After rows went: the row at the old current index, else the last row; nothing when none is left.
void SelectAfterRemoval(TMainForm& Form, int OldCurrent) {
  const int rows = Form.DupGridRowCount();
  Form.DupGrid->SelectOnly(rows == 0 ? -1 : (OldCurrent >= 0 && OldCurrent < rows ? OldCurrent : rows - 1));
}

bool IsTagItem(const TMainForm& Form, const QAction* Item, QAction** Source) {
  const std::pair<QAction*, QAction*> items[] = {{Form.CopyTags1, Form.ActionCopyTags},
                                                 {Form.PasteTags1, Form.ActionPasteTags},
                                                 {Form.SaveFile1, Form.ActionSaveTags}};
  for (const auto& [item, action] : items)
    if (item == Item) {
      *Source = action;
      return true;
    }
  return false;
}

// Every top-level item enabled when OnRow (the tag items as their actions allow), else disabled.
void EnablePopupItems(TMainForm& Form, bool OnRow) {
  for (QAction* item : Form.DupGridPopupMenu->actions()) {
    if (item->isSeparator()) continue;
    QAction* source = nullptr;
    item->setEnabled(OnRow && (!IsTagItem(Form, item, &source) || source->isEnabled()));
  }
}

}  // namespace

// ---- keys and clicks

bool TMainForm::DupGridKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
  const Qt::KeyboardModifiers mods = Modifiers & ~Qt::KeypadModifier;
  if (Key == Qt::Key_A && mods == Qt::ControlModifier) {
    DupGrid->selectAll();
    return true;
  }
  // Letters in either case, Shift or Caps Lock.
  const bool letter = (Key == Qt::Key_B || Key == Qt::Key_F) && (mods & ~Qt::ShiftModifier) == 0;
  if (mods != Qt::NoModifier && !letter) return false;
  switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (DupGridImage(DupGrid->CurrentRow())) DupGridCellDblClick(DupGrid->CurrentRow());
      return true;
    case Qt::Key_Left:
    case Qt::Key_B:
      JumpToGroup(*this, -1);
      return true;
    case Qt::Key_Right:
    case Qt::Key_F:
      JumpToGroup(*this, 1);
      return true;
    default:
      return false;
  }
}

void TMainForm::DupGridCellDblClick(int Row) {
  if (Row < 0) return PreviewPage->PreviewControl(nullptr, 2);
  if (TDImage* image = DupGridImage(Row)) PreviewPage->PreviewControl(image, 1);
}

void TMainForm::DupGridPopupMenuPopup() { EnablePopupItems(*this, CurrentFile(*this) != nullptr); }

// ---- the context menu's commands

void TMainForm::OpenMenuClick() {
  TDImage* image = CurrentFile(*this);
  if (!image) return;
  PreviewPage->PreviewControl(image, 1);
  BottomPageControl->setCurrentIndex(1);
}

void TMainForm::OpenShellMenuClick() {
  const TDImage* image = CurrentFile(*this);
  if (!image || !FileIsThere(*this, *image)) return;
  if (!CurrentShellVerbs().OpenFile(image->GetDisplayFullName()))
    ShowErrorBox(
        "\"" + image->GetDisplayFullName() + "\"\r\n\r\nNo program could be started to open the file.", this);
}

void TMainForm::ExploreFolderMenuClick() {
  const TDImage* image = CurrentFile(*this);
  if (!image || !FileIsThere(*this, *image)) return;
  // Without a file manager that shows a file selected, its folder is opened.
  IShellVerbs& shell = CurrentShellVerbs();
  if (!shell.ShowInFolder(image->GetDisplayFullName()) && !shell.OpenFile(image->GetDisplayFolder()))
    ShowErrorBox(
        "\"" + image->GetDisplayFolder() + "\"\r\n\r\nNo file manager could be started to show the folder.",
        this);
}

void TMainForm::PropertiesPopupMenuClick() {
  const TDImage* image = CurrentFile(*this);
  if (!image || !FileIsThere(*this, *image)) return;
  if (!CurrentShellVerbs().ShowProperties(image->GetDisplayFullName()))
    ShowErrorBox("\"" + image->GetDisplayFullName() +
                     "\"\r\n\r\nNo file manager answered to show the properties of the file.",
                 this);
}

void TMainForm::RenameFileMenuClick() {
  const int row = DupGrid->CurrentRow();
  TDImage* image = DupGridImage(row);
  if (!image || DupGrid->SelectedRows().size() != 1) return;
  // Only the file that was listed is renamed, not another one that took its name or one changed
  // since, which the record would then adopt: looked at when the box would open and again on OK.
  const auto check = [image] { return ListedFileChange(*image); };
  if (const std::string refused = check(); !refused.empty()) {
    ShowErrorBox("Cannot rename \"" + image->GetDisplayFullName() + "\".\r\n\r\n" + refused, this);
    return;
  }
  TRenameFileForm box(this);
  box.SetFile(image->GetDisplayFullName());
  box.Check = check;
  if (box.exec() != QDialog::Accepted) return;
  PreviewPage->StopPreviewOf(image->GetFullName());
  image->SetFullName(AddLongPathPrefix(box.NewFullName()));
  // A rename is a change of the file's entry: the record takes it, or the file would no longer count
  // as the one listed.
  RelistFile(*image);
  DupGridModel->RowChanged(row);
  UpdateCaption(true);
}

void TMainForm::RemoveFromListMenuClick() {
  if (DupGrid->SelectedRows().empty() ||
      !ShowConfirmBox("Do you want to remove the selected items from the list (no files will be deleted)?",
                      this))
    return;
  RemoveSelectedRows(false);
}

void TMainForm::RemoveRowsOf(const std::vector<TDImage*>& Files) {
  const std::unordered_set<const TDImage*> leaving(Files.begin(), Files.end());
  if (leaving.empty()) return;
  const int current = DupGrid->CurrentRow();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TFinally restore([] { QApplication::restoreOverrideCursor(); });
  // No row is current while rows go, so the tag list and the preview follow only the row chosen after.
  DupGrid->SelectOnly(-1);
  DupGridModel->RemoveRowsIf([&leaving](const TDupGridRow& r) { return leaving.count(r.Image) != 0; });
  for (TDImage* file : Files) LeaveGroup(*file);
  DropSingleItemGroups();
  SelectAfterRemoval(*this, current);
  UpdateCheckedSummary();
  UpdateCaption(true);
}

void TMainForm::RemoveGroupMenuClick() {
  const std::vector<int> selected = DupGrid->SelectedRows();
  if (selected.empty() || !Finder ||
      !ShowConfirmBox(
          "Do you want to remove the selected item's group from the list (no files will be deleted)?", this))
    return;
  std::unordered_set<const TDGroup*> groups;
  for (int row : selected)
    if (const TDGroup* g = GroupOf(*this, row)) groups.insert(g);
  if (groups.empty()) return;
  // The groups' files and every row still naming one of the groups: their records are freed.
  std::unordered_set<const TDImage*> freed;
  for (const auto& g : Finder->Groups)
    if (groups.count(g.get())) freed.insert(g->Items.begin(), g->Items.end());
  for (const TDupGridRow& r : DupGridModel->Rows())
    if (r.Image && groups.count(r.Image->Group)) freed.insert(r.Image);

  const int current = DupGrid->CurrentRow();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TFinally restore([] { QApplication::restoreOverrideCursor(); });
  DupGrid->SelectOnly(-1);
  DupGridModel->RemoveRowsIf([&freed](const TDupGridRow& r) { return freed.count(r.Image) != 0; });
  for (const auto& g : Finder->Groups)
    if (!groups.count(g.get()))
      g->Items.erase(std::remove_if(g->Items.begin(), g->Items.end(),
                                    [&freed](const TDImage* f) { return freed.count(f) != 0; }),
                     g->Items.end());
  Finder->RemoveFiles([&freed](const TDImage& f) { return freed.count(&f) != 0; });
  // A file taken out of the list earlier keeps no link to a group that goes now.
  for (const auto& f : Finder->Files)
    if (groups.count(f->Group)) f->Group = nullptr;
  auto& all = Finder->Groups;
  all.erase(
      std::remove_if(all.begin(), all.end(),
                     [&groups](const std::unique_ptr<TDGroup>& g) { return groups.count(g.get()) != 0; }),
      all.end());
  SelectAfterRemoval(*this, current);
  UpdateCheckedSummary();
  UpdateCaption(true);
}

// ---- wiring

void TMainForm::ConnectRowCommands() {
  DupGrid->KeyDown = [this](QKeyEvent* Event) {
    bool taken = false;
    Guarded(this, [&] { taken = DupGridKeyDown(Event->key(), Event->modifiers()); });
    return taken;
  };
  connect(DupGrid, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& Index) { Guarded(this, [&] { DupGridCellDblClick(Index.row()); }); });
  connect(DupGrid->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
          [this] { Guarded(this, [&] { DupGridCellDblClick(-1); }); });
  connect(DupGridPopupMenu, &QMenu::aboutToShow, this, Slot(this, &TMainForm::DupGridPopupMenuPopup));
  // The items' shortcuts work again once the menu is gone; each command checks for a row itself.
  connect(DupGridPopupMenu, &QMenu::aboutToHide, this, [this] { EnablePopupItems(*this, true); });
  const auto bind = [this](QAction* Item, void (TMainForm::*Handler)()) {
    connect(Item, &QAction::triggered, this, Slot(this, Handler));
  };
  bind(OpenMenu, &TMainForm::OpenMenuClick);
  bind(OpenShellMenu, &TMainForm::OpenShellMenuClick);
  bind(RenameFileMenu, &TMainForm::RenameFileMenuClick);
  bind(RemoveFromListMenu, &TMainForm::RemoveFromListMenuClick);
  bind(RemoveGroupMenu, &TMainForm::RemoveGroupMenuClick);
  bind(DeleteImageMenu, &TMainForm::DeleteImageMenuClick);
  bind(ExploreFolderMenu, &TMainForm::ExploreFolderMenuClick);
  bind(PropertiesPopupMenu, &TMainForm::PropertiesPopupMenuClick);
  ConnectPerformControls();
}
