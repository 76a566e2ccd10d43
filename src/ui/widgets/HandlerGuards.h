#pragma once
// What the window's, its pages' and its dialogs' code shares when it builds controls and handles
// their signals: controls known by their names, and no exception leaving a handler.
#include <QString>
#include <QWidget>

template <typename T>
T* Named(T* Object, const char* Name) {
  Object->setObjectName(QString::fromLatin1(Name));
  return Object;
}

// Shows the exception being handled in the error box over Owner (null: the box finds its owner):
// its message, or "An unknown error occurred." when it has none. Only inside a catch block.
void ShowCaughtError(QWidget* Owner);

// The handlers of the window, its pages and its dialogs run in this guard: an exception that
// leaves one is shown in the error box owned by the handler's window (Owner), and whatever called the
// handler goes on (the signal's other receivers, a modal loop, the next step of the end of a scan or
// of closing). The application's notify (TVorelaneApplication) is the net below: what still escapes
// a whole event delivery, such as a control's own event code, it shows the same way but with no
// owner, and that delivery is given up.
template <typename F>
void Guarded(QWidget* Owner, F&& Handler) {
  try {
    Handler();
  } catch (...) {
    ShowCaughtError(Owner);
  }
}

// A member handler of a window or page as a slot, guarded over the window Object sits in.
template <typename W, typename... A>
auto Slot(W* Object, void (W::*Handler)(A...)) {
  return [Object, Handler](A... Args) { Guarded(Object->window(), [&] { (Object->*Handler)(Args...); }); };
}
