// Not a check: `make screenshots` renders the preview page while it plays a tagged file.
#include <QDir>
#include <QGroupBox>
#include <QTabWidget>
#include <cstdlib>

#include "platform/TagsLibrary.h"
#include "player/PreviewTestSupport.h"
#include "ui/player/PreviewPage.h"
#include "ui/player/PreviewPlayer.h"

namespace fs = std::filesystem;

TEST(Screenshots, PreviewPlayingAndTagList) {
  const char* dir = std::getenv("VORELANE_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "VORELANE_SCREENSHOT_DIR not set";
  ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(dir)));
  const QString out = QString::fromLocal8Bit(dir) + QLatin1Char('/');
  // Audio output must be running before anything can play; a result of zero fails the test, and
  // AudioFree at the end releases the output.
  ASSERT_NE(AudioInit(-1, 44100, 0), 0);
  const fs::path folder = vltest::MakeTempDir("screens");
  const fs::path song = folder / "Morning Light.wav";
  previewtest::WriteWav(song, 214);
  // A second file makes a group of two to show in the grid.
  previewtest::WriteWav(folder / "Morning Light (copy).wav", 214);
  TTagSave save;
  // Tags are written only to the first file; if writing fails, the error text is printed with the
  // failure.
  ASSERT_TRUE(SaveTagsToFile(song.string(),
                             {{"TITLE", "Morning Light"},
                              {"ARTIST", "The Fixtures"},
                              {"ALBUM", "Generated Sounds"},
                              {"GENRE", "Ambient"},
                              {"DATE", "2021"},
                              {"TRACKNUMBER", "4"},
                              {"COMMENT", "A quiet test tone"}},
                             save))
      << save.Error;
  {
    // The window lives in its own block, so it is destroyed before AudioFree runs.
    TMainForm w;
    w.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    w.setWindowState(Qt::WindowNoState);
    w.resize(1280, 800);
    const auto images = previewtest::ShowGroupIn(w, {song, folder / "Morning Light (copy).wav"});
    w.BottomPageControl->setCurrentIndex(1);
    w.DupGrid->selectRow(0);
    w.PreviewPage->PlayButtonClick();
    w.PreviewPage->Preview->SeekSeconds(83);
    // The position timer handler is called directly instead of waiting for the timer. It runs
    // again after the event passes so the display reflects the seek.
    w.PreviewPage->PositionTimerTimer();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    w.PreviewPage->PositionTimerTimer();
    EXPECT_TRUE(w.grab().save(out + QStringLiteral("preview-playing.png")));
    // A user who reads tags drags the bottom panel taller.
    w.BottomPanel->setFixedHeight(290);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(w.PreviewPage->TagsGroupBox->grab().save(out + QStringLiteral("tag-list.png")));
    w.PreviewPage->PreviewControl(nullptr, 2);
    w.close();
  }
  AudioFree();
}
