// Keeping the grip in its parent's bottom-right corner as the parent resizes.
#include "ui/widgets/SizeGrip.h"

#include <QEvent>

TSizeGrip::TSizeGrip(QWidget* Parent) : QSizeGrip(Parent) {
  setObjectName(QStringLiteral("SizeGrip"));
  setAccessibleName(QStringLiteral("Size grip"));
  setFixedSize(sizeHint());
  setCursor(Qt::SizeFDiagCursor);
  if (Parent) Parent->installEventFilter(this);
  PlaceInCorner();
}

bool TSizeGrip::eventFilter(QObject* Watched, QEvent* Event) {
  // Anchored to the parent's right and bottom edges, above whatever the parent's layout places there.
  if (Watched == parentWidget() &&
      (Event->type() == QEvent::Resize || Event->type() == QEvent::LayoutRequest))
    PlaceInCorner();
  return QSizeGrip::eventFilter(Watched, Event);
}

void TSizeGrip::PlaceInCorner() {
  const QWidget* parent = parentWidget();
  if (!parent) return;
  move(parent->width() - width(), parent->height() - height());
  raise();
}
