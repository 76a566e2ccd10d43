// The program's entry: shared start-up, then the window or a command-line scan, each with its sound setup.
#include <QtGlobal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/KVGlobals.h"
#include "engine/fingerprint/AnalysisPools.h"
#include "engine/run/CommandLine.h"
#include "engine/run/StartUp.h"
#include "platform/audio/AudioLib.h"
#include "ui/MainUnit.h"
#include "ui/VorelaneApplication.h"
#include "ui/dialogs/BrowseForFolderUnit.h"
#include "ui/widgets/QtPlatformServices.h"
#include "ui/widgets/QtPrompts.h"

namespace {

QtMessageHandler ToolkitMessages = nullptr;

// The toolkit ends the program when it cannot open the display the environment names (one nobody
// serves, one the user may not use, a platform that is not installed): its reasons are kept, and the
// end is told as a start without a display is.
void EndWithoutDisplay(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
  if (Type != QtFatalMsg) {
    if (ToolkitMessages) ToolkitMessages(Type, Context, Message);
    return;
  }
  std::cerr << DisplayRefusedText << UsageText << std::flush;
  std::_Exit(ExitNoDisplay);
}

int RunWindow(int argc, char** argv) {
  ToolkitMessages = qInstallMessageHandler(EndWithoutDisplay);
  TVorelaneApplication app(argc, argv);
  qInstallMessageHandler(ToolkitMessages);
  QApplication::setApplicationName(QString::fromStdString(ProgramName));
  QApplication::setOrganizationName(QStringLiteral("Tarnwick"));
  InstallQtPlatformServices();
  // Picking one folder goes through the window's folder tree, which keeps every name's bytes.
  QtPrompts::SetFolderChooser(BrowseForOneFolder);
  // The window keeps the sound device for the whole run and releases it when it closes.
  if (!StartAudioLayer(TRunMode::rmWindow)) return ExitAudioInitFailed;
  auto form = std::make_unique<TMainForm>();
  form->show();
  return QApplication::exec();
}

int RunCommandLineScan(const std::vector<std::string>& args) {
  // No QApplication and no sound device: decoding is all the scan needs.
  if (!StartAudioLayer(TRunMode::rmCommandLine)) return ExitAudioInitFailed;
  const int exitCode = RunCommandLineMode({args.begin() + 1, args.end()}, JoinCommandLine(args));
  AudioFree();
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // The sound system would otherwise turn SIGINT and SIGTERM into a quit request nobody reads, and
  // the program could no longer be stopped from outside.
  setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
  const std::vector<std::string> args(argv, argv + argc);
  if (WantsHelp({args.begin() + 1, args.end()})) {
    std::cout << UsageText;
    return 0;
  }
  // The toolkit would abort the program without one, with a message that names none of this.
  if (!WantsCommandLine(argc - 1) && !HasDisplay(std::getenv)) {
    std::cerr << NoDisplayText << UsageText;
    return ExitNoDisplay;
  }
  InitGlobals();
  TProgramMutex mutex;
  // Decoding buffers, fingerprinter states and transform plans, made once for every scan of the run.
  CreateGlobalPools();
  if (WantsCommandLine(argc - 1)) return RunCommandLineScan(args);
  return RunWindow(argc, argv);
}
