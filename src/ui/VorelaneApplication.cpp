#include "ui/VorelaneApplication.h"

#include <exception>

#include "engine/KVUtils.h"

TVorelaneApplication::TVorelaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TVorelaneApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  } catch (...) {
    ShowErrorBox("An unknown error occurred.");
  }
  return false;
}
