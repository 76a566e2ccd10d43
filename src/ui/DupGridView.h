#pragma once
// The duplicates grid's table view: whole-row multi-selection, Space on the current row, and
// auto-sized columns that share the room the other columns leave without going below a width that
// keeps their caption whole, nor below a width the user has dragged them to. A column fitted to its
// texts hands the auto-sized ones what its texts do not need.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/DupGridModel.h"
#include "ui/widgets/RowTableView.h"

class TDupGridView : public TRowTableView {
  Q_OBJECT
 public:
  explicit TDupGridView(QWidget* Parent = nullptr);

  // Bit n set: column n is auto-sized. The user can still drag it wider; it then keeps at least that
  // width, and the grid scrolls.
  void SetAutoSizeColumns(std::uint32_t Mask);
  std::uint32_t AutoSizeColumns() const { return FAutoSize; }
  // The smallest width an auto-sized column is given.
  void SetMinimumColumnWidth(int Column, int Width);
  // Shares the width the other visible columns leave among the auto-sized ones, and what fitted
  // columns gave up (also where the columns are wider than the grid, which then scrolls).
  void FitAutoSizeColumns();
  // Makes Column (one not auto-sized) no wider than Need, its widest text, where it was set wider (by
  // the user, a stored layout or the defaults), never narrower than its smallest width; a Need of 0
  // (no rows) gives it back its set width.
  void FitToContent(int Column, int Need);
  // The width a column was set to, which a layout keeps: for a fitted column not the narrower width
  // it shows, for the others Shown.
  int LayoutWidth(int Column, int Shown) const;
  // Fits the folder column to the width its rows' folders need, in the bold face of a hand check.
  void FitFolderColumn();

  // The rows the grid marks as selected, ascending.
  std::vector<int> SelectedRows() const;
  // The current row, or -1.
  int CurrentRow() const;
  // Makes Row current and the only selected row; -1 leaves no row current or selected.
  void SelectOnly(int Row);
  // The records of the current row (and the current column) and of the selected rows, to find them
  // again when the rows have been made anew.
  struct TRecordPlace {
    const TDImage* Current = nullptr;
    int Column = 0;
    std::vector<const TDImage*> Selected;
  };
  TRecordPlace RecordPlace() const;
  // Makes the rows of those records current and selected, where they are still listed.
  void RestoreRecordPlace(const TRecordPlace& Place);

  // The window's keys of the grid, offered each key after Space; true consumes it.
  std::function<bool(QKeyEvent*)> KeyDown;

 signals:
  // Space on the grid: the current row's check is to be toggled.
  void SpaceKey();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  bool viewportEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void SectionResized(int Column, int Width);
  // The width the folder column needs to show every row's folder whole, or Cap when that is less; 0
  // without rows.
  int FolderColumnNeed(int Cap) const;
  std::uint32_t FAutoSize = 0;
  std::array<int, DupGridColumnCount> FMinimumWidth{};
  // The width the user dragged an auto-sized column to (0: none).
  std::array<int, DupGridColumnCount> FUserWidth{};
  // The width a column was last set to other than by fitting, and whether it has been fitted.
  std::array<int, DupGridColumnCount> FSetWidth{};
  std::array<bool, DupGridColumnCount> FFitted{};
  bool FFitting = false;
  bool FDragging = false;
};
