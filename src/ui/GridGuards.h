#pragma once
// Guards of the window's handlers and of its work on many rows: no exception leaves a handler
// (HandlerGuards.h), a step runs however a scope is left, and a lock keeps every control that could
// change the groups disabled while they change.
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QWidget>
#include <QWidgetAction>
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

// While the groups change and the window processes messages meanwhile (the engine's sort, files acted
// on under a progress box), nothing that could change the groups (a header click, another sort, a
// check, a removal, a save, a scan) may run.
class TGroupChangeLock {
 public:
  explicit TGroupChangeLock(TMainForm& Form) : FFocus(QApplication::focusWidget()) {
    for (QWidget* w : {static_cast<QWidget*>(Form.DupGrid), static_cast<QWidget*>(Form.ToolBar),
                       static_cast<QWidget*>(Form.menuBar()), Form.BottomPanel, Form.RightPanel})
      if (w && w->isEnabled()) {
        w->setEnabled(false);
        FWidgets.push_back(w);
      }
    // A tool bar's widget actions are left alone: the bar is disabled whole, and enabling such an
    // action again would enable a button that was disabled on its own (Pause while no scan runs).
    for (QAction* a : Form.findChildren<QAction*>())
      if (a->isEnabled() && !a->isSeparator() && !qobject_cast<QWidgetAction*>(a)) {
        a->setEnabled(false);
        FActions.push_back(a);
      }
  }
  ~TGroupChangeLock() {
    for (QAction* a : FActions) a->setEnabled(true);
    for (QWidget* w : FWidgets) w->setEnabled(true);
    // Disabling moved the focus away: it goes back where the user left it.
    if (FFocus && FFocus->isEnabled()) FFocus->setFocus();
  }
  TGroupChangeLock(const TGroupChangeLock&) = delete;
  TGroupChangeLock& operator=(const TGroupChangeLock&) = delete;

 private:
  QPointer<QWidget> FFocus;
  std::vector<QWidget*> FWidgets;
  std::vector<QAction*> FActions;
};
