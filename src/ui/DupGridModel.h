#pragma once
// The duplicates grid's rows over the engine's file records. A row refers to its record and stores
// only what the grid fixes when the rows are built: the check box, the similarity percentage and the
// group number (with the group's colour). Every other cell text is computed from the record when it
// is asked for, so the rows never go stale against a renamed or re-read record.
#include <QAbstractTableModel>
#include <QColor>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TDImage;
enum TFileCheckState : std::uint8_t;

// Columns of the duplicates grid, by index (not screen position).
enum TDupGridColumn {
  CheckBoxColumn,
  FileNameColumn,
  FolderColumn,
  DurationColumn,
  BitRateColumn,
  SampleRateColumn,
  BitResColumn,
  FileSizeColumn,
  DateColumn,
  ProgressColumn,
  GroupColumn,
  DupGridColumnCount
};

struct TDupGridRow {
  TDImage* Image = nullptr;  // owned by the engine's file list
  std::int32_t GroupID = 0;
  TFileCheckState CheckState{};  // the box: ticked unless fcsUnchecked (the start)
  std::uint8_t Similarity = 0;   // whole percent
  std::uint8_t GroupColour = 0;  // 0 or 1: the parity of the group among the groups with rows
};

// Group colours and the blends of the user-check tint and the sorted column.
namespace DupGridColours {
const QColor EvenGroup(0xE0, 0xE0, 0xE0);
const QColor OddGroup(0xCC, 0xCC, 0xDD);
const QColor UserCheckTint(0x00, 0x80, 0x00);
const QColor InactiveSelection(0x80, 0x80, 0x80);
constexpr int UserCheckAmount = 25;
constexpr int SortedAmount = 15;
// Each channel (A * Amount + B * (255 - Amount)) div 256.
QColor Blend(const QColor& B, const QColor& A, int Amount);
}  // namespace DupGridColours

// Cell texts of a record by column (empty for the check box, similarity and group columns, which the
// row stores).
namespace DupGridText {
QString Duration(std::int32_t Seconds);
QString BitResolution(std::int32_t BitsPerSample, int Channels);
// The local last-write time; empty when no file is there any more or the time cannot be shown.
QString Date(const TDImage& Image);
QString Cell(const TDImage& Image, int Column);
}  // namespace DupGridText

class TDupGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TDupGridModel(QObject* Parent = nullptr);

  // ---- what other parts of the window read and write
  const TDupGridRow& Row(int Row) const { return FRows[static_cast<std::size_t>(Row)]; }
  const std::vector<TDupGridRow>& Rows() const { return FRows; }
  bool IsRow(int Row) const { return Row >= 0 && Row < static_cast<int>(FRows.size()); }
  // The record of a row, or null outside the rows.
  TDImage* Image(int Row) const { return IsRow(Row) ? FRows[static_cast<std::size_t>(Row)].Image : nullptr; }
  // Writes the state into the record and the row's box together and repaints the row.
  void SetCheckState(int Row, TFileCheckState State);
  // Writes states of many rows (NewState answers each record's new state) and repaints once; true when
  // any state changed. No change signal is raised: a bulk command is not a click.
  bool SetCheckStates(const std::vector<int>& Rows,
                      const std::function<TFileCheckState(const TDImage&)>& NewState);
  // Repaints a row whose record changed (a new name).
  void RowChanged(int Row) {
    if (IsRow(Row)) RowsChanged(Row, Row);
  }

  // ---- building, removing and ordering rows
  void SetRows(std::vector<TDupGridRow> Rows);
  void Clear() { SetRows({}); }
  // Removes the rows Drop picks, keeping the order of the others. Records and groups are not touched.
  void RemoveRowsIf(const std::function<bool(const TDupGridRow&)>& Drop);
  // Orders the rows by Less (a strict weak ordering), keeping equal rows in their order.
  void SortRows(const std::function<bool(const TDupGridRow&, const TDupGridRow&)>& Less);

  // ---- how cells look; the view's delegate reads the same
  // The sorted column (darker cells), or -1.
  void SetSortedColumn(int Column);
  int SortedColumn() const { return FSortedColumn; }
  // The cell colour of a row: its group's, tinted when the file is user-checked and the settings ask.
  QColor RowColour(int Row) const;
  bool IsBold(int Row, int Column) const;

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  // A check box set through the view (a click): the box changes and CheckBoxChanged is raised.
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  bool removeRows(int Row, int Count, const QModelIndex& Parent = {}) override;

  static const char* const Headers[DupGridColumnCount];
  static Qt::Alignment Alignment(int Column);

 signals:
  // The user ticked or cleared the box of a row.
  void CheckBoxChanged(int Row, bool Ticked);

 private:
  void RowsChanged(int First, int Last);
  std::vector<TDupGridRow> FRows;
  int FSortedColumn = -1;
};
