// Perform as a user gives it in the real window: results of a real scan of copied audio fixtures, the
// backup copies selected with the mouse and checked through the context menu, one click too many on a
// kept file (caught by the whole-group warning, then undone with Space), "Move Checked Files" to a
// typed folder keeping the structure and removing emptied folders, the move warning answered and the
// summary read; then a kept row taken out of the list with Del. Every file not checked stays as it was.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "FileCommandsTestSupport.h"
#include "WindowTestSupport.h"

using filetest::ListTree;
using filetest::Tree;
namespace fs = std::filesystem;

namespace {

class PerformEndToEnd : public filetest::FileCommandsTest {
 protected:
  int RowOf(const fs::path& File) const {
    for (int row = 0; row < Window->DupGridRowCount(); ++row)
      if (Window->DupGridImage(row)->GetFullName() == File.string()) return row;
    ADD_FAILURE() << "no row for " << File;
    return -1;
  }
  QPoint Cell(const fs::path& File, int Column) const {
    const QModelIndex index = Window->DupGridModel->index(RowOf(File), Column);
    Window->DupGrid->scrollTo(index);
    return Window->DupGrid->visualRect(index).center();
  }
  void Click(const fs::path& File, int Column, Qt::KeyboardModifiers Keys = {}) {
    QTest::mouseClick(Window->DupGrid->viewport(), Qt::LeftButton, Keys, Cell(File, Column));
  }
  // A right click on the row: the grid's context menu opens there.
  QMenu& RightClick(const fs::path& File) {
    QWidget* viewport = Window->DupGrid->viewport();
    const QPoint at = Cell(File, FolderColumn);
    QTest::mouseClick(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    QMenu& menu = *Window->DupGridPopupMenu;
    EXPECT_TRUE(QTest::qWaitFor([&menu] { return menu.isVisible(); }, vltest::EventWaitMs));
    return menu;
  }
  static void ClickItem(QMenu& Menu, QAction* Item) {
    QTest::mouseClick(&Menu, Qt::LeftButton, {}, Menu.actionGeometry(Item).center());
  }
  std::string Bytes(const fs::path& File) const { return vltest::ReadFile(File); }
};

TEST_F(PerformEndToEnd, AUserMovesTheCheckedBackupCopiesAndNothingElseIsTouched) {
  VL_REQUIRE_FIXTURES();
  const fs::path root = vltest::MakeTempDir("e2e");
  const std::string odd = "Backup/\xff odd";  // a folder whose name is not UTF-8
  dupgridtest::CopyFixtures(root, {{"pieces/chord1.flac", "Music/Lossless/chord1.flac"},
                                   {"pieces/chord1.flac", "Backup/old & new/chord1.flac"},
                                   {"pieces/melody1.flac", "Music/Lossless/melody1.flac"},
                                   {"pieces/melody1.flac", "Backup/old & new/melody1.flac"},
                                   {"pieces/melody1.flac", odd + "/melody1.flac"}});
  TMainForm& w = OpenActive();
  Settings->FindMode = fmIdenticalFiles;
  Settings->AutoCheckType = acNone;
  ASSERT_EQ(dupgridtest::ScanFolder(root), TScanOutcome::soFinished);
  w.DoAutoSelect2(TAutoSelectMode::RunRule);  // the end of a scan
  Settle();
  ASSERT_EQ(w.DupGridRowCount(), 5);
  ASSERT_TRUE(w.PerformActionButton->isEnabled());
  const fs::path backupChord = root / "Backup/old & new/chord1.flac";
  const fs::path backupMelody = root / "Backup/old & new/melody1.flac";
  const fs::path oddMelody = root / odd / "melody1.flac";
  const fs::path keptChord = root / "Music/Lossless/chord1.flac";
  const fs::path keptMelody = root / "Music/Lossless/melody1.flac";
  const std::string chordBytes = Bytes(keptChord), melodyBytes = Bytes(keptMelody);

  // First the action: move.
  vltest::ChooseItem(w.PerformActionComboBox, paMove);

  // The backup copies selected with the mouse, checked through the menu's Check > Selected.
  Click(backupChord, FolderColumn);
  Click(backupMelody, FolderColumn, Qt::ControlModifier);
  Click(oddMelody, FolderColumn, Qt::ControlModifier);
  QMenu& menu = RightClick(oddMelody);
  ClickItem(menu, w.CheckMenu->menuAction());
  ASSERT_TRUE(QTest::qWaitFor([&w] { return w.CheckMenu->isVisible(); }, vltest::EventWaitMs));
  ClickItem(*w.CheckMenu, w.CheckSelectedMenu);
  ASSERT_TRUE(QTest::qWaitFor([&menu] { return !menu.isVisible(); }, vltest::EventWaitMs));
  Reactivate();
  // And by mistake the kept chord's box too.
  Click(keptChord, CheckBoxColumn);
  Settle();
  ASSERT_NE(w.DupListPanel->text().toStdString().find("4 files checked"), std::string::npos)
      << w.DupListPanel->text().toStdString();

  // Then the destination, typed beside the music while a row is current (the "u" of its name is
  // text, not the window's key that unchecks a group), keeping the structure, removing emptied folders.
  Reactivate();
  w.MoveToFolder->setFocus();
  const fs::path dest = root.parent_path() / (root.filename().string() + " duplicates");
  QTest::keyClicks(w.MoveToFolder, QString::fromStdString(dest.string()));
  ASSERT_TRUE(w.KeepFolderStructure->isChecked());
  QTest::mouseClick(w.DeleteEmptyFolders, Qt::LeftButton, {}, QPoint(6, w.DeleteEmptyFolders->height() / 2));
  ASSERT_TRUE(w.DeleteEmptyFolders->isChecked());
  ASSERT_NE(w.DupListPanel->text().toStdString().find("4 files checked"), std::string::npos)
      << w.DupListPanel->text().toStdString();

  // Perform: the whole-group warning catches the mistake, and No leaves everything.
  std::string warning;
  {
    filetest::TModalScript script;
    script.Warning(false, false, &warning);
    QTest::mouseClick(w.PerformActionButton, Qt::LeftButton);
    Settle();
  }
  EXPECT_NE(warning.find("All files of one group are checked"), std::string::npos) << warning;
  EXPECT_EQ(ListTree(dest), Tree{});
  EXPECT_EQ(w.DupGridRowCount(), 5);

  // The kept chord unchecked with Space, Perform again: the move warning, then the summary.
  Reactivate();
  Click(keptChord, FolderColumn);
  QTest::keyClick(w.DupGrid, Qt::Key_Space);
  ASSERT_EQ(Window->DupGridImage(RowOf(keptChord))->CheckState, fcsUnchecked);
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

  // The checked files were moved whole; the kept ones were not touched.
  EXPECT_EQ(ListTree(root),
            (Tree{"Music/", "Music/Lossless/", "Music/Lossless/chord1.flac", "Music/Lossless/melody1.flac"}));
  EXPECT_EQ(Bytes(keptChord), chordBytes);
  EXPECT_EQ(Bytes(keptMelody), melodyBytes);
  EXPECT_EQ(ListTree(dest), (Tree{"old & new/", "old & new/chord1.flac", "old & new/melody1.flac",
                                  "\xff odd/", "\xff odd/melody1.flac"}));
  EXPECT_EQ(Bytes(dest / "old & new/chord1.flac"), chordBytes);
  EXPECT_EQ(Bytes(dest / "\xff odd/melody1.flac"), melodyBytes);
  EXPECT_EQ(filetest::RowPaths(w, root),
            (std::vector<std::string>{"Music/Lossless/chord1.flac", "Music/Lossless/melody1.flac"}));
  EXPECT_NE(w.DupListPanel->text().toStdString().find("0 files checked"), std::string::npos);
  EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("*")));
  EXPECT_EQ(w.DupGrid->SelectedRows().size(), 1u);
  // The controls locked during the run are back as they were: Pause stays off with no scan.
  EXPECT_TRUE(w.PerformActionButton->isEnabled());
  EXPECT_TRUE(w.ActionStartScan->isEnabled());
  EXPECT_FALSE(w.PauseToolButton->isEnabled());

  // A kept row taken out of the list with Del, the question answered Yes: its file stays on disk.
  Reactivate();
  Click(keptMelody, FolderColumn);
  Prompts->ConfirmAnswers = {true};
  QTest::keyClick(w.DupGrid, Qt::Key_Delete);
  ASSERT_FALSE(Prompts->Calls.empty());
  EXPECT_NE(Prompts->Calls.back().Text.find("no files will be deleted"), std::string::npos);
  EXPECT_EQ(filetest::RowPaths(w, root), std::vector<std::string>{"Music/Lossless/chord1.flac"});
  EXPECT_EQ(Bytes(keptMelody), melodyBytes);
}

}  // namespace
