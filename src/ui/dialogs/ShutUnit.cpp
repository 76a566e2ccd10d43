// The countdown's text and timer, the action it ends with, and Esc and closing ignored.
#include "ui/dialogs/ShutUnit.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/base/Power.h"
#include "engine/settings/SettingsUnit.h"

namespace {

// Indexed by the action's enum value; the constructor never passes an index past
// asSaveAndShutdown, so each lookup stays inside these seven entries.
const char* const ActionNames[] = {"Display Results",
                                   "Save project and display results",
                                   "Save project and close application",
                                   "Save project and Logoff Computer",
                                   "Save project and Stand-by Computer",
                                   "Save project and Hibernate Computer",
                                   "Save project and Shutdown Computer"};

// Gives the countdown sentence, with "%d" where the seconds go, for the actions that end the
// program or the session. It returns nullptr for the other actions, whose Template then holds only
// the announcement and no countdown or Cancel hint.
const char* CountdownLine(TAfterScanAction Action) {
  switch (Action) {
    case asSaveAndClose:
      return "Program will close after %d sec...";
    case asSaveAndLogoff:
      return "System log off after %d sec...";
    case asSaveAndStandBy:
      return "System stand-by after %d sec...";
    case asSaveAndHibernate:
      return "System hibernate after %d sec...";
    case asSaveAndShutdown:
      return "System shut down after %d sec...";
    default:
      return nullptr;
  }
}

}  // namespace

// Builds the box, composes Template once from the action, shows the starting 30 and starts the
// timer. The action is fixed for the box's life, and the caller reads the result from exec() and
// Refusal.
TShutForm::TShutForm(TAfterScanAction AfterScanAction, QWidget* Owner)
    : QDialog(Owner), Action(AfterScanAction) {
  setObjectName(QStringLiteral("ShutForm"));
  setWindowTitle(QStringLiteral("Warning"));
  // A title, no caption buttons: the countdown ends by its own end or by Cancel.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(this);
  group->setObjectName(QStringLiteral("GroupBox1"));
  auto* inner = new QVBoxLayout(group);
  ShutLabel = new QLabel(group);
  ShutLabel->setObjectName(QStringLiteral("ShutLabel"));
  ShutLabel->setAlignment(Qt::AlignCenter);
  ShutLabel->setWordWrap(true);
  ShutLabel->setMinimumWidth(300);
  inner->addWidget(ShutLabel);
  CancelButton = new QPushButton(QStringLiteral("Cancel"), group);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  // As the default button, Enter presses Cancel, so a stray Enter stops the countdown instead of
  // hurrying it.
  CancelButton->setDefault(true);
  inner->addWidget(CancelButton, 0, Qt::AlignHCenter);
  layout->addWidget(group);
  // The box takes the size its content asks for, so the wrapped label text alone sets its height.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(CancelButton, &QPushButton::clicked, this, &TShutForm::CancelButtonClick);

  // An action value past asSaveAndShutdown is announced as the first name rather than read from
  // outside ActionNames.
  const int index = Action <= asSaveAndShutdown ? Action : asDisplayResults;
  // Example for a shutdown: "…'Save project and Shutdown Computer'\r\n\r\nSystem shut down after
  // %d sec...\r\n\r\nPress Cancel button to abort."
  Template = QStringLiteral("You have set the 'After scan' option to \r\n'") +
             QString::fromLatin1(ActionNames[index]) + QStringLiteral("'\r\n\r\n");
  if (const char* line = CountdownLine(Action))
    Template += QString::fromLatin1(line) + QStringLiteral("\r\n\r\nPress Cancel button to abort.");
  // Shows 30 at once, so the label is filled before the first tick a second later.
  ShowRemaining();

  ShutTimer = new QTimer(this);
  ShutTimer->setObjectName(QStringLiteral("ShutTimer"));
  // Each tick takes one from Remaining, so 30 ticks bring it to 0.
  ShutTimer->setInterval(1000);
  connect(ShutTimer, &QTimer::timeout, this, &TShutForm::ShutTimerTimer);
  ShutTimer->start();
}

// Fills every "%d" with Remaining and drops the CRs so only LF breaks reach the label; with
// Remaining 12 the label reads "…after 12 sec...".
void TShutForm::ShowRemaining() {
  QString text = Template;
  text.replace(QStringLiteral("%d"), QString::number(Remaining));
  text.remove(QLatin1Char('\r'));
  ShutLabel->setText(text);
}

void TShutForm::ShutTimerTimer() {
  // A tick already queued when Cancel or the action set Ending changes nothing.
  if (Ending) return;
  --Remaining;
  ShowRemaining();
  // From 1 the count reaches 0, the label shows 0, and the timer stops for good.
  if (Remaining > 0) return;
  ShutTimer->stop();
  // Checked again without a message: a refusal leaves the box at 0 until Cancel.
  if (!Settings || !Settings->CheckAfterScanAction(true)) return;
  PerformAction();
}

// Asks the system for log off, stand-by, hibernate or power off. For the other actions done stays
// true, so the box accepts and the caller does what remains. A refusal sets Refusal and ends the
// box as rejected.
void TShutForm::PerformAction() {
  bool done = true;
  const char* what = "";
  switch (Action) {
    case asSaveAndLogoff:
      done = ShutdownWindows(EWX_LOGOFF);
      what = "log off";
      break;
    case asSaveAndStandBy:
      done = SetSuspendState(false, false, false);
      what = "stand-by";
      break;
    case asSaveAndHibernate:
      done = SetSuspendState(true, false, false);
      what = "hibernate";
      break;
    case asSaveAndShutdown:
      done = ShutdownWindows(EWX_POWEROFF);
      what = "shut down";
      break;
    default:
      break;  // closing the program is the main window's
  }
  // Set before accept or reject, so closeEvent no longer holds the box open.
  Ending = true;
  if (done) {
    accept();
    return;
  }
  // A non-empty Refusal is what tells this rejection apart from a Cancel, which leaves it empty.
  Refusal = std::string("The system refused to ") + what + ": the after-scan action was not performed.";
  // The base class is called directly, since this class's reject ignores Esc.
  QDialog::reject();
}

// Cancel stops the timer before ending, so no later tick can reach PerformAction.
void TShutForm::CancelButtonClick() {
  ShutTimer->stop();
  Ending = true;
  QDialog::reject();
}

void TShutForm::reject() {
  // Esc: the countdown goes on.
}

// A close request, such as Alt+F4, is ignored while the countdown runs; once Ending is set it
// passes to QDialog.
void TShutForm::closeEvent(QCloseEvent* Event) {
  if (Ending)
    QDialog::closeEvent(Event);
  else
    Event->ignore();
}
