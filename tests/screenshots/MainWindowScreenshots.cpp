// Not a check: `make screenshots` runs this with VORELANE_SCREENSHOT_DIR set, so that the main
// window and the message dialog can be looked at as pictures without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <cstdlib>

#include "ui/MainUnit.h"
#include "ui/widgets/MsgDlg.h"

namespace {

// Runs the event loop five times rather than once, because handling one event can post more, such
// as layout and repaint after show or resize.
void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

TEST(Screenshots, MainWindowAndMessageDialog) {
  const char* dir = std::getenv("VORELANE_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "VORELANE_SCREENSHOT_DIR not set";
  ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(dir)));
  const QString out = QString::fromLocal8Bit(dir) + QLatin1Char('/');

  {
    TMainForm w;
    w.show();
    Settle();
    // Clears any maximized or full-screen state so that the resize to a fixed size takes effect
    // and every run gives the same picture size.
    w.setWindowState(Qt::WindowNoState);
    w.resize(1280, 800);
    Settle();
    EXPECT_TRUE(w.grab().save(out + QStringLiteral("main-window.png")));
    // Index 1 of the bottom tabs is the second page, grabbed as the preview-page picture.
    w.BottomPageControl->setCurrentIndex(1);
    Settle();
    EXPECT_TRUE(w.grab().save(out + QStringLiteral("main-window-preview-page.png")));
    w.close();
  }

  TMessageDlg dlg;
  dlg.DlgType = mtInformation;
  dlg.SetButtons(MsgButtons({mbOK, mbCancel}));
  dlg.SetCheckBox(true);
  dlg.TimeOut = 10;
  dlg.ShowCountdown = true;
  dlg.SetMsg(
      QStringLiteral("The groups keep their order while the files inside each group are sorted by the "
                     "chosen column."));
  // BuildForm returns the dialog window, which this test deletes itself.
  TMessageForm* box = dlg.BuildForm();
  // The label exists only when the dialog built one; it is set to match TimeOut so the picture
  // shows the starting count without waiting.
  if (dlg.CountdownLabel) dlg.CountdownLabel->setText(QStringLiteral("10"));
  box->show();
  Settle();
  EXPECT_TRUE(box->grab().save(out + QStringLiteral("message-dialog.png")));
  delete box;
}
