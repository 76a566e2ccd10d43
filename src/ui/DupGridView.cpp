// Column auto-sizing, row selection and the keys the grid view handles itself.
#include "ui/DupGridView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "engine/results/DImage.h"
#include "ui/DupGridDelegate.h"

// Every header resize reaches SectionResized, including the grid's own resizes. The header
// viewport is watched so that resizes made during a mouse drag can be told apart.
TDupGridView::TDupGridView(QWidget* Parent) : TRowTableView(Parent) {
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int width) { SectionResized(column, width); });
  horizontalHeader()->viewport()->installEventFilter(this);
}

// Only the first DupGridColumnCount bits are read. A mask of 0b110 auto-sizes File Name (bit 1)
// and Folder (bit 2).
void TDupGridView::SetAutoSizeColumns(std::uint32_t Mask) {
  // Every column stays resizable by hand, the auto-sized ones too.
  QHeaderView* header = horizontalHeader();
  for (int n = 0; n < DupGridColumnCount; ++n)
    if (header->sectionResizeMode(n) != QHeaderView::Interactive)
      header->setSectionResizeMode(n, QHeaderView::Interactive);
  FAutoSize = Mask;
  FitAutoSizeColumns();
}

// The base filter still runs, so the header keeps getting the mouse events.
bool TDupGridView::eventFilter(QObject* Watched, QEvent* Event) {
  // A resize while a mouse button is held on the header is the user's drag.
  if (Watched == horizontalHeader()->viewport()) {
    if (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick)
      FDragging = true;
    else if (Event->type() == QEvent::MouseButtonRelease)
      FDragging = false;
  }
  return TRowTableView::eventFilter(Watched, Event);
}

// While FFitting is set, widths the grid sets itself are not recorded as set or user widths. A
// width of 0, as in a hidden section, is never stored. The refit call returns at once during a
// fit.
void TDupGridView::SectionResized(int Column, int Width) {
  if (!FFitting && Column >= 0 && Column < DupGridColumnCount) {
    const auto i = static_cast<std::size_t>(Column);
    if (FDragging && (FAutoSize >> Column & 1u)) FUserWidth[i] = Width;
    if (Width > 0) FSetWidth[i] = Width;
  }
  FitAutoSizeColumns();
}

// With a set width of 300 and a minimum of 80: Need 150 gives 150, Need 500 gives 300, Need 40
// gives 80, and Need 0 gives 300. The set width is seeded from the current size the first time.
// FFitting keeps SectionResized from storing the fitted width as the set width.
void TDupGridView::FitToContent(int Column, int Need) {
  if (Column < 0 || Column >= DupGridColumnCount || (FAutoSize >> Column & 1u)) return;
  QHeaderView* header = horizontalHeader();
  if (header->isSectionHidden(Column)) return;
  const auto i = static_cast<std::size_t>(Column);
  if (FSetWidth[i] <= 0) FSetWidth[i] = header->sectionSize(Column);
  FFitted[i] = true;
  const int set = std::max(FSetWidth[i], FMinimumWidth[i]);
  const int width = Need <= 0 ? set : std::clamp(Need, FMinimumWidth[i], set);
  if (header->sectionSize(Column) == width) return;
  FFitting = true;
  header->resizeSection(Column, width);
  FFitting = false;
  FitAutoSizeColumns();
}

// The set width caps the measuring, so FolderColumnNeed can stop once a folder needs all of it.
void TDupGridView::FitFolderColumn() {
  const auto i = static_cast<std::size_t>(FolderColumn);
  const int cap = std::max(FSetWidth[i] > 0 ? FSetWidth[i] : horizontalHeader()->sectionSize(FolderColumn),
                           FMinimumWidth[i]);
  FitToContent(FolderColumn, FolderColumnNeed(cap));
}

// The bold face is used because a user-checked row is drawn bold and so is wider. Folders are
// deduplicated by the record's Folder string, but the display folder is what gets measured. The
// views point into records that outlive the loop.
int TDupGridView::FolderColumnNeed(int Cap) const {
  const auto* grid = qobject_cast<const TDupGridModel*>(model());
  if (!grid) return 0;
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  // Rows share few folders: each is measured once, and none once one needs all the room.
  std::unordered_set<std::string_view> measured;
  int need = 0;
  for (const TDupGridRow& row : grid->Rows()) {
    if (!row.Image || !measured.insert(row.Image->Folder).second) continue;
    need = std::max(need, TDupGridDelegate::TextCellWidth(
                              metrics, QString::fromStdString(row.Image->GetDisplayFolder())));
    if (need >= Cap) return Cap;
  }
  return need;
}

// A fitted column reports its set width, so a saved layout does not keep the narrower fitted
// width.
int TDupGridView::LayoutWidth(int Column, int Shown) const {
  if (Column < 0 || Column >= DupGridColumnCount) return Shown;
  const auto i = static_cast<std::size_t>(Column);
  return FFitted[i] && FSetWidth[i] > 0 ? FSetWidth[i] : Shown;
}

void TDupGridView::SetMinimumColumnWidth(int Column, int Width) {
  if (Column >= 0 && Column < DupGridColumnCount) FMinimumWidth[static_cast<std::size_t>(Column)] = Width;
}

// Suppose the viewport is 1000 wide, other columns use 640, and two columns are auto-sized: room
// 360 gives each 180. With room 361 the first gets 181 and the second 180. A fitted Folder column
// showing 150 of a set 300 adds 150 to given, raising each auto-sized column's floor to its
// minimum + 75. Widths may exceed the room; the grid then scrolls. Header sections beyond
// DupGridColumnCount count as used.
void TDupGridView::FitAutoSizeColumns() {
  if (FFitting || FAutoSize == 0 || !model()) return;
  FFitting = true;
  QHeaderView* header = horizontalHeader();
  std::vector<int> autos;
  int used = 0, given = 0;
  for (int n = 0; n < header->count(); ++n) {
    if (header->isSectionHidden(n)) continue;
    if (n < DupGridColumnCount && (FAutoSize >> n & 1u)) {
      autos.push_back(n);
      continue;
    }
    used += header->sectionSize(n);
    if (n < DupGridColumnCount && FFitted[static_cast<std::size_t>(n)])
      given += std::max(0, FSetWidth[static_cast<std::size_t>(n)] - header->sectionSize(n));
  }
  if (!autos.empty()) {
    const int count = static_cast<int>(autos.size());
    const int room = std::max(0, viewport()->width() - used);
    const int share = room / count;
    int rest = room - share * count;
    for (int n : autos) {
      const auto i = static_cast<std::size_t>(n);
      const int width =
          std::max({FMinimumWidth[i] + given / count, FUserWidth[i], share + (rest > 0 ? 1 : 0)});
      if (rest > 0) --rest;
      if (header->sectionSize(n) != width) header->resizeSection(n, width);
    }
  }
  FFitting = false;
}

// Ranges may overlap or come unordered, hence the sort and unique.
std::vector<int> TDupGridView::SelectedRows() const {
  std::vector<int> rows;
  if (!selectionModel()) return rows;
  // Ranges, not single indexes: a selection of every row stays one range.
  for (const QItemSelectionRange& range : selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

int TDupGridView::CurrentRow() const {
  const QModelIndex current = selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
  return current.isValid() ? current.row() : -1;
}

// The current column is kept, and the whole row is selected.
void TDupGridView::SelectOnly(int Row) {
  QItemSelectionModel* selection = selectionModel();
  if (!selection || !model()) return;
  if (Row < 0 || Row >= model()->rowCount()) {
    selection->clear();
    return;
  }
  const QModelIndex index = model()->index(Row, std::max(0, currentIndex().column()));
  selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index);
}

// Records are kept by pointer, so the place can be restored after SetRows or a sort, as long as
// the records still exist.
TDupGridView::TRecordPlace TDupGridView::RecordPlace() const {
  TRecordPlace place;
  const auto* grid = qobject_cast<const TDupGridModel*>(model());
  if (!grid) return place;
  place.Current = grid->Image(CurrentRow());
  place.Column = std::max(0, currentIndex().column());
  for (int row : SelectedRows())
    if (const TDImage* image = grid->Image(row)) place.Selected.push_back(image);
  return place;
}

// A run closes at the first row not wanted. Wanted rows 2, 3, 4 and 7 become the ranges 2 to 4 and
// 7 to 7. If the current record is no longer listed, the selection is still set but the current
// index is left alone.
void TDupGridView::RestoreRecordPlace(const TRecordPlace& Place) {
  const auto* grid = qobject_cast<const TDupGridModel*>(model());
  QItemSelectionModel* selection = selectionModel();
  if (!grid || !selection || (!Place.Current && Place.Selected.empty())) return;
  const std::unordered_set<const TDImage*> wanted(Place.Selected.begin(), Place.Selected.end());
  // Runs of selected rows as ranges: a selection of many rows stays a few ranges.
  QItemSelection rows;
  int current = -1, first = -1;
  const auto endRun = [&](int last) {
    if (first >= 0) rows.select(grid->index(first, 0), grid->index(last, DupGridColumnCount - 1));
    first = -1;
  };
  for (int row = 0; row < grid->rowCount(); ++row) {
    const TDImage* image = grid->Image(row);
    if (image && image == Place.Current) current = row;
    if (image && wanted.count(image) != 0) {
      if (first < 0) first = row;
    } else {
      endRun(row - 1);
    }
  }
  endRun(grid->rowCount() - 1);
  selection->select(rows, QItemSelectionModel::ClearAndSelect);
  if (current < 0) return;
  // NoUpdate moves the current index without changing the selection just made.
  selection->setCurrentIndex(grid->index(current, Place.Column), QItemSelectionModel::NoUpdate);
  // A sort can take the row far away; the user goes on where it is.
  scrollTo(grid->index(current, Place.Column));
}

// Space with Shift still counts as Space; with Ctrl or Alt it goes on to KeyDown and then the base
// view.
void TDupGridView::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Space && !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    emit SpaceKey();
    Event->accept();
    return;
  }
  if (KeyDown && KeyDown(Event)) {
    Event->accept();
    return;
  }
  TRowTableView::keyPressEvent(Event);
}

// The base view handles the event first, so the viewport already has its new width when the
// columns are refitted.
bool TDupGridView::viewportEvent(QEvent* Event) {
  const bool handled = TRowTableView::viewportEvent(Event);
  // The viewport also narrows when the vertical scroll bar appears, not only with the window.
  if (Event->type() == QEvent::Resize) FitAutoSizeColumns();
  return handled;
}
