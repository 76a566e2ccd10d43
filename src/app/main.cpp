#include <QApplication>
#include <QMainWindow>

#include <string>
#include <vector>

#include "engine/KVGlobals.h"
#include "engine/StartUp.h"
#include "platform/widgets/QtPrompts.h"

namespace {

int RunWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromStdString(ProgramName));
  QApplication::setApplicationDisplayName(QString::fromStdString(AppTitle));
  InstallQtPlatformServices();
  QMainWindow window;
  window.setWindowTitle(QString::fromStdString(AppTitle));
  window.show();
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  InitGlobals();
  TProgramMutex mutex;
  std::vector<std::string> args(argv, argv + argc);
  if (WantsCommandLine(argc - 1)) {
    // No QApplication here: the scan needs neither a display nor a sound device.
    return RunCommandLineMode({args.begin() + 1, args.end()}, JoinCommandLine(args));
  }
  return RunWindow(argc, argv);
}
