// The shared dialog frame: caption, F1 help, the OK and Cancel row, and which button Enter presses.
#include "ui/dialogs/DialogBase.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QShortcut>

#include "ui/dialogs/DialogHost.h"
#include "ui/dialogs/DialogParts.h"

namespace {

// With autoDefault off, Enter on a focused button would go on to the dialog's default button (a
// focused Cancel would press OK); the focused button takes it instead, as it takes Space.
class TEnterPressesFocusedButton : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(Event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier))
      return false;
    auto* button = qobject_cast<QPushButton*>(Watched);
    if (!button || !button->isEnabled()) return false;
    button->click();
    return true;
  }
};

}  // namespace

TDialogBase::TDialogBase(QWidget* Owner, const QString& Caption, int HelpTopic)
    : QDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FHelpTopic(HelpTopic) {
  setWindowTitle(Caption);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, Safe([this] {
            auto* host = dynamic_cast<TDialogHost*>(parentWidget());
            if (!host) host = DialogHost;
            if (host) host->ShowHelpTopic(FHelpTopic);
          }));
}

void TDialogBase::done(int Result) {
  // A close that comes while the closing work shows a message must not run it twice.
  if (FClosing) return;
  FClosing = true;
  Guarded(this, [&] { BeforeClose(Result); });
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
  auto* enter = new TEnterPressesFocusedButton(this);
  for (QPushButton* b : findChildren<QPushButton*>()) {
    b->setAutoDefault(false);
    b->setDefault(false);
    b->installEventFilter(enter);
  }
  if (Default) Default->setDefault(true);
}
