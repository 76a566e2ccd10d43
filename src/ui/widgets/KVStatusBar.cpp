// The status bar's panels: adding, text and width, and their painting.
#include "ui/widgets/KVStatusBar.h"

#include <QAccessible>
#include <QPainter>
#include <QStyleOption>

TKVStatusBar::TKVStatusBar(QWidget* Owner) : QWidget(Owner) {
  setObjectName(QStringLiteral("StatusBar"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
  FTellPause.setSingleShot(true);
  connect(&FTellPause, &QTimer::timeout, this, [this] {
    if (TellChanges()) FTellPause.start(TellPauseMs);
  });
}

void TKVStatusBar::AddPanel(const QString& Text, int Width) {
  Panels.push_back({Text, Width});
  FTold.push_back(Text);
  update();
}

void TKVStatusBar::SetPanelText(int Index, const QString& Text) {
  auto& panel = Panels.at(static_cast<std::size_t>(Index));
  if (panel.Text == Text) return;
  panel.Text = Text;
  update();
  // Told as it happens (the scan's progress and its end are heard without looking for them): once the
  // window has settled, as a text put back at once is no change, and at most once a pause, as the
  // progress changes ten times a second.
  if (QAccessible::isActive() && !FTellPause.isActive()) FTellPause.start(0);
}

bool TKVStatusBar::TellChanges() {
  bool told = false;
  for (int i = 0; i < PanelCount(); ++i) {
    QString& last = FTold[static_cast<std::size_t>(i)];
    const QString& text = Panels[static_cast<std::size_t>(i)].Text;
    if (text == last) continue;
    last = text;
    told = true;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    event.setChild(i);
    QAccessible::updateAccessibility(&event);
  }
  return told;
}

void TKVStatusBar::SetPanelWidth(int Index, int Width) {
  Panels.at(static_cast<std::size_t>(Index)).Width = Width;
  update();
}

int TKVStatusBar::PanelLeft(int Index) const {
  int left = 0;
  for (int i = 0; i < Index && i < PanelCount(); ++i) left += Panels[static_cast<std::size_t>(i)].Width;
  return left;
}

QSize TKVStatusBar::sizeHint() const { return {200, fontMetrics().height() + 10}; }

void TKVStatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.setPen(palette().color(QPalette::Mid));
  p.drawLine(0, 0, width(), 0);
  int left = 0;
  for (int i = 0; i < PanelCount(); ++i) {
    const auto& panel = Panels[static_cast<std::size_t>(i)];
    const int w = i + 1 == PanelCount() ? width() - left : panel.Width;
    const QRect r(left, 2, w, height() - 3);
    p.setPen(palette().color(QPalette::Mid));
    if (i + 1 < PanelCount()) p.drawLine(r.right(), r.top() + 1, r.right(), r.bottom() - 1);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fontMetrics().elidedText(panel.Text, Qt::ElideRight, std::max(0, w - 8)));
    left += w;
  }
}

void TKVStatusBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit Resized();
}
