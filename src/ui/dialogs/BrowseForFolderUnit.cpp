// The browser's roots and controls, the typed path, system folders hidden, and the folders OK gives.
#include "ui/dialogs/BrowseForFolderUnit.h"

#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>

#include "engine/base/Desktop.h"
#include "engine/base/KVGlobals.h"
#include "engine/results/DFinder.h"
#include "engine/settings/RegistryValues.h"
#include "platform/KnownFolders.h"
#include "platform/PathHelpers.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/widgets/FolderTree.h"
#include "ui/widgets/PathText.h"
#include "ui/widgets/QtPrompts.h"
#include "ui/widgets/SizeGrip.h"
#include "ui/widgets/WindowPlacement.h"

namespace {

// The same key is used both when the placement is loaded in the constructor and when it is saved
// in done.
const std::string PlacementKey() { return RegistryRoot + "BrowseForm"; }

// Volumes a user keeps files on: not the system's own mounts, not "/" and not the home folder, which
// are roots of their own.
bool IsUserVolume(const QStorageInfo& volume, const std::string& home) {
  // A volume counts only when its root is a real folder that the browser offers. For example,
  // "/run/media/disk" passes the /run test, but "/run/user/1000" is rejected.
  if (!volume.isValid() || !volume.isReady()) return false;
  const std::string root = TextToPath(volume.rootPath());
  if (root == "/" || root == home || !IsOfferedFolder(root) || !IsExistingFolder(root)) return false;
  if (PathIsInFolder(root, "/run") && !PathIsInFolder(root, "/run/media")) return false;
  for (const char* system : {"/boot", "/snap", "/var/snap", "/var/lib"})
    if (PathIsInFolder(root, system)) return false;
  // Volumes with these file system types are memory or kernel file systems, so they are left out
  // whatever their mount point.
  static const QStringList pseudo = {
      QStringLiteral("tmpfs"), QStringLiteral("devtmpfs"), QStringLiteral("squashfs"),
      QStringLiteral("ramfs"), QStringLiteral("overlay"),  QStringLiteral("proc"),
      QStringLiteral("sysfs"), QStringLiteral("autofs"),   QStringLiteral("efivarfs")};
  return !pseudo.contains(QString::fromLatin1(volume.fileSystemType()));
}

}  // namespace

// The controls are made first, because AddRoots fills the model that CreateControls creates. The
// default size is set before the stored placement is loaded, so a remembered size replaces it.
TBrowseForFoldersForm::TBrowseForFoldersForm(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("BrowseForFoldersForm"));
  setWindowTitle(QStringLiteral("Browse For Folders"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  CreateControls();
  AddRoots();
  resize(458, 441);
  setMinimumSize(280, 150);
  try {
    QtPlacementForm form(this, "BrowseForm");
    LoadFormPlacement(form, PlacementKey());
  } catch (const std::exception&) {
    // A damaged placement only costs the remembered size: the dialog opens at its own.
  }
  // A place on a screen that is gone would hide the dialog, which holds the window until it closes.
  if (!IsOnAnyScreen(this)) CenterOnOwner();
  FolderEdit->setFocus();
  UpdateOKButton();
}

TBrowseForFoldersForm::~TBrowseForFoldersForm() = default;

void TBrowseForFoldersForm::CenterOnOwner() {
  // The dialog is centred on the owner's frame when it has one, and otherwise on the primary
  // screen's free area. With neither, it is centred on the origin of an empty rectangle.
  const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = owner ? owner->frameGeometry() : screen ? screen->availableGeometry() : QRect();
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void TBrowseForFoldersForm::CreateControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);

  TopLabel = new QLabel(QStringLiteral("Check multiple folders or select one folder to add"), this);
  TopLabel->setObjectName(QStringLiteral("TopLabel"));
  TopLabel->setContentsMargins(8, 8, 8, 2);
  layout->addWidget(TopLabel);

  // The view shows Checks, a proxy over Roots. Every index taken from the view must therefore be
  // passed through mapToSource before Roots is asked for its path.
  Roots = new TFolderRootsModel(this);
  Checks = new TFolderCheckModel(this);
  Checks->setSourceModel(Roots);
  VET = new TFolderTreeView(this);
  VET->setObjectName(QStringLiteral("VET"));
  VET->setAccessibleName(QStringLiteral("Folders"));
  VET->setModel(Checks);
  VET->setHeaderHidden(true);
  // Several folders of one parent can be selected together.
  VET->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VET->setEditTriggers(QAbstractItemView::NoEditTriggers);
  VET->setUniformRowHeights(true);
  layout->addWidget(VET, 1);

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("BottomPanel"));
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(8, 2, 24, 8);
  FolderLabel = new QLabel(QStringLiteral("Folder:"), panel);
  FolderEdit = new QLineEdit(panel);
  FolderEdit->setObjectName(QStringLiteral("FolderEdit"));
  FolderEdit->setAccessibleName(QStringLiteral("Folder"));
  FolderLabel->setBuddy(FolderEdit);
  GotoButton = new QPushButton(QStringLiteral("Go To"), panel);
  GotoButton->setObjectName(QStringLiteral("GotoButton"));
  OKButton = new QPushButton(QStringLiteral("OK"), panel);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  CancelButton = new QPushButton(QStringLiteral("Cancel"), panel);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  // Enter runs Go To wherever the focus is; no button is the dialog's default.
  for (QPushButton* b : {GotoButton, OKButton, CancelButton}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  grid->addWidget(FolderLabel, 0, 0);
  grid->addWidget(FolderEdit, 0, 1, 1, 2);
  grid->addWidget(GotoButton, 0, 3);
  grid->addWidget(OKButton, 1, 2);
  grid->addWidget(CancelButton, 1, 3);
  grid->setColumnStretch(1, 1);
  layout->addWidget(panel);
  SizeGrip = new TSizeGrip(this);

  connect(GotoButton, &QPushButton::clicked, this, &TBrowseForFoldersForm::GoToFolder);
  connect(OKButton, &QPushButton::clicked, this, &TBrowseForFoldersForm::OKButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(Checks, &TFolderCheckModel::CheckedChanged, this, &TBrowseForFoldersForm::UpdateOKButton);
  // Moving to another item writes its path into the edit box, drops any selected items that have a
  // different parent, and re-checks whether OK is allowed.
  connect(VET->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            ShowPath(FolderEdit, Roots->FilePath(Checks->mapToSource(current)));
            KeepSiblingsSelected();
            UpdateOKButton();
          });
  connect(VET->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TBrowseForFoldersForm::KeepSiblingsSelected);
  // A folder opened again shows the folders made or removed meanwhile.
  connect(VET, &QTreeView::collapsed, this,
          [this](const QModelIndex& index) { Roots->Refresh(Checks->mapToSource(index)); });
  // Both widgets are watched by eventFilter: the edit box so its text is selected on focus, the
  // tree for the Space key.
  FolderEdit->installEventFilter(this);
  VET->installEventFilter(this);
}

void TBrowseForFoldersForm::AddRoots() {
  // The last character of the home path is dropped, unless that would empty a one-character path
  // such as "/". The result is both the "Home" root and the path that IsUserVolume compares volume
  // roots with.
  std::string home = KnownFolders::Home();
  if (home.size() > 1) home.pop_back();
  if (!home.empty()) Roots->AddRoot(home, QStringLiteral("Home"));
  Roots->AddRoot("/", QStringLiteral("File System"));
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
    if (IsUserVolume(volume, home))
      Roots->AddRoot(TextToPath(volume.rootPath()),
                     volume.displayName().isEmpty() ? volume.rootPath() : volume.displayName());
}

// Switches to choosing a single folder: the items lose their checkboxes and only one item can be
// selected. This is meant to be called before the dialog is shown, as BrowseForOneFolder does.
void TBrowseForFoldersForm::SetSingleFolder(const QString& Title) {
  setWindowTitle(QStringLiteral("Browse For Folder"));
  TopLabel->setText(Title);
  Checks->SetCheckable(false);
  VET->setSelectionMode(QAbstractItemView::SingleSelection);
}

void TBrowseForFoldersForm::SetWithSubfolders(bool WithSubfolders) {
  Checks->SetWithSubfolders(WithSubfolders);
}

void TBrowseForFoldersForm::SetStartFolder(const std::string& Path) {
  // Updates are switched off while BrowseTo expands the path, so the tree is repainted once
  // instead of once for each expanded level.
  VET->setUpdatesEnabled(false);
  BrowseTo(Path);
  VET->setUpdatesEnabled(true);
}

// Trailing slashes are trimmed but a lone "/" is kept: "/a/b//" becomes "/a/b". A path the tree
// does not offer or cannot find is ignored without a message. Each parent is expanded, from the
// nearest one upward, so the target row is visible before it becomes current.
void TBrowseForFoldersForm::BrowseTo(const std::string& Path) {
  std::string path = Path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || !IsOfferedFolder(path)) return;
  const QModelIndex target = Checks->mapFromSource(Roots->IndexOfPath(path));
  if (!target.isValid()) return;
  for (QModelIndex up = target.parent(); up.isValid(); up = up.parent()) VET->expand(up);
  VET->setCurrentIndex(target);
  VET->scrollTo(target, QAbstractItemView::PositionAtCenter);
}

void TBrowseForFoldersForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // A start folder chosen before the tree had its size is brought into sight once it has.
  QTimer::singleShot(0, VET, [this] {
    if (VET->currentIndex().isValid())
      VET->scrollTo(VET->currentIndex(), QAbstractItemView::PositionAtCenter);
  });
}

void TBrowseForFoldersForm::GoToFolder() {
  // An empty box does nothing. A reason from TypedFolder is shown as is. Only a normalised path
  // that exists and is offered is passed to BrowseTo.
  const TFolderOnDisk typed = TypedFolder(FolderEdit, TFolderUse::fuExisting);
  if (typed.Path.empty()) return;
  if (!typed.Reason.empty()) {
    ShowErrorBox(typed.Reason, this);
    return;
  }
  // "." and ".." taken as typed, as the tree takes them: "/sys/.." is "/", "/home/../proc" is "/proc".
  const std::string path = std::filesystem::path(typed.Path).lexically_normal().string();
  if (!IsExistingFolder(path)) {
    ShowErrorBox("Folder doesn't exist!", this);
    return;
  }
  if (!IsOfferedFolder(path)) {
    ShowErrorBox("The system folders /proc, /sys and /dev cannot be scanned.", this);
    return;
  }
  BrowseTo(path);
}

// OK stays enabled when any folder is checked, when the current item maps to a real path, or when
// there is no current item at all. In that last case OKButtonClick reports the missing choice.
void TBrowseForFoldersForm::UpdateOKButton() {
  const QModelIndex current = VET->currentIndex();
  OKButton->setEnabled(Checks->HasChecked() || !Roots->FilePath(Checks->mapToSource(current)).empty() ||
                       !current.isValid());
}

// The selection is used first, and the current item only when the selection gives no path. The
// result is sorted by path without regard to case, so its first entry does not depend on the order
// of the clicks.
std::vector<std::string> TBrowseForFoldersForm::SelectedFolders() const {
  std::vector<std::string> folders;
  for (const QModelIndex& index : VET->selectionModel()->selectedIndexes())
    if (std::string path = Roots->FilePath(Checks->mapToSource(index)); !path.empty())
      folders.push_back(std::move(path));
  if (folders.empty())
    if (std::string path = Roots->FilePath(Checks->mapToSource(VET->currentIndex())); !path.empty())
      folders.push_back(std::move(path));
  std::sort(folders.begin(), folders.end(), PathLessWithoutCase);
  return folders;
}

// Whenever the selection or the current item changes, every selected row whose parent differs from
// the current row's parent is deselected. This keeps the selection to siblings only.
void TBrowseForFoldersForm::KeepSiblingsSelected() {
  const QModelIndex current = VET->currentIndex();
  QItemSelection others;
  for (const QModelIndex& index : VET->selectionModel()->selectedIndexes())
    if (index.parent() != current.parent()) others.select(index, index);
  if (!others.isEmpty()) VET->selectionModel()->select(others, QItemSelectionModel::Deselect);
}

void TBrowseForFoldersForm::ToggleSelectedTicks() {
  const QModelIndex current = VET->currentIndex();
  if (!current.isValid()) return;
  // The current item's state decides the direction for every selected folder: if it is not fully
  // checked, all of them are ticked; if it is checked, all are unticked.
  const bool tick = Checks->data(current, Qt::CheckStateRole).value<Qt::CheckState>() != Qt::Checked;
  // The selection holds siblings only, so they share the top of their tree.
  Checks->SetChecked(SelectedFolders(), tick, Checks->TopOf(current));
}

void TBrowseForFoldersForm::OKButtonClick() {
  // Checked folders take precedence; the selection counts only when nothing is checked.
  FFolders = Checks->CheckedFolders();
  if (FFolders.empty()) FFolders = SelectedFolders();
  if (FFolders.empty()) {
    ShowErrorBox("Please check or select at least one folder that you want to add.", this);
    return;
  }
  accept();
}

std::vector<std::string> TBrowseForFoldersForm::GetFolders() const { return FFolders; }

// done runs for accept, for reject and for closing the window, so the placement is saved whichever
// way the dialog ends.
void TBrowseForFoldersForm::done(int Result) {
  try {
    QtPlacementForm form(this, "BrowseForm");
    SaveFormPlacement(form, PlacementKey());
  } catch (const std::exception&) {
    // A store that refuses the placement costs only the remembered size.
  }
  QDialog::done(Result);
}

void TBrowseForFoldersForm::keyPressEvent(QKeyEvent* Event) {
  // Return and Enter always run Go To and never accept the dialog; OK has to be clicked.
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    GoToFolder();
    return;
  }
  QDialog::keyPressEvent(Event);
}

bool TBrowseForFoldersForm::eventFilter(QObject* Watched, QEvent* Event) {
  // The whole path is selected on entering the box, after the focus change has placed the cursor.
  if (Watched == FolderEdit && Event->type() == QEvent::FocusIn)
    QTimer::singleShot(0, FolderEdit, &QLineEdit::selectAll);
  // Space without modifiers toggles ticks only when the current item carries a checkbox. Otherwise
  // the key goes on to the tree's usual handling.
  if (Watched == VET && Event->type() == QEvent::KeyPress &&
      Checks->flags(VET->currentIndex()) & Qt::ItemIsUserCheckable) {
    const auto* key = static_cast<QKeyEvent*>(Event);
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
      ToggleSelectedTicks();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

// Returns an empty string when the user cancels or chooses nothing; otherwise it returns the first
// folder of the sorted result.
std::string BrowseForOneFolder(const std::string& Title, const std::string& StartFolder) {
  TBrowseForFoldersForm browser(QtPrompts::BoxOwner(nullptr));
  browser.SetSingleFolder(QString::fromStdString(Title));
  if (!StartFolder.empty()) browser.SetStartFolder(StartFolder);
  if (browser.exec() != QDialog::Accepted || browser.GetFolders().empty()) return std::string();
  return browser.GetFolders().front();
}
