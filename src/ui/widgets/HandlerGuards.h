#pragma once
// What the window's, its pages' and its dialogs' code shares when it builds controls and handles
// their signals: controls known by their names, and no exception leaving a handler.
#include <QString>
#include <QWidget>
#include <exception>

#include "engine/base/Desktop.h"

template <typename T>
T* Named(T* Object, const char* Name) {
  Object->setObjectName(QString::fromLatin1(Name));
  return Object;
}

// A handler as Qt calls it: an error that leaves it is shown over Owner, never passed into the event
// loop; Unknown says what went wrong when the error does not.
template <typename F>
void Guarded(QWidget* Owner, F&& Work, const char* Unknown = "Unexpected error.") {
  try {
    Work();
  } catch (const std::exception& e) {
    ShowErrorBox(e.what(), Owner);
  } catch (...) {
    ShowErrorBox(Unknown, Owner);
  }
}
