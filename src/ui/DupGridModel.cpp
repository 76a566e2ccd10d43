// The grid's cell texts and colours, the table model over the rows, and check states set by row.
#include "ui/DupGridModel.h"

#include <sys/stat.h>

#include <QFont>
#include <algorithm>

#include "engine/base/FileTimes.h"
#include "engine/base/Text.h"
#include "engine/results/DImage.h"
#include "engine/settings/SettingsUnit.h"
#include "ui/widgets/ViewAccessibility.h"

// Weights A by Amount and B by 255 - Amount, then divides by 256. For example, EvenGroup's red 224
// blended with the user-check tint's red 0 at 25 gives (0*25 + 224*230)/256 = 201. Its green gives
// (128*25 + 224*230)/256 = 213. The result takes no alpha from either colour, so it is opaque.
QColor DupGridColours::Blend(const QColor& B, const QColor& A, int Amount) {
  const auto mix = [Amount](int a, int b) { return (a * Amount + b * (255 - Amount)) / 256; };
  return QColor(mix(A.red(), B.red()), mix(A.green(), B.green()), mix(A.blue(), B.blue()));
}

// For example, 3725 seconds gives 62 minutes and 5 seconds, which reads "62:05".
QString DupGridText::Duration(std::int32_t Seconds) {
  // Minutes are not folded into hours: an hour reads 60:00.
  return QStringLiteral("%1:%2").arg(Seconds / 60).arg(Seconds % 60, 2, 10, QLatin1Char('0'));
}

// A channel count other than 1 or 2 is shown as a number: 24 bits and 6 channels read "24 bit
// (6ch)".
QString DupGridText::BitResolution(std::int32_t BitsPerSample, int Channels) {
  const QString bits = QString::number(BitsPerSample);
  if (Channels == 1) return bits + QStringLiteral(" bit (mono)");
  if (Channels == 2) return bits + QStringLiteral(" bit (stereo)");
  return bits + QStringLiteral(" bit (%1ch)").arg(Channels);
}

// The stat call only checks that the file still exists. The time shown is the record's stored
// LastWriteTime, not the modification time stat returns.
QString DupGridText::Date(const TDImage& Image) {
  // Asked on every paint: a file deleted since the scan shows no date rather than a stale one.
  struct stat st {};
  if (::stat(Image.GetFullName().c_str(), &st) != 0) return {};
  const std::string text = FileTimeToStr(Image.LastWriteTime);
  // A time that cannot be shown leaves the cell empty; inventing "now" would mislead the date rules.
  return text == "Unknown." ? QString() : QString::fromStdString(text);
}

// The check box, similarity and group columns, and any unknown index, fall to the default and give
// an empty text. Bit rate and sample rate are bare numbers with no unit.
QString DupGridText::Cell(const TDImage& Image, int Column) {
  switch (Column) {
    case FileNameColumn:
      return QString::fromStdString(Image.Name);
    case FolderColumn:
      return QString::fromStdString(Image.GetDisplayFolder());
    case DurationColumn:
      return Duration(Image.Duration);
    case BitRateColumn:
      return QString::number(Image.BitRate);
    case SampleRateColumn:
      return QString::number(Image.SampleRate);
    case BitResColumn:
      return BitResolution(Image.BitsPerSample, Image.Channels);
    case FileSizeColumn:
      return QString::fromStdString(FormatByteSize(Image.Size));
    case DateColumn:
      return Date(Image);
    default:
      return {};
  }
}

// The entries follow TDupGridColumn's order. The check box column has an empty caption, and
// headerData gives it the accessible text "Checked" instead.
const char* const TDupGridModel::Headers[DupGridColumnCount] = {
    "",          "File Name", "Folder",     "Duration", "Bit Rate", "Sample Rate", "Bit Resolution",
    "File Size", "Date/Time", "Similarity", "Group"};

// Names and folders are left-aligned, size and date right-aligned, and every other column centred.
Qt::Alignment TDupGridModel::Alignment(int Column) {
  switch (Column) {
    case FileNameColumn:
    case FolderColumn:
      return Qt::AlignLeft | Qt::AlignVCenter;
    case FileSizeColumn:
    case DateColumn:
      return Qt::AlignRight | Qt::AlignVCenter;
    default:
      return Qt::AlignCenter;
  }
}

TDupGridModel::TDupGridModel(QObject* Parent) : QAbstractTableModel(Parent) {}

// The model is flat: only the invalid root index has rows or columns.
int TDupGridModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TDupGridModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : DupGridColumnCount;
}

// Row must be in range, because this is not checked here. A nonzero GroupColour picks OddGroup.
// The tint follows the record's own check state, not the row's copy, and a null Settings leaves
// the group colour untinted.
QColor TDupGridModel::RowColour(int Row) const {
  const TDupGridRow& r = FRows[static_cast<std::size_t>(Row)];
  QColor c = r.GroupColour ? DupGridColours::OddGroup : DupGridColours::EvenGroup;
  if (Settings && Settings->ShowUserCheckedColor && r.Image && r.Image->CheckState == fcsUserChecked)
    c = DupGridColours::Blend(c, DupGridColours::UserCheckTint, DupGridColours::UserCheckAmount);
  return c;
}

bool TDupGridModel::IsBold(int Row, int Column) const {
  // Auto-checked rows are never bold; the box and the bar keep their own face.
  if (Column == CheckBoxColumn || Column == ProgressColumn || !IsRow(Row)) return false;
  const TDImage* image = FRows[static_cast<std::size_t>(Row)].Image;
  return Settings && Settings->ShowUserCheckedBold && image && image->CheckState == fcsUserChecked;
}

// The similarity and group columns answer with numbers the row stores. Every other display text is
// computed from the record on each call.
QVariant TDupGridModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || !IsRow(Index.row())) return {};
  const TDupGridRow& r = FRows[static_cast<std::size_t>(Index.row())];
  const int column = Index.column();
  switch (Role) {
    case Qt::DisplayRole:
      if (column == ProgressColumn) return static_cast<int>(r.Similarity);
      if (column == GroupColumn) return r.GroupID;
      return r.Image ? DupGridText::Cell(*r.Image, column) : QVariant();
    case Qt::CheckStateRole:
      // Any state other than zero shows ticked, so an auto check and a user check look alike here.
      if (column == CheckBoxColumn) return r.CheckState ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::AccessibleTextRole:
      // A box is read with the file it checks, a group number with what it counts.
      if (column == CheckBoxColumn && r.Image) return QString::fromStdString(r.Image->Name);
      if (column == GroupColumn) return QStringLiteral("Group %1").arg(r.GroupID);
      return {};
    case Qt::AccessibleDescriptionRole:
      // and with the rest of its row: Left and Right jump between groups, so the focus stays in the
      // box column, and two copies of one name differ in their folders.
      if (column != CheckBoxColumn || !r.Image) return {};
      return ViewAccessibility::RowDescription(
          {{QString::fromLatin1(Headers[FolderColumn]), QString::fromStdString(r.Image->GetDisplayFolder())},
           {QString::fromLatin1(Headers[ProgressColumn]), QString::number(r.Similarity) + QLatin1Char('%')},
           {QString::fromLatin1(Headers[GroupColumn]), QString::number(r.GroupID)}});
    case Qt::TextAlignmentRole:
      return static_cast<int>(Alignment(column));
    // The sorted column is darkened toward black. EvenGroup's 224 becomes 224*240/256 = 210 in
    // each channel.
    case Qt::BackgroundRole: {
      QColor c = RowColour(Index.row());
      if (column == FSortedColumn) c = DupGridColours::Blend(c, Qt::black, DupGridColours::SortedAmount);
      return c;
    }
    // The returned font sets only boldness. An empty answer leaves the view's own font.
    case Qt::FontRole:
      if (IsBold(Index.row(), column)) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    case Qt::ToolTipRole:
      // The whole text of a cell that may be cut: the name's full path, the whole folder.
      if (!r.Image) return {};
      if (column == FileNameColumn) return QString::fromStdString(r.Image->GetDisplayFullName());
      if (column == FolderColumn) return QString::fromStdString(r.Image->GetDisplayFolder());
      return {};
    default:
      return {};
  }
}

// Rows are numbered from 1 in the vertical header.
QVariant TDupGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Vertical) {
    // The row number drawn before the name, and the group the row belongs to.
    if (!IsRow(Section)) return {};
    if (Role == Qt::DisplayRole) return Section + 1;
    if (Role == Qt::AccessibleDescriptionRole)
      return QStringLiteral("Group %1").arg(FRows[static_cast<std::size_t>(Section)].GroupID);
    return {};
  }
  if (Section < 0 || Section >= DupGridColumnCount) return {};
  if (Role == Qt::DisplayRole) return QString::fromLatin1(Headers[Section]);
  if (Role == Qt::InitialSortOrderRole) return static_cast<int>(Qt::AscendingOrder);
  if (Role == Qt::AccessibleTextRole && Section == CheckBoxColumn) return QStringLiteral("Checked");
  return {};
}

// No cell is editable: only the box column can be checked, and every cell can be selected.
Qt::ItemFlags TDupGridModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (Index.column() == CheckBoxColumn) f |= Qt::ItemIsUserCheckable;
  return f;
}

// Any nonzero check value, Checked or PartiallyChecked, becomes fcsUserChecked. Only the row's box
// is written here, not the record's state.
bool TDupGridModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (Role != Qt::CheckStateRole || Index.column() != CheckBoxColumn || !IsRow(Index.row())) return false;
  const bool ticked = static_cast<Qt::CheckState>(Value.toInt()) != Qt::Unchecked;
  FRows[static_cast<std::size_t>(Index.row())].CheckState = ticked ? fcsUserChecked : fcsUnchecked;
  RowsChanged(Index.row(), Index.row());
  emit CheckBoxChanged(Index.row(), ticked);
  return true;
}

// No roles are named, so every role of every cell in the rows is refreshed.
void TDupGridModel::RowsChanged(int First, int Last) {
  // Colour and face follow the state, so the whole row repaints.
  emit dataChanged(index(First, 0), index(Last, DupGridColumnCount - 1));
}

// An out-of-range row is ignored. A row without a record still gets its box set.
void TDupGridModel::SetCheckState(int Row, TFileCheckState State) {
  if (!IsRow(Row)) return;
  TDupGridRow& r = FRows[static_cast<std::size_t>(Row)];
  if (r.Image) r.Image->CheckState = State;
  r.CheckState = State;
  RowsChanged(Row, Row);
}

// The result compares against the record's state, not the row's. One dataChanged covers the lowest
// to the highest row touched, including untouched rows between them. Rows {7, 2, 5} repaint rows 2
// to 7. A row listed twice has NewState called twice.
bool TDupGridModel::SetCheckStates(const std::vector<int>& Rows,
                                   const std::function<TFileCheckState(const TDImage&)>& NewState) {
  bool changed = false;
  int first = -1, last = -1;
  for (int row : Rows) {
    if (!IsRow(row)) continue;
    TDupGridRow& r = FRows[static_cast<std::size_t>(row)];
    if (!r.Image) continue;
    const TFileCheckState state = NewState(*r.Image);
    changed = changed || state != r.Image->CheckState;
    r.Image->CheckState = state;
    r.CheckState = state;
    first = first < 0 ? row : std::min(first, row);
    last = std::max(last, row);
  }
  if (first >= 0) RowsChanged(first, last);
  return changed;
}

// The reset invalidates every index and the selection. shrink_to_fit gives back spare capacity
// left by the moved-in vector.
void TDupGridModel::SetRows(std::vector<TDupGridRow> Rows) {
  beginResetModel();
  FRows = std::move(Rows);
  FRows.shrink_to_fit();
  endResetModel();
}

// Each run of consecutive picked rows goes in one removeRows call. With rows 1, 2, 3 and 6 picked
// out of 8, row 6 is removed first, then rows 1 to 3. The row just above a run is asked again when
// the outer loop reaches it, so Drop must give the same answer each time.
void TDupGridModel::RemoveRowsIf(const std::function<bool(const TDupGridRow&)>& Drop) {
  // From the last run of rows to the first, so the indexes still to come stay valid.
  int row = static_cast<int>(FRows.size()) - 1;
  while (row >= 0) {
    if (!Drop(FRows[static_cast<std::size_t>(row)])) {
      --row;
      continue;
    }
    int first = row;
    while (first > 0 && Drop(FRows[static_cast<std::size_t>(first - 1)])) --first;
    removeRows(first, row - first + 1);
    row = first - 1;
  }
}

// Rows outside 0 to rowCount, or a Count of 0, give false and remove nothing.
bool TDupGridModel::removeRows(int Row, int Count, const QModelIndex& Parent) {
  if (Parent.isValid() || Count <= 0 || Row < 0 || Row + Count > rowCount()) return false;
  beginRemoveRows({}, Row, Row + Count - 1);
  FRows.erase(FRows.begin() + Row, FRows.begin() + Row + Count);
  endRemoveRows();
  return true;
}

// An order of old indexes is sorted, not the rows themselves, so newRow can map each old row to
// its new place. With rows A, B, C sorting to C, A, B, order is [2, 0, 1]. An index on old row 0
// then moves to row 1.
void TDupGridModel::SortRows(const std::function<bool(const TDupGridRow&, const TDupGridRow&)>& Less) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Persistent indexes (the current row, the selection) follow their records.
  const QModelIndexList before = persistentIndexList();
  std::vector<std::size_t> order(FRows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [this, &Less](std::size_t a, std::size_t b) { return Less(FRows[a], FRows[b]); });
  std::vector<TDupGridRow> sorted;
  sorted.reserve(FRows.size());
  std::vector<int> newRow(FRows.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    newRow[order[i]] = static_cast<int>(i);
    sorted.push_back(FRows[order[i]]);
  }
  FRows = std::move(sorted);
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& i : before)
    after.append(index(newRow[static_cast<std::size_t>(i.row())], i.column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Only the background changes, so only that role is refreshed, across every cell. This covers both
// the old sorted column and the new one. A value of -1 turns the shading off.
void TDupGridModel::SetSortedColumn(int Column) {
  if (Column == FSortedColumn) return;
  FSortedColumn = Column;
  if (!FRows.empty())
    emit dataChanged(index(0, 0), index(rowCount() - 1, DupGridColumnCount - 1), {Qt::BackgroundRole});
}
