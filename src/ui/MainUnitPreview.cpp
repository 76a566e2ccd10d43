// The preview page in the window: it follows the grid's current row, and its Play plays that row.
#include <QItemSelectionModel>

#include "ui/GridGuards.h"
#include "ui/MainUnit.h"
#include "ui/player/PreviewBinding.h"
#include "ui/player/PreviewPage.h"

void TMainForm::SetupPreviewPage() {
  PreviewBinding = std::make_unique<TPreviewBinding>();
  PreviewPage->CurrentFile = [this]() -> TDImage* {
    const int row = DupGrid->currentIndex().row();
    return row >= 0 ? DupGridImage(row) : nullptr;
  };
  const auto hasSelection = [this] { return DupGrid->selectionModel()->hasSelection(); };
  PreviewPage->HasSelection = hasSelection;
  PreviewPage->PlayCurrentRow = [this, hasSelection] {
    DupGridCellDblClick(hasSelection() ? DupGrid->CurrentRow() : -1);
  };
  PreviewPage->Setup(StatusBar);

  // The grid keeps its one model, and so its selection model, for the window's life.
  QItemSelectionModel* selection = DupGrid->selectionModel();
  connect(selection, &QItemSelectionModel::currentRowChanged, PreviewBinding.get(),
          [this](const QModelIndex& Now) { Guarded(this, [&] { DupGridSelectCell(Now.row()); }); });
  DupGridSelectCell(selection->currentIndex().row());
}

void TMainForm::DupGridSelectCell(int Row) { PreviewPage->ShowFile(Row >= 0 ? DupGridImage(Row) : nullptr); }
