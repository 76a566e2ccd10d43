// Sorting the duplicates grid by a header click: with the groups kept together (the engine sorts,
// the grid is rebuilt, nothing can change the groups meanwhile) and without (rows move freely), and
// the one-off information box.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "DupGridTestSupport.h"
#include "ui/widgets/KVStatusBar.h"
#include "ui/widgets/MsgDlg.h"

using dupgridtest::AddGroup;
using dupgridtest::TFileSpec;

namespace {

constexpr std::int64_t GB = 1024LL * 1024 * 1024;

TFileSpec File(const char* Name, std::int64_t Size, TFileCheckState State = fcsUnchecked,
               float Similarity = 1.0f) {
  TFileSpec f;
  f.Name = Name;
  f.Size = Size;
  f.CheckState = State;
  f.Similarity = Similarity;
  return f;
}

class DupGridSorting : public dupgridtest::WindowTest {
 protected:
  // Names of the rows in order, with each row's group number and state: "b:1:2 a:1:0 ...".
  std::string Rows() const {
    std::string s;
    for (int row = 0; row < Window->DupGridRowCount(); ++row) {
      const TDImage* f = Window->DupGridImage(row);
      if (!s.empty()) s += ' ';
      s += f->Name.substr(0, f->Name.find('.')) + ':' +
           std::to_string(Window->DupGridModel->Row(row).GroupID) + ':' + std::to_string(f->CheckState);
    }
    return s;
  }
  // Answers every information box that a click opens: ticks "don't show again" when Tick, then OK.
  int ClickHeaderAnsweringBoxes(int Column, bool Tick) {
    int boxes = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
      if (!box) return;
      ++boxes;
      if (box->DontShowCheck) box->DontShowCheck->setChecked(Tick);
      box->done(mrOk);
    });
    poll.start(10);
    ClickHeader(Column);
    return boxes;
  }
};

}  // namespace

TEST_F(DupGridSorting, KeptGroupsSortInsideEachGroupAndKeepEveryState) {
  TMainForm& w = Open();
  Settings->PreserveGroupOrder = true;
  AddGroup(*Finder, {File("b", 1, fcsAutoChecked), File("d", 2), File("a", 3, fcsUserChecked)});
  AddGroup(*Finder, {File("c", 4, fcsUserChecked), File("e", 5)});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  ClickHeader(FileNameColumn);
  EXPECT_EQ(Rows(), "a:1:2 b:1:1 d:1:0 c:2:2 e:2:0");
  ClickHeader(FileNameColumn);  // the second click turns the order round
  EXPECT_EQ(Rows(), "e:2:0 c:2:2 d:1:0 b:1:1 a:1:2");
  EXPECT_EQ(w.DupGrid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
  // The check-box column with kept groups changes nothing, the arrow included.
  ClickHeader(CheckBoxColumn);
  EXPECT_EQ(Rows(), "e:2:0 c:2:2 d:1:0 b:1:1 a:1:2");
  EXPECT_EQ(w.DupGrid->horizontalHeader()->sortIndicatorSection(), FileNameColumn);
  EXPECT_EQ(w.DupGrid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_TRUE(Prompts->Calls.empty());
}

// The arrow shows the order the rows are in: a rebuild puts the rows back in the groups' order, which
// the last sort with kept groups made (or none did).
TEST_F(DupGridSorting, ArrowFollowsTheRowsThroughAutocheck) {
  TMainForm& w = Open();
  QHeaderView* header = w.DupGrid->horizontalHeader();
  AddGroup(*Finder, {File("b", 2), File("a", 1)});
  AddGroup(*Finder, {File("d", 4), File("c", 3)});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);

  Settings->PreserveGroupOrder = false;
  ClickHeader(FileSizeColumn);
  EXPECT_EQ(Rows(), "a:1:0 b:1:0 c:2:0 d:2:0");
  EXPECT_EQ(header->sortIndicatorSection(), FileSizeColumn);
  QTest::mouseClick(w.AutoCheckButton, Qt::LeftButton);
  EXPECT_EQ(Rows(), "b:1:1 a:1:0 d:2:1 c:2:0");  // the groups' own order
  EXPECT_EQ(header->sortIndicatorSection(), -1);
  EXPECT_EQ(w.DupGridModel->SortedColumn(), -1);

  // Sorted with kept groups, the groups' order is the arrow's: it stays through Autocheck, and a
  // later free sort lasts only until the next rebuild.
  Settings->PreserveGroupOrder = true;
  ClickHeader(FileNameColumn);
  ClickHeader(FileNameColumn);
  EXPECT_EQ(Rows(), "d:2:1 c:2:0 b:1:1 a:1:0");
  Settings->PreserveGroupOrder = false;
  ClickHeader(FileSizeColumn);
  EXPECT_EQ(header->sortIndicatorSection(), FileSizeColumn);
  QTest::mouseClick(w.AutoCheckButton, Qt::LeftButton);
  EXPECT_EQ(Rows(), "d:2:1 c:2:0 b:1:1 a:1:0");
  EXPECT_EQ(header->sortIndicatorSection(), FileNameColumn);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(w.DupGridModel->SortedColumn(), FileNameColumn);
}

// A sort or an Autocheck moves rows, not the user's place: the current row and the selection stay on
// their records, where those are still listed.
TEST_F(DupGridSorting, SortAndAutocheckKeepTheCurrentRowAndTheSelectionByRecord) {
  const auto autocheck = [this] { QTest::mouseClick(Window->AutoCheckButton, Qt::LeftButton); };
  const struct {
    const char* Name;
    bool KeepGroups;
    bool DropSingles;
    std::function<void()> Act;
    std::string Selected;  // names of the selected rows after, in row order
  } cases[] = {
      {"free sort", false, false, [this] { ClickHeader(FileSizeColumn); }, "b d e"},
      {"sort with kept groups", true, false, [this] { ClickHeader(FileNameColumn); }, "d b e"},
      {"Autocheck", true, false, autocheck, "e d b"},
      {"Autocheck that drops a one-file group", true, true, autocheck, "d b"},
  };
  for (const auto& c : cases) {
    TMainForm& w = Open();
    Settings->PreserveGroupOrder = c.KeepGroups;
    Settings->RemoveSingleFileGroups = false;
    AddGroup(*Finder, {File("e", 5)});
    AddGroup(*Finder, {File("d", 4), File("a", 1)});
    AddGroup(*Finder, {File("b", 2), File("c", 3)});
    w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
    ASSERT_EQ(Rows(), "e:1:0 d:2:0 a:2:0 b:3:0 c:3:0") << c.Name;
    w.DupGrid->selectionModel()->setCurrentIndex(
        w.DupGridModel->index(1, FolderColumn),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    for (int row : {0, 3})
      w.DupGrid->selectionModel()->select(w.DupGridModel->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Settings->RemoveSingleFileGroups = c.DropSingles;
    c.Act();
    std::string selected;
    for (int row : w.DupGrid->SelectedRows())
      selected += (selected.empty() ? "" : " ") + w.DupGridImage(row)->Name;
    EXPECT_EQ(selected, c.Selected) << c.Name;
    ASSERT_NE(w.DupGridImage(w.DupGrid->CurrentRow()), nullptr) << c.Name;
    EXPECT_EQ(w.DupGridImage(w.DupGrid->CurrentRow())->Name, "d") << c.Name;
    EXPECT_EQ(w.DupGrid->currentIndex().column(), FolderColumn) << c.Name;
    Window->close();
    Window.reset();
  }
}

TEST_F(DupGridSorting, TheCurrentRowStaysInViewWhereverASortTakesIt) {
  for (const bool keepGroups : {false, true}) {
    TMainForm& w = Open();
    Settings->PreserveGroupOrder = keepGroups;
    std::vector<std::string> names;
    for (int g = 0; g < 300; ++g) names.push_back("f" + std::to_string(1000 + g));
    for (int g = 0; g < 300; ++g)
      AddGroup(*Finder, {File(names[g].c_str(), 1000 + g), File((names[g] + "x").c_str(), 1000 + g)});
    w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
    w.DupGrid->selectionModel()->setCurrentIndex(
        w.DupGridModel->index(1, FileNameColumn),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ClickHeader(FileSizeColumn);
    ClickHeader(FileSizeColumn);  // descending: the smallest sizes, with the current row, go to the end
    const int row = w.DupGrid->CurrentRow();
    ASSERT_GT(row, 500) << keepGroups;
    const QRect cell = w.DupGrid->visualRect(w.DupGridModel->index(row, FileNameColumn));
    EXPECT_TRUE(w.DupGrid->viewport()->rect().intersects(cell)) << keepGroups;
    Window->close();
    Window.reset();
  }
}

TEST_F(DupGridSorting, FreeSortShowsTheWaitCursorWhileItWorks) {
  TMainForm& w = Open();
  Settings->PreserveGroupOrder = false;
  AddGroup(*Finder, {File("b", 2), File("a", 1)});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  int shape = -1;
  QObject::connect(w.DupGridModel, &QAbstractItemModel::layoutAboutToBeChanged, [&] {
    shape = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : -1;
  });
  ClickHeader(FileSizeColumn);
  EXPECT_EQ(shape, Qt::WaitCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DupGridSorting, FreeSortMovesRowsAcrossGroupsOnAll64BitsOfTheSize) {
  TMainForm& w = Open();
  Settings->PreserveGroupOrder = false;
  AddGroup(*Finder, {File("big", 5 * GB, fcsUserChecked), File("tiny", 1024)});
  AddGroup(*Finder, {File("one", 1 * GB), File("three", 3 * GB, fcsAutoChecked)});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  ClickHeader(FileSizeColumn);
  EXPECT_EQ(Rows(), "tiny:1:0 one:2:0 three:2:1 big:1:2");
  ClickHeader(FileSizeColumn);
  EXPECT_EQ(Rows(), "big:1:2 three:2:1 one:2:0 tiny:1:0");
  // The engine's groups keep their own order: only the rows moved.
  EXPECT_EQ((*Finder->Groups[0])[0]->Name, "big");
}

TEST_F(DupGridSorting, FreeSimilaritySortComparesWholePercents) {
  TMainForm& w = Open();
  Settings->PreserveGroupOrder = false;
  // 0.755 and 0.75 show 75 and compare equal (the stable sort keeps them in order); no score sorts as 100.
  AddGroup(*Finder, {File("p", 1, fcsUnchecked, 0.755f), File("q", 1, fcsUnchecked, 0.0f),
                     File("r", 1, fcsUnchecked, 0.75f), File("s", 1, fcsUnchecked, 0.74f)});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  ClickHeader(ProgressColumn);
  EXPECT_EQ(Rows(), "s:1:0 p:1:0 r:1:0 q:1:0");
}

TEST_F(DupGridSorting, InformationBoxOnlyAfterAUserSortOfAFinishedScanWithTwoGroups) {
  TMainForm& w = Open();
  Settings->PreserveGroupOrder = true;
  AddGroup(*Finder, {File("a", 1), File("b", 2)});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  Finder->Phase = spDone;
  EXPECT_EQ(ClickHeaderAnsweringBoxes(FileSizeColumn, false), 0);  // one group
  AddGroup(*Finder, {File("c", 3), File("d", 4)});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  Finder->Phase = spComparing;
  EXPECT_EQ(ClickHeaderAnsweringBoxes(FileSizeColumn, false), 0);  // no finished scan
  Finder->Phase = spDone;
  EXPECT_EQ(ClickHeaderAnsweringBoxes(FileSizeColumn, false), 1);
  EXPECT_EQ(ClickHeaderAnsweringBoxes(FileSizeColumn, true), 1);  // ticked: not again
  EXPECT_EQ(ClickHeaderAnsweringBoxes(FileNameColumn, false), 0);
  // The window's own re-sort after the next scan shows none and brings the box back.
  w.ReapplySort();
  EXPECT_FALSE(w.HideSortWarning);
  EXPECT_EQ(ClickHeaderAnsweringBoxes(FileNameColumn, false), 1);
  Finder->Phase = spIdle;
}

TEST_F(DupGridSorting, NothingCanChangeTheGroupsWhileTheEngineSorts) {
  TMainForm& w = Open();
  Settings->PreserveGroupOrder = true;
  for (int g = 0; g < 3; ++g) AddGroup(*Finder, {File("a", 1), File("b", 2)});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  bool ran = false;
  // The engine lets the window handle its messages while it sorts: a posted call runs in there.
  QTimer::singleShot(0, [&] {
    ran = true;
    EXPECT_FALSE(w.DupGrid->isEnabled());
    EXPECT_FALSE(w.DupGrid->horizontalHeader()->isEnabled());
    EXPECT_FALSE(w.AutoCheckButton->isEnabled());
    EXPECT_FALSE(w.ActionSaveProject->isEnabled());
    EXPECT_FALSE(w.ActionStartScan->isEnabled());
    EXPECT_FALSE(w.RemoveFromListMenu->isEnabled());
    EXPECT_EQ(w.ProgressBar->maximum(), 0);  // the marquee
    EXPECT_EQ(w.StatusBar->Panel(0).Text, QStringLiteral("Preparing results..."));
    EXPECT_FALSE(w.close());  // nor may the window close
  });
  w.DupGrid->setFocus();
  w.DupGridSort(FileNameColumn, Qt::AscendingOrder, TSortWarning::Never);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(w.DupGrid->hasFocus());  // keys go on reaching the grid
  EXPECT_TRUE(w.DupGrid->isEnabled());
  EXPECT_TRUE(w.AutoCheckButton->isEnabled());
  EXPECT_TRUE(w.ActionSaveProject->isEnabled());
  EXPECT_TRUE(w.ActionStartScan->isEnabled());
  EXPECT_FALSE(w.ActionStopScan->isEnabled());  // disabled before: stays so
  EXPECT_EQ(w.ProgressBar->maximum(), 100);
  EXPECT_NE(w.StatusBar->Panel(0).Text, QStringLiteral("Preparing results..."));
}

TEST_F(DupGridSorting, WindowsOwnResortTurnsTheCheckBoxColumnIntoTheNameColumn) {
  TMainForm& w = Open();
  Settings->PreserveGroupOrder = true;
  AddGroup(*Finder, {File("b", 1), File("a", 2)});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  w.ReapplySort();  // no sorted column: nothing
  EXPECT_EQ(Rows(), "b:1:0 a:1:0");
  w.DupGrid->horizontalHeader()->setSortIndicatorShown(true);
  w.DupGrid->horizontalHeader()->setSortIndicator(CheckBoxColumn, Qt::DescendingOrder);
  w.ReapplySort();
  EXPECT_EQ(w.DupGrid->horizontalHeader()->sortIndicatorSection(), FileNameColumn);
  EXPECT_EQ(Rows(), "a:1:0 b:1:0");
  EXPECT_TRUE(Prompts->Calls.empty());
}
