// The caption button and the body that folds under it.
#include "ui/widgets/FlipPanel.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "ui/widgets/ControlAccessibility.h"

TFlipPanel::TFlipPanel(const QString& Caption, QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FHeader = new QToolButton(this);
  FHeader->setText(Caption);
  FHeader->setArrowType(Qt::DownArrow);
  FHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FHeader->setAutoRaise(true);
  FHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QFont f = FHeader->font();
  f.setBold(true);
  FHeader->setFont(f);
  FHeader->setStyleSheet(
      QStringLiteral("QToolButton { text-align: left; padding: 3px; "
                     "background: palette(mid); color: palette(bright-text); border: none; }"));
  // Sets the expanded property from the start, because SetExpanded only announces a change once a
  // previous value exists.
  ControlAccessibility::SetExpanded(FHeader, true);
  FBody = new QWidget(this);
  layout->addWidget(FHeader);
  layout->addWidget(FBody, 1);
  // Each click flips the state through SetExpanded, so the arrow, the screen-reader state and the
  // Changed signal all follow.
  connect(FHeader, &QToolButton::clicked, this, [this] { SetExpanded(!FExpanded); });
}

void TFlipPanel::SetExpanded(bool Value) {
  // Setting the same state again does nothing and emits no Changed.
  if (Value == FExpanded) return;
  FExpanded = Value;
  FHeader->setArrowType(Value ? Qt::DownArrow : Qt::RightArrow);
  ControlAccessibility::SetExpanded(FHeader, Value);
  if (!Value) {
    // Remembers a height only when the panel is fixed (minimum equals maximum); otherwise -1
    // leaves the layout free when the panel is folded and unfolded.
    FFixedHeight = minimumHeight() == maximumHeight() ? maximumHeight() : -1;
    FBody->hide();
    // A fixed panel shrinks to its caption bar, or the folded body would leave an empty gap.
    if (FFixedHeight >= 0) setFixedHeight(FHeader->sizeHint().height());
  } else {
    FBody->show();
    // Gives back the height saved on folding, so a panel fixed at 200 returns to 200.
    if (FFixedHeight >= 0) setFixedHeight(FFixedHeight);
  }
  emit Changed();
}
