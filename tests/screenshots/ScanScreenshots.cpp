// Not a check: `make screenshots` runs this with VORELANE_SCREENSHOT_DIR set, so that the window during
// a scan, the boxes at its end and the help can be looked at as pictures without a display.
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>

#include "WindowScanSupport.h"
#include "engine/settings/SettingsUnit.h"
#include "ui/dialogs/AboutUnit.h"
#include "ui/dialogs/HelpUnit.h"
#include "ui/dialogs/RenameFileUnit.h"
#include "ui/dialogs/ResultUnit.h"
#include "ui/dialogs/ShutUnit.h"

namespace {

// Drains pending events five times so that layouts and repaints have landed before the grab, then
// saves under Out, which already ends in a slash, plus the given file name.
void Save(QWidget& w, const QString& Out, const char* name) {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(w.grab().save(Out + QString::fromLatin1(name)));
}

}  // namespace

// The window mid-scan is shot only when the audio fixtures exist; the results, countdown, rename,
// about and help boxes are built on their own with fixed content, so they are saved either way.
TEST(Screenshots, ScanWindowAndItsBoxes) {
  using vltest::ScanWindowTest;
  const char* dir = std::getenv("VORELANE_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "VORELANE_SCREENSHOT_DIR not set";
  ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(dir)));
  const QString out = QString::fromLocal8Bit(dir) + QLatin1Char('/');
  // Lives for the whole test; its Prompts is the one given a scripted answer before the stop
  // below.
  vltest::TWindowServices services;
  {
    auto w = ScanWindowTest::Open();
    w->setWindowState(Qt::WindowNoState);
    w->resize(1280, 800);
    ScanWindowTest::Settle();
    if (vltest::FixturesMissing().empty()) {
      // Three kinds, three numbers and two extensions give 18 paths, from pieces/chord1.flac and
      // pieces/chord1.mp3 to pieces/speech3.mp3.
      std::vector<std::string> files;
      for (const char* kind : {"chord", "melody", "speech"})
        for (int n = 1; n <= 3; ++n)
          for (const char* ext : {".flac", ".mp3"})
            files.push_back(std::string("pieces/") + kind + std::to_string(n) + ext);
      ScanWindowTest::ListFolders(*w, {ScanWindowTest::FolderOf("shot", files)});
      // A scan that ends before the stop shows its results box, which would wait for ever.
      auto watch = ScanWindowTest::OnModal<TResultForm>([](TResultForm* r) { r->OKButton->click(); });
      QTest::mouseClick(w->ScanButton, Qt::LeftButton);
      (void)QTest::qWaitFor([] { return Finder->Phase >= spPreprocessing && Finder->Progress >= 3; }, 60000);
      QTest::qWait(250);  // a few polls
      Save(*w, out, "scan-running.png");
      // Stopping asks for confirmation; the queued true answers yes, whereas an empty queue would
      // answer no and leave the scan running.
      services.Prompts->ConfirmAnswers = {true};
      w->ActionStopScan->trigger();
      EXPECT_TRUE(ScanWindowTest::WaitForScanEnd(*w));
    }
    w->close();
  }

  // Fixed text, so the picture does not depend on what the scan found.
  TResultForm results(nullptr);
  results.ResultMemo->setPlainText(
      QStringLiteral("Scan finished.\n\n12 duplicate groups found.\n27 duplicate files found.\n\n"
                     "WARNING: Files from some folders were not scanned, because Filter is activated.\n"
                     "The following file contains the skipped folders list: \n"
                     "/home/user/Documents/Vorelane_SkippedFolders.txt"));
  results.show();
  Save(results, out, "scan-results.png");

  // A fresh TSettings is in place only while the countdown box lives; once its scope closes it is
  // deleted and the global is reset to null.
  Settings = new TSettings(false);
  {
    TShutForm countdown(asSaveAndShutdown, nullptr);
    // With the live timer stopped, the countdown moves only by the three manual ticks, so every
    // run gives the same picture.
    countdown.ShutTimer->stop();
    for (int i = 0; i < 3; ++i) countdown.ShutTimerTimer();
    countdown.show();
    Save(countdown, out, "after-scan-countdown.png");
  }
  delete Settings;
  Settings = nullptr;

  TRenameFileForm rename(nullptr);
  rename.SetFile("/home/user/Music/Artist - Song (live).mp3");
  rename.NewFileName->setText(QStringLiteral("Artist - Song (live, 1998)"));
  rename.show();
  Save(rename, out, "rename-box.png");

  TAboutForm about(nullptr);
  about.show();
  Save(about, out, "about-box.png");

  THelpForm help(nullptr);
  help.ShowPage(QUrl(QStringLiteral("qrc:/help/main-window.html")));
  help.resize(820, 640);
  Save(help, out, "help-page.png");
}
