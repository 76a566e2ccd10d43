// Not a check: `make screenshots` renders the grid's context menu over a group and the summary of a
// Perform with a file that could not be moved and one that took a free name.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "FileCommandsTestSupport.h"

namespace fs = std::filesystem;

namespace {

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The window with an open menu painted where it stands on the screen.
QImage WindowWithMenu(TMainForm& Form, QMenu& Menu) {
  QImage shot = Form.grab().toImage();
  QPainter p(&shot);
  p.drawPixmap(Menu.pos() - Form.mapToGlobal(QPoint(0, 0)), Menu.grab());
  return shot;
}

}  // namespace

TEST(Screenshots, RowMenuAndPerformSummary) {
  const char* dir = std::getenv("VORELANE_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "VORELANE_SCREENSHOT_DIR not set";
  VL_REQUIRE_FIXTURES();
  ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(dir)));
  const QString out = QString::fromLocal8Bit(dir) + QLatin1Char('/');
  RegistryHive::Install(
      std::make_unique<RegistryHive>(vltest::MakeTempDir("rows-shots") / "registry.sqlite"));
  InstallPrompts(std::make_unique<ScriptedPrompts>());

  const fs::path root = vltest::MakeTempDir("Music");
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* piece : {"chord1", "melody1", "speech1"}) {
    files.push_back(
        {std::string("pieces/") + piece + ".flac", std::string("Albums/Lossless/") + piece + ".flac"});
    files.push_back(
        {std::string("pieces/") + piece + ".flac", std::string("Backup/2019/") + piece + ".flac"});
    files.push_back(
        {std::string("pieces/") + piece + ".flac", std::string("Backup/Old Phone/") + piece + ".flac"});
  }
  dupgridtest::CopyFixtures(root, files);
  {
    TMainForm w;
    w.FileIcons = std::make_unique<dupgridtest::TSquareIconProvider>();
    w.show();
    Settle();
    w.setWindowState(Qt::WindowNoState);
    w.resize(1280, 800);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    Settings->FindMode = fmIdenticalFiles;
    w.CompareMethod->setCurrentIndex(fmIdenticalFiles);
    Settings->AutoCheckType = acShorterPath;
    w.AutoCheckCombo->setCurrentIndex(acShorterPath);
    ASSERT_EQ(dupgridtest::ScanFolder(root), TScanOutcome::soFinished);
    w.RebuildFoldersGrid();
    w.DoAutoSelect2(TAutoSelectMode::RunRule);
    Settle();

    // The menu over the second file of the first group.
    w.DupGrid->SelectOnly(1);
    const QRect cell = w.DupGrid->visualRect(w.DupGridModel->index(1, FolderColumn));
    w.DupGridPopupMenu->popup(w.DupGrid->viewport()->mapToGlobal(cell.center()));
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w.DupGridPopupMenu->isVisible(); }));
    Settle();
    EXPECT_TRUE(WindowWithMenu(w, *w.DupGridPopupMenu).save(out + QStringLiteral("row-context-menu.png")));
    w.DupGridPopupMenu->hide();
    Settle();

    // Moving the checked copies into one folder: one was deleted meanwhile, and copies of one name
    // meet each other and an earlier copy.
    Settings->ShowMoveWarning = false;
    fs::remove(root / "Backup/2019/speech1.flac");
    const fs::path dest = root.parent_path() / "Duplicates";
    vltest::WriteFile(dest / "chord1.flac", "an earlier copy");
    w.KeepFolderStructure->setChecked(false);
    w.PerformActionComboBox->setCurrentIndex(paMove);
    w.PerformActionComboBoxChange();
    w.MoveToFolder->setText(QString::fromStdString(dest.string()));
    w.MoveToFolderChange();
    filetest::TModalScript script;
    script.Then([&out](QWidget* Box) {
      Settle();
      EXPECT_TRUE(Box->grab().save(out + QStringLiteral("perform-summary.png")));
      qobject_cast<TPerformSummaryForm*>(Box)->OKButton->click();
    });
    w.PerformActionButton->click();
    Settle();
    EXPECT_TRUE(w.grab().save(out + QStringLiteral("perform-after.png")));
    w.close();
  }
  InstallPrompts(nullptr);
  RegistryHive::Install(nullptr);
}
