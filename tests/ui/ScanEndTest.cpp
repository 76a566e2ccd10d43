// The end of a scan as the window handles it: results box, automatic save, countdown, skipped folders,
// stopped and failed scans, and the end of loading a project.
#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QToolButton>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "WindowScanSupport.h"
#include "engine/base/SpecialFolders.h"
#include "engine/collect/FindFile.h"
#include "engine/results/DImage.h"
#include "engine/scan/DFinderThread.h"
#include "engine/settings/Filter.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "ui/dialogs/ResultUnit.h"
#include "ui/dialogs/ShutUnit.h"
#include "ui/widgets/KVStatusBar.h"
#include "ui/widgets/MruUnit.h"

namespace fs = std::filesystem;

namespace {

class ScanEndTest : public vltest::ScanWindowTest {
 protected:
  void SetUp() override {
    ScanWindowTest::SetUp();
    // The automatic save and the skipped-folders list of an earlier test are not this test's.
    ClearDocuments();
    W = Open();
    // What a scan left: nothing pending, the window in its running state.
    W->EnableControls(false);
    W->ActionStartScan->setEnabled(false);
  }
  void TearDown() override {
    W.reset();
    // Nor are this test's a later one's: a folder left where the automatic save goes makes every later
    // save of the run fail, and its error box holds up whatever test waits for the window.
    ClearDocuments();
    ScanWindowTest::TearDown();
  }

  static void ClearDocuments() {
    for (const auto& e : fs::directory_iterator(GetDocumentsFolder())) fs::remove_all(e.path());
  }

  // Runs the end of a scan that ended with Outcome; Box, when given, receives the results box's text.
  void EndScan(TScanOutcome Outcome, QString* Box = nullptr) {
    W->ScanOutcome = Outcome;
    TModalWatch watch;
    if (Box)
      watch = OnModal<TResultForm>([Box](TResultForm* r) {
        *Box = r->windowTitle() + QStringLiteral("|") + r->ResultMemo->toPlainText();
        r->OKButton->click();
      });
    W->ScanFinished(TResultsFrom::Scan);
    Settle();
  }

  void ExpectIdle() const {
    EXPECT_TRUE(W->ActionStartScan->isEnabled());
    EXPECT_FALSE(W->ActionStopScan->isEnabled());
    EXPECT_FALSE(W->PauseToolButton->isEnabled());
    EXPECT_EQ(W->StartScanToolButton->defaultAction(), W->ActionStartScan);
    EXPECT_EQ(W->ScanButton->defaultAction(), W->ActionStartScan);
    EXPECT_FALSE(W->FinishingScan);
    EXPECT_FALSE(AbortScan.load());
    EXPECT_TRUE(W->DupGrid->isEnabled());
  }

  static QString Status(const TMainForm& w) { return w.StatusBar->Panel(0).Text; }
  static fs::path Documents() { return GetDocumentsFolder(); }

  std::unique_ptr<TMainForm> W;
};

}  // namespace

TEST_F(ScanEndTest, FinishedScanShowsTheResultsBoxWithTheCounts) {
  const struct {
    int Groups;
    const char* Text;
  } cases[] = {
      {0, "Scan Finished|Scan finished.\n\n0 duplicate groups found.\n0 duplicate files found."},
      {2, "Scan Finished|Scan finished.\n\n2 duplicate groups found.\n4 duplicate files found."},
  };
  for (const auto& c : cases) {
    ClearResults(*W);
    FakeGroups(c.Groups);
    W->EnableControls(false);
    QString box;
    EndScan(TScanOutcome::soFinished, &box);
    EXPECT_EQ(box, QString::fromLatin1(c.Text));
    EXPECT_EQ(Status(*W), QStringLiteral("Scan finished."));
    EXPECT_EQ(W->DupGridRowCount(), 2 * c.Groups);
    EXPECT_EQ(W->DupGrid->selectionModel()->hasSelection(), c.Groups > 0);
    EXPECT_EQ(Finder->Phase.load(), spDone);
    ExpectIdle();
  }
  EXPECT_EQ(Alert->Flashed.size(), 2u);  // the window asks for attention after a scan
  EXPECT_TRUE(Power->Requests.empty());
  EXPECT_FALSE(fs::exists(Documents() / "Vorelane_AutoSave.vlpf"));  // "Display Results" saves nothing
}

TEST_F(ScanEndTest, StoppedAndFailedScansShowNoResultsSaveNothingAndStartNoCountdown) {
  const struct {
    TScanOutcome Outcome;
    bool ErrorShownByScan;
    const char* Status;
    const char* Error;  // the box the end itself shows, if any
  } cases[] = {
      {TScanOutcome::soStopped, false, "Aborted by user.", nullptr},
      {TScanOutcome::soFailed, true, "Scan failed.", nullptr},
      {TScanOutcome::soFailed, false, "Scan failed.", "The scan could not be completed."},
  };
  for (const auto& c : cases) {
    for (TAfterScanAction action : {asSaveAndDisplay, asSaveAndShutdown}) {
      Prompts->Calls.clear();
      ClearResults(*W);
      FakeGroups(1);  // what the thread had collected
      Settings->AfterScan = action;
      W->ScanErrorShown = c.ErrorShownByScan;
      W->EnableControls(false);
      bool boxCame = false;
      auto watch = OnModal<QDialog>([&boxCame](QDialog* d) {
        boxCame = true;
        d->reject();
      });
      EndScan(c.Outcome);
      Settle();
      EXPECT_FALSE(boxCame) << c.Status;
      EXPECT_EQ(Status(*W), QString::fromLatin1(c.Status));
      EXPECT_EQ(W->DupGridRowCount(), 0);
      EXPECT_FALSE(fs::exists(Documents() / "Vorelane_AutoSave.vlpf"));
      EXPECT_TRUE(Power->Requests.empty());
      EXPECT_EQ(Prompts->Calls.size(), c.Error ? 1u : 0u);
      if (c.Error) {
        EXPECT_TRUE(ErrorShown(c.Error));
      }
      ExpectIdle();
    }
  }
}

TEST_F(ScanEndTest, SaveAndDisplayResultsSavesTheProjectThenShowsTheResults) {
  FakeGroups(2);
  Settings->AfterScan = asSaveAndDisplay;
  const fs::path saved = Documents() / "Vorelane_AutoSave.vlpf";
  bool savedBeforeBox = false;
  auto watch = OnModal<TResultForm>([&](TResultForm* r) {
    savedBeforeBox = fs::exists(saved);
    r->OKButton->click();
  });
  EndScan(TScanOutcome::soFinished);
  EXPECT_TRUE(savedBeforeBox);
  EXPECT_GT(fs::file_size(saved), 4u);
  EXPECT_EQ(W->Project->FileName, saved.string());
  ASSERT_NE(W->MRU, nullptr);
  ASSERT_FALSE(W->MRU->FileList().empty());
  EXPECT_EQ(W->MRU->FileList().front(), saved.string());  // on top of the recent projects
  EXPECT_TRUE(Prompts->Calls.empty());
  ExpectIdle();
}

TEST_F(ScanEndTest, CountdownPerformsTheActionOnceAfterThirtyTicksOrNothing) {
  const char* const Refused = "The system refused to shut down: the after-scan action was not performed.";
  const struct {
    const char* Name;
    TAfterScanAction AfterScan;
    bool Cancel;
    bool Allowed;   // the action's check at 0
    bool Accepted;  // the system's answer to the request
    std::vector<std::string> Requests;
    bool Closes;
    const char* Status;
  } cases[] = {
      {"log off", asSaveAndLogoff, false, true, true, {"LogOff"}, false, "Scan finished."},
      {"stand-by", asSaveAndStandBy, false, true, true, {"Suspend"}, false, "Scan finished."},
      {"hibernate", asSaveAndHibernate, false, true, true, {"Hibernate"}, false, "Scan finished."},
      {"shut down", asSaveAndShutdown, false, true, true, {"PowerOff"}, false, "Scan finished."},
      {"cancelled close", asSaveAndClose, true, true, true, {}, false, "Scan finished."},
      {"cancelled shut down", asSaveAndShutdown, true, true, true, {}, false, "Scan finished."},
      {"stand-by no longer allowed", asSaveAndStandBy, false, false, true, {}, false, "Scan finished."},
      {"shut down refused", asSaveAndShutdown, false, true, false, {"PowerOff"}, false, Refused},
      // Last: the window is gone after it.
      {"close", asSaveAndClose, false, true, true, {}, true, "Scan finished."},
  };
  for (const auto& c : cases) {
    W->EnableControls(false);
    ClearResults(*W);
    FakeGroups(1);
    Power->Requests.clear();
    Power->SuspendAllowed = Power->HibernateAllowed = Power->PowerOffAllowed = c.Allowed;
    Power->Accept = c.Accepted;
    Settings->AfterScan = c.AfterScan;
    bool resultsCame = false;
    int openAtZero = -1;
    auto watch = OnModal<QDialog>([&](QDialog* d) {
      auto* shut = qobject_cast<TShutForm*>(d);
      if (!shut) {
        resultsCame = true;
        d->reject();
        return;
      }
      shut->ShutTimer->stop();  // the test's clock from here on
      if (c.Cancel) {
        shut->ShutTimerTimer();
        shut->CancelButton->click();
        return;
      }
      for (int tick = 0; tick < 30; ++tick) shut->ShutTimerTimer();
      openAtZero = shut->isVisible();
      if (shut->isVisible()) shut->CancelButton->click();
    });
    EndScan(TScanOutcome::soFinished);
    EXPECT_FALSE(resultsCame) << c.Name;
    EXPECT_TRUE(fs::exists(Documents() / "Vorelane_AutoSave.vlpf")) << c.Name;
    EXPECT_EQ(Power->Requests, c.Requests) << c.Name;
    if (!c.Cancel) {
      EXPECT_EQ(openAtZero, c.Allowed ? 0 : 1) << c.Name;  // a refused check waits at 0
      Settle();
    }
    EXPECT_EQ(Settings == nullptr, c.Closes) << c.Name;  // the close frees the settings
    if (c.Closes) continue;
    EXPECT_EQ(Status(*W), QString::fromLatin1(c.Status)) << c.Name;
    ExpectIdle();
    fs::remove(Documents() / "Vorelane_AutoSave.vlpf");
  }
}

TEST_F(ScanEndTest, SkippedFoldersAreListedInTheBoxAndInTheFileForBothFilterModes) {
  const fs::path list = Documents() / "Vorelane_SkippedFolders.txt";
  const struct {
    TFilterMode Mode;
    const char* Warning;
    const char* Where;
  } cases[] = {
      {ftmExcludeMatches, "WARNING: Files from some folders were not scanned, because Filter is activated.",
       "The following file contains the skipped folders list: "},
      {ftmIncludeOnlyMatches,
       "WARNING: Some files were not scanned, because Filter is activated and includes only matching files.",
       "The following file lists the folders in which files were left out: "},
  };
  for (const auto& c : cases) {
    ClearResults(*W);
    FakeGroups(1);
    Settings->Filter->FilterMode = c.Mode;
    FileSearch->FilteredFolders = {"/music/b/", "/music/a/"};
    W->EnableControls(false);
    QString box;
    EndScan(TScanOutcome::soFinished, &box);
    EXPECT_EQ(box,
              QStringLiteral(
                  "Scan Finished|Scan finished.\n\n1 duplicate groups found.\n2 duplicate files found.\n\n") +
                  QString::fromLatin1(c.Warning) + QLatin1Char('\n') + QString::fromLatin1(c.Where) +
                  QLatin1Char('\n') + QString::fromStdString(list.string()));
    EXPECT_EQ(vltest::ReadFile(list), "Skipped (Filter): /music/a/\r\nSkipped (Filter): /music/b/\r\n");
  }
}

TEST_F(ScanEndTest, DocumentsThatCannotBeWrittenAreReportedAndTheResultsStillCome) {
  // Folders where the two files would go: the writes fail whatever the account may do.
  fs::create_directories(Documents() / "Vorelane_AutoSave.vlpf");
  fs::create_directories(Documents() / "Vorelane_SkippedFolders.txt");
  FakeGroups(1);
  FileSearch->FilteredFolders = {"/music/a/"};
  Settings->AfterScan = asSaveAndDisplay;
  QString box;
  EndScan(TScanOutcome::soFinished, &box);
  EXPECT_TRUE(box.startsWith(QStringLiteral("Scan Finished|Scan finished.")));
  EXPECT_TRUE(ErrorShown("Vorelane_AutoSave.vlpf"));
  EXPECT_TRUE(ErrorShown("The list of skipped folders could not be written"));
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(Documents())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"Vorelane_AutoSave.vlpf", "Vorelane_SkippedFolders.txt"}));
  ExpectIdle();
}

// Without a Documents folder the automatic save goes to the home folder, and the user is told where
// it went and why.
TEST_F(ScanEndTest, AnAutomaticSaveOutsideTheDocumentsFolderSaysWhereItWent) {
  const fs::path home = std::getenv("HOME"), config = std::getenv("XDG_CONFIG_HOME");
  const fs::path plain = home / "plain-file", dirs = config / "user-dirs.dirs";
  vltest::WriteFile(plain, "x");
  fs::create_directories(config);
  vltest::WriteFile(dirs, "XDG_DOCUMENTS_DIR=\"$HOME/plain-file/Documents\"\n");
  FakeGroups(1);
  Settings->AfterScan = asSaveAndDisplay;
  QString box;
  EndScan(TScanOutcome::soFinished, &box);
  fs::remove(dirs);
  fs::remove(plain);
  const fs::path saved = home / "Vorelane_AutoSave.vlpf";
  EXPECT_TRUE(fs::exists(saved));
  fs::remove(saved);
  EXPECT_TRUE(box.contains(QString::fromStdString(saved.string()))) << box.toStdString();
  EXPECT_TRUE(box.contains(QString::fromStdString((plain / "Documents").string()))) << box.toStdString();
  EXPECT_TRUE(box.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR)))) << box.toStdString();
  EXPECT_TRUE(Prompts->Calls.empty());
  ExpectIdle();
}

// An after-scan action that closes the program or leaves the session would lose results that are on
// no disk: when the save fails, nothing counts down, the results stay and the user is told why.
TEST_F(ScanEndTest, AFailedAutomaticSaveStartsNoCountdownAndKeepsTheResults) {
  const fs::path blocked = Documents() / "Vorelane_AutoSave.vlpf";
  fs::create_directories(blocked);  // the save cannot replace a folder
  // Gone again afterwards: the documents folder serves every test of the run.
  struct TRemove {
    fs::path Path;
    ~TRemove() { fs::remove_all(Path); }
  } remove{blocked};
  for (TAfterScanAction afterScan : {asSaveAndClose, asSaveAndLogoff, asSaveAndShutdown}) {
    SCOPED_TRACE(afterScan);
    W->EnableControls(false);
    ClearResults(*W);
    FakeGroups(2);
    Prompts->Calls.clear();
    Power->Requests.clear();
    Settings->AfterScan = afterScan;
    bool boxCame = false;
    auto watch = OnModal<QDialog>([&](QDialog* d) {
      boxCame = true;
      d->reject();
    });
    EndScan(TScanOutcome::soFinished);
    Settle();
    EXPECT_FALSE(boxCame);
    ASSERT_NE(Settings, nullptr);  // the window stays open
    EXPECT_EQ(W->DupGridRowCount(), 4);
    EXPECT_TRUE(Power->Requests.empty());
    EXPECT_TRUE(ErrorShown("Vorelane_AutoSave.vlpf"));
    EXPECT_TRUE(ErrorShown("was not carried out"));
    ExpectIdle();
  }
}

TEST_F(ScanEndTest, EndOfAScanKeepsStopAndClosingAwayUntilItIsDone) {
  FakeGroups(1);
  bool stopOff = false;
  bool closed = true;
  int rows = 0;
  auto watch = OnModal<TResultForm>([&](TResultForm* r) {
    rows = W->DupGridRowCount();
    stopOff = !W->ActionStopScan->isEnabled();
    W->ActionStopScanExecute();  // a late Stop: no question, nothing thrown away
    closed = W->close();         // waits for the end of the scan's work
    r->OKButton->click();
  });
  EndScan(TScanOutcome::soFinished);
  EXPECT_TRUE(stopOff);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(Prompts->Calls.empty());
  EXPECT_EQ(rows, 2);
  EXPECT_FALSE(W->isVisible());  // the close came once the end was done
  EXPECT_EQ(Settings, nullptr);
}

TEST_F(ScanEndTest, ScanEndingInTheTrayBringsTheWindowBack) {
  W->hide();
  W->TrayIcon->setVisible(true);
  EndScan(TScanOutcome::soStopped);
  EXPECT_TRUE(W->isVisible());
  EXPECT_FALSE(W->TrayIcon->isVisible());
}

TEST_F(ScanEndTest, LoadedProjectFillsTheGridAndTheFolderListWithoutBoxesOrTexts) {
  FakeGroups(2);
  Finder->Folders = {{"/music/keep/", flExcludeFromAutoCheck}, {"/music/new/", flDisableSelfScan}};
  Settings->AfterScan = asSaveAndShutdown;
  bool boxCame = false;
  auto watch = OnModal<QDialog>([&boxCame](QDialog* d) {
    boxCame = true;
    d->reject();
  });
  W->ScanFinished(TResultsFrom::Project);
  Settle();
  EXPECT_FALSE(boxCame);
  EXPECT_EQ(W->DupGridRowCount(), 4);
  ASSERT_EQ(W->FoldersGridModel->rowCount(), 2);
  EXPECT_EQ(W->FoldersGridModel->item(1, 2)->text(), QStringLiteral("/music/new/"));
  // No word of a scan (the preview may have tried the selected row's file, which is not there).
  EXPECT_NE(W->StatusBar->Panel(0).Text, QStringLiteral("Scan finished."));
  EXPECT_TRUE(Alert->Flashed.empty());
  EXPECT_TRUE(Power->Requests.empty());
  EXPECT_FALSE(fs::exists(Documents() / "Vorelane_AutoSave.vlpf"));
  ExpectIdle();
}
