// The collapsible splitter's gradient and grip painting, hover colour, collapse and restore.
#include "ui/widgets/UWhisperSplitter.h"

#include <QLinearGradient>
#include <QPainter>

// The current size becomes both the remembered and the target size. Assigning the events replaces
// any handlers the splitter already had.
TWhisperSplitter::TWhisperSplitter(TSplitter* Splitter, QWidget* Control)
    : FSplitter(Splitter), FControl(Control), FNormalColor(Splitter->Color()) {
  FExpandedSize = ControlSize();
  FTargetSize = FExpandedSize;
  FSplitter->OnClick = [this](TSplitter* s) { SplitterClick(s); };
  FSplitter->OnMouseEnter = [this](TSplitter* s) { SplitterMouseEnter(s); };
  FSplitter->OnMouseLeave = [this](TSplitter* s) { SplitterMouseLeave(s); };
  FSplitter->OnMoved = [this](TSplitter* s) { SplitterMoved(s); };
  FSplitter->OnPaint = [this](TSplitter* s, QPainter& p) { SplitterPaint(s, p); };
  FSplitter->OnDblClick = [this](TSplitter* s) { ToggleCollapse(s); };
}

TWhisperSplitter::~TWhisperSplitter() {
  if (!FSplitter) return;
  FSplitter->OnClick = nullptr;
  FSplitter->OnMouseEnter = nullptr;
  FSplitter->OnMouseLeave = nullptr;
  FSplitter->OnMoved = nullptr;
  FSplitter->OnPaint = nullptr;
  FSplitter->OnDblClick = nullptr;
}

// Each 8-bit channel is scaled to 16 bits (200 becomes 51200); painting shifts right by 8 to get
// it back.
void TWhisperSplitter::ColorToVertex(const QColor& Color, TTriVertex& Vertex) {
  const QColor c = Color.toRgb();
  Vertex.Red = static_cast<std::uint16_t>(c.red() * 256);
  Vertex.Green = static_cast<std::uint16_t>(c.green() * 256);
  Vertex.Blue = static_cast<std::uint16_t>(c.blue() * 256);
  Vertex.Alpha = 0;
}

// The gradient runs across the bar's thickness, from its colour to half its brightness (red 200
// becomes 100). It covers the bevel, since OnPaint runs after the bar draws. Grips are centred:
// 300 wide, 10 grips of 4 pixels start at (300 - 40) / 2 = 130.
void TWhisperSplitter::SplitterPaint(TSplitter* Sender, QPainter& Canvas) {
  const QRect r(0, 0, Sender->width(), Sender->height());
  TTriVertex from, to;
  ColorToVertex(Sender->Color(), from);
  to = from;
  to.Red /= 2;
  to.Green /= 2;
  to.Blue /= 2;
  const auto color = [](const TTriVertex& v) { return QColor(v.Red >> 8, v.Green >> 8, v.Blue >> 8); };
  const bool horizontalBar = Sender->Align() == TAlign::alTop || Sender->Align() == TAlign::alBottom;
  QLinearGradient g(0, 0, horizontalBar ? 0 : r.width(), horizontalBar ? r.height() : 0);
  g.setColorAt(0, color(from));
  g.setColorAt(1, color(to));
  Canvas.fillRect(r, g);
  if (!FGripBitmap || FGripBitmap->isNull()) return;
  const int w = FGripBitmap->width(), h = FGripBitmap->height();
  if (horizontalBar) {
    const int top = (r.height() - h) / 2;
    int left = (r.width() - FGripCount * w) / 2;
    for (int i = 0; i < FGripCount; ++i, left += w) Canvas.drawPixmap(left, top, *FGripBitmap);
  } else {
    const int left = (r.width() - w) / 2;
    int top = (r.height() - FGripCount * h) / 2;
    for (int i = 0; i < FGripCount; ++i, top += h) Canvas.drawPixmap(left, top, *FGripBitmap);
  }
}

void TWhisperSplitter::SplitterMouseEnter(TSplitter*) {
  FSplitter->SetColor(FHoverColor);
  if (FRestoreOnHover) RestoreIfCollapsed();
}

void TWhisperSplitter::SplitterMouseLeave(TSplitter*) { FSplitter->SetColor(FNormalColor); }

// Only the vertical position is tested. Example: height 400, 10 grips gives a margin of 180, so
// the band is y 180 to 219.
void TWhisperSplitter::SplitterClick(TSplitter* Sender) {
  // The band is 4 pixels per grip whatever the picture, centred along the bar.
  const int w = Sender->width(), h = Sender->height();
  const int margin = (h - FGripCount * 4) / 2;
  const QPoint pt = Sender->LastMousePos();
  if (pt.x() >= 0 && pt.x() < w && pt.y() >= margin && pt.y() < h - margin) ToggleCollapse(Sender);
}

// Only the target is set here. The size changes in SplitterMoved, which the splitter calls on the
// release that follows both the click and the double click.
void TWhisperSplitter::ToggleCollapse(TSplitter*) {
  const int size = ControlSize();
  if (FSplitter->MinSize < size) {
    FExpandedSize = size;
    FTargetSize = FSplitter->MinSize;
    FCollapsed = true;
  } else {
    FTargetSize = FExpandedSize;
    FCollapsed = false;
  }
}

// A drag to a size other than the remembered or minimum one becomes the new target. Otherwise the
// toggle's target is applied. Example: remembered 200, a toggle targets 30, the release finds 200,
// so 30 is set.
void TWhisperSplitter::SplitterMoved(TSplitter*) {
  const int size = ControlSize();
  if (size != FExpandedSize && size != FSplitter->MinSize) FTargetSize = size;
  FSplitter->SetControlSize(FTargetSize);
  FCollapsed = FSplitter->MinSize >= ControlSize();
  FControl->update();
}

// Hovering has no release to apply the target, so SplitterMoved is called directly; a size at
// MinSize leaves the restored target in place.
void TWhisperSplitter::RestoreIfCollapsed() {
  if (ControlSize() > FSplitter->MinSize) return;
  FTargetSize = FExpandedSize;
  FCollapsed = false;
  SplitterMoved(FSplitter);
}
