// Perform as a user gives it in the real window: results of a real scan of copied audio fixtures, the
// backup copies checked by hand (one click too many, caught by the whole-group warning), "Move
// Checked Files" to a typed folder keeping the structure and removing emptied folders, the move
// warning answered, and the summary read; then the files on disk and the grid.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "FileCommandsTestSupport.h"
#include "WindowTestSupport.h"

using filetest::ListTree;
using filetest::Tree;
namespace fs = std::filesystem;

namespace {

class PerformEndToEnd : public dupgridtest::WindowTest {
 protected:
  int RowOf(const fs::path& File) const {
    for (int row = 0; row < Window->DupGridRowCount(); ++row)
      if (Window->DupGridImage(row)->GetFullName() == File.string()) return row;
    ADD_FAILURE() << "no row for " << File;
    return -1;
  }
  void ClickBox(const fs::path& File) {
    const int row = RowOf(File);
    Window->DupGrid->scrollTo(Window->DupGridModel->index(row, CheckBoxColumn));
    QTest::mouseClick(Window->DupGrid->viewport(), Qt::LeftButton, {},
                      Window->DupGrid->visualRect(Window->DupGridModel->index(row, CheckBoxColumn)).center());
  }
};

TEST_F(PerformEndToEnd, AUserMovesTheCheckedBackupCopiesOutOfTheMusicFolder) {
  VL_REQUIRE_FIXTURES();
  const fs::path root = vltest::MakeTempDir("e2e");
  const std::string odd = "Backup/\xff odd";  // a folder whose name is not UTF-8
  dupgridtest::CopyFixtures(root, {{"pieces/chord1.flac", "Music/Lossless/chord1.flac"},
                                   {"pieces/chord1.flac", "Backup/old & new/chord1.flac"},
                                   {"pieces/melody1.flac", "Music/Lossless/melody1.flac"},
                                   {"pieces/melody1.flac", "Backup/old & new/melody1.flac"},
                                   {"pieces/melody1.flac", odd + "/melody1.flac"}});
  TMainForm& w = Open();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  Settings->FindMode = fmIdenticalFiles;
  Settings->AutoCheckType = acNone;
  ASSERT_EQ(dupgridtest::ScanFolder(root), TScanOutcome::soFinished);
  w.DoAutoSelect2(&w);  // the end of a scan
  Settle();
  ASSERT_EQ(w.DupGridRowCount(), 5);
  ASSERT_TRUE(w.PerformActionButton->isEnabled());

  // The user checks the backup copies, and by mistake the kept chord too.
  const fs::path backupChord = root / "Backup/old & new/chord1.flac";
  const fs::path backupMelody = root / "Backup/old & new/melody1.flac";
  const fs::path oddMelody = root / odd / "melody1.flac";
  const fs::path keptChord = root / "Music/Lossless/chord1.flac";
  for (const fs::path& f : {backupChord, backupMelody, oddMelody, keptChord}) ClickBox(f);
  Settle();

  // Move, to a folder typed beside the music, keeping the structure, removing emptied folders.
  vltest::ChooseItem(w.PerformActionComboBox, paMove);
  const fs::path dest = root.parent_path() / (root.filename().string() + " duplicates");
  w.MoveToFolder->setFocus();
  QTest::keyClicks(w.MoveToFolder, QString::fromStdString(dest.string()));
  ASSERT_TRUE(w.KeepFolderStructure->isChecked());
  QTest::mouseClick(w.DeleteEmptyFolders, Qt::LeftButton, {}, QPoint(6, w.DeleteEmptyFolders->height() / 2));
  ASSERT_TRUE(w.DeleteEmptyFolders->isChecked());

  // Perform: the whole-group warning catches the mistake.
  std::string warning;
  {
    filetest::TModalScript script;
    script.Warning(false, false, &warning);
    QTest::mouseClick(w.PerformActionButton, Qt::LeftButton);
    Settle();
  }
  EXPECT_NE(warning.find("All files of one group are checked"), std::string::npos) << warning;
  EXPECT_EQ(ListTree(dest), Tree{});

  // The kept chord unchecked, Perform again: the move warning, then the summary.
  ClickBox(keptChord);
  std::string moveWarning, headline, details;
  {
    filetest::TModalScript script;
    script.Warning(true, false, &moveWarning).Summary(&headline, &details);
    QTest::mouseClick(w.PerformActionButton, Qt::LeftButton);
    Settle();
  }
  EXPECT_NE(moveWarning.find("The 3 checked files will be moved to"), std::string::npos) << moveWarning;
  EXPECT_EQ(headline, "3 files were moved to \"" + dest.string() + "\".\n3 empty folders were removed.");
  EXPECT_EQ(details, "");

  EXPECT_EQ(ListTree(root),
            (Tree{"Music/", "Music/Lossless/", "Music/Lossless/chord1.flac", "Music/Lossless/melody1.flac"}));
  EXPECT_EQ(ListTree(dest), (Tree{"old & new/", "old & new/chord1.flac", "old & new/melody1.flac",
                                  "\xff odd/", "\xff odd/melody1.flac"}));
  EXPECT_EQ(vltest::ReadFile(dest / "\xff odd/melody1.flac"),
            vltest::ReadFile(vltest::FixturesDir() / "pieces/melody1.flac"));
  EXPECT_EQ(filetest::RowPaths(w, root),
            (std::vector<std::string>{"Music/Lossless/chord1.flac", "Music/Lossless/melody1.flac"}));
  EXPECT_EQ(w.DupListPanel->text().toStdString().find("0 files checked"),
            std::string("Check the files to be moved/deleted: ").size());
  EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("*")));
  EXPECT_EQ(w.DupGrid->SelectedRows().size(), 1u);
}

}  // namespace
