// Not a check: `make screenshots` runs this (also at 200 % scaling) with VORELANE_SCREENSHOT_DIR set,
// so that the duplicates grid after a real scan can be looked at as pictures without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QScreen>
#include <QTabWidget>
#include <cstdlib>

#include "DupGridTestSupport.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/Prompts.h"
#include "platform/RegistryHive.h"
#include "ui/MainUnit.h"

namespace {

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

TEST(Screenshots, DuplicatesGridAfterAScan) {
  const char* dir = std::getenv("VORELANE_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "VORELANE_SCREENSHOT_DIR not set";
  VL_REQUIRE_FIXTURES();
  ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(dir)));
  const int scale = static_cast<int>(qApp->devicePixelRatio() * 100 + 0.5);
  const QString out = QString::fromLocal8Bit(dir) + QStringLiteral("/duplicates-grid-%1-").arg(scale);
  // A registry of its own: the grid's layout this test leaves must not reach the other pictures.
  RegistryHive::Install(
      std::make_unique<RegistryHive>(vltest::MakeTempDir("shots-registry") / "registry.sqlite"));
  InstallPrompts(std::make_unique<ScriptedPrompts>());

  const std::filesystem::path root = vltest::MakeTempDir("shots");
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* piece : {"chord1", "chord2", "melody1", "melody2", "speech1", "speech2"}) {
    files.push_back(
        {std::string("pieces/") + piece + ".flac", std::string("Albums/Lossless/") + piece + ".flac"});
    files.push_back({std::string("pieces/") + piece + ".mp3", std::string("Backup/") + piece + ".mp3"});
  }
  for (const char* format : {"song.flac", "song.mp3", "song.ogg", "song.wav"})
    files.push_back({std::string("formats/") + format, std::string("Formats/") + format});
  dupgridtest::CopyFixtures(root, files);

  TMainForm w;
  w.FileIcons = std::make_unique<dupgridtest::TSquareIconProvider>();
  w.show();
  Settle();
  w.setWindowState(Qt::WindowNoState);
  w.resize(1024, 700);
  Settle();
  Settings->ShowUserCheckedBold = true;
  ASSERT_EQ(dupgridtest::ScanFolder(root), TScanOutcome::soFinished);
  w.RebuildFoldersGrid();
  w.DoAutoSelect2(TAutoSelectMode::RunRule);  // the end of a scan
  Settle();
  // Two hand checks, then a sort by bit rate with the groups kept together.
  for (int row : {1, 4}) w.SetDupGridCheckState(row, fcsUserChecked);
  w.HideSortWarning = true;
  w.DupGridSort(BitRateColumn, Qt::DescendingOrder, TSortWarning::Never);
  w.UpdateCheckedSummary();
  w.DupGrid->selectRow(2);
  w.DupGrid->setFocus();
  Settle();
  EXPECT_TRUE(w.grab().save(out + QStringLiteral("1024x700.png")));
  w.resize(1400, 800);
  Settle();
  EXPECT_TRUE(w.grab().save(out + QStringLiteral("1400x800.png")));
  w.close();
  InstallPrompts(nullptr);
  RegistryHive::Install(nullptr);
}
