#pragma once
// The window mode's application object: an error that escapes an event delivery is shown in the
// error box and the program goes on, instead of leaving through Qt's event loop.
#include <QApplication>
#include <functional>

class TVorelaneApplication : public QApplication {
 public:
  TVorelaneApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Runs one delivery; an exception from it goes to the error box and counts as not handled.
bool DeliverShowingErrors(const std::function<bool()>& Deliver);
