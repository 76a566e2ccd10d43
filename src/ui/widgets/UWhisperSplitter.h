#pragma once
// Turns a splitter into a collapsible one: a gradient bar with grip dots that lights up under the
// mouse; a click in the grip band or a double click collapses the sized control to the splitter's
// minimum size, and the next one restores the remembered size.
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <cstdint>

#include "ui/widgets/Splitter.h"

class QPainter;

struct TTriVertex {
  std::int32_t X = 0, Y = 0;
  std::uint16_t Red = 0, Green = 0, Blue = 0, Alpha = 0;
};

class TWhisperSplitter {
 public:
  TWhisperSplitter(TSplitter* Splitter, QWidget* Control);
  // Unbinds the splitter's events, which would otherwise reach a freed object.
  ~TWhisperSplitter();
  TWhisperSplitter(const TWhisperSplitter&) = delete;
  TWhisperSplitter& operator=(const TWhisperSplitter&) = delete;

  QPointer<TSplitter> FSplitter;
  QWidget* FControl;
  bool FRestoreOnHover = false;
  const QPixmap* FGripBitmap = nullptr;  // set and owned by the user
  std::int32_t FGripCount = 10;
  QColor FNormalColor;
  QColor FHoverColor{255, 255, 255};
  bool FCollapsed = false;
  std::int32_t FExpandedSize;
  std::int32_t FTargetSize;

  void SplitterClick(TSplitter* Sender);
  void SplitterMouseEnter(TSplitter* Sender);
  void SplitterMouseLeave(TSplitter* Sender);
  void SplitterMoved(TSplitter* Sender);
  void SplitterPaint(TSplitter* Sender, QPainter& Canvas);
  void ToggleCollapse(TSplitter* Sender);
  void RestoreIfCollapsed();
  static void ColorToVertex(const QColor& Color, TTriVertex& Vertex);

 private:
  int ControlSize() const { return FSplitter->ControlSize(); }
};
