// The duplicates grid used as a user would, in the real window: results of a finished scan, a rule
// chosen and run, boxes clicked, Space and U, the context menu's Check items, header sorts with and
// without kept groups; the summary and the engine's check states followed all along.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "DupGridTestSupport.h"
#include "WindowTestSupport.h"
#include "ui/widgets/MsgDlg.h"

using dupgridtest::AddGroup;
using dupgridtest::TFileSpec;

namespace {

TFileSpec Song(const char* Folder, const char* Name, int kbps, std::int64_t Size) {
  TFileSpec f;
  f.Folder = Folder;
  f.Name = Name;
  f.BitRate = kbps;
  f.Size = Size;
  return f;
}

class DupGridEndToEnd : public dupgridtest::WindowTest {
 protected:
  QPoint Centre(int Row, int Column) const {
    return Window->DupGrid->visualRect(Window->DupGridModel->index(Row, Column)).center();
  }
  void ClickBox(int Row) {
    QTest::mouseClick(Window->DupGrid->viewport(), Qt::LeftButton, {}, Centre(Row, CheckBoxColumn));
  }
  void ClickRow(int Row, Qt::KeyboardModifiers Keys = {}) {
    QTest::mouseClick(Window->DupGrid->viewport(), Qt::LeftButton, Keys, Centre(Row, FolderColumn));
  }
  // Opens the context menu on a row (the selection stays) and picks an item of its "Check" submenu.
  void CheckFromMenu(int Row, QAction* Item) {
    const QPoint at = Centre(Row, FolderColumn);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, Window->DupGrid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(Window->DupGrid->viewport(), &menuEvent);
    QMenu* menu = Window->DupGridPopupMenu;
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, vltest::EventWaitMs));
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(Window->CheckMenu->menuAction()).center());
    QMenu* sub = Window->CheckMenu;
    ASSERT_TRUE(QTest::qWaitFor([sub] { return sub->isVisible(); }, vltest::EventWaitMs));
    QTest::mouseClick(sub, Qt::LeftButton, {}, sub->actionGeometry(Item).center());
  }
  std::string Summary() const { return Window->DupListPanel->text().toStdString(); }
  // The engine's states in the order of its groups, groups apart.
  static std::string EngineStates() {
    std::string s;
    for (const auto& g : Finder->Groups) {
      if (!s.empty()) s += '|';
      for (const TDImage* f : *g) s += static_cast<char>('0' + f->CheckState);
    }
    return s;
  }
};

}  // namespace

TEST_F(DupGridEndToEnd, AUserChecksSortsAndReadsTheSummary) {
  TMainForm& w = Open();
  ASSERT_TRUE(vltest::Activate(w));
  Settings->PreserveGroupOrder = true;
  Settings->AutoCheckType = acLowerBitrateOrShorterDuration;
  Finder->Folders = {TFolderEntry{"/music/", 0}, TFolderEntry{"/backup/", 0}};
  AddGroup(*Finder, {Song("/music/", "one.flac", 900, 3000), Song("/backup/", "one.mp3", 128, 1000),
                     Song("/backup/old/", "one.ogg", 192, 2000)});
  AddGroup(*Finder, {Song("/music/", "two.flac", 900, 400), Song("/backup/", "two.mp3", 320, 500)});
  Finder->Phase = spDone;

  // The end of a scan: rows built and checked by the default rule (lower bit rate).
  w.DoAutoSelect2(TAutoSelectMode::RunRule);
  EXPECT_EQ(EngineStates(), "011|01");
  EXPECT_EQ(Summary(),
            "Check the files to be moved/deleted: 3 files checked (3.41 KB) / Duplicated files: 5 (6.73 KB)");

  // "Smaller file sizes" from the list, then Autocheck: the largest file of each group stays.
  w.AutoCheckCombo->setFocus();
  for (int i = acLowerBitrateOrShorterDuration; i < acSmallerSize; ++i)
    QTest::keyClick(w.AutoCheckCombo, Qt::Key_Down);
  ASSERT_EQ(w.AutoCheckCombo->currentText(), QStringLiteral("Smaller file sizes"));
  QTest::mouseClick(w.AutoCheckButton, Qt::LeftButton);
  EXPECT_EQ(EngineStates(), "011|10");
  EXPECT_EQ(Summary(),
            "Check the files to be moved/deleted: 3 files checked (3.32 KB) / Duplicated files: 5 (6.73 KB)");

  // Boxes: clearing an auto check unchecks it, ticking makes a user check.
  ClickBox(1);
  ClickBox(4);
  EXPECT_EQ(EngineStates(), "001|12");
  // Space on the current row, U on its group.
  ClickRow(0);
  QTest::keyClick(w.DupGrid, Qt::Key_Space);
  EXPECT_EQ(EngineStates(), "201|12");
  QTest::keyClick(w.DupGrid, Qt::Key_U);
  EXPECT_EQ(EngineStates(), "000|12");
  EXPECT_EQ(
      Summary(),
      "Check the files to be moved/deleted: 2 files checked (900 bytes) / Duplicated files: 5 (6.73 KB)");

  // The context menu: everything in /backup/ and below, then the selected rows.
  ClickRow(1);
  CheckFromMenu(1, w.CheckAllInCurrentFolderandSubfoldersMenu);
  EXPECT_EQ(EngineStates(), "022|12");
  for (int row : {1, 2, 3, 4}) ClickBox(row);
  EXPECT_EQ(EngineStates(), "000|00");
  ClickRow(0);
  ClickRow(2, Qt::ControlModifier);
  CheckFromMenu(2, w.CheckSelectedMenu);
  EXPECT_EQ(EngineStates(), "202|00");
  QTest::keyClick(w.DupGrid, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(w.DupGrid, Qt::Key_K, Qt::ControlModifier);  // "Selected" by its shortcut
  EXPECT_EQ(EngineStates(), "222|22");
  EXPECT_EQ(Summary(),
            "Check the files to be moved/deleted: 5 files checked (6.73 KB) / Duplicated files: 5 (6.73 KB)");
  EXPECT_TRUE(Prompts->Calls.empty());

  // A header click with kept groups: the engine sorts inside each group and the groups by their
  // first files; the one-off box is answered with "don't show again".
  int boxes = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&boxes] {
    if (auto* box = qobject_cast<TMessageForm*>(QApplication::activeModalWidget())) {
      ++boxes;
      box->DontShowCheck->setChecked(true);
      box->done(mrOk);
    }
  });
  poll.start(10);
  const auto names = [&w] {
    std::string s;
    for (int row = 0; row < w.DupGridRowCount(); ++row) s += w.DupGridImage(row)->Name + ' ';
    return s;
  };
  ClickHeader(FileSizeColumn);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(names(), "two.flac two.mp3 one.mp3 one.ogg one.flac ");
  ClickHeader(FileSizeColumn);  // descending; the ticked box is not shown again
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(names(), "one.flac one.ogg one.mp3 two.mp3 two.flac ");

  // Without kept groups the rows of the two groups interleave; the engine's order stays.
  Settings->PreserveGroupOrder = false;
  ClickHeader(FileNameColumn);
  EXPECT_EQ(names(), "one.flac one.mp3 one.ogg two.flac two.mp3 ");
  ClickHeader(BitRateColumn);
  std::string groups;
  for (int row = 0; row < w.DupGridRowCount(); ++row)
    groups += std::to_string(w.DupGridModel->Row(row).GroupID);
  EXPECT_EQ(groups, "11212");  // 128, 192, 320, then the two 900s in their earlier order
  EXPECT_EQ((*Finder->Groups[0])[0]->Name, "one.flac");
  EXPECT_EQ(EngineStates(), "222|22");
  EXPECT_EQ(boxes, 1);
  Finder->Phase = spIdle;
}
