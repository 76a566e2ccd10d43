#pragma once
// Where windows stand: their placement stored in the registry, and the window chores around it.
#include <QPixmap>
#include <QString>
#include <cstdint>
#include <string>

#include "platform/RegistryHive.h"

class QWidget;

struct TPlacementRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The window side of a placement; the UI implements it over a QWidget.
class IPlacementForm {
 public:
  virtual ~IPlacementForm() = default;
  virtual std::string Name() const = 0;       // the value name ("MainForm", "BrowseForm")
  virtual TPlacementRect Bounds() const = 0;  // left, top, right, bottom
  virtual bool IsMaximized() const = 0;
  virtual void Maximize() = 0;
  virtual void SetLeft(int left) = 0;
  virtual void SetTop(int top) = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  // The virtual screen of all monitors: left and top edge, width and height.
  virtual TPlacementRect Desktop() const = 0;  // Right = width, Bottom = height
};

// Key is a full key path ("\Software\Tarnwick\Vorelane\MainForm"); Top -999 stands for maximised.
void SaveFormPlacement(const IPlacementForm& form, const std::string& key);
void LoadFormPlacement(IPlacementForm& form, const std::string& key);

// Grows a rect to the work area's size where it is smaller, then centres it there.
TPlacementRect CenterRectOnWorkArea(TPlacementRect form, TPlacementRect workArea);

// A window as the placement routines see it: frame position and window size.
class QtPlacementForm : public IPlacementForm {
 public:
  QtPlacementForm(QWidget* widget, std::string name) : FWidget(widget), FName(std::move(name)) {}
  std::string Name() const override { return FName; }
  TPlacementRect Bounds() const override;
  bool IsMaximized() const override;
  void Maximize() override;
  void SetLeft(int left) override;
  void SetTop(int top) override;
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  TPlacementRect Desktop() const override;

 private:
  QWidget* FWidget;
  std::string FName;
};

// Grows the window to the primary screen's work area where it is smaller and centres it there.
void CenterFormOnWorkArea(QWidget* form);
// True when some part of the window lies on a screen.
bool IsOnAnyScreen(const QWidget* form);
// A picture of the program's resources: ":/<name>", ":/<name>.png" or ":/images/<name>.png".
QPixmap LoadPngResource(const QString& resourceName);
