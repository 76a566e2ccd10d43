#pragma once
// Window chores of the path and system helpers and the registry placement, for Qt windows.
#include <QPixmap>
#include <QString>

#include "engine/Utils.h"

class QWidget;

// A window as the placement routines see it: frame position and window size.
class QtPlacementForm : public IPlacementForm {
 public:
  QtPlacementForm(QWidget* widget, std::string name) : Widget_(widget), Name_(std::move(name)) {}
  std::string Name() const override { return Name_; }
  TPlacementRect Bounds() const override;
  bool IsMaximized() const override;
  void Maximize() override;
  void SetLeft(int left) override;
  void SetTop(int top) override;
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  TPlacementRect Desktop() const override;

 private:
  QWidget* Widget_;
  std::string Name_;
};

// Grows the window to the primary screen's work area where it is smaller and centres it there.
void CenterFormOnWorkArea(QWidget* form);
// True when some part of the window lies on a screen.
bool IsOnAnyScreen(const QWidget* form);
// A picture of the program's resources: ":/<name>", ":/<name>.png" or ":/images/<name>.png".
QPixmap LoadPngResource(const QString& resourceName);
