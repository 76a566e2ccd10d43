#pragma once
// A size grip that sits in the bottom-right corner of its parent and resizes the window around it.
#include <QSizeGrip>

class TSizeGrip : public QSizeGrip {
  Q_OBJECT
 public:
  explicit TSizeGrip(QWidget* Parent);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void PlaceInCorner();
};
