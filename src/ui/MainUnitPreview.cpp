// The preview page in the window: it follows the grid's current row, and its Play plays that row.
#include <QEvent>
#include <QItemSelectionModel>

#include "ui/GridGuards.h"
#include "ui/MainUnit.h"
#include "ui/player/PreviewBinding.h"
#include "ui/player/PreviewPage.h"

namespace {

// Follows the grid's current row through whichever selection model the grid has now.
void ConnectGridRows(TMainForm& Form) {
  TPreviewBinding& binding = *Form.PreviewBinding;
  QItemSelectionModel* selection = Form.DupGrid->selectionModel();
  if (binding.Selection == selection) return;
  QObject::disconnect(binding.SelectionChanged);
  binding.Selection = selection;
  if (!selection) return;
  binding.SelectionChanged = QObject::connect(
      selection, &QItemSelectionModel::currentRowChanged, &binding, [&Form](const QModelIndex& Now) {
        Guarded(
            &Form, [&] { Form.DupGridSelectCell(Now.row()); }, "Unexpected error in the preview.");
      });
  Form.DupGridSelectCell(selection->currentIndex().row());
}

}  // namespace

void TMainForm::SetupPreviewPage() {
  PreviewBinding = std::make_unique<TPreviewBinding>();
  TPreviewBinding* b = PreviewBinding.get();
  PreviewPage->CurrentFile = [this]() -> TDImage* {
    const int row = DupGrid->currentIndex().row();
    return row >= 0 ? DupGridImage(row) : nullptr;
  };
  const auto hasSelection = [this] {
    const QItemSelectionModel* selection = DupGrid->selectionModel();
    return selection && selection->hasSelection();
  };
  PreviewPage->HasSelection = hasSelection;
  PreviewPage->PlayCurrentRow = [this, hasSelection] {
    DupGridCellDblClick(hasSelection() ? DupGrid->CurrentRow() : -1);
  };
  PreviewPage->Setup(StatusBar);

  // A new model gives the grid a new selection model, made as the grid's child.
  b->Hook(DupGrid, [this](QEvent* Event) {
    if (Event->type() == QEvent::ChildAdded)
      QMetaObject::invokeMethod(
          PreviewBinding.get(), [this] { ConnectGridRows(*this); }, Qt::QueuedConnection);
    return false;
  });
  ConnectGridRows(*this);
}

void TMainForm::DupGridSelectCell(int Row) { PreviewPage->ShowFile(Row >= 0 ? DupGridImage(Row) : nullptr); }
