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
  // A box that Space ticks is framed too, so that the user sees which of the row's boxes it is.
  const QRect box = CurrentBoxRect();
  if (box.isEmpty()) return;
  pen.setWidth(1);
  pen.setStyle(Qt::DotLine);
  painter.setPen(pen);
  painter.drawRect(box.adjusted(FrameWidth + 1, FrameWidth + 1, -FrameWidth - 2, -FrameWidth - 2));
}

QRect TRowTableView::CurrentBoxRect() const {
  const QModelIndex current = currentIndex();
  if (!current.isValid() || !(current.flags() & Qt::ItemIsUserCheckable)) return {};
  return visualRect(current);
}

void TRowTableView::UpdateRow(int Row) {
  if (Row < 0) return;
  viewport()->update(QRect(0, rowViewportPosition(Row), viewport()->width(), rowHeight(Row)));
}

void TRowTableView::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
  // Past the table's own notice, which tells of the current cell as focused wherever the focus is.
  QAbstractItemView::currentChanged(Current, Previous);
  ViewAccessibility::CurrentChanged(this);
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
