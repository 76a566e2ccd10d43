#pragma once
// A table of whole rows, as the window's lists are: Tab leaves it for the next control while the
// arrows move inside it, and the current row wears a focus frame while the table has the focus, so
// a keyboard user sees where Space will act and not only what is selected.
#include <QTableView>

class TRowTableView : public QTableView {
  Q_OBJECT
 public:
  explicit TRowTableView(QWidget* Parent = nullptr);

  // The rectangle, in the viewport, of the current row's visible cells; empty without a current row.
  QRect CurrentRowRect() const;
  // The rectangle, in the viewport, of the current cell when it holds a check box; else empty.
  QRect CurrentBoxRect() const;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;

 private:
  void UpdateRow(int Row);
};
