// The grid's column widths: a hidden column keeps the width the user gave it across closes and starts,
// the columns the user decides by are in sight on a small screen, and every column can be widened.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <memory>
#include <set>
#include <string>

#include "DupGridTestSupport.h"
#include "engine/base/KVGlobals.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/Prompts.h"
#include "platform/RegistryHive.h"
#include "support/TestSupport.h"
#include "ui/DupGridDelegate.h"
#include "ui/MainUnit.h"

namespace {

class GridColumnWidthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegistryHive::Install(std::make_unique<RegistryHive>(vltest::MakeTempDir("grid") / "registry.sqlite"));
    InstallPrompts(std::make_unique<ScriptedPrompts>());
  }
  void TearDown() override {
    InstallPrompts(nullptr);
    RegistryHive::Install(nullptr);
  }
  static std::unique_ptr<TMainForm> Open() {
    auto w = std::make_unique<TMainForm>();
    w->show();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    return w;
  }
  // The window on a small screen.
  static std::unique_ptr<TMainForm> OpenAt1024x700() {
    auto w = Open();
    w->setWindowState(Qt::WindowNoState);
    w->resize(1024, 700);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    return w;
  }
  static int StoredWidth(int column) {
    const auto value = RegistryHive::Current().ReadValue(RegistryRoot + "Grid\\Columns Sizes",
                                                         "Column" + std::to_string(column));
    if (!value || value->Data.size() != 4) return -1;
    return value->Data[0] | value->Data[1] << 8 | value->Data[2] << 16 | value->Data[3] << 24;
  }
};

}  // namespace

TEST_F(GridColumnWidthTest, HiddenColumnKeepsTheWidthTheUserGaveIt) {
  {
    auto w = Open();
    QHeaderView* h = w->DupGrid->horizontalHeader();
    h->resizeSection(BitRateColumn, 123);
    // Columns are hidden by the Columns setting, which the next start applies over the stored layout.
    Settings->Columns &= ~(1 << BitRateColumn);
    w->ApplyColumnVisibility();
    EXPECT_EQ(w->GridLayout()[BitRateColumn].Width, 123);
    h->setSectionHidden(BitRateColumn, false);
    EXPECT_EQ(h->sectionSize(BitRateColumn), 123);
    w->ApplyColumnVisibility();
    ASSERT_TRUE(w->close());
  }
  EXPECT_EQ(StoredWidth(BitRateColumn), 123);
  {
    // Loaded hidden and closed again without being shown: still not 0.
    auto w = Open();
    EXPECT_FALSE(w->GridLayout()[BitRateColumn].Visible);
    ASSERT_TRUE(w->close());
  }
  EXPECT_EQ(StoredWidth(BitRateColumn), 123);
  auto w = Open();
  QHeaderView* h = w->DupGrid->horizontalHeader();
  Settings->Columns |= 1 << BitRateColumn;
  w->ApplyColumnVisibility();
  EXPECT_EQ(h->sectionSize(BitRateColumn), 123);
  w->close();
}

// On a 1024 x 700 window the columns the user decides by are in sight: name, folder and similarity.
TEST_F(GridColumnWidthTest, NameFolderAndSimilarityAreInSightAt1024x700) {
  auto w = OpenAt1024x700();
  const QHeaderView* h = w->DupGrid->horizontalHeader();
  const int shown = w->DupGrid->viewport()->width();
  for (int column : {CheckBoxColumn, FileNameColumn, FolderColumn, ProgressColumn}) {
    SCOPED_TRACE(TDupGridModel::Headers[column]);
    EXPECT_GE(h->sectionViewportPosition(column), 0);
    EXPECT_LE(h->sectionViewportPosition(column) + h->sectionSize(column), shown);
  }
  EXPECT_GE(h->sectionSize(FileNameColumn), 150);
  w->close();
}

// Every column can be dragged wider, the auto-sized name column too; it then keeps that width when the
// window changes size, and the grid scrolls.
TEST_F(GridColumnWidthTest, TheUserWidensAnyColumnByDraggingItsEdge) {
  auto w = OpenAt1024x700();
  QHeaderView* h = w->DupGrid->horizontalHeader();
  for (int column : {FileNameColumn, FolderColumn, DateColumn}) {
    SCOPED_TRACE(TDupGridModel::Headers[column]);
    w->DupGrid->horizontalScrollBar()->setValue(0);
    w->DupGrid->scrollTo(w->DupGridModel->index(0, column));
    const int before = h->sectionSize(column);
    const int edge = h->sectionViewportPosition(column) + before - 1;
    const int y = h->height() / 2;
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(edge + 120, y),
                     h->viewport()->mapToGlobal(QPointF(edge + 120, y)), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(h->viewport(), &move);
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(edge + 120, y));
    EXPECT_EQ(h->sectionSize(column), before + 120);
    w->resize(1100, 700);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_GE(h->sectionSize(column), before + 120) << "the dragged width did not last";
    w->resize(1024, 700);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  w->close();
}

// The summary above the grid wraps on a narrow window and is never cut by the grid's header.
TEST_F(GridColumnWidthTest, TheSummaryAboveTheGridIsNeverCut) {
  auto w = Open();
  w->setWindowState(Qt::WindowNoState);
  w->resize(1024, 700);
  w->DupListPanel->setText(
      QStringLiteral("Check the files to be moved/deleted: 123456 files checked (1.23 TB) / Duplicated "
                     "files: 234567 (2.34 TB)"));
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QLabel* caption = w->DupListPanel;
  EXPECT_GE(caption->height(), caption->heightForWidth(caption->width()));
  EXPECT_LE(caption->geometry().bottom(), w->DupGrid->geometry().top());
  w->close();
}

// Copies of one recording differ in their ends: cut at the right, all six rows of the group read
// "breaking_the_chain…" on a 1024-pixel window, while the folder column kept room it did not need.
TEST_F(GridColumnWidthTest, TheRowsOfAGroupShowTheirNamesApartOnASmallWindow) {
  auto w = OpenAt1024x700();
  QHeaderView* h = w->DupGrid->horizontalHeader();
  const int folderWidth = h->sectionSize(FolderColumn);
  const std::string stem = "breaking_the_chain_of_silence_live_at_the_old_hall_2009";
  std::vector<dupgridtest::TFileSpec> files;
  for (const char* end : {".band.mp3", ".mono22k.mp3", ".ogg", ".flac", ".wav", ".m4a"})
    files.push_back(
        {std::string(end) == ".flac" || std::string(end) == ".wav" ? "/music/Lossless/" : "/music/Live/",
         stem + end});
  dupgridtest::AddGroup(*Finder, files);
  w->DoAutoSelect2(TAutoSelectMode::KeepChecks);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

  std::set<QString> shown;
  for (int row = 0; row < w->DupGridRowCount(); ++row) {
    const QRect cell = w->DupGrid->visualRect(w->DupGridModel->index(row, FileNameColumn));
    shown.insert(w->DupGridDelegate->ShownName(row, cell, w->DupGrid->font()));
  }
  EXPECT_EQ(shown.size(), files.size()) << shown.begin()->toStdString();
  // The folder column gave the name what it did not need, and still shows every folder whole.
  QFont bold = w->DupGrid->font();
  bold.setBold(true);
  EXPECT_LT(h->sectionSize(FolderColumn), folderWidth);
  EXPECT_GE(h->sectionSize(FolderColumn),
            QFontMetrics(bold).horizontalAdvance(QStringLiteral("/music/Lossless/")));
  // What it gave up is not the width kept for the next start, where the folders may be long.
  EXPECT_EQ(w->GridLayout()[FolderColumn].Width, folderWidth);
  w->close();
}
