// The scan results box's layout: the read-only summary and its OK button.
#include "ui/dialogs/ResultUnit.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

TResultForm::TResultForm(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("ResultForm"));
  setWindowTitle(QStringLiteral("Scan Finished"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  ResultMemo = new QPlainTextEdit(this);
  ResultMemo->setObjectName(QStringLiteral("ResultMemo"));
  ResultMemo->setReadOnly(true);
  ResultMemo->setAccessibleName(QStringLiteral("Scan results"));
  ResultMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  layout->addWidget(ResultMemo, 1);
  // "OK" stays in the middle of the bottom row however wide the box gets.
  auto* bottom = new QHBoxLayout;
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  bottom->addStretch(1);
  bottom->addWidget(OKButton);
  bottom->addStretch(1);
  layout->addLayout(bottom);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  // Enter or Space closes the box; Tab reaches the text.
  OKButton->setFocus();
  setMinimumSize(400, 100);
  resize(566, 238);
}

void TResultForm::showEvent(QShowEvent* Event) {
  layout()->activate();
  const QFontMetrics fm(ResultMemo->font());
  const int margin = static_cast<int>(ResultMemo->document()->documentMargin() + 0.5);
  const int textWidth = std::max(1, ResultMemo->viewport()->width() - 2 * margin);
  const QRect text =
      fm.boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap, ResultMemo->toPlainText());
  const int wanted = text.height() + 2 * margin + 2 * ResultMemo->frameWidth() + fm.lineSpacing() / 2;
  const int most = screen() ? screen()->availableGeometry().height() / 2 : 480;
  resize(width(), std::clamp(height() + wanted - ResultMemo->height(), minimumHeight(),
                             std::max(most, minimumHeight())));
  // The focus opens on OK: a screen reader reads the results with the box, not only after a Tab.
  setAccessibleDescription(ResultMemo->toPlainText());
  QDialog::showEvent(Event);
}
