// The error box for an exception caught at a handler or at the application's event delivery.
#include "ui/widgets/HandlerGuards.h"

#include <exception>

#include "engine/base/Desktop.h"

void ShowCaughtError(QWidget* Owner) {
  try {
    throw;
  } catch (const std::exception& e) {
    ShowErrorBox(e.what(), Owner);
  } catch (...) {
    ShowErrorBox("An unknown error occurred.", Owner);
  }
}
