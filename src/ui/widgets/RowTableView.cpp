// Tab out of the table, and the focus frame around the current row.
#include "ui/widgets/RowTableView.h"

#include <QHeaderView>
#include <QPainter>

#include "ui/widgets/ViewAccessibility.h"

namespace {

constexpr int FrameWidth = 2;

}  // namespace

TRowTableView::TRowTableView(QWidget* Parent) : QTableView(Parent) {
  InstallViewAccessibility();
  setTabKeyNavigation(false);
}

QRect TRowTableView::CurrentRowRect() const {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return {};
  const int row = current.row();
  return {-horizontalOffset(), rowViewportPosition(row), horizontalHeader()->length(), rowHeight(row)};
}

void TRowTableView::paintEvent(QPaintEvent* Event) {
  QTableView::paintEvent(Event);
  if (!hasFocus()) return;
  const QRect row = CurrentRowRect();
  if (row.isEmpty()) return;
  QPainter painter(viewport());
  // Darker than the selection, so it shows on a selected row as on the group colours.
  QPen pen(palette().color(QPalette::Active, QPalette::Highlight).darker(170), FrameWidth);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(row.adjusted(FrameWidth / 2, FrameWidth / 2, -FrameWidth / 2 - 1, -FrameWidth / 2 - 1));
}

void TRowTableView::UpdateRow(int Row) {
  if (Row < 0) return;
  viewport()->update(QRect(0, rowViewportPosition(Row), viewport()->width(), rowHeight(Row)));
}

void TRowTableView::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
  QTableView::currentChanged(Current, Previous);
  if (Previous.isValid()) UpdateRow(Previous.row());
  if (Current.isValid()) UpdateRow(Current.row());
}

void TRowTableView::focusInEvent(QFocusEvent* Event) {
  QTableView::focusInEvent(Event);
  viewport()->update();
}

void TRowTableView::focusOutEvent(QFocusEvent* Event) {
  QTableView::focusOutEvent(Event);
  viewport()->update();
}
