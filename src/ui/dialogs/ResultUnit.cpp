// The scan results box's layout: the read-only summary and its OK button.
#include "ui/dialogs/ResultUnit.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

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
  ResultMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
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
