#pragma once
// A splitter bar that sizes one neighbouring control (the one on the side it is aligned to), with
// the events the main window and the collapsible splitter hook into.
#include <QColor>
#include <QPoint>
#include <QWidget>
#include <functional>

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight };

class TSplitter : public QWidget {
  Q_OBJECT
 public:
  using TNotifyEvent = std::function<void(TSplitter* Sender)>;
  using TCanResizeEvent = std::function<void(TSplitter* Sender, int& NewSize, bool& Accept)>;
  using TPaintEvent = std::function<void(TSplitter* Sender, QPainter& Canvas)>;

  TSplitter(TAlign Align, int Thickness, QWidget* Control, QWidget* Parent);

  TAlign Align() const { return FAlign; }
  QWidget* Control() const { return FControl; }
  int MinSize = 30;
  bool Beveled = false;

  QColor Color() const { return FColor; }
  void SetColor(const QColor& Value);

  // The sized control's width (left, right) or height (top, bottom); 0 for other alignments.
  int ControlSize() const;
  void SetControlSize(int Size);
  // Where the mouse was, in client coordinates, at the last button or move event.
  QPoint LastMousePos() const { return FLastMousePos; }

  TNotifyEvent OnClick, OnDblClick, OnMouseEnter, OnMouseLeave, OnMoved;
  TCanResizeEvent OnCanResize;
  TPaintEvent OnPaint;  // runs after the bar has drawn itself

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int MaxSize() const;
  void StartSizing(const QPoint& global);

  TAlign FAlign;
  QWidget* FControl;
  QColor FColor;
  bool FSizing = false;
  bool FClicked = false;
  QPoint FDownPos;
  int FDownSize = 0;
  QPoint FLastMousePos;
};
