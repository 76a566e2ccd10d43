// The main window's shell: placement, columns and settings kept across starts, damaged stores, closing,
// splitters, status bar, tray, keys, the progress poll and scaling.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

#include "WindowTestSupport.h"
#include "engine/base/KVGlobals.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/Prompts.h"
#include "platform/RegistryHive.h"
#include "support/TestSupport.h"
#include "ui/MainUnit.h"
#include "ui/player/PreviewPage.h"
#include "ui/widgets/FlipPanel.h"
#include "ui/widgets/KVStatusBar.h"
#include "ui/widgets/WindowPlacement.h"

namespace {

// Each test gets its own registry file and scripted message boxes.
class MainUnitTest : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary registry file, installed as the current hive, and a fresh set
  // of scripted message boxes. The raw pointer is taken before the unique_ptr is moved into
  // InstallPrompts, because after the move the local pointer is empty.
  void SetUp() override {
    HiveFile = vltest::MakeTempDir("mainform") / "registry.sqlite";
    RegistryHive::Install(std::make_unique<RegistryHive>(HiveFile));
    auto prompts = std::make_unique<ScriptedPrompts>();
    Prompts = prompts.get();
    InstallPrompts(std::move(prompts));
  }
  // Both are uninstalled so that the next test starts with nothing left from this one.
  void TearDown() override {
    InstallPrompts(nullptr);
    RegistryHive::Install(nullptr);
  }
  // Three passes deliver events that were posted while earlier ones were being handled, not only
  // the events already queued.
  static void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // The window is shown and settled before it is returned, so the work done when it appears has
  // run before a test reads it.
  static std::unique_ptr<TMainForm> Open() {
    auto w = std::make_unique<TMainForm>();
    w->show();
    Settle();
    return w;
  }
  // A fresh window starts maximised, as the first test shows, so the state is cleared before the
  // rectangle is set. This makes the window take the given geometry.
  static void ShowNormal(TMainForm& w, QRect geometry) {
    w.setWindowState(Qt::WindowNoState);
    w.setGeometry(geometry);
    Settle();
  }
  // The sub-key is appended to RegistryRoot; for example, "Grid" looks up RegistryRoot + "Grid".
  static bool KeyExists(const std::string& sub) {
    return RegistryHive::Current().KeyExists(RegistryRoot + sub);
  }

  // The path is kept so that a test can reinstall a hive over the same file in another mode.
  std::filesystem::path HiveFile;
  // This is not owned; InstallPrompts holds the object.
  ScriptedPrompts* Prompts = nullptr;
};

}  // namespace

TEST_F(MainUnitTest, FreshStartIsMaximisedWithDefaultColumnsAndOwnsTheGlobals) {
  auto w = Open();
  EXPECT_TRUE(w->isMaximized());
  const auto layout = w->GridLayout();
  // The similarity stands after the name and the folder, the others in their order.
  const int positions[DupGridColumnCount] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 3, 10};
  // Column 9 stands at position 3, so columns 3 to 8 each move one place right, to positions 4 to
  // 9, and column 10 keeps position 10.
  for (int i = 0; i < DupGridColumnCount; ++i) {
    const auto& c = layout[static_cast<std::size_t>(i)];
    EXPECT_EQ(c.Position, positions[i]) << "column " << i;
    EXPECT_TRUE(c.Visible);
    EXPECT_FALSE(c.Sorted);
  }
  EXPECT_EQ(layout[CheckBoxColumn].Width, 40);
  EXPECT_NE(Settings, nullptr);
  EXPECT_NE(Finder, nullptr);
  EXPECT_EQ(w->SimilaritySpinEdit->text(), QStringLiteral("70.0"));
  EXPECT_EQ(w->PreviewPage->TagsGridModel->rowCount(), 7);
  EXPECT_EQ(w->PreviewPage->TagsGridModel->item(6, 0)->text(), QStringLiteral("Comment"));
  EXPECT_EQ(w->DBComboBox->itemText(0), QStringLiteral("< No Cache >"));
  // Closing returns true and sets both globals back to null, so the close work frees them.
  EXPECT_TRUE(w->close());
  EXPECT_EQ(Settings, nullptr);
  EXPECT_EQ(Finder, nullptr);
  // Neither the start nor the close raised a message box.
  EXPECT_TRUE(Prompts->Calls.empty());
}

TEST_F(MainUnitTest, CloseAndStartAgainRestoresPlacementColumnsAndSettingsAndClosesOnce) {
  {
    auto w = Open();
    ShowNormal(*w, QRect(100, 80, 1200, 700));
    QHeaderView* h = w->DupGrid->horizontalHeader();
    // Moving the folder column to visual position 0 pushes the check box column to position 1, as
    // the second window checks.
    h->moveSection(h->visualIndex(FolderColumn), 0);
    h->setSectionHidden(DurationColumn, true);
    h->resizeSection(FolderColumn, 333);  // the name column is auto-sized: it fills what is left
    h->setSortIndicatorShown(true);
    // The sort indicator is set to the file size column, descending; it comes back as Sorted and
    // not Ascending.
    h->setSortIndicator(FileSizeColumn, Qt::DescendingOrder);
    Settings->Similarity = 85.5f;
    Settings->MinimizeToTray = true;
    // The Columns setting decides which columns show, over the stored layout.
    Settings->Columns &= ~(1 << DurationColumn);
    ASSERT_TRUE(w->close());
    // The close work runs once: a second close writes nothing.
    RegistryHive::Current().DeleteKey(RegistryRoot + "Grid");
    RegistryHive::Current().DeleteKey(RegistryRoot + "MainForm");
    w->FormClose();
    w->close();
    EXPECT_FALSE(KeyExists("Grid"));
    EXPECT_FALSE(KeyExists("MainForm"));
    // With Tag back at 0, the FormClose below runs its work again. It rewrites the deleted keys
    // from this run's settings, which the second window then reads.
    w->Tag = 0;
    Settings = new TSettings(true);  // the close frees the settings; give this run's back
    Settings->Similarity = 85.5f;
    Settings->MinimizeToTray = true;
    Settings->Columns &= ~(1 << DurationColumn);
    Finder = new TDFinder();
    w->FormClose();
  }
  // The second window reads what the first one stored.
  auto w = Open();
  EXPECT_FALSE(w->isMaximized());
  EXPECT_EQ(w->size(), QSize(1200, 700));
  EXPECT_EQ(w->geometry().topLeft(), QPoint(100, 80));
  const auto layout = w->GridLayout();
  EXPECT_EQ(layout[FolderColumn].Position, 0);
  EXPECT_EQ(layout[CheckBoxColumn].Position, 1);
  EXPECT_FALSE(layout[DurationColumn].Visible);
  EXPECT_EQ(layout[FolderColumn].Width, 333);
  EXPECT_TRUE(layout[FileSizeColumn].Sorted);
  EXPECT_FALSE(layout[FileSizeColumn].Ascending);
  EXPECT_DOUBLE_EQ(w->SimilaritySpinEdit->value(), 85.5);
  EXPECT_TRUE(Settings->MinimizeToTray);
}

TEST_F(MainUnitTest, DamagedGridLayoutLeavesTheDefaultsAndTextNumbersStayText) {
  const std::string grid = RegistryRoot + "Grid\\";
  auto& hive = RegistryHive::Current();
  // These are the bytes of the string with no terminating zero, as text values are stored here.
  const auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  // Two columns claim position 5; a width is negative; a width stored as text by an older run.
  hive.WriteValue(grid + "Positions", "Column0", RegKind::String, text("5"));
  hive.WriteValue(grid + "Positions", "Column1", RegKind::String, text("5"));
  hive.WriteValue(grid + "Columns Sizes", "Column2", RegKind::String, text("-3"));
  hive.WriteValue(grid + "Columns Sizes", "Column3", RegKind::String, text("77"));
  hive.WriteValue(grid + "Visible Columns", "Column4", RegKind::String, text("yes"));
  auto w = Open();
  const auto layout = w->GridLayout();
  // With two columns claiming position 5, the stored positions are dropped. Every column stands at
  // its own index, not in the fresh-start order where column 9 comes third.
  for (int i = 0; i < DupGridColumnCount; ++i) EXPECT_EQ(layout[static_cast<std::size_t>(i)].Position, i);
  EXPECT_GT(layout[FolderColumn].Width, 0);
  EXPECT_EQ(layout[DurationColumn].Width, 77);
  EXPECT_TRUE(layout[BitRateColumn].Visible);
  w->close();
  // After the close, the width that was stored as text is written back still as text, while a
  // width not stored before is written as a DWord.
  const auto width = hive.ReadValue(grid + "Columns Sizes", "Column3");
  ASSERT_TRUE(width);
  EXPECT_EQ(width->Kind, RegKind::String);
  EXPECT_EQ(std::string(width->Data.begin(), width->Data.end()), "77");
  EXPECT_EQ(hive.ReadValue(grid + "Columns Sizes", "Column5")->Kind, RegKind::DWord);
}

TEST_F(MainUnitTest, StoredSettingsReachTheControls) {
  const struct {
    float Similarity;
    int Volume;
    const char* Shown;
    int LowBound;
    int Track;
  } cases[] = {
      {20, 150, "20.0", 21, 0},
      {99.5f, -1, "99.5", 65, 0},
      {70, 40, "70.0", 71, 40},
  };
  // Each case saves its settings and lets the TSettings object end before the window opens and
  // reads them. The low bound is one above the similarity for 20 and 70, but 65 for 99.5. Volumes
  // 150 and -1 both put the track bar at 0, while 40 is kept.
  for (const auto& c : cases) {
    {
      TSettings s(false);
      s.Similarity = c.Similarity;
      s.Volume = c.Volume;
      s.Save();
    }
    auto w = Open();
    EXPECT_EQ(w->SimilaritySpinEdit->text(), QString::fromLatin1(c.Shown)) << c.Similarity;
    EXPECT_EQ(w->ProgressColumnLowValueBound, c.LowBound) << c.Similarity;
    EXPECT_EQ(w->PreviewPage->VolTrackBar->value(), c.Track) << c.Volume;
    w->close();
  }
}

// Also a damaged one at the far end of the numbers, where the window's edges lie near the integer
// limits.
TEST_F(MainUnitTest, PlacementOnAScreenThatIsGoneIsCentredOnTheWorkArea) {
  constexpr std::int32_t low = std::numeric_limits<std::int32_t>::min();
  const std::array<std::int32_t, 4> placements[] = {{5000, 5000, 5800, 5600}, {low, 100, low + 1648, 600}};
  // The four 32-bit numbers are copied byte for byte, in the machine's byte order, into a 16-byte
  // binary value. In the second case the left edge is INT32_MIN, and the second number is
  // INT32_MIN + 1648, which stays in range.
  for (const auto& parts : placements) {
    SCOPED_TRACE(parts[0]);
    std::vector<std::uint8_t> bytes(16);
    std::memcpy(bytes.data(), parts.data(), 16);
    RegistryHive::Current().WriteValue(RegistryRoot + "MainForm", "MainForm", RegKind::Binary, bytes);
    auto w = Open();
    EXPECT_TRUE(IsOnAnyScreen(w.get()));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The centre of the frame must lie in the primary screen's available area, whatever the stored
    // numbers were.
    EXPECT_TRUE(work.contains(w->frameGeometry().center())) << w->frameGeometry().x();
    w->close();
  }
}

TEST_F(MainUnitTest, DamagedPlacementIsReportedAndTheWindowStaysUsable) {
  // A one-byte string stands where a binary placement is expected. It is reported once as an
  // error, and the window still shows.
  RegistryHive::Current().WriteValue(RegistryRoot + "MainForm", "MainForm", RegKind::String, {'x'});
  auto w = Open();
  ASSERT_EQ(Prompts->Calls.size(), 1u);
  EXPECT_EQ(Prompts->Calls[0].What, ScriptedPrompts::Kind::Error);
  EXPECT_TRUE(w->isVisible());
  w->close();
}

TEST_F(MainUnitTest, EveryCloseStepRunsWhenOneFails) {
  auto w = Open();
  // A store that refuses every write: the layout, placement and settings cannot be saved.
  RegistryHive::Install(std::make_unique<RegistryHive>(HiveFile, RegistryHive::OpenMode::ReadOnly));
  EXPECT_TRUE(w->close());
  // At least two steps report an error, every report is an error, and the globals and the project
  // are still freed.
  EXPECT_GE(Prompts->Calls.size(), 2u);
  for (const auto& call : Prompts->Calls) EXPECT_EQ(call.What, ScriptedPrompts::Kind::Error);
  EXPECT_EQ(Settings, nullptr);
  EXPECT_EQ(Finder, nullptr);
  EXPECT_EQ(w->Project, nullptr);
}

TEST_F(MainUnitTest, SplitterDragLimits) {
  auto w = Open();
  ShowNormal(*w, QRect(0, 0, 1280, 800));
  const int frameW = w->frameGeometry().width(), frameH = w->frameGeometry().height();
  const struct {
    const char* Name;
    TSplitter* Splitter;
    int Current;
    int NewSize;
    bool Accepted;
  } cases[] = {
      {"right column 290 narrower", w->VertSplitter, 290, 289, true},
      {"right column 279 narrower", w->VertSplitter, 279, 278, false},
      {"right column wider within limit", w->VertSplitter, 279, frameW - 661, true},
      {"right column wider at limit", w->VertSplitter, 279, frameW - 660, false},
      {"right column same size", w->VertSplitter, 300, 300, false},
      {"bottom 176 lower", w->HorzSplitter, 176, 170, true},
      {"bottom 175 lower", w->HorzSplitter, 175, 170, false},
      {"bottom higher within limit", w->HorzSplitter, 190, frameH - 301, true},
      {"bottom higher at limit", w->HorzSplitter, 190, frameH - 300, false},
      {"scan panel 265 lower", w->ScanSplitter, 265, 264, true},
      {"scan panel 264 lower", w->ScanSplitter, 264, 263, false},
  };
  // Shrinking is judged on the current size, not the new one. The right column shrinks from 290
  // but not from 279; the bottom shrinks from 176 to 170 but not from 175; the scan panel shrinks
  // from 265 but not from 264. Growing is refused once the new size reaches the frame width minus
  // 660 or the frame height minus 300, and an unchanged size is refused.
  for (const auto& c : cases) {
    c.Splitter->SetControlSize(c.Current);
    int size = c.NewSize;
    // The flag starts at the opposite of the expected answer, so the test passes only if the
    // handler writes it.
    bool accept = !c.Accepted;
    c.Splitter->OnCanResize(c.Splitter, size, accept);
    EXPECT_EQ(accept, c.Accepted) << c.Name;
  }
  // The scan panel may grow only while the folder panel above keeps 260 pixels.
  w->ScanSplitter->SetControlSize(265);
  Settle();
  int grow = 300;
  bool accept = false;
  w->ScanSplitterCanResize(w->ScanSplitter, grow, accept);
  EXPECT_EQ(accept, w->RightTopPanel->height() >= 260);
  w->close();
}

TEST_F(MainUnitTest, StatusBarHostsTheProgressBarAndPanelsShareTheWidth) {
  auto w = Open();
  ShowNormal(*w, QRect(0, 0, 1280, 800));
  TKVStatusBar* bar = w->StatusBar;
  EXPECT_EQ(w->ProgressBar->parentWidget(), bar);
  // The first panel takes the bar width minus 380; a bar 1280 wide gives 900. The progress bar
  // starts after that panel, the caption "Progress:" and 10 pixels.
  EXPECT_EQ(bar->Panel(0).Width, bar->width() - 380);
  EXPECT_EQ(w->ProgressBar->x(),
            bar->Panel(0).Width + bar->fontMetrics().horizontalAdvance("Progress:") + 10);
  EXPECT_EQ(w->ProgressBar->width(), 304);
  EXPECT_EQ(w->ProgressBar->y(), 2);
  EXPECT_TRUE(w->ProgressBar->isVisible());
  // The two groups of the first page share its width equally while both fit; on a narrow window
  // neither goes below what its captions need.
  EXPECT_LE(std::abs(w->AfterScanGroupBox->width() - w->AutoCheckGroupBox->width()), 1);
  for (int width : {1500, 1024}) {  // the groups follow the window both ways
    w->resize(width, 700);
    Settle();
    EXPECT_EQ(w->width(), width);
    EXPECT_EQ(bar->Panel(0).Width, bar->width() - 380);
    EXPECT_GE(w->AfterScanGroupBox->width(), w->AfterScanGroupBox->minimumSizeHint().width());
    EXPECT_GE(w->AutoCheckGroupBox->width(), w->AutoCheckGroupBox->minimumSizeHint().width());
    // Equal widths are checked only at 1500, because at 1024 a group may be held at its minimum
    // width instead.
    if (width == 1500) {
      EXPECT_LE(std::abs(w->AfterScanGroupBox->width() - w->AutoCheckGroupBox->width()), 1);
    }
  }
  w->close();
}

TEST_F(MainUnitTest, MinimisingWithoutANotificationAreaKeepsTheWindowReachable) {
  auto w = Open();
  Settings->MinimizeToTray = true;
  // The offscreen platform has no notification area, so the setting alone cannot send the window
  // to the tray.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  EXPECT_FALSE(w->MinimizeGoesToTray());
  w->showMinimized();
  Settle();
  // Once minimised, the window stays visible and no tray icon appears, so there is still something
  // to restore.
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->TrayIcon->isVisible());
  w->close();
}

TEST_F(MainUnitTest, TrayRestoreShowsTheWindowAndTrayExitClosesIt) {
  auto w = Open();
  // The window is hidden with the icon shown, as after a minimise to the tray.
  w->hide();
  w->TrayIcon->setVisible(true);
  w->RestoreTrayMenu->trigger();
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->TrayIcon->isVisible());
  w->hide();
  w->TrayIcon->setVisible(true);
  w->menuTrayExit->trigger();
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->TrayIcon->isVisible());
  EXPECT_EQ(Settings, nullptr);  // the close work has run
}

TEST_F(MainUnitTest, WindowSeesKeysFirstAndPassesThemOn) {
  auto w = Open();
  ASSERT_TRUE(vltest::Activate(*w));
  w->MoveToFolder->setFocus();
  int stops = 0;
  QObject::connect(w->ActionStopScan, &QAction::triggered, [&] { ++stops; });
  QTest::keyClick(w->MoveToFolder, Qt::Key_Escape);
  EXPECT_EQ(stops, 0);  // no scan runs: Stop is disabled
  w->ActionStopScan->setEnabled(true);
  QTest::keyClick(w->MoveToFolder, Qt::Key_Escape);
  EXPECT_EQ(stops, 1);  // once, although the key travels up through the parents
  // A plain letter is not taken by the window; it reaches the field as text.
  QTest::keyClicks(w->MoveToFolder, QStringLiteral("u"));
  EXPECT_EQ(w->MoveToFolder->text(), QStringLiteral("u"));
  w->ActionStopScan->setEnabled(false);
  w->close();
}

TEST_F(MainUnitTest, UUnchecksTheWholeGroupOfTheSelectedRowOnly) {
  auto w = Open();
  ASSERT_TRUE(vltest::Activate(*w));
  // Two groups: three files, then two; every file checked.
  for (int g = 0; g < 2; ++g) {
    Finder->Groups.push_back(std::make_unique<TDGroup>());
    Finder->Groups.back()->ID = g + 1;
  }
  // Files 0 to 2 join group 1, and files 3 and 4 join group 2. Odd files get user checks and even
  // files get auto checks, which reads "12121": auto checks show as 1 and user checks as 2.
  for (int i = 0; i < 5; ++i) {
    TDImage* f = Finder->AddFile(std::make_unique<TDImage>("/music", "f" + std::to_string(i) + ".mp3", 100,
                                                           FILETIME{}, FILETIME{}, FILETIME{}));
    f->Group = Finder->Groups[i < 3 ? 0 : 1].get();
    f->Group->Add(f);
    f->CheckState = i % 2 ? fcsUserChecked : fcsAutoChecked;
  }
  // Besides returning the digits, the lambda checks that each grid row shows a check exactly when
  // its file has one.
  const auto states = [&] {
    std::string s;
    for (int row = 0; row < 5; ++row) {
      EXPECT_EQ(w->DupGridModel->Row(row).CheckState != 0, w->DupGridImage(row)->CheckState != 0) << row;
      s += std::to_string(w->DupGridImage(row)->CheckState);
    }
    return s;
  };

  w->UncheckSelectedGroup();  // empty grid: nothing to do
  w->DoAutoSelect2(TAutoSelectMode::KeepChecks);
  w->DupGrid->setFocus();
  // With no current row, U has no group to act on.
  w->DupGrid->selectionModel()->clearCurrentIndex();
  QTest::keyClick(w->DupGrid, Qt::Key_U);  // no row current
  EXPECT_EQ(states(), "12121");

  // Typed into a field that takes text, the letter is text: no check changes.
  w->DupGrid->setCurrentIndex(w->DupGridModel->index(1, FileNameColumn));
  for (QWidget* field :
       {static_cast<QWidget*>(w->MoveToFolder), static_cast<QWidget*>(w->SimilaritySpinEdit)}) {
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("uU"));
    EXPECT_EQ(states(), "12121") << field->objectName().toStdString();
  }
  EXPECT_EQ(w->MoveToFolder->text(), QStringLiteral("uU"));
  // On a tag's value the letter opens the value's editor with it: text as well.
  w->BottomPageControl->setCurrentIndex(1);
  w->PreviewPage->TagsGrid->setFocus();
  w->PreviewPage->TagsGrid->setCurrentIndex(w->PreviewPage->TagsGridModel->index(0, 1));
  QTest::keyClick(w->PreviewPage->TagsGrid, Qt::Key_U);
  EXPECT_EQ(states(), "12121");
  ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  w->BottomPageControl->setCurrentIndex(0);

  w->DupGrid->setFocus();
  // Shift+U still acts: all three rows of row 1's group are cleared, giving "00021". The summary
  // counts the two checks left, at 100 bytes each.
  QTest::keyClick(w->DupGrid, Qt::Key_U, Qt::ShiftModifier);
  EXPECT_EQ(states(), "00021");
  EXPECT_TRUE(w->DupListPanel->text().contains(QStringLiteral(": 2 files checked (200 bytes)")))
      << w->DupListPanel->text().toStdString();

  // A control that takes no text passes U to the window as well.
  w->DupGrid->setCurrentIndex(w->DupGridModel->index(4, FileNameColumn));
  w->KeepFolderStructure->setFocus();
  QTest::keyClick(w->KeepFolderStructure, Qt::Key_U);
  EXPECT_EQ(states(), "00000");
  w->close();
}

TEST_F(MainUnitTest, ProgressPollShowsPhaseAndPercentRoundedHalfToEven) {
  auto w = Open();
  const struct {
    TScanPhase Phase;
    int Files, Progress;
    const char* Status;  // nullptr: the panel keeps its previous text
    const char* Caption;
  } cases[] = {
      {spPreprocessing, 100, 38, "Preprocessing files...(19%)", "(19% done) - "},
      {spPreprocessing, 100, 37, "Preprocessing files...(18%)", "(18% done) - "},
      {spComparing, 100, 150, "Comparing files... (75%)", "(75% done) - "},
      {spComparing, 0, 0, nullptr, nullptr},
      {spCollecting, 7, 0, "Collecting list of possible duplicates... (Files: 7)", nullptr},
  };
  for (const auto& c : cases) {
    w->StatusBar->SetPanelText(0, QStringLiteral("before"));
    // The range is twice the file count, and at least 1. A progress of 38 out of 200 is 19%; 37
    // out of 200 is 18.5% and shows 18%; 150 out of 200 is 75%. With no files the status panel
    // keeps its text, and while collecting only the file count is shown.
    w->ProgressBar->setRange(0, std::max(1, c.Files * 2));
    Finder->Phase = c.Phase;
    Finder->FileCount = c.Files;
    Finder->Progress = c.Progress;
    w->ProgressTimerTick();
    EXPECT_EQ(w->StatusBar->Panel(0).Text,
              c.Status ? QString::fromLatin1(c.Status) : QStringLiteral("before"))
        << c.Progress;
    if (c.Caption) {
      EXPECT_EQ(w->windowTitle(), QString::fromLatin1(c.Caption) + QString::fromStdString(AppTitle) +
                                      QStringLiteral(" - Press ESC to abort"));
    }
  }
  // The phase is set back to idle before the window closes.
  Finder->Phase = spIdle;
  w->close();
}

TEST_F(MainUnitTest, FoldingTheFoldersPanelFlipsTheScanPanel) {
  auto w = Open();
  ASSERT_TRUE(w->ScanPanel->Expanded());
  w->FoldersPanel->SetExpanded(false);
  EXPECT_FALSE(w->ScanPanel->Expanded());
  w->FoldersPanel->SetExpanded(true);
  EXPECT_TRUE(w->ScanPanel->Expanded());
  w->close();
}

// The value is scaled by the ppi over 96: 18 at 144 is 27, -12 at 144 is -18, and 18 at 120 is
// 22.5, which gives 22.
TEST(MainUnitScaleTest, GridSizesFollowThePixelsPerInch) {
  const struct {
    int Value, Ppi, Scaled;
  } cases[] = {{18, 96, 18}, {18, 144, 27}, {18, 120, 22}, {12, 120, 15}, {-12, 144, -18}};
  for (const auto& c : cases)
    EXPECT_EQ(TMainForm::ScaleToPpi(c.Value, c.Ppi), c.Scaled) << c.Value << "@" << c.Ppi;
}

// Captions that name a facility of the desktop name the Linux one: the trash, the file manager.
TEST_F(MainUnitTest, CaptionsNameTheLinuxFacilities) {
  auto w = Open();
  QStringList captions;
  // The captions of every action, button and combo item are gathered, and none may name a facility
  // of another desktop.
  for (const QAction* a : w->findChildren<QAction*>()) captions << a->text();
  for (const QAbstractButton* b : w->findChildren<QAbstractButton*>()) captions << b->text();
  for (const QComboBox* c : w->findChildren<QComboBox*>())
    for (int i = 0; i < c->count(); ++i) captions << c->itemText(i);
  for (const QString& caption : captions)
    for (const char* word : {"Recycle Bin", "Explorer", "Administrator"})
      EXPECT_FALSE(caption.contains(QLatin1String(word), Qt::CaseInsensitive)) << caption.toStdString();
  // The command that moves the selected files to the trash says so.
  EXPECT_EQ(w->DeleteImageMenu->text(), QStringLiteral("Move to Trash..."));
  EXPECT_EQ(w->ExploreFolderMenu->text(), QStringLiteral("Show in File Manager"));
  EXPECT_EQ(w->PerformActionComboBox->itemText(paRecycle), QStringLiteral("Delete Checked Files To Trash"));
  w->close();
}
