/*
 * Adapts a QWidget to the placement interface and adds helpers that centre a window, test whether
 * it is visible on a screen, and load PNG resources. The setters each move or resize along one
 * axis and keep the other coordinate.
 */
#include "platform/widgets/WindowPlacement.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// Returns left, top, right, bottom: frame position plus widget size, so a window at (100,50) sized
// 800x600 gives {100,50,900,650}.
TPlacementRect QtPlacementForm::Bounds() const {
  const QPoint p = Widget_->pos();
  return {p.x(), p.y(), p.x() + Widget_->width(), p.y() + Widget_->height()};
}

bool QtPlacementForm::IsMaximized() const { return Widget_->isMaximized(); }

void QtPlacementForm::Maximize() { Widget_->setWindowState(Widget_->windowState() | Qt::WindowMaximized); }

void QtPlacementForm::SetLeft(int left) { Widget_->move(left, Widget_->pos().y()); }

void QtPlacementForm::SetTop(int top) { Widget_->move(Widget_->pos().x(), top); }

void QtPlacementForm::SetWidth(int width) { Widget_->resize(width, Widget_->height()); }

void QtPlacementForm::SetHeight(int height) { Widget_->resize(Widget_->width(), height); }

// Unlike Bounds, the last two fields hold the virtual desktop's width and height. It is an empty
// rect when there is no primary screen.
TPlacementRect QtPlacementForm::Desktop() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect v = screen->virtualGeometry();
  return {v.left(), v.top(), v.width(), v.height()};
}

// Both rects are passed as left, top, right, bottom. The size is applied before the position.
void CenterFormOnWorkArea(QWidget* form) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!form || !screen) return;
  const QRect work = screen->availableGeometry();
  const QPoint p = form->pos();
  const TPlacementRect r =
      CenterRectOnWorkArea({p.x(), p.y(), p.x() + form->width(), p.y() + form->height()},
                           {work.left(), work.top(), work.left() + work.width(), work.top() + work.height()});
  form->resize(r.Right - r.Left, r.Bottom - r.Top);
  form->move(r.Left, r.Top);
}

// The frame geometry includes the title bar; any overlap with any screen counts.
bool IsOnAnyScreen(const QWidget* form) {
  const QRect frame = form->frameGeometry();
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->geometry().intersects(frame)) return true;
  return false;
}

// Tries the three names in order and returns the first that exists; returns a null pixmap when
// none does.
QPixmap LoadPngResource(const QString& resourceName) {
  for (const QString& path :
       {":/" + resourceName, ":/" + resourceName + ".png", ":/images/" + resourceName + ".png"})
    if (QFile::exists(path)) return QPixmap(path, "PNG");
  return QPixmap();
}
