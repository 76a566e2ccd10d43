#include "ui/dialogs/DialogBase.h"

#include <QLayout>
#include <QPushButton>
#include <QShortcut>

#include "ui/MainUnit.h"
#include "ui/dialogs/DialogParts.h"

TDialogBase::TDialogBase(QWidget* Owner, const QString& Caption, int HelpTopic)
    : QDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FHelpTopic(HelpTopic) {
  setWindowTitle(Caption);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, Safe([this] {
            auto* main = qobject_cast<TMainForm*>(parentWidget());
            if (!main) main = MainForm;
            if (main) main->ShowHelpTopic(FHelpTopic);
          }));
}

void TDialogBase::done(int Result) {
  // A close that comes while the closing work shows a message must not run it twice.
  if (FClosing) return;
  FClosing = true;
  try {
    BeforeClose(Result);
  } catch (const std::exception& e) {
    ShowErrorBox(e.what(), this);
  }
  FClosing = false;
  QDialog::done(Result);
}

QHBoxLayout* TDialogBase::OKCancelRow(std::function<void()> OnOK, std::function<void()> OnCancel) {
  OKButton = NewButton(this, QStringLiteral("OK"), "OKButton");
  CancelButton = NewButton(this, QStringLiteral("Cancel"), "CancelButton");
  connect(OKButton, &QPushButton::clicked, this, Safe(std::move(OnOK)));
  if (OnCancel)
    connect(CancelButton, &QPushButton::clicked, this, Safe(std::move(OnCancel)));
  else
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  return ButtonRow({OKButton, CancelButton});
}

void TDialogBase::FinishLayout(QPushButton* Default) {
  if (layout()) layout()->setSizeConstraint(QLayout::SetFixedSize);
  for (QPushButton* b : findChildren<QPushButton*>()) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  if (Default) Default->setDefault(true);
}
