// Not a check: `make screenshots` runs this at 100 % and at 200 % scaling with VORELANE_SCREENSHOT_DIR
// set, so that the window after a real scan can be looked at on a small and a middle-sized screen,
// with the scan results box, a Perform summary that has nothing to report but its count, and a group
// of long names that differ in their ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <cstdlib>

#include "DupGridTestSupport.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/Prompts.h"
#include "platform/RegistryHive.h"
#include "ui/MainUnit.h"
#include "ui/dialogs/PerformSummaryUnit.h"
#include "ui/dialogs/ResultUnit.h"

namespace {

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Scans Root into the shown window and saves it at 1024 x 700 and 1280 x 800 as
// Out + Name + "-WIDTHxHEIGHT" + Suffix; the window stays at the last size.
void ShootScanAtBothSizes(TMainForm& W, const std::filesystem::path& Root, const QString& Out,
                          const QString& Name, const QString& Suffix) {
  W.setWindowState(Qt::WindowNoState);
  ASSERT_EQ(dupgridtest::ScanFolder(Root), TScanOutcome::soFinished);
  W.RebuildFoldersGrid();
  W.DoAutoSelect2(TAutoSelectMode::RunRule);
  W.UpdateCheckedSummary();
  W.DupGrid->setFocus();
  W.DupGrid->SelectOnly(2);
  for (const QSize size : {QSize(1024, 700), QSize(1280, 800)}) {
    W.resize(size);
    Settle();
    EXPECT_TRUE(
        W.grab().save(Out + Name + QStringLiteral("-%1x%2").arg(size.width()).arg(size.height()) + Suffix));
  }
}

}  // namespace

TEST(Screenshots, WindowAtEverySize) {
  const char* dir = std::getenv("VORELANE_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "VORELANE_SCREENSHOT_DIR not set";
  VL_REQUIRE_FIXTURES();
  ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(dir)));
  const int scale = static_cast<int>(qApp->devicePixelRatio() * 100 + 0.5);
  const QString out = QString::fromLocal8Bit(dir) + QLatin1Char('/');
  const QString suffix = QStringLiteral("-%1.png").arg(scale);
  RegistryHive::Install(
      std::make_unique<RegistryHive>(vltest::MakeTempDir("sizes-registry") / "registry.sqlite"));
  InstallPrompts(std::make_unique<ScriptedPrompts>());

  // Deep folders, as a music collection has them, so that the folder column has to give way.
  const std::filesystem::path root = vltest::MakeTempDir("sizes") / "Music Collection" / "Artists";
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* piece : {"chord1", "chord2", "melody1", "melody2", "speech1", "speech2"}) {
    files.push_back({std::string("pieces/") + piece + ".flac",
                     std::string("Lossless Archive/Studio Albums/2019/") + piece + ".flac"});
    files.push_back({std::string("pieces/") + piece + ".mp3",
                     std::string("Phone Copies/Converted 128k/") + piece + ".mp3"});
  }
  dupgridtest::CopyFixtures(root, files);

  {
    TMainForm w;
    w.show();
    Settle();
    ShootScanAtBothSizes(w, root, out, QStringLiteral("window"), suffix);
    // A summary too long for one line at 1024 pixels wraps above the grid.
    w.resize(1024, 700);
    w.DupListPanel->setText(
        QStringLiteral("Check the files to be moved/deleted: 123456 files checked (1.23 TB) / "
                       "Duplicated files: 234567 (2.34 TB)"));
    Settle();
    EXPECT_TRUE(w.grab().save(out + QStringLiteral("window-1024x700-long-summary") + suffix));
    w.close();
  }
  {
    // The copies of one recording, named alike but for their ends: the name column keeps the ends in
    // sight, and takes the room the folder column does not need.
    const std::filesystem::path names = vltest::MakeTempDir("names") / "Music";
    const std::string stem = "breaking_the_chain_of_silence_live_at_the_old_hall_2009";
    dupgridtest::CopyFixtures(names, {{"formats/song.mp3", "Live/" + stem + ".band.mp3"},
                                      {"formats/song.mp3", "Live/" + stem + ".mono22k.mp3"},
                                      {"formats/song.ogg", "Live/" + stem + ".ogg"},
                                      {"formats/song.flac", "Lossless/" + stem + ".flac"},
                                      {"formats/song.wav", "Lossless/" + stem + ".wav"},
                                      {"formats/song.mp3", "Backup/" + stem + ".band.mp3"}});
    TMainForm w;
    w.show();
    Settle();
    ShootScanAtBothSizes(w, names, out, QStringLiteral("window-long-names"), suffix);
    w.close();
  }

  {
    TResultForm box(nullptr);
    box.ResultMemo->setPlainText(
        QStringLiteral("Scan finished.\n\n6 duplicate groups found.\n12 duplicate files found."));
    box.show();
    Settle();
    EXPECT_TRUE(box.grab().save(out + QStringLiteral("scan-results-box") + suffix));
  }
  {
    TPerformSummary done;
    done.Action = paRecycle;
    done.Done = 6;
    TPerformSummaryForm box(nullptr, done);
    box.show();
    Settle();
    EXPECT_TRUE(box.grab().save(out + QStringLiteral("perform-summary-done") + suffix));
  }
  InstallPrompts(nullptr);
  RegistryHive::Install(nullptr);
}
