// Event delivery that shows an escaping error in the error box instead of ending the program.
#include "ui/VorelaneApplication.h"

#include "ui/widgets/HandlerGuards.h"

TVorelaneApplication::TVorelaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TVorelaneApplication::notify(QObject* receiver, QEvent* event) {
  return DeliverShowingErrors([&] { return QApplication::notify(receiver, event); });
}

bool DeliverShowingErrors(const std::function<bool()>& Deliver) {
  try {
    return Deliver();
  } catch (...) {
    ShowCaughtError(nullptr);
  }
  return false;
}
