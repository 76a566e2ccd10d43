#pragma once
// Guards of the window's handlers and of its work on many rows: no exception leaves a handler
// (HandlerGuards.h), a step runs however a scope is left, and a lock keeps every control that could
// change the groups disabled while they change.
#include <QAction>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QWidget>
#include <QWidgetAction>
#include <initializer_list>
#include <utility>
#include <vector>

#include "ui/MainUnit.h"
#include "ui/widgets/HandlerGuards.h"

// Runs a step on leaving the scope, also when an exception leaves it.
template <typename F>
class TFinally {
 public:
  explicit TFinally(F Step) : FStep(std::move(Step)) {}
  ~TFinally() {
    try {
      FStep();
    } catch (...) {
    }
  }
  TFinally(const TFinally&) = delete;
  TFinally& operator=(const TFinally&) = delete;

 private:
  F FStep;
};

// While a command works and the window processes messages meanwhile, Controls and every action are
// off, so that nothing can change what the command works on (a header click, a sort, a check, a
// removal, a save, a scan); the control that has the focus keeps it. That is the window's own focus
// control: just after a file dialog closes, no window is active until the desktop activates this
// one again, and then it gives the focus back to that control.
class TWindowLock {
 public:
  TWindowLock(TMainForm& Form, std::initializer_list<QWidget*> Controls)
      : FHold(&Form), FFocus(Form.focusWidget()) {
    for (QWidget* w : Controls) TurnOff(w);
    // A tool bar's widget actions are left alone: the bar is disabled whole, and enabling such an
    // action again would enable a button that was disabled on its own (Pause while no scan runs).
    for (QAction* a : Form.findChildren<QAction*>())
      if (a->isEnabled() && !a->isSeparator() && !qobject_cast<QWidgetAction*>(a)) {
        a->setEnabled(false);
        FActions.push_back(a);
      }
  }
  ~TWindowLock() {
    for (QAction* a : FActions) a->setEnabled(true);
    for (QWidget* w : FWidgets) w->setEnabled(true);
  }
  TWindowLock(const TWindowLock&) = delete;
  TWindowLock& operator=(const TWindowLock&) = delete;

 private:
  // The toolkit takes the focus from every control inside one that goes off, and a screen reader
  // heard it come back (or it came back nowhere): what holds the focused control stays on, its other
  // parts go off, and the focused control itself goes off under the hold, keeping the focus.
  void TurnOff(QWidget* Control) {
    if (!Control || !Control->isEnabled()) return;
    if (FFocus && FFocus != Control && Control->isAncestorOf(FFocus)) {
      for (QWidget* part : Control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) TurnOff(part);
      return;
    }
    Control->setEnabled(false);
    FWidgets.push_back(Control);
  }
  TMainForm::TFocusHold FHold;
  QPointer<QWidget> FFocus;
  std::vector<QWidget*> FWidgets;
  std::vector<QAction*> FActions;
};

// While the groups change (the engine's sort, files acted on under a progress box).
class TGroupChangeLock : public TWindowLock {
 public:
  explicit TGroupChangeLock(TMainForm& Form)
      : TWindowLock(Form, {Form.DupGrid, Form.ToolBar, Form.menuBar(), Form.BottomPanel, Form.RightPanel}) {}
};
