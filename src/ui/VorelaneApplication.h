#pragma once
// The window mode's application object: an error that escapes an event handler is shown in the
// error box and the program goes on, instead of leaving through Qt's event loop.
#include <QApplication>

class TVorelaneApplication : public QApplication {
 public:
  TVorelaneApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
