// The end of a scan (and of loading a project): the grid is filled and checked, the project saved
// when the after-scan action asks for it, then the results box or the after-scan countdown.
#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <exception>
#include <iostream>

#include "engine/base/Desktop.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/SpecialFolders.h"
#include "engine/collect/FindFile.h"
#include "engine/results/DFinder.h"
#include "engine/scan/DFinderThread.h"
#include "engine/settings/Filter.h"
#include "engine/settings/Log.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "engine/store/TextFiles.h"
#include "platform/Prompts.h"
#include "ui/MainUnit.h"
#include "ui/dialogs/ResultUnit.h"
#include "ui/dialogs/ShutUnit.h"
#include "ui/player/PreviewPage.h"
#include "ui/widgets/HandlerGuards.h"
#include "ui/widgets/KVStatusBar.h"
#include "ui/widgets/PathText.h"
#include "ui/widgets/SimpleTimer.h"

namespace {

const char* const AutoSaveFileName = "Vorelane_AutoSave.vlpf";
const char* const SkippedFoldersFileName = "Vorelane_SkippedFolders.txt";

bool IncludeOnlyFilter() {
  return Settings && Settings->Filter && Settings->Filter->FilterMode == ftmIncludeOnlyMatches;
}

}  // namespace

void TMainForm::ScanFinished(TResultsFrom From) {
  // Whether to stop a scan that has ended is no question: its results come in its place.
  if (StopQuestionOpen) CurrentPrompts().WithdrawQuestion();
  const TFocusHold hold(this);
  FinishingScan = true;
  // A late Stop or Esc must not throw away a scan that has finished.
  ActionStopScan->setEnabled(false);
  int countdown = 2;
  struct TEndSteps {
    TMainForm* Form;
    int& Countdown;
    ~TEndSteps() { Form->ScanFinishedEndSteps(Countdown); }
  } end{this, countdown};
  Guarded(this, [&] { ScanFinishedSteps(From, countdown); });
}

void TMainForm::ScanFinishedSteps(TResultsFrom From, int& Countdown) {
  const bool scan = From == TResultsFrom::Scan;
  const bool failed = scan && ScanOutcome == TScanOutcome::soFailed;
  const bool stopped = scan ? ScanOutcome == TScanOutcome::soStopped : AbortScan.load();
  const bool results = !failed && !stopped;

  ProgressTimer->SetEnabled(false);
  {
    const QSignalBlocker block(FilterToolButton);
    FilterToolButton->setChecked(Settings->Filter && Settings->Filter->EnableFilter);
  }
  UpdateFilterCaption();
  PauseToolButton->setEnabled(false);
  PauseTrayMenu->setEnabled(false);
  SetPauseCaption(false);
  SetProgressMarquee(false);
  ProgressBar->setValue(0);
  RefreshTaskbarProgress();
  Countdown = 2;
  if (results) {
    ProgressTimerTick();
    ReapplySort();
    Finder->Phase = spDone;
    ProgressTimerTick();
    QCoreApplication::processEvents();
  }
  ProgressTimer->SetEnabled(false);
  if (!isVisible() && TrayIcon->isVisible()) {
    show();
    TrayIcon->setVisible(false);
  }
  if (scan) {
    FlashWindowUntilActive(this);
    setEnabled(true);
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  }
  if (results) {
    DoAutoSelect2(scan ? TAutoSelectMode::RunRule : TAutoSelectMode::KeepChecks);
    UpdateCheckedSummary();
    // The first row alone, whatever keys are held (selectRow would extend or toggle with them).
    if (DupGridRowCount() > 0) DupGrid->SelectOnly(0);
    if (scan) {
      StatusBar->SetPanelText(0, QStringLiteral("Scan finished."));
      BottomPageControl->setCurrentIndex(0);
    }
    const TAfterScanAction afterScan = Settings->AfterScan;
    const bool closes = afterScan >= asSaveAndClose;
    std::string note;
    const bool saved = afterScan == asDisplayResults || !scan || AutoSaveProject(closes, note);
    if (closes && scan) {
      // Results that are on no disk are not closed away: without the save, nothing counts down.
      if (saved) Countdown = RunAfterScanCountdown();
      return;
    }
    ShowScanResults(From, note);
  } else if (failed) {
    if (!ScanErrorShown) ShowErrorBox("The scan could not be completed.", this);
    StatusBar->SetPanelText(0, QStringLiteral("Scan failed."));
  } else if (scan) {
    StatusBar->SetPanelText(0, QStringLiteral("Aborted by user."));
  }
  if (!scan) RebuildFoldersGrid();
  StatusBar->update();
}

void TMainForm::ShowScanResults(TResultsFrom From, const std::string& Note) {
  const std::int32_t duplicates = Finder->GetDuplicateFileCount();
  if (From != TResultsFrom::Scan) return;
  TResultForm box(this);
  QStringList lines{QStringLiteral("Scan finished."), QString(),
                    QStringLiteral("%1 duplicate groups found.").arg(Finder->Groups.size()),
                    QStringLiteral("%1 duplicate files found.").arg(duplicates)};
  if (!Finder->MissingFolders.empty()) {
    lines << QString()
          << QStringLiteral(
                 "WARNING: These listed folders were not found or could not be read, and were not scanned:");
    for (const std::string& folder : Finder->MissingFolders) lines << PathToText(folder);
  }
  if (FileSearch && !FileSearch->FilteredFolders.empty()) {
    const QString path = QString::fromStdString(GetDocumentsFolder() + SkippedFoldersFileName);
    lines << QString();
    // In "include only" mode those folders were walked; only the files that did not match stayed out.
    if (IncludeOnlyFilter())
      lines << QStringLiteral(
                   "WARNING: Some files were not scanned, because Filter is activated and includes "
                   "only matching files.")
            << QStringLiteral("The following file lists the folders in which files were left out: ");
    else
      lines << QStringLiteral(
                   "WARNING: Files from some folders were not scanned, because Filter is activated.")
            << QStringLiteral("The following file contains the skipped folders list: ");
    lines << path;
    WriteSkippedFolders();
  }
  if (!Note.empty()) lines << QString() << PathToText(Note);
  box.ResultMemo->setPlainText(lines.join(QLatin1Char('\n')));
  QCoreApplication::processEvents();
  if (Settings->AfterScan > asSaveAndDisplay) return;
  ShowOverGrid(box);
}

int TMainForm::ShowOverGrid(QDialog& Box) {
  // The grid takes the focus after the box: the scan button, still "Stop Scan", was given it back
  // first, and a screen reader said so. The box keeps the grid from being used meanwhile.
  LeftPanel->setEnabled(true);
  DupGrid->setEnabled(true);
  FFocusAfterBox = DupGrid;
  if (!isActiveWindow()) DupGrid->setFocus(Qt::OtherFocusReason);
  const int result = Box.exec();
  FFocusAfterBox = nullptr;
  return result;
}

void TMainForm::WriteSkippedFolders() {
  const std::string path = GetDocumentsFolder() + SkippedFoldersFileName;
  std::vector<std::string> lines;
  for (const std::string& folder : FileSearch->FilteredFolders)
    lines.push_back("Skipped (Filter): " + folder);
  try {
    WriteFileAtomically(path, JoinCrLfLines(lines));
  } catch (const std::exception& e) {
    // The results stand without the list; the user learns why it is missing.
    ShowErrorBox("The list of skipped folders could not be written: " + path + "\r\n" + e.what(), this);
  }
}

bool TMainForm::AutoSaveProject(bool ActionFollows, std::string& Note) {
  std::string unmade;
  const std::string path = GetDocumentsFolder(&unmade) + AutoSaveFileName;
  std::string error;
  bool saved = false;
  try {
    saved = Project->SaveAs(path, error);
  } catch (const std::exception& e) {
    error = "Error while saving " + path + "\r\n" + e.what();
  }
  if (saved) {
    AddRecentProject(path);
    if (!unmade.empty()) {
      // Where the user would not look for it: said in the results, the log and on standard error.
      Note = "The project was saved as " + path + ", as the Documents folder could not be made: " + unmade;
      LogIfEnabled(Note);
      std::cerr << "vorelane: " << Note << std::endl;
    }
    return true;
  }
  if (error.empty()) error = "Error while saving " + path;
  if (ActionFollows)
    error += "\r\n\r\nThe after-scan action was not carried out: the results stay in the window, not saved.";
  ShowErrorBox(error, this);
  return false;
}

int TMainForm::RunAfterScanCountdown() {
  TShutForm countdown(Settings->AfterScan, this);
  const int result = ShowOverGrid(countdown);
  if (!countdown.Refusal.empty()) {
    // Refused by the system: nothing happened, and the user sees why.
    LogIfEnabled(countdown.Refusal);
    std::cerr << "vorelane: " << countdown.Refusal << std::endl;
    StatusBar->SetPanelText(0, QString::fromStdString(countdown.Refusal));
  }
  return result;  // 1 (accepted) when the countdown ran to its end
}

void TMainForm::ScanFinishedEndSteps(int Countdown) {
  Guarded(this, [&] {
    MainPanel->setCursor(Qt::ArrowCursor);
    UpdateCaption(true);
    TrayIcon->setToolTip(QString::fromStdString(ProgramName));
    if (FileSearch) FileSearch->Abort = false;
    SetTrayAnimation(false);
    TrayIcon->setIcon(windowIcon());
    setEnabled(true);
    EnableControls(true);
  });
  Guarded(this, [&] {
    // Stopping the preview empties the status text; the scan's own word on how it ended stays.
    const QString status = StatusBar->Panel(0).Text;
    if (isVisible()) {
      DupGrid->setFocus();
      if (DupGridRowCount() > 0) DupGrid->SelectOnly(0);
    }
    PreviewPage->PreviewControl(nullptr, 2);
    StatusBar->SetPanelText(0, status);
  });
  Guarded(this, [&] {
    SetScanButtonsAction(ActionStartScan);
    if (FileSearch) FileSearch->Abort = false;
  });
  AbortScan = false;
  FinishingScan = false;
  const bool closeNow =
      CloseAfterScan || (Countdown == 1 && Settings && Settings->AfterScan == asSaveAndClose);
  CloseAfterScan = false;
  // Closed once this handler has returned: the close frees what the handler's callers still hold.
  if (closeNow) QTimer::singleShot(0, this, [this] { close(); });
}
