#include <QApplication>
#include <QMainWindow>

#include "BuildInfo.h"
#include "engine/KVGlobals.h"

int main(int argc, char** argv) {
  ProgramName = "Vorelane";
  ProgramVersion = VORELANE_VERSION_TEXT;
  AppTitle = ProgramName + " " + ProgramVersion + (VORELANE_WORD_BITS == 64 ? " (64-bit)" : "");
  QApplication app(argc, argv);
  QMainWindow w;
  w.setWindowTitle(QString::fromStdString(AppTitle));
  w.show();
  return app.exec();
}
