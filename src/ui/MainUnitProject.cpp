// Projects: new, open, save and save as, the window caption and the recent projects.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <utility>

#include "engine/base/Desktop.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/SpecialFolders.h"
#include "engine/results/DFinder.h"
#include "engine/settings/RegistryValues.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "engine/store/ProjectReader.h"
#include "platform/Prompts.h"
#include "ui/GridGuards.h"
#include "ui/MainUnit.h"
#include "ui/player/PreviewPage.h"
#include "ui/widgets/KVStatusBar.h"
#include "ui/widgets/MruUnit.h"
#include "ui/widgets/PathText.h"

namespace {

const std::string UntitledProject = "untitled.vlpf";
const std::string ProjectFilter = "Vorelane Project Files (*.vlpf)|*.vlpf|All Files (*.*)|*.*";

// While the project writer or reader lets the window process messages, nothing may change the groups
// it is working on, start a scan or close the window underneath it.
class TProjectLock : public QObject {
 public:
  explicit TProjectLock(TMainForm* window)
      : Window(window), Lock(*window, {window->centralWidget(), window->menuBar(), window->ToolBar}) {
    // On the application, ahead of the window's own key preview ("U" unchecks a group).
    qApp->installEventFilter(this);
  }
  ~TProjectLock() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Close:
        if (watched != Window) return false;
        event->ignore();
        return true;
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride: {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != Window) return false;
        // An accepted override keeps the key from reaching a shortcut too.
        event->accept();
        return true;
      }
      default:
        return false;
    }
  }

 private:
  QMainWindow* Window;
  const TWindowLock Lock;
};

// The window while a project file is read or written: held still, a wait cursor, and the bar showing
// how far the file has come; all as it was afterwards.
class TProjectWait {
 public:
  explicit TProjectWait(TMainForm* window) : Lock(window), Bar(window->ProgressBar) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Bar->setRange(0, 100);
  }
  ~TProjectWait() {
    Bar->setValue(0);
    QApplication::restoreOverrideCursor();
  }
  TProjectWait(const TProjectWait&) = delete;
  TProjectWait& operator=(const TProjectWait&) = delete;

  // Moves the bar and lets the window repaint.
  TProjectProgress Progress() {
    return [this](std::uint64_t done, std::uint64_t total) {
      Bar->setValue(total ? static_cast<int>(done * 100 / total) : 0);
      QCoreApplication::processEvents();
    };
  }

 private:
  const TProjectLock Lock;
  QProgressBar* const Bar;
};

// The results of the engine taken out of it; the records live until the grid has dropped its rows.
struct TTakenResults {
  std::vector<std::unique_ptr<TDImage>> Files;
  std::vector<std::unique_ptr<TDGroup>> Groups;
  std::int32_t FileCount = 0;

  explicit TTakenResults(TDFinder& engine)
      : Files(std::move(engine.Files)), Groups(std::move(engine.Groups)), FileCount(engine.FileCount) {
    engine.Files.clear();
    engine.Groups.clear();
  }
  void GiveBack(TDFinder& engine) {
    engine.Files = std::move(Files);
    engine.Groups = std::move(Groups);
    engine.FileCount = FileCount;
  }
};

std::size_t MissingFileCount(const TDFinder& engine) {
  std::size_t missing = 0;
  for (const auto& file : engine.Files) {
    std::error_code ec;
    if (!std::filesystem::exists(file->GetFullName(), ec)) ++missing;
  }
  return missing;
}

}  // namespace

// ---- creation

void TMainForm::FormCreateProjectPart() {
  MRU = new TMostRecentFiles(this);
  MRU->SetMaxFiles(5);
  MRU->SetShowFullPath(true);
  MRU->MenuPosition = 0;
  MRU->RemoveMissingFiles = false;
  MRU->OnMenuClick = [this](QObject* sender, const std::string& file) {
    Guarded(this, [&] { MRUMenuClick(sender, file); });
  };
  MRU->OnFileNotExist = [this](QObject* sender, const std::string& file) {
    Guarded(this, [&] { MRUFileNotExist(sender, file); });
  };
  MRU->SetOwnerMenuItem(MenuFileReopen);
  MRU->SetRegPath(RegistryRoot);

  ConnectFolderControls();
  ConnectCacheControls();
  connect(ActionNewScan, &QAction::triggered, this, Slot(this, &TMainForm::ActionNewScanExecute));
  connect(ActionOpenProject, &QAction::triggered, this, Slot(this, &TMainForm::ActionOpenProjectExecute));
  connect(ActionSaveProject, &QAction::triggered, this, Slot(this, &TMainForm::ActionSaveProjectExecute));
  connect(ActionSaveAsProject, &QAction::triggered, this, Slot(this, &TMainForm::ActionSaveAsProjectExecute));

  FillCacheList();
  AutoAdvancedClick(TInvokedBy::Window);
  UpdateCaption(true);
  CompareMethodChange(TInvokedBy::Window);
  // Once the window is up, so that a message about the project has a window to stand on.
  QTimer::singleShot(0, this, Slot(this, &TMainForm::LoadLastProject));
}

void TMainForm::FreeRecentProjects() {
  // Its destruction writes the recent projects to the registry store.
  delete std::exchange(MRU, nullptr);
}

void TMainForm::LoadLastProject() {
  if (!Settings || !Settings->LoadLastProject || !MRU || MRU->FileList().empty()) return;
  const std::string last = MRU->FileList().front();
  std::error_code ec;
  if (std::filesystem::is_regular_file(last, ec))
    OpenProject(last);
  else
    StatusBar->SetPanelText(0, QStringLiteral("The last project %1 no longer exists.").arg(PathToText(last)));
}

// ---- caption and recent projects

void TMainForm::UpdateCaption(bool Modified) {
  if (!Project) return;
  const QString name = PathToText(Project->FileName);
  setWindowTitle(QString::fromStdString(AppTitle) + QStringLiteral(" - [") + name +
                 (Modified ? QStringLiteral("] *") : QStringLiteral("]")));
  Project->Modified = Modified;
}

void TMainForm::AddRecentProject(const std::string& FileName) {
  if (MRU) MRU->AddFile(FileName);
}

void TMainForm::MRUMenuClick(QObject*, const std::string& FileName) { OpenProject(FileName); }

void TMainForm::MRUFileNotExist(QObject*, const std::string& FileName) {
  ShowErrorBox("File " + FileName + " doesn't exist!", this);
}

// ---- new and open

void TMainForm::ActionNewScanExecute() {
  if (ScanRunning() || !Finder || !Project) return;
  PreviewPage->PreviewControl(nullptr, 2);
  {
    const TTakenResults old(*Finder);
    Finder->ClearAll();
    FoldersGridModel->setRowCount(0);
    DoAutoSelect2(TAutoSelectMode::KeepChecks);
    UpdateCheckedSummary();
  }
  *Project = TProject();
  Project->CacheName = Settings ? Settings->CacheName : std::string();
  UpdateCaption(true);
  DBComboBoxChange();
  AddFolderButtonClick();
}

void TMainForm::ActionOpenProjectExecute() {
  if (ScanRunning()) return;
  const std::string file = CurrentPrompts().OpenFileName("Open Project", ProjectFilter, "vlpf");
  if (!file.empty()) OpenProject(file);
}

bool TMainForm::OpenProject(const std::string& FileName) {
  if (ScanRunning() || !Finder || !Project) return false;
  // The grid refers to the records being replaced: they stay alive until it has been filled anew, and
  // come back whole when the project cannot be read.
  TTakenResults old(*Finder);
  std::string error;
  bool loaded = false;
  {
    // A large project takes a while: the bar moves and the window repaints meanwhile, and the window
    // waits until the project's rows are shown.
    TProjectWait wait(this);
    loaded = LoadProject(FileName, *Finder, *Project, error, wait.Progress());
    if (loaded) ShowOpenedProject(FileName);
  }
  if (!loaded) {
    old.GiveBack(*Finder);
    ShowErrorBox(error, this);
    return false;
  }
  // Last: rebuilding the grid and the folder list marks the project changed, and nothing has yet.
  UpdateCaption(false);
  return true;
}

void TMainForm::ShowOpenedProject(const std::string& FileName) {
  PreviewPage->PreviewControl(nullptr, 2);
  SelectProjectCache();
  ScanFinished(TResultsFrom::Project);
  RebuildFoldersGrid();
  AddRecentProject(FileName);
  if (const std::size_t missing = MissingFileCount(*Finder))
    StatusBar->SetPanelText(0, QStringLiteral("%1 file(s) of this project no longer exist.").arg(missing));
}

void TMainForm::SelectProjectCache() {
  const std::string& name = Project->CacheName;
  const QSignalBlocker block(DBComboBox);
  int item = 0;
  if (!name.empty()) {
    item = DBComboBox->findData(QByteArray::fromStdString(name));
    if (item < 2) {
      // A cache the folder does not hold (any more): the next scan makes it anew.
      DBComboBox->addItem(PathToText(name), QByteArray::fromStdString(name));
      item = DBComboBox->count() - 1;
    }
  }
  DBComboBox->setCurrentIndex(item);
  if (Settings) Settings->CacheName = name;
}

// ---- save

bool TMainForm::SaveProjectTo(const std::string& FileName, bool SaveAs) {
  std::string error;
  bool saved = false;
  {
    TProjectWait wait(this);
    Project->Progress = wait.Progress();
    const TFinally forget([this] { Project->Progress = nullptr; });
    saved = SaveAs ? Project->SaveAs(FileName, error) : Project->Save(error);
  }
  if (!saved) ShowErrorBox(error, this);
  return saved;
}

void TMainForm::ActionSaveProjectExecute() {
  if (ScanRunning() || !Project) return;
  if (Project->FileName == UntitledProject) {
    ActionSaveAsProjectExecute();
    return;
  }
  if (SaveProjectTo(Project->FileName, false)) UpdateCaption(false);
}

void TMainForm::ActionSaveAsProjectExecute() {
  if (ScanRunning() || !Project) return;
  std::string preset = Project->FileName;
  if (preset.find('/') == std::string::npos) preset = GetDocumentsFolder() + preset;
  const std::string file = CurrentPrompts().SaveFileName("Save Project As", preset, ProjectFilter, "vlpf");
  if (file.empty()) return;
  if (!SaveProjectTo(file, true)) return;
  AddRecentProject(file);
  UpdateCaption(false);
}
