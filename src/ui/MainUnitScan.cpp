// Scan control and progress: Start Scan with its checks, the control states while a scan runs, Stop,
// Pause and Resume, closing during a scan, and the 100 ms poll.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/base/Desktop.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/Text.h"
#include "engine/collect/FindFile.h"
#include "engine/results/DFinder.h"
#include "engine/scan/DFinderThread.h"
#include "engine/settings/Filter.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "engine/store/Storage.h"
#include "platform/Prompts.h"
#include "platform/TaskbarProgress.h"
#include "ui/MainUnit.h"
#include "ui/ScanBridge.h"
#include "ui/player/PreviewPage.h"
#include "ui/widgets/FlipPanel.h"
#include "ui/widgets/KVStatusBar.h"
#include "ui/widgets/SimpleTimer.h"

namespace {

namespace fs = std::filesystem;

constexpr int PauseImage = 12;
constexpr int ResumeImage = 7;
constexpr int TrayFrameMs = 500;
const char* const StopQuestion = "Do you want to stop the current operation?";

bool FileExists(const std::string& Path) {
  std::error_code ec;
  return fs::exists(Path, ec);
}

// Round with halves to even, of Part / Whole as a percentage.
int Percent(double Part, double Whole) { return static_cast<int>(std::nearbyint(Part / Whole * 100)); }

}  // namespace

// ---- wiring

void TMainForm::ConnectScanControls() {
  connect(ActionStartScan, &QAction::triggered, this, &TMainForm::ActionStartScanExecute);
  connect(ActionStopScan, &QAction::triggered, this, &TMainForm::ActionStopScanExecute);
  connect(PauseToolButton, &QToolButton::clicked, this, &TMainForm::PauseToolButtonClick);
  connect(PauseTrayMenu, &QAction::triggered, this, &TMainForm::PauseToolButtonClick);
  connect(ScanSubFolders, &QCheckBox::clicked, this, &TMainForm::ScanSubFoldersClick);
  connect(AfterScan, &QComboBox::activated, this, &TMainForm::AfterScanChange);
  TrayAnimation = new QTimer(this);
  TrayAnimation->setObjectName(QStringLiteral("TrayAnimation"));
  TrayAnimation->setInterval(TrayFrameMs);
  connect(TrayAnimation, &QTimer::timeout, this, [this] {
    const int frames = TrayImageList->Count();
    if (frames == 0) return;
    const int frame = (TrayAnimation->property("frame").toInt() + 1) % frames;
    TrayAnimation->setProperty("frame", frame);
    TrayIcon->setIcon(TrayImageList->Icon(frame));
  });
}

bool TMainForm::ScanRunning() const { return !ActionStartScan->isEnabled(); }

// ---- the focus while controls go off and on

bool TMainForm::focusNextPrevChild(bool Next) {
  if (FFocusHolds > 0) return true;
  return QMainWindow::focusNextPrevChild(Next);
}

void TMainForm::SettleFocus() {
  if (!isActiveWindow()) return;
  if (const QWidget* focused = QApplication::focusWidget(); focused && focused->isEnabled()) return;
  QWidget* last = focusWidget();
  if (last && last->isEnabled() && last->isVisible())
    last->setFocus(Qt::OtherFocusReason);
  else if (ScanButton->isVisible())
    ScanButton->setFocus(Qt::OtherFocusReason);
}

bool TMainForm::StaysOnDuringScan(const QWidget* Control) const {
  return Control == ScanButton || Control == StartScanToolButton || Control == PauseToolButton ||
         Control == AfterScan || Control == FoldersPanel->Header() || Control == ScanPanel->Header();
}

void TMainForm::ScanSubFoldersClick() { Settings->Recurse = ScanSubFolders->isChecked(); }

void TMainForm::AfterScanChange() {
  Settings->AfterScan = static_cast<TAfterScanAction>(AfterScan->currentIndex());
}

// ---- control states

void TMainForm::EnableControls(bool Enable) {
  ActionStartScan->setEnabled(Enable);
  for (QAction* a : ToolBar->actions())
    if (auto* b = qobject_cast<QToolButton*>(ToolBar->widgetForAction(a)); b && !b->defaultAction())
      b->setEnabled(Enable);
  for (QMenu* m : {MenuFile, MenuHelp}) m->menuAction()->setEnabled(Enable);
  for (QWidget* w : LeftPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setEnabled(Enable);
  LeftPanel->setEnabled(Enable);
  for (QWidget* w : FoldersPanel->Body()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    w->setEnabled(Enable);
  FoldersPanel->setCursor(MainPanel->cursor());
  for (QWidget* w : ScanInsidePanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w == ScanButton || w == AfterScan) continue;
    if (auto* b = qobject_cast<QToolButton*>(w); b && b->defaultAction()) continue;
    w->setEnabled(Enable);
  }
  AddFolderButton->setEnabled(Enable);
  RemoveFolderButton->setEnabled(Enable);
  for (QAction* a : {ActionOpenProject, ActionSaveProject, ActionSaveAsProject, ActionNewScan})
    a->setEnabled(Enable);
  PerformActionButton->setEnabled(Enable && DupGridRowCount() > 0);
  ActionOptions->setEnabled(Enable);
  ScanButton->setEnabled(true);  // it stays usable as Start or Stop
  ScanButton->setCursor(Qt::ArrowCursor);
  ActionStopScan->setEnabled(!Enable);
  PauseToolButton->setEnabled(ActionStopScan->isEnabled());
  if (Enable) ApplyCompareMethod(false);
}

void TMainForm::SetScanButtonsAction(QAction* Action) {
  QAction* other = Action == ActionStartScan ? ActionStopScan : ActionStartScan;
  // A tool button with a second action would show a menu arrow.
  for (QToolButton* b : {StartScanToolButton, ScanButton}) {
    b->removeAction(other);
    b->setDefaultAction(Action);
  }
  StartScanTrayMenu->setText(Action->text());
}

void TMainForm::SetPauseCaption(bool Paused) {
  const QString caption = Paused ? QStringLiteral("Resume") : QStringLiteral("Pause");
  PauseToolButton->setText(caption);
  PauseToolButton->setToolTip(caption);
  PauseToolButton->setIcon(
      ImgTools::IconWithDisabled(*ImageList32, DisabledImages32, Paused ? ResumeImage : PauseImage));
  PauseTrayMenu->setText(caption);
}

void TMainForm::ShowPaused(bool Paused) {
  if (Paused) {
    TitleBeforePause = windowTitle();
    TipBeforePause = TrayIcon->toolTip();
    StatusBeforePause = StatusBar->Panel(0).Text;
    // Neither the percentage nor "Press ESC to abort": a paused scan must not look as if it ran.
    StatusBar->SetPanelText(0, QStringLiteral("Paused"));
    TrayIcon->setToolTip(QStringLiteral("Paused"));
    setWindowTitle(QStringLiteral("(Paused) - ") + QString::fromStdString(AppTitle));
    return;
  }
  setWindowTitle(TitleBeforePause);
  TrayIcon->setToolTip(TipBeforePause);
  StatusBar->SetPanelText(0, StatusBeforePause);
}

void TMainForm::SetTrayAnimation(bool Animate) {
  if (Animate) {
    TrayAnimation->start();
    return;
  }
  TrayAnimation->stop();
  TrayAnimation->setProperty("frame", 0);
}

void TMainForm::SetProgressMarquee(bool Marquee) {
  if (Marquee == ProgressMarquee) return;
  ProgressMarquee = Marquee;
  // Qt draws a busy bar for an empty range.
  ProgressBar->setRange(0, Marquee ? 0 : std::max(ProgressMax, 0));
}

// ---- Start Scan

void TMainForm::ActionStartScanExecute() {
  if (!ActionStartScan->isEnabled() || ScanBridge) return;
  const TFocusHold hold(this);
  // Off before any pending event runs, so a second click cannot start a scan inside this one.
  ActionStartScan->setEnabled(false);
  bool started = false;
  struct TRestore {
    QAction* Start;
    const bool& Started;
    ~TRestore() {
      if (!Started) Start->setEnabled(true);
    }
  } restore{ActionStartScan, started};

  QCoreApplication::processEvents();
  PreviewPage->ClearTagValues();
  if (Finder->Folders.empty()) {
    ShowErrorBox("Please add at least one folder to scan.", this);
    return;
  }
  if (DupGridRowCount() > 0 &&
      !ShowConfirmBox("Starting a new scan will clear the current results.\r\nDo you want to continue?",
                      this))
    return;
  ClearDupGrid();
  Finder->ClearResults();
  ApplyCompareMethod(true);
  if (Settings->Similarity + 1 < 100)
    ProgressColumnLowValueBound = static_cast<int>(std::trunc(Settings->Similarity)) + 1;
  const bool audio = Settings->FindMode == fmAudioCompare;
  if (audio && DBComboBox->currentIndex() > 0 && !CheckCacheFolder(Settings->CacheFolder)) return;
  if (audio && DBComboBox->currentIndex() == 1 && !NewCacheSteps()) return;
  DupListPanel->setText(QStringLiteral("Duplicates"));
  if (!Settings->CheckAfterScanAction(false)) return;
  Settings->CacheName = Project->CacheName;
  // The cache file check builds the path through the one helper, which refuses a name that is not a
  // single file name before anything is made.
  if (!Project->CacheName.empty() && audio && !CheckCacheFile(Project->CacheName)) return;
  StartScanThread();
  started = true;
}

bool TMainForm::NewCacheSteps() {
  const std::string folder = Settings->CacheFolder;
  std::string idx, dat;
  const auto paths = [&](const std::string& Name) {
    try {
      idx = CacheFilePath(folder, Name, ".idx");
      dat = CacheFilePath(folder, Name, ".dat");
      return true;
    } catch (const ECacheError& e) {
      ShowErrorBox(e.what(), this);
      return false;
    }
  };
  if (!Project->CacheName.empty()) {
    const std::string name = Project->CacheName;
    if (!paths(name)) return false;
    if (FileExists(idx) && FileExists(dat)) return true;
    ShowErrorBox("Cache file " + name + " doesn't exist!", this);
    const QSignalBlocker block(DBComboBox);
    const int i = CacheItemIndex(name);
    if (i >= 0) {
      DBComboBox->removeItem(i);
      if (DBComboBox->count() > 0) {
        DBComboBox->setCurrentIndex(0);
        Project->CacheName.clear();
      }
    }
    return false;
  }

  std::string name;
  if (!CurrentPrompts().InputQuery("Enter Cache Name", "Cache Name", name)) return false;
  if (TrimBlanks(name).empty()) {
    ShowErrorBox("Cache name cannot be empty string.", this);
    return false;
  }
  if (!IsValidFileName(name)) {
    ShowErrorBox("Cache name cannot contain any of the following characters: \n\r / \\ : * ? \" < > | ",
                 this);
    return false;
  }
  if (!paths(name)) return false;
  if (FileExists(idx) || FileExists(dat)) {
    if (!ShowConfirmBox("Cache file " + name + " already exists!\r\nDo you want to overwrite it?", this))
      return false;
    std::error_code ec;
    fs::remove(idx, ec);
    fs::remove(dat, ec);
  }
  Project->CacheName = name;
  SelectCacheItem(name);
  return true;
}

bool TMainForm::CheckCacheFolder(const std::string& Path) {
  int error = EINVAL;
  // The folder exactly as given: a blank at an end is part of a name, and trimming it would make a
  // look-alike beside the folder meant.
  if (!TrimBlanks(Path).empty()) {
    std::error_code ec;
    if (fs::is_directory(Path, ec)) return true;
    fs::create_directories(Path, ec);
    if (!ec && fs::is_directory(Path, ec)) return true;
    if (ec) error = ec.value();
  }
  // What is wrong with the folder, in the C library's words ("Permission denied").
  ShowErrorBox("Cannot create cache folder: " + Path + "\r\n" +
                   "Please go to Options and set a valid path and make sure that the user account used to "
                   "start the program has sufficient privileges to write in it." +
                   "\r\n\r\n" + std::strerror(error),
               this);
  return false;
}

void TMainForm::StartScanThread() {
  // Stop comes first, and takes the focus from a control the scan turns off: a control going off
  // with it would hand it down the tab chain (one nested in a panel that goes off tells of itself
  // again as it loses it).
  ActionStopScan->setEnabled(true);
  SetScanButtonsAction(ActionStopScan);
  if (const QWidget* focused = QApplication::focusWidget();
      focused && focused->window() == this && !StaysOnDuringScan(focused))
    ScanButton->setFocus(Qt::OtherFocusReason);
  MainPanel->setCursor(Qt::WaitCursor);
  ActionStartScan->setEnabled(false);
  EnableControls(false);
  PreviewPage->PreviewControl(nullptr, 2);
  ProgressMax = 100;
  ProgressMarquee = false;
  ProgressBar->setRange(0, ProgressMax);
  ProgressBar->setValue(0);
  RefreshTaskbarProgress();
  SetTrayAnimation(true);

  // The masks of the chosen file types, fresh for every scan: the search also lists the caches.
  std::vector<std::string> masks;
  Settings->FillMasks(masks);
  FileSearch->SetFilters(masks);
  FileSearch->Abort = false;
  // Cleared here and never by the thread, so a Stop that comes first is not lost.
  AbortScan = false;
  ScanOutcome = TScanOutcome::soFinished;
  ScanErrorShown = false;
  ScanPaused = false;
  ScanDetached = false;
  Finder->Phase = spCollecting;
  ScanBridge = new TScanBridge(this);
  ScanBridge->setObjectName(QStringLiteral("ScanBridge"));
  ScanThread = new TDFinderThread(ScanBridge, Project->CacheName);
  ScanThread->SetPriority(Settings->Priority);
  ScanThread->Start();

  ProgressTimer->SetEnabled(true);
  PauseToolButton->setEnabled(true);
  PauseTrayMenu->setEnabled(true);
}

// ---- requests of the scan thread

void TMainForm::FindFileNewPath(TFindFile*, const std::string&, int, bool& Abort) {
  if (AbortScan.load()) Abort = true;
}

void TMainForm::ScanSetProgressBar(int Position, int Max) {
  ProgressMax = Max;
  if (!ProgressMarquee) ProgressBar->setRange(0, std::max(Max, 0));
  ProgressBar->setValue(Position);
  RefreshTaskbarProgress();
}

void TMainForm::ScanSetStatusText(const std::string& Text) {
  StatusBar->SetPanelText(0, QString::fromStdString(Text));
}

void TMainForm::ScanShowError(const std::string& Message) {
  ScanErrorShown = true;
  ShowErrorBox(Message, this);
}

void TMainForm::ScanPausedAck() {
  ScanPaused = true;
  emit ScanStateChanged();
}

void TMainForm::ScanThreadEnded(TScanOutcome Outcome) {
  if (!ScanThread) return;
  ScanOutcome = Outcome;
  // The thread's last act was this report: the join is short.
  ScanThread->WaitFor();
  delete ScanThread;
  ScanThread = nullptr;
  ScanPaused = false;
  emit ScanStateChanged();
  TScanBridge* bridge = ScanBridge;
  ScanBridge = nullptr;
  if (!ScanDetached) ScanFinished(TResultsFrom::Scan);
  bridge->deleteLater();
}

// ---- Stop, Pause, Resume

void TMainForm::WaitForScanState(const std::function<bool()>& Done) {
  QEventLoop wait;
  connect(this, &TMainForm::ScanStateChanged, &wait, &QEventLoop::quit);
  while (!Done()) wait.exec();
}

void TMainForm::ActionStopScanExecute() {
  const auto running = [this] { return !ActionStartScan->isEnabled() && ScanThread && !FinishingScan; };
  if (!running() || AbortScan.load()) return;
  const TFocusHold hold(this);
  if (!AskToStopScan()) return;
  // The scan may have ended while the question was open.
  if (!running()) return;
  ActionStopScan->setEnabled(false);
  PauseToolButton->setEnabled(false);
  PauseTrayMenu->setEnabled(false);
  AbortScan = true;
  if (ScanPaused) {
    ScanThread->Resume();
    ScanPaused = false;
    ShowPaused(false);
  }
  StatusBar->SetPanelText(0, QStringLiteral("Aborting..."));
}

bool TMainForm::AskToStopScan() {
  StopQuestionOpen = true;
  const bool yes = ShowConfirmBox(StopQuestion, this);
  StopQuestionOpen = false;
  return yes;
}

void TMainForm::PauseToolButtonClick() {
  if (!ScanThread) return;
  const TFocusHold hold(this);
  PauseToolButton->setEnabled(false);
  PauseTrayMenu->setEnabled(false);
  struct TReenable {
    TMainForm* Form;
    ~TReenable() {
      // A scan that ended or is being stopped keeps the command off.
      const bool on = Form->ScanThread && !AbortScan.load() && !Form->FinishingScan;
      Form->PauseToolButton->setEnabled(on);
      Form->PauseTrayMenu->setEnabled(on);
    }
  } reenable{this};

  if (PauseToolButton->text() == QLatin1String("Pause") && !ScanPaused) {
    ScanThread->Pause();
    ProgressTimer->SetEnabled(false);
    // The thread reports at its next gate; the window goes on serving events until then.
    WaitForScanState([this] { return ScanPaused || !ScanThread; });
    if (!ScanThread || !ScanPaused) return;
    SetPauseCaption(true);
    SetTrayAnimation(false);
    MainPanel->setCursor(Qt::ArrowCursor);
    ShowPaused(true);
  } else if (PauseToolButton->text() != QLatin1String("Pause") && ScanPaused) {
    ScanThread->Resume();
    ScanPaused = false;
    ShowPaused(false);
    ProgressTimer->SetEnabled(true);
    SetPauseCaption(false);
    SetTrayAnimation(true);
    MainPanel->setCursor(Qt::WaitCursor);
    ProgressTimerTick();
  }
}

// ---- closing

bool TMainForm::FormCloseQuery() {
  if (FinishingScan) {
    // The end of the scan is still at work on the results: the window closes once it is done.
    CloseAfterScan = true;
    return false;
  }
  // Another part of the window is at work with the scan controls off (a sort, a save): it ends soon.
  if (!ScanThread && !ActionStartScan->isEnabled()) return false;
  if (ScanThread) {
    if (!AskToStopScan()) return false;
    if (ScanThread) {
      ScanDetached = true;
      ScanBridge->Detach();
      AbortScan = true;
      ScanThread->Resume();
      ScanThread->Terminate();
      // Not a bare join: the thread's requests to the window are served until it reports its end.
      WaitForScanState([this] { return !ScanThread; });
      AbortScan = false;
      ProgressTimer->SetEnabled(false);
      SetTrayAnimation(false);
      StatusBar->SetPanelText(0, QStringLiteral("Aborted by user..."));
      ProgressBar->setValue(0);
      RefreshTaskbarProgress();
      EnableControls(true);
    }
  }
  if (FinishingScan) {
    CloseAfterScan = true;
    return false;
  }
  // No grid event may reach a window that is going.
  DupGrid->disconnect(this);
  DupGrid->model()->disconnect(this);
  if (DupGrid->selectionModel()) DupGrid->selectionModel()->disconnect(this);
  return true;
}

void TMainForm::StopScanForDestroy() {
  if (!ScanThread) return;
  ScanDetached = true;
  ScanBridge->Detach();
  AbortScan = true;
  ScanThread->Resume();
  ScanThread->Terminate();
  ScanThread->WaitFor();
  delete ScanThread;
  ScanThread = nullptr;
  ScanBridge = nullptr;  // a child of the window: it goes with it, and its queued requests with it
  AbortScan = false;
}

// ---- progress poll

void TMainForm::ProgressTimerTick() {
  if (!Finder) return;
  const int phase = Finder->Phase;
  const int files = Finder->FileCount;
  // Phase 1 runs from 0 to 50 %, phase 2 from 50 to 100 %; without files the text stays.
  const auto showProgress = [&](const QString& Text) {
    ProgressBar->setValue(Finder->Progress);
    if (files > 0) StatusBar->SetPanelText(0, Text.arg(Percent(Finder->Progress, files * 2.0)));
  };
  if (!AbortScan.load()) {
    switch (phase) {
      case spCollecting:
        StatusBar->SetPanelText(
            0, QStringLiteral("Collecting list of possible duplicates... (Files: %1)").arg(files));
        SetProgressMarquee(true);
        break;
      case spPreprocessing:
        SetProgressMarquee(false);
        showProgress(QStringLiteral("Preprocessing files...(%1%)"));
        break;
      case spComparing:
        showProgress(QStringLiteral("Comparing files... (%1%)"));
        break;
      case spDone:
        TrayIcon->setToolTip(QStringLiteral("100% done"));
        setWindowTitle(QStringLiteral("(100% done) - ") + QString::fromStdString(AppTitle));
        ProgressMax = 100;
        SetProgressMarquee(false);
        ProgressBar->setRange(0, ProgressMax);
        ProgressBar->setValue(0);
        ProgressBar->update();
        break;
      default:
        SetProgressMarquee(false);
        break;
    }
  }
  if (!ProgressMarquee && ProgressBar->maximum() > 0 && (phase == spPreprocessing || phase == spComparing)) {
    const int q = std::max(0, Percent(ProgressBar->value(), ProgressBar->maximum()));
    TrayIcon->setToolTip(QStringLiteral("%1% done").arg(q));
    setWindowTitle(QStringLiteral("(%1% done) - ").arg(q) + QString::fromStdString(AppTitle) +
                   QStringLiteral(" - Press ESC to abort"));
  }
  StatusBar->update();
  RefreshTaskbarProgress();
}

void TMainForm::RefreshTaskbarProgress() {
  // The entry changes only when the bar's state or whole percent does: a few dozen signals per scan.
  int shown = -1;
  if (!ProgressMarquee) {
    const int max = ProgressBar->maximum();
    shown = max > 0 && ProgressBar->value() > 0 ? std::clamp(Percent(ProgressBar->value(), max), 0, 100) : 0;
  }
  if (shown == TaskbarShown) return;
  TaskbarShown = shown;
  if (shown < 0)
    CurrentTaskbarProgress().SetProgress(TTaskbarState::tbsIndeterminate, 0);
  else if (shown == 0)
    CurrentTaskbarProgress().SetProgress(TTaskbarState::tbsNone, 0);
  else
    CurrentTaskbarProgress().SetProgress(TTaskbarState::tbsNormal, shown / 100.0);
}
