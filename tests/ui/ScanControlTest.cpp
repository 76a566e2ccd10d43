// Scan control from the window: the checks before a scan, the new-cache steps, the control states
// while scanning, Pause, Resume, Stop and closing during a scan, the poll's taskbar progress, and the
// scan thread's requests reaching the window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QToolButton>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

#include "WindowScanSupport.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/SpecialFolders.h"
#include "engine/results/DImage.h"
#include "engine/scan/DFinderThread.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "ui/ScanBridge.h"
#include "ui/dialogs/ResultUnit.h"
#include "ui/widgets/KVStatusBar.h"
#include "ui/widgets/SimpleTimer.h"

namespace fs = std::filesystem;

namespace {

// Fixture that opens the main window in SetUp and points the cache folder at a fresh temporary
// folder, so each test starts with an idle window and an empty place for caches; TearDown destroys
// the window before the base fixture is torn down.
class ScanControlTest : public vltest::ScanWindowTest {
 protected:
  void SetUp() override {
    ScanWindowTest::SetUp();
    W = Open();
    CacheFolder = vltest::MakeTempDir("caches");
    // The folder is stored with a trailing slash; the cases below that set their own folder append
    // it the same way.
    Settings->CacheFolder = CacheFolder.string() + "/";
  }
  void TearDown() override {
    // The window goes first, while the prompts, settings and fakes it may use on closing are still
    // set up by the base fixture.
    W.reset();
    ScanWindowTest::TearDown();
  }

  void ChooseCache(int Index) { Choose(W->DBComboBox, Index); }
  void ChooseMethod(int Method) { Choose(W->CompareMethod, Method); }
  // findText gives -1 when no item reads "Default", so callers then choose no valid item.
  int DefaultCache() const { return W->DBComboBox->findText(QStringLiteral("Default")); }
  void ChooseAfterScan(int Action) { Choose(W->AfterScan, Action); }

  // Presses Start Scan; a scan that starts is run to its end, its results box closed.
  bool StartAndFinish() {
    // Set by the results box, which covers a scan that started and ended before the state check
    // below could see it running.
    bool results = false;
    auto watch = OnModal<TResultForm>([&](TResultForm* r) {
      results = true;
      r->OKButton->click();
    });
    QTest::mouseClick(W->ScanButton, Qt::LeftButton);
    // Read right after the click: a live thread, a scan being finished, or a disabled Start all
    // show that the click started a scan; a refused click leaves all three idle.
    const bool started = W->ScanThread != nullptr || W->FinishingScan || !W->ActionStartScan->isEnabled();
    EXPECT_TRUE(WaitForScanEnd(*W));
    return started || results;
  }

  // Counts exact matches, so a value above 1 means the same cache was listed twice.
  int CacheItems(const QString& Name) const {
    int n = 0;
    for (int i = 0; i < W->DBComboBox->count(); ++i) n += W->DBComboBox->itemText(i) == Name;
    return n;
  }

  std::unique_ptr<TMainForm> W;
  fs::path CacheFolder;
};

// A folder of many fixture files, so that a scan runs long enough to be paused and stopped.
fs::path BusyFolder() {
  // Three kinds, three numbers and two extensions give 18 files, such as "pieces/chord1.flac" and
  // "pieces/chord1.mp3".
  std::vector<std::string> files;
  for (const char* kind : {"chord", "melody", "speech"})
    for (int n = 1; n <= 3; ++n)
      for (const char* ext : {".flac", ".mp3"})
        files.push_back(std::string("pieces/") + kind + std::to_string(n) + ext);
  return vltest::ScanWindowTest::FolderOf("busy", files);
}

}  // namespace

// Each case sets up one reason to refuse the scan and checks that the window stays idle, with at
// most one error box.
TEST_F(ScanControlTest, ChecksThatRefuseTheScanLeaveTheWindowIdle) {
  const fs::path blocker = vltest::MakeTempDir("blocker") / "file";
  vltest::WriteFile(blocker, "x");
  const fs::path empty = vltest::MakeTempDir("empty");
  const struct {
    const char* Name;
    bool Folder;
    bool EarlierRow;
    bool AnswerClear;
    std::string CacheFolder;
    int Cache;
    std::string ProjectCache;
    int AfterScan;
    // Matched as a substring of the error text, so only a distinctive part is given.
    const char* Error;  // part of the one error box; nullptr: no box
    bool RowsStay;
  } cases[] = {
      {"no folder", false, true, true, "", 2, "Default", 0, "Please add at least one folder to scan.", true},
      {"keep the results", true, true, false, "", 2, "Default", 0, nullptr, true},
      {"cache folder under a file", true, false, true, (blocker / "caches").string(), 2, "Default", 0,
       "privileges to write in it.\r\n\r\nNot a directory", false},
      {"stand-by not supported", true, true, true, "", 0, "", 4, "Stand-by is not supported on this system!",
       false},
      {"cache name leaving the folder", true, false, true, "", 2, "../escape", 0, "Invalid cache name",
       false},
  };
  // With suspend refused, choosing after-scan action 4 in the stand-by case has to fail the scan
  // checks.
  Power->SuspendAllowed = false;
  for (const auto& c : cases) {
    Prompts->Calls.clear();
    Prompts->ConfirmAnswers = {c.AnswerClear};
    Finder->Folders.clear();
    // Cases without a folder list none, which gives the "no folder" refusal.
    if (c.Folder) ListFolders(*W, {empty});
    ClearResults(*W);
    // One earlier group fills the grid with two rows, so the clear-results question is asked;
    // AnswerClear is the answer given to it.
    if (c.EarlierRow) {
      FakeGroups(1);
      W->DoAutoSelect2(TAutoSelectMode::KeepChecks);
    }
    // An empty CacheFolder in a case means the fixture's own folder.
    Settings->CacheFolder = c.CacheFolder.empty() ? CacheFolder.string() + "/" : c.CacheFolder;
    ChooseMethod(fmAudioCompare);
    // Cache 2 stands for the "Default" item, found by name; any other value is used as the combo
    // index.
    ChooseCache(c.Cache == 2 ? DefaultCache() : c.Cache);
    // Set directly, bypassing the combo, so the scan checks see the name as stored and not as the
    // combo would set it.
    W->Project->CacheName = c.ProjectCache;  // as a project read from disk names it
    ChooseAfterScan(c.AfterScan);
    QTest::mouseClick(W->ScanButton, Qt::LeftButton);
    EXPECT_EQ(W->ScanThread, nullptr) << c.Name;
    EXPECT_TRUE(W->ActionStartScan->isEnabled()) << c.Name;
    EXPECT_EQ(W->ScanButton->defaultAction(), W->ActionStartScan) << c.Name;
    if (c.Error) {
      EXPECT_TRUE(ErrorShown(c.Error)) << c.Name;
    }
    // Counts only Error prompts; a confirm answered No is not an error, so "keep the results"
    // expects none.
    int errors = 0;
    for (const auto& call : Prompts->Calls) errors += call.What == ScriptedPrompts::Kind::Error;
    EXPECT_EQ(errors, c.Error ? 1 : 0) << c.Name;
    // Rows stay both when the scan was refused before clearing (no folder) and when No kept them;
    // later refusals come after the grid was cleared.
    if (c.EarlierRow) {
      EXPECT_EQ(W->DupGridRowCount(), c.RowsStay ? 2 : 0) << c.Name;
    }
  }
  // Nothing was made outside the cache folder, and nothing under the regular file.
  EXPECT_FALSE(fs::exists(CacheFolder.parent_path() / "escape.idx"));
  EXPECT_FALSE(fs::exists(blocker / "caches"));
  W->ClearDupGrid();
}

// CheckCacheFolder returns whether the folder exists or could be made, and shows exactly one error
// when it cannot.
TEST_F(ScanControlTest, CacheFolderIsMadeOrExplained) {
  const fs::path blocker = vltest::MakeTempDir("blocker") / "file";
  vltest::WriteFile(blocker, "x");
  const fs::path made = vltest::MakeTempDir("made") / "a" / "b";
  const struct {
    std::string Path;
    bool Ok;
    const char* Error;
  } cases[] = {
      {CacheFolder.string(), true, nullptr},
      {made.string(), true, nullptr},
      // What is wrong, in the C library's words, and no advice about other systems' accounts.
      {(blocker / "caches").string(), false, "privileges to write in it.\r\n\r\nNot a directory"},
      {"   ", false, "Cannot create cache folder:    \r\nPlease go to Options"},
  };
  for (const auto& c : cases) {
    Prompts->Calls.clear();
    // The nested "a/b" path does not exist yet, so success there means both levels were created.
    EXPECT_EQ(W->CheckCacheFolder(c.Path), c.Ok) << c.Path;
    // A folder that is fine raises no prompt at all.
    EXPECT_EQ(Prompts->Calls.size(), c.Ok ? 0u : 1u) << c.Path;
    if (c.Error) {
      EXPECT_TRUE(ErrorShown(c.Error)) << c.Path;
      EXPECT_FALSE(ErrorShown("Administrator")) << c.Path;
      EXPECT_FALSE(ErrorShown("Error : 0x")) << c.Path;
    }
  }
  EXPECT_TRUE(fs::is_directory(made));
}

// Each case types a name into the new-cache query and checks whether the scan starts, which
// questions follow, and what happens to old cache files of that name.
TEST_F(ScanControlTest, NewCacheStepsNameCheckAndOverwrite) {
  const fs::path folder = vltest::MakeTempDir("scan");
  ListFolders(*W, {folder});
  ChooseMethod(fmAudioCompare);
  const auto idx = CacheFolder / "Music.idx";
  const auto dat = CacheFolder / "Music.dat";
  // The text from the "slash" case's second prompt, compared whole, including the newline and
  // carriage return it names as forbidden.
  const QString charMessage =
      QStringLiteral("Cache name cannot contain any of the following characters: \n\r / \\ : * ? \" < > | ");
  const struct {
    const char* Name;
    const char* Entry;
    bool IdxThere, DatThere, Listed;
    std::deque<bool> Confirm;
    bool Starts;
    const char* Error;
  } cases[] = {
      {"blanks", "   ", false, false, false, {}, false, "Cache name cannot be empty string."},
      {"slash", "a/b", false, false, false, {}, false, nullptr},
      {"dot dot", "..", false, false, false, {}, false, "Invalid cache name"},
      {"new", "Music", false, false, false, {}, true, nullptr},
      {"index alone, overwrite", "Music", true, false, false, {true}, true, nullptr},
      {"both there and listed, overwrite", "Music", true, true, true, {true}, true, nullptr},
      {"both there, keep", "Music", true, true, false, {false}, false, nullptr},
  };
  for (const auto& c : cases) {
    fs::remove(idx);
    fs::remove(dat);
    if (c.IdxThere) vltest::WriteFile(idx, "old index");
    if (c.DatThere) vltest::WriteFile(dat, "old records");
    // Removes every "Music" item left by an earlier case; the loop assigns i in its condition and
    // stops when findText returns -1.
    for (int i; (i = W->DBComboBox->findText(QStringLiteral("Music"))) >= 0;) W->DBComboBox->removeItem(i);
    if (c.Listed)
      W->DBComboBox->addItem(QStringLiteral("Music"), QByteArray("Music"));  // as the list fills it
    // Index 1 is the "< New Cache >" item, which asks for a name.
    ChooseCache(1);
    Prompts->Calls.clear();
    Prompts->InputAnswers = {c.Entry};
    Prompts->ConfirmAnswers = c.Confirm;
    // Only the query is scripted; the name, and the overwrite answer when one is asked, decide
    // whether the scan starts.
    const bool started = StartAndFinish();
    EXPECT_EQ(started, c.Starts) << c.Name;
    ASSERT_FALSE(Prompts->Calls.empty()) << c.Name;
    EXPECT_EQ(Prompts->Calls[0].What, ScriptedPrompts::Kind::InputQuery) << c.Name;
    EXPECT_EQ(Prompts->Calls[0].Caption, "Enter Cache Name") << c.Name;
    EXPECT_EQ(Prompts->Calls[0].Text, "Cache Name") << c.Name;
    if (c.Error) {
      EXPECT_TRUE(ErrorShown(c.Error)) << c.Name;
    }
    // The slash case raises its refusal through a second prompt with the character list, not
    // through the Error field.
    if (std::string(c.Name) == "slash") {
      ASSERT_EQ(Prompts->Calls.size(), 2u);
      EXPECT_EQ(QString::fromStdString(Prompts->Calls[1].Text), charMessage);
    }
    // Every case with a confirm answer found an index file, so its second prompt is the overwrite
    // question; "index alone" shows a lone .idx is enough to ask.
    if (!c.Confirm.empty()) {
      EXPECT_EQ(Prompts->Calls[1].Text, "Cache file Music already exists!\r\nDo you want to overwrite it?")
          << c.Name;
    }
    if (c.Starts) {
      EXPECT_EQ(W->DBComboBox->currentText(), QStringLiteral("Music")) << c.Name;
      EXPECT_EQ(CacheItems(QStringLiteral("Music")), 1) << c.Name;
      EXPECT_EQ(W->Project->CacheName, "Music") << c.Name;
      EXPECT_EQ(Settings->CacheName, "Music") << c.Name;
      // The scan writes new files, so any old content still there would mean the old cache was
      // kept.
      EXPECT_NE(vltest::ReadFile(idx), "old index") << c.Name;  // the old cache went before the scan
      EXPECT_NE(vltest::ReadFile(dat), "old records") << c.Name;
      // The new item carries its name like every listed one: picked again later, it gives the project
      // its cache.
      const int item = W->DBComboBox->currentIndex();
      EXPECT_EQ(W->DBComboBox->itemData(item).toByteArray(), QByteArray("Music")) << c.Name;
      // Item 0 carries no cache name, so choosing it clears the project's, and choosing the new
      // item again restores it from its data.
      ChooseCache(0);
      EXPECT_TRUE(W->Project->CacheName.empty()) << c.Name;
      ChooseCache(item);
      EXPECT_EQ(W->Project->CacheName, "Music") << c.Name;
      // Delete names it and takes both files.
      Prompts->Calls.clear();
      Prompts->ConfirmAnswers = {true};
      QTest::mouseClick(W->DeleteCacheButton, Qt::LeftButton);
      ASSERT_EQ(Prompts->Calls.size(), 1u) << c.Name;
      EXPECT_EQ(Prompts->Calls[0].Text, "Do you want to delete cache Music?") << c.Name;
      EXPECT_FALSE(fs::exists(idx) || fs::exists(dat)) << c.Name;
      EXPECT_EQ(CacheItems(QStringLiteral("Music")), 0) << c.Name;
    } else if (c.IdxThere) {
      // Answered No, the overwrite is refused and the old index is left as it was.
      EXPECT_EQ(vltest::ReadFile(idx), "old index") << c.Name;  // refused: nothing deleted
    }
  }
  // The blank and ".." names must not have produced a bare ".idx" outside the cache folder.
  EXPECT_FALSE(fs::exists(CacheFolder.parent_path() / ".idx"));
}

// A project naming a cache whose .dat is missing (only the index exists) refuses the scan, drops
// the item and falls back to item 0.
TEST_F(ScanControlTest, ProjectCacheWhoseFilesAreGoneLeavesTheList) {
  ListFolders(*W, {vltest::MakeTempDir("scan")});
  ChooseMethod(fmAudioCompare);
  W->DBComboBox->addItem(QStringLiteral("Gone"), QByteArray("Gone"));
  W->DBComboBox->setCurrentIndex(1);  // "< New Cache >" with a project that names a cache
  W->Project->CacheName = "Gone";
  vltest::WriteFile(CacheFolder / "Gone.idx", "index only");
  QTest::mouseClick(W->ScanButton, Qt::LeftButton);
  EXPECT_EQ(W->ScanThread, nullptr);
  EXPECT_TRUE(ErrorShown("Cache file Gone doesn't exist!"));
  EXPECT_EQ(CacheItems(QStringLiteral("Gone")), 0);
  EXPECT_EQ(W->DBComboBox->currentIndex(), 0);
  EXPECT_TRUE(W->Project->CacheName.empty());
}

// With the tag method the cache folder is never checked, as its location under a regular file
// would fail the check and raise a prompt, yet the chosen cache name still reaches the settings.
TEST_F(ScanControlTest, TagMethodSkipsTheCacheChecksButTakesTheCacheName) {
  ListFolders(*W, {vltest::MakeTempDir("scan")});
  ChooseCache(DefaultCache());  // chosen while comparing by sound, then the method changes
  ChooseMethod(fmSimilarTags);
  Settings->CacheFolder = (vltest::MakeTempDir("blocker") / "file").string();
  vltest::WriteFile(Settings->CacheFolder, "x");
  Settings->CacheFolder += "/caches/";
  EXPECT_TRUE(StartAndFinish());
  EXPECT_TRUE(Prompts->Calls.empty());
  EXPECT_EQ(Settings->CacheName, "Default");
}

TEST_F(ScanControlTest, SecondStartWhileTheFirstWaitsStartsNothing) {
  ListFolders(*W, {vltest::MakeTempDir("scan")});
  FakeGroups(1);
  W->DoAutoSelect2(TAutoSelectMode::KeepChecks);
  // Two answers are supplied so that a second question would be answered; the single call asserted
  // below shows the second trigger asked nothing.
  Prompts->ConfirmAnswers = {true, true};
  // Two clicks queued before the first has run, as a quick double click leaves them.
  QMetaObject::invokeMethod(W->ActionStartScan, &QAction::trigger, Qt::QueuedConnection);
  QMetaObject::invokeMethod(W->ActionStartScan, &QAction::trigger, Qt::QueuedConnection);
  // Closes the results box of the one scan, so WaitForScanEnd does not block on it.
  auto watch = OnModal<TResultForm>([](TResultForm* r) { r->OKButton->click(); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Prompts->Calls.empty(); }, vltest::EventWaitMs));
  EXPECT_TRUE(WaitForScanEnd(*W));
  Settle();
  ASSERT_EQ(Prompts->Calls.size(), 1u);  // one question, one scan
  EXPECT_EQ(Prompts->Calls[0].What, ScriptedPrompts::Kind::Confirm);
  EXPECT_EQ(W->ScanThread, nullptr);
}

// Walks one scan through running, paused, resumed, paused again and stopped by Esc, checking
// control states at each step.
TEST_F(ScanControlTest, PauseResumeThenStopEndsTheScanAsAborted) {
  VL_REQUIRE_FIXTURES();
  ListFolders(*W, {BusyFolder()});
  ChooseMethod(fmAudioCompare);
  ChooseAfterScan(asSaveAndDisplay);
  // Any dialog at all fails the test, because a stopped scan must end without a results box.
  auto watch = OnModal<QDialog>([](QDialog* d) {
    ADD_FAILURE() << "no box after a stopped scan";
    d->reject();
  });
  QTest::mouseClick(W->ScanButton, Qt::LeftButton);
  ASSERT_NE(W->ScanThread, nullptr);
  // Running: Start, the project commands, options and the lists are off; Stop, Pause and the
  // after-scan list stay usable.
  EXPECT_FALSE(W->ActionStartScan->isEnabled());
  EXPECT_TRUE(W->ActionStopScan->isEnabled());
  EXPECT_EQ(W->ScanButton->defaultAction(), W->ActionStopScan);
  EXPECT_EQ(W->StartScanTrayMenu->text(), QStringLiteral("Stop Scan"));
  EXPECT_TRUE(W->ScanButton->isEnabled());
  EXPECT_TRUE(W->AfterScan->isEnabled());
  // These widgets must stay off while scanning, as the folder list, cache and method cannot change
  // under a running scan.
  for (QWidget* off : std::initializer_list<QWidget*>{W->DupGrid, W->AddFolderButton, W->CompareMethod,
                                                      W->DBComboBox, W->FoldersGrid, W->AddFolderToolButton})
    EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
  for (QAction* off : {W->ActionOptions, W->ActionOpenProject, W->ActionNewScan})
    EXPECT_FALSE(off->isEnabled());
  EXPECT_FALSE(W->MenuFile->menuAction()->isEnabled());

  const QString runningTitle = W->windowTitle();
  QTest::mouseClick(W->PauseToolButton, Qt::LeftButton);  // returns once the thread is at its gate
  ASSERT_NE(W->ScanThread, nullptr) << "the scan ended before it could be paused";
  EXPECT_TRUE(W->ScanThread->IsPaused());
  EXPECT_EQ(W->PauseToolButton->text(), QStringLiteral("Resume"));
  EXPECT_EQ(W->PauseTrayMenu->text(), QStringLiteral("Resume"));
  // The poll timer is stopped while paused, so progress is not refreshed.
  EXPECT_FALSE(W->ProgressTimer->Enabled());
  EXPECT_TRUE(W->PauseToolButton->isEnabled());
  // Paused says so, and no longer asks for Esc as a running scan does.
  EXPECT_EQ(W->StatusBar->Panel(0).Text, QStringLiteral("Paused"));
  EXPECT_EQ(W->windowTitle(), QStringLiteral("(Paused) - ") + QString::fromStdString(AppTitle));
  EXPECT_EQ(W->TrayIcon->toolTip(), QStringLiteral("Paused"));

  // Resuming through the tray item must update the toolbar button too, so both controls stay in
  // step.
  W->PauseTrayMenu->trigger();  // Resume from the tray
  EXPECT_EQ(W->PauseToolButton->text(), QStringLiteral("Pause"));
  EXPECT_TRUE(W->ProgressTimer->Enabled());
  EXPECT_NE(W->StatusBar->Panel(0).Text, QStringLiteral("Paused"));
  EXPECT_FALSE(W->windowTitle().startsWith(QStringLiteral("(Paused)")));
  // The title is either restored as it was or shows the Esc hint of a running scan; either passes.
  EXPECT_TRUE(W->windowTitle() == runningTitle ||
              W->windowTitle().endsWith(QStringLiteral("Press ESC to abort")))
      << W->windowTitle().toStdString();
  // Paused again, so the Esc below stops a paused scan, which has to be released from its gate to
  // end.
  QTest::mouseClick(W->PauseToolButton, Qt::LeftButton);
  ASSERT_NE(W->ScanThread, nullptr);
  EXPECT_TRUE(W->ScanPaused);

  Prompts->ConfirmAnswers = {true};
  ASSERT_TRUE(vltest::Activate(*W));
  W->ScanButton->setFocus();
  QTest::keyClick(W->ScanButton, Qt::Key_Escape);
  ASSERT_EQ(Prompts->Calls.size(), 1u);
  EXPECT_EQ(Prompts->Calls[0].Text, "Do you want to stop the current operation?");
  // Read right after the confirm, before the thread has ended.
  EXPECT_EQ(W->StatusBar->Panel(0).Text, QStringLiteral("Aborting..."));
  EXPECT_FALSE(W->windowTitle().startsWith(QStringLiteral("(Paused)")));
  EXPECT_FALSE(W->PauseToolButton->isEnabled());
  EXPECT_FALSE(W->ActionStopScan->isEnabled());
  ASSERT_TRUE(WaitForScanEnd(*W));
  EXPECT_EQ(W->StatusBar->Panel(0).Text, QStringLiteral("Aborted by user."));
  EXPECT_EQ(W->DupGridRowCount(), 0);
  EXPECT_EQ(W->PauseToolButton->text(), QStringLiteral("Pause"));
  EXPECT_FALSE(W->PauseToolButton->isEnabled());
  // The abort flag is reset once the scan has ended, so the next scan does not start aborted.
  EXPECT_FALSE(AbortScan.load());
  // A stopped scan writes no autosave project, even with Save and Display chosen.
  EXPECT_FALSE(fs::exists(fs::path(GetDocumentsFolder()) / "Vorelane_AutoSave.vlpf"));
  // Idle again: Esc asks nothing.
  QTest::keyClick(W->ScanButton, Qt::Key_Escape);
  EXPECT_EQ(Prompts->Calls.size(), 1u);
}

// Closing while paused asks first; No keeps the window and the scan, Yes stops the thread and
// closes without running the end-of-scan work.
TEST_F(ScanControlTest, ClosingDuringAPausedScanAsksStopsAndWaitsWithoutTheEndOfScan) {
  VL_REQUIRE_FIXTURES();
  ListFolders(*W, {BusyFolder()});
  ChooseMethod(fmAudioCompare);
  QTest::mouseClick(W->ScanButton, Qt::LeftButton);
  QTest::mouseClick(W->PauseToolButton, Qt::LeftButton);
  ASSERT_TRUE(W->ScanPaused) << "the scan ended before it could be paused";
  Prompts->ConfirmAnswers = {false};
  // close() returns false when the close is refused.
  EXPECT_FALSE(W->close());  // No: the scan goes on
  EXPECT_NE(W->ScanThread, nullptr);
  Prompts->ConfirmAnswers = {true};
  EXPECT_TRUE(W->close());
  EXPECT_EQ(W->ScanThread, nullptr);
  EXPECT_EQ(Prompts->Calls.size(), 2u);
  EXPECT_EQ(W->StatusBar->Panel(0).Text, QStringLiteral("Aborted by user..."));
  EXPECT_TRUE(Alert->Flashed.empty());  // the end of a scan did not run
  // The settings object is released by the window's close work.
  EXPECT_EQ(Settings, nullptr);         // the window's close work did
  Settle();
}

// A listed folder that is gone is named at the end, not passed over as if it held no duplicates.
TEST_F(ScanControlTest, ListedFoldersThatAreGoneAreNamedInTheResults) {
  // "gone" is listed while it exists and then removed, and "dangling" is a symlink to it, so both
  // are unreachable at scan time while "kept" is fine.
  const fs::path kept = vltest::MakeTempDir("kept");
  const fs::path gone = vltest::MakeTempDir("gone") / "music";
  fs::create_directory(gone);
  const fs::path dangling = vltest::MakeTempDir("links") / "to-nothing";
  fs::create_directory_symlink(gone, dangling);
  ListFolders(*W, {kept, gone, dangling});
  fs::remove(gone);
  ChooseMethod(fmFileSize);
  QString box;
  const auto scan = [&] {
    auto watch = OnModal<TResultForm>([&](TResultForm* r) {
      box = r->ResultMemo->toPlainText();
      r->OKButton->click();
    });
    QTest::mouseClick(W->ScanButton, Qt::LeftButton);
    return WaitForScanEnd(*W);
  };
  // Size comparison over empty folders finds nothing, so the box holds only the counts and the
  // warning.
  ASSERT_TRUE(scan());
  EXPECT_EQ(box,
            QStringLiteral("Scan finished.\n\n0 duplicate groups found.\n0 duplicate files found.\n\n"
                           "WARNING: These listed folders were not found or could not be read, and were not "
                           "scanned:\n") +
                QString::fromStdString(gone.string() + "/\n" + dangling.string() + "/"));
  // The next scan of folders that are all there says nothing of them.
  fs::create_directory(gone);
  // Recreating "gone" also makes the symlink resolve again, so neither is named.
  ASSERT_TRUE(scan());
  EXPECT_EQ(box, QStringLiteral("Scan finished.\n\n0 duplicate groups found.\n0 duplicate files found."));
}

// Feeds the poll a series of phases and progress values and checks that the taskbar gets a request
// only when its state or fraction changes.
TEST_F(ScanControlTest, PollHandsTheBarToTheTaskbarOnlyWhenItChanges) {
  Finder->FileCount = 100;
  const struct {
    TScanPhase Phase;
    int Progress;
  } ticks[] = {{spCollecting, 0},     {spCollecting, 0},  {spPreprocessing, 0}, {spPreprocessing, 50},
               {spPreprocessing, 50}, {spComparing, 150}, {spDone, 0}};
  // The expected fractions equal Progress over this 200: 50/200 gives 0.25 and 150/200 gives 0.75.
  W->ScanSetProgressBar(0, 200);
  Taskbar->Requests.clear();
  for (const auto& t : ticks) {
    Finder->Phase = t.Phase;
    Finder->Progress = t.Progress;
    W->ProgressTimerTick();
  }
  std::vector<std::pair<TTaskbarState, double>> seen;
  for (const auto& r : Taskbar->Requests) seen.emplace_back(r.State, r.Fraction);
  EXPECT_EQ(seen, (std::vector<std::pair<TTaskbarState, double>>{{TTaskbarState::tbsIndeterminate, 0},
                                                                 {TTaskbarState::tbsNone, 0},
                                                                 {TTaskbarState::tbsNormal, 0.25},
                                                                 {TTaskbarState::tbsNormal, 0.75},
                                                                 {TTaskbarState::tbsNone, 0}}));
  EXPECT_EQ(W->ProgressBar->maximum(), 100);
  // Leaves the finder idle, so nothing after the test sees a scan in progress.
  Finder->Phase = spIdle;
}

// A thread's error request through the bridge is shown by the window thread and the thread
// returns.
TEST_F(ScanControlTest, ErrorRequestOfTheScanThreadIsServedAndNeverHangs) {
  TScanBridge bridge(W.get());
  std::atomic<bool> returned{false};
  std::thread scan([&] {
    bridge.ShowError("The fingerprint cache cannot be opened.");
    returned = true;
  });
  // qWaitFor runs the event loop, which is what lets the window thread serve the request.
  EXPECT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, vltest::EventWaitMs));
  scan.join();
  EXPECT_TRUE(ErrorShown("The fingerprint cache cannot be opened."));
  EXPECT_TRUE(W->ScanErrorShown);

  // A window that no longer listens (closing) lets the thread go on without a box.
  Prompts->Calls.clear();
  returned = false;
  std::thread late([&] {
    bridge.ShowError("late");
    returned = true;
  });
  // Once detached, the bridge lets the thread return without the window: join below runs no event
  // loop, so the thread can only finish without being served.
  bridge.Detach();
  late.join();  // the window thread serves nothing meanwhile
  Settle();
  EXPECT_TRUE(returned.load());
  EXPECT_TRUE(Prompts->Calls.empty());
}

// A request of the scan thread that fails on the window thread is shown as any handler's failure,
// over the window, and the thread waiting for its error box goes on.
TEST_F(ScanControlTest, FailingRequestOfTheScanThreadIsShownOverTheWindowAndNeverHangs) {
  // Prompts whose first Error throws, so that serving the request fails on the window thread;
  // later errors are recorded normally.
  struct TFirstBoxFails : ScriptedPrompts {
    bool Fail = true;
    void Error(const std::string& text, void* owner) override {
      if (std::exchange(Fail, false)) throw std::runtime_error("No box can be shown.");
      ScriptedPrompts::Error(text, owner);
    }
  };
  auto owned = std::make_unique<TFirstBoxFails>();
  // The raw pointer is kept before ownership moves into InstallPrompts, so the test can still read
  // its calls.
  Prompts = owned.get();
  InstallPrompts(std::move(owned));
  TScanBridge bridge(W.get());
  std::atomic<bool> returned{false};
  std::thread scan([&] {
    bridge.ShowError("The fingerprint cache cannot be opened.");
    returned = true;
  });
  // wentOn is checked only after Detach and join, so a thread left waiting cannot hang the test.
  const bool wentOn = QTest::qWaitFor([&] { return returned.load(); }, vltest::EventWaitMs);
  bridge.Detach();  // a thread still waiting is let go, so that the test ends
  scan.join();
  EXPECT_TRUE(wentOn);
  ASSERT_EQ(Prompts->Calls.size(), 1u);
  // The one recorded error carries the exception's text, shown in place of the box that failed.
  EXPECT_EQ(Prompts->Calls[0].Text, "No box can be shown.");
  // The owner must be the window itself, cast through QWidget as the prompt layer receives it.
  EXPECT_EQ(Prompts->Calls[0].Owner, static_cast<void*>(static_cast<QWidget*>(W.get())));
}
