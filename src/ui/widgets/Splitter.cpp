// The splitter bar's sizing by mouse, its limits, its painting and the events it raises.
#include "ui/widgets/Splitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

// The thickness is fixed across the bar: its width for a left or right alignment, where the bar is
// an upright strip, else its height. Mouse tracking sends move events with no button held, so
// LastMousePos stays current.
TSplitter::TSplitter(TAlign Align, int Thickness, QWidget* Control, QWidget* Parent)
    : QWidget(Parent), FAlign(Align), FControl(Control), FColor(palette().color(QPalette::Window)) {
  const bool vertical = Align == TAlign::alLeft || Align == TAlign::alRight;
  if (vertical) {
    setFixedWidth(Thickness);
    setCursor(Qt::SplitHCursor);
  } else {
    setFixedHeight(Thickness);
    setCursor(Qt::SplitVCursor);
  }
  setMouseTracking(true);
}

void TSplitter::SetColor(const QColor& Value) {
  FColor = Value;
  update();
}

// After SetControlSize(200) the minimum and maximum width are both 200, so this reports 200 even
// before the layout has resized the control and width() still holds the old value.
int TSplitter::ControlSize() const {
  if (!FControl) return 0;
  // A size the splitter set is the control's fixed size, valid before the layout has run.
  switch (FAlign) {
    case TAlign::alLeft:
    case TAlign::alRight:
      return FControl->minimumWidth() == FControl->maximumWidth() ? FControl->maximumWidth()
                                                                  : FControl->width();
    case TAlign::alTop:
    case TAlign::alBottom:
      return FControl->minimumHeight() == FControl->maximumHeight() ? FControl->maximumHeight()
                                                                    : FControl->height();
    default:
      return 0;
  }
}

void TSplitter::SetControlSize(int Size) {
  if (!FControl) return;
  // The layout keeps the control's outer edge in place, so only the inner edge moves.
  switch (FAlign) {
    case TAlign::alLeft:
    case TAlign::alRight:
      FControl->setFixedWidth(Size);
      break;
    case TAlign::alTop:
    case TAlign::alBottom:
      FControl->setFixedHeight(Size);
      break;
    default:
      break;
  }
}

// The largest size keeps MinSize for the other side of the parent. Example: parent 800 wide, bar
// 5, MinSize 30 gives 795 - 30 = 765. It never drops below MinSize, which keeps the clamp's range
// in order; without a parent the size is almost unlimited.
int TSplitter::MaxSize() const {
  const QWidget* parent = parentWidget();
  if (!parent) return 1 << 20;
  const bool vertical = FAlign == TAlign::alLeft || FAlign == TAlign::alRight;
  const int extent = vertical ? parent->width() - width() : parent->height() - height();
  return std::max(MinSize, extent - MinSize);
}

// The bevel is a light line on the left or top edge and a mid-tone line on the opposite edge.
void TSplitter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), FColor);
  if (Beveled) {
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(rect().topLeft(), FAlign == TAlign::alLeft || FAlign == TAlign::alRight ? rect().bottomLeft()
                                                                                       : rect().topRight());
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(rect().bottomRight(), FAlign == TAlign::alLeft || FAlign == TAlign::alRight
                                         ? rect().topRight()
                                         : rect().bottomLeft());
  }
  if (OnPaint) OnPaint(this, p);
}

// The press point is kept in screen coordinates: the bar moves as the control resizes, so a point
// local to the bar would shift under the mouse.
void TSplitter::StartSizing(const QPoint& global) {
  FSizing = FControl != nullptr;
  FDownPos = global;
  FDownSize = ControlSize();
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
  FLastMousePos = event->position().toPoint();
  if (event->button() != Qt::LeftButton) return;
  FClicked = true;
  StartSizing(event->globalPosition().toPoint());
}

void TSplitter::mouseDoubleClickEvent(QMouseEvent* event) {
  FLastMousePos = event->position().toPoint();
  if (event->button() != Qt::LeftButton) return;
  // A double click is no click: only the double-click event runs, then the release ends the sizing.
  FClicked = false;
  StartSizing(event->globalPosition().toPoint());
  if (OnDblClick) OnDblClick(this);
}

// The size grows when the mouse moves away from the aligned side. Example: alRight, FDownSize 200,
// mouse 50 pixels to the right gives 200 - 50 = 150.
void TSplitter::mouseMoveEvent(QMouseEvent* event) {
  FLastMousePos = event->position().toPoint();
  if (!FSizing) return;
  const QPoint delta = event->globalPosition().toPoint() - FDownPos;
  int size = FDownSize;
  switch (FAlign) {
    case TAlign::alLeft:
      size += delta.x();
      break;
    case TAlign::alRight:
      size -= delta.x();
      break;
    case TAlign::alTop:
      size += delta.y();
      break;
    case TAlign::alBottom:
      size -= delta.y();
      break;
    default:
      return;
  }
  size = std::clamp(size, MinSize, MaxSize());
  // An unchanged size skips the handler, so OnCanResize hears only real changes; the handler may
  // alter NewSize or refuse it.
  if (size == ControlSize()) return;
  bool accept = true;
  if (OnCanResize) OnCanResize(this, size, accept);
  if (accept) SetControlSize(size);
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
  FLastMousePos = event->position().toPoint();
  if (event->button() != Qt::LeftButton) return;
  // A click counts only when the release lands inside the bar; after a double click FClicked is
  // false, so that release is no click.
  if (FClicked && rect().contains(FLastMousePos) && OnClick) OnClick(this);
  FClicked = false;
  if (!FSizing) return;
  FSizing = false;
  // The move event runs after every press on the bar, also when the mouse did not move.
  if (OnMoved) OnMoved(this);
}

void TSplitter::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TSplitter::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (OnMouseLeave) OnMouseLeave(this);
}
