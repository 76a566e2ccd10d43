// The window with the keyboard alone: Tab leaves the lists while the arrows move inside them, the
// current row shows a focus frame, and the whole road (add a folder, scan, check a file, Perform, save
// the project) is walked with key presses, the focus checked at every step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <string>

#include "WindowScanSupport.h"
#include "engine/results/DFinder.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "ui/dialogs/BrowseForFolderUnit.h"
#include "ui/dialogs/PerformSummaryUnit.h"
#include "ui/dialogs/ResultUnit.h"

namespace {

namespace fs = std::filesystem;

QWidget* Focused() { return QApplication::focusWidget(); }

std::string NameOf(const QWidget* W) {
  return W ? std::string(W->metaObject()->className()) + " " + W->objectName().toStdString() : "nothing";
}

void Key(int K, Qt::KeyboardModifiers Modifiers = {}) {
  QWidget* target = Focused() ? Focused() : QApplication::activeWindow();
  QTest::keyClick(target, static_cast<Qt::Key>(K), Modifiers);
  vltest::ScanWindowTest::Settle();
}

// Presses Tab until Target has the focus; fails after Limit presses (a trap or an unreachable control).
::testing::AssertionResult TabTo(const QWidget* Target, int Limit = 60) {
  for (int i = 0; i < Limit; ++i) {
    if (Focused() == Target) return ::testing::AssertionSuccess();
    Key(Qt::Key_Tab);
  }
  if (Focused() == Target) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << NameOf(Target) << " not reached with " << Limit << " Tabs; the focus is on " << NameOf(Focused());
}

class KeyboardWalkTest : public vltest::ScanWindowTest {
 protected:
  // The window manager gives the window back its activation when a box over it closes; the offscreen
  // platform has none, so the test does it. The focus returns to the window's last focused control.
  // A box that has come up is worked once it is the active window, as a user sees it.
  static void Active(QWidget* Box) {
    EXPECT_TRUE(QTest::qWaitForWindowActive(Box, vltest::EventWaitMs));
    Settle();
  }
  // A box that a key should have closed and did not is closed here, so that a failing walk ends.
  static void MustHaveClosed(QDialog* Box) {
    if (!Box->isVisible()) return;
    ADD_FAILURE() << NameOf(Box) << " is still open; the focus is on " << NameOf(Focused());
    Box->reject();
  }
  static void BackTo(TMainForm& W) {
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, vltest::EventWaitMs));
    ASSERT_TRUE(vltest::Activate(W));
    Settle();
  }
  std::unique_ptr<TMainForm> OpenActive() {
    auto w = Open();
    EXPECT_TRUE(vltest::Activate(*w));
    return w;
  }
};

}  // namespace

TEST_F(KeyboardWalkTest, TabLeavesEachListWhileTheArrowsMoveInsideIt) {
  auto w = OpenActive();
  FakeGroups(2);
  w->DoAutoSelect2(TAutoSelectMode::KeepChecks);
  ListFolders(*w, {"/music/a", "/music/b", "/music/c"});
  struct Case {
    const char* Name;
    QAbstractItemView* List;
  };
  for (const Case& c : {Case{"duplicates", w->DupGrid}, Case{"folders", w->FoldersGrid}}) {
    SCOPED_TRACE(c.Name);
    c.List->setFocus(Qt::TabFocusReason);
    c.List->setCurrentIndex(c.List->model()->index(0, 1));
    Settle();
    Key(Qt::Key_Down);
    EXPECT_EQ(c.List->currentIndex().row(), 1);
    EXPECT_EQ(Focused(), c.List);
    Key(Qt::Key_Right);
    EXPECT_EQ(Focused(), c.List) << "the arrows stay inside";
    Key(Qt::Key_Tab);
    EXPECT_NE(Focused(), c.List) << "Tab went to another cell instead of the next control";
    c.List->setFocus(Qt::TabFocusReason);
    Settle();
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_NE(Focused(), c.List) << "Shift+Tab stayed in the list";
  }
  w->close();
}

TEST_F(KeyboardWalkTest, TheCurrentRowShowsAFocusFrameWhileTheListHasTheFocus) {
  auto w = OpenActive();
  FakeGroups(2);
  w->DoAutoSelect2(TAutoSelectMode::KeepChecks);
  ListFolders(*w, {"/music/a", "/music/b"});
  for (TRowTableView* list :
       {static_cast<TRowTableView*>(w->DupGrid), static_cast<TRowTableView*>(w->FoldersGrid)}) {
    SCOPED_TRACE(list->objectName().toStdString());
    list->setFocus(Qt::TabFocusReason);
    // Two rows selected, the second current: only the current one wears the frame.
    list->selectionModel()->select(list->model()->index(0, 1),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->selectionModel()->setCurrentIndex(list->model()->index(1, 1),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Settle();
    const QRect current = list->CurrentRowRect();
    ASSERT_FALSE(current.isEmpty());
    const QRect other = current.translated(0, -current.height());
    // The top edge of each row, away from the text in its middle.
    const auto edge = [](const QRect& Row) { return QPoint(Row.left() + 60, Row.top()); };
    QImage shot = list->viewport()->grab().toImage();
    EXPECT_NE(shot.pixel(edge(current)), shot.pixel(edge(other)))
        << "the current row looks like any selected one";
    w->AddFolderButton->setFocus();
    Settle();
    shot = list->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixel(edge(current)), shot.pixel(edge(other))) << "a frame without the focus";
  }
  w->close();
}

TEST_F(KeyboardWalkTest, TheFolderListFramesTheBoxThatSpaceTicks) {
  auto w = OpenActive();
  ListFolders(*w, {"/music/a", "/music/b"});
  auto* list = static_cast<TRowTableView*>(w->FoldersGrid);
  list->setFocus(Qt::TabFocusReason);
  const QModelIndex exclude = list->model()->index(1, 0), selfScan = list->model()->index(1, 1);
  const QRgb frame = list->palette().color(QPalette::Active, QPalette::Highlight).darker(170).rgb();
  // Pixels of the frame's colour inside a cell, away from the row's own frame along its edges.
  const auto framed = [&](const QImage& Shot, const QModelIndex& Box) {
    const QRect inside = list->visualRect(Box).adjusted(3, 3, -3, -3);
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x) count += Shot.pixel(x, y) == frame ? 1 : 0;
    return count;
  };
  for (const QModelIndex& current : {exclude, selfScan}) {
    SCOPED_TRACE(current.column());
    list->selectionModel()->setCurrentIndex(current,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Settle();
    const QImage shot = list->viewport()->grab().toImage();
    const QModelIndex other = current == exclude ? selfScan : exclude;
    EXPECT_GT(framed(shot, current), 0) << "the box where Space acts looks like the other one";
    EXPECT_EQ(framed(shot, other), 0);
  }
  w->close();
}

// Add a folder through the browser, scan it, check a file with Space and move it to the trash with
// Perform: keys only, the focus where a user expects it at each step.
TEST_F(KeyboardWalkTest, TheMainRoadWithKeysAlone) {
  VL_REQUIRE_FIXTURES();
  const fs::path music = FolderOf("keys", {"pieces/chord1.flac", "pieces/chord1.mp3"});
  auto w = OpenActive();
  Settings->AutoCheckType = acNone;  // no auto-check: the walk checks the file itself
  w->AutoCheckCombo->setCurrentIndex(0);
  Choose(w->DBComboBox, 0);  // "< No Cache >"
  ASSERT_TRUE(vltest::Activate(*w));

  // 1. Add: the browser opens with the focus in its folder box; Enter there goes to the typed folder,
  // so OK is pressed with Space.
  ASSERT_TRUE(TabTo(w->AddFolderToolButton));
  bool browsed = false;
  auto browser = OnModal<TBrowseForFoldersForm>([&](TBrowseForFoldersForm* b) {
    browsed = true;
    Active(b);
    EXPECT_EQ(Focused(), b->FolderEdit);
    QTest::keyClicks(b->FolderEdit, QString::fromStdString(music.string()));
    Key(Qt::Key_Return);
    EXPECT_TRUE(b->isVisible()) << "Enter closed the browser";
    EXPECT_EQ(Focused(), b->FolderEdit);
    EXPECT_TRUE(TabTo(b->OKButton, 10));
    Key(Qt::Key_Space);
    MustHaveClosed(b);
  });
  Key(Qt::Key_Space);
  BackTo(*w);
  ASSERT_TRUE(browsed);
  ASSERT_EQ(Finder->Folders.size(), 1u);
  EXPECT_EQ(Finder->Folders[0].Path, music.string() + "/");
  EXPECT_EQ(Focused(), w->AddFolderToolButton) << "the focus came back to where Add was pressed";

  // 2. Start Scan; the results box is closed with Enter.
  ASSERT_TRUE(TabTo(w->ScanButton));
  auto results = OnModal<TResultForm>([](TResultForm* r) {
    Active(r);
    EXPECT_EQ(Focused(), r->OKButton) << NameOf(Focused());
    Key(Qt::Key_Return);
    MustHaveClosed(r);
  });
  Key(Qt::Key_Space);
  ASSERT_TRUE(WaitForScanEnd(*w));
  BackTo(*w);
  ASSERT_EQ(w->DupGridRowCount(), 2);

  // 3. The finished scan puts the focus on its first result; Down to the second file, Space checks it.
  EXPECT_EQ(Focused(), w->DupGrid) << NameOf(Focused());
  EXPECT_EQ(w->DupGrid->CurrentRow(), 0);
  Key(Qt::Key_Down);
  ASSERT_EQ(w->DupGrid->CurrentRow(), 1);
  TDImage* chosen = w->DupGridImage(1);
  const fs::path chosenPath = chosen->GetFullName();
  Key(Qt::Key_Space);
  EXPECT_EQ(chosen->CheckState, fcsUserChecked);
  EXPECT_EQ(w->DupGridImage(0)->CheckState, fcsUnchecked);
  EXPECT_EQ(Focused(), w->DupGrid);

  // 4. Tab on to Perform ("to the trash" is the action chosen); the summary is closed with Enter.
  ASSERT_EQ(w->PerformActionComboBox->currentIndex(), static_cast<int>(paRecycle));
  ASSERT_TRUE(TabTo(w->PerformActionButton));
  QString headline;
  auto summary = OnModal<TPerformSummaryForm>([&](TPerformSummaryForm* s) {
    Active(s);
    headline = s->HeadlineLabel->text();
    EXPECT_EQ(Focused(), s->OKButton) << NameOf(Focused());
    Key(Qt::Key_Return);
    MustHaveClosed(s);
  });
  Key(Qt::Key_Space);
  BackTo(*w);
  EXPECT_EQ(Focused(), w->PerformActionButton);
  EXPECT_EQ(headline, QStringLiteral("1 file was moved to the trash."));
  EXPECT_FALSE(fs::exists(chosenPath));
  EXPECT_EQ(w->DupGridRowCount(), Settings->RemoveSingleFileGroups ? 0 : 1);
  EXPECT_TRUE(Prompts->Calls.empty());

  // 5. Ctrl+S saves the untitled project through Save As, then in place from the grid: the focus stays
  // where the key was pressed, and the next Tab goes on from there.
  const fs::path project = vltest::MakeTempDir("keys-project") / "keys.vlpf";
  Prompts->FileAnswers.push_back(project.string());
  Key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(fs::exists(project));
  EXPECT_EQ(Focused(), w->PerformActionButton) << NameOf(Focused());
  ASSERT_TRUE(TabTo(w->DupGrid));
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(w->Project->FileName, project.string());
  EXPECT_FALSE(w->Project->Modified);
  EXPECT_EQ(Focused(), w->DupGrid) << NameOf(Focused());
  Key(Qt::Key_Tab);
  EXPECT_NE(Focused(), w->NewScanToolButton) << "the tab chain started again at New Project";
  w->close();
}
