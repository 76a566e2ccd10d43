#pragma once
// What the window's dialogs share: Esc and the close button give Cancel (reject), Enter presses the
// focused push button or else only the button the dialog names, F1 opens the dialog's help topic,
// handlers never let an exception out, and one place for the work that must happen however a dialog
// closes.
#include <QDialog>
#include <functional>

#include "engine/base/Desktop.h"
#include "ui/widgets/HandlerGuards.h"

class QHBoxLayout;
class QPushButton;

class TDialogBase : public QDialog {
  Q_OBJECT
 public:
  TDialogBase(QWidget* Owner, const QString& Caption, int HelpTopic);
  int HelpTopic() const { return FHelpTopic; }
  QPushButton *OKButton = nullptr, *CancelButton = nullptr;
  // Every way of closing ends here: BeforeClose runs once, then the dialog closes with Result.
  void done(int Result) override;

 protected:
  // The work that must happen however the dialog closes; an exception in it is shown and the dialog
  // still closes.
  virtual void BeforeClose(int Result) { (void)Result; }
  // "OK" and "Cancel" at the right of a row: OK runs OnOK (errors shown), Cancel runs OnCancel or,
  // without one, closes like Esc.
  QHBoxLayout* OKCancelRow(std::function<void()> OnOK, std::function<void()> OnCancel = {});
  // Ends the construction: the size is fixed to the layout, autoDefault is off on every push button,
  // a focused push button takes Enter itself, and Default (when given) is the button Enter presses
  // from the other controls.
  void FinishLayout(QPushButton* Default = nullptr);
  // A handler (taking nothing) guarded as the window's are (HandlerGuards.h), its error box owned by
  // this dialog.
  template <class F>
  auto Safe(F Handler) {
    return [this, Handler] { Guarded(this, Handler); };
  }

 private:
  int FHelpTopic;
  bool FClosing = false;
};
