// The browser's roots and controls, the typed path, system folders hidden, and the folders OK gives.
#include "ui/dialogs/BrowseForFolderUnit.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>

#include "engine/base/Desktop.h"
#include "engine/base/KVGlobals.h"
#include "engine/results/DFinder.h"
#include "engine/settings/RegistryValues.h"
#include "platform/PathHelpers.h"
#include "ui/widgets/FolderTree.h"
#include "ui/widgets/PathText.h"
#include "ui/widgets/SizeGrip.h"
#include "ui/widgets/WindowPlacement.h"

namespace {

const std::string PlacementKey() { return RegistryRoot + "BrowseForm"; }

// Volumes a user keeps files on: not the system's own mounts, not "/" and not the home folder, which
// are roots of their own.
bool IsUserVolume(const QStorageInfo& volume, const QString& home) {
  if (!volume.isValid() || !volume.isReady()) return false;
  const std::string root = TextToPath(volume.rootPath());
  if (root == "/" || volume.rootPath() == home || !IsOfferedFolder(root) || !IsExistingFolder(root))
    return false;
  if (PathIsInFolder(root, "/run") && !PathIsInFolder(root, "/run/media")) return false;
  for (const char* system : {"/boot", "/snap", "/var/snap", "/var/lib"})
    if (PathIsInFolder(root, system)) return false;
  static const QStringList pseudo = {
      QStringLiteral("tmpfs"), QStringLiteral("devtmpfs"), QStringLiteral("squashfs"),
      QStringLiteral("ramfs"), QStringLiteral("overlay"),  QStringLiteral("proc"),
      QStringLiteral("sysfs"), QStringLiteral("autofs"),   QStringLiteral("efivarfs")};
  return !pseudo.contains(QString::fromLatin1(volume.fileSystemType()));
}

// "~" and "~/..." name the home folder, as in a shell.
std::string ExpandHome(const QString& text) {
  if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
    return TextToPath(QDir::homePath() + text.mid(1));
  return TextToPath(text);
}

}  // namespace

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
  FolderEdit->setFocus();
  UpdateOKButton();
}

TBrowseForFoldersForm::~TBrowseForFoldersForm() = default;

void TBrowseForFoldersForm::CreateControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);

  TopLabel = new QLabel(QStringLiteral("Check multiple folders or select one folder to add"), this);
  TopLabel->setObjectName(QStringLiteral("TopLabel"));
  TopLabel->setContentsMargins(8, 8, 8, 2);
  layout->addWidget(TopLabel);

  Roots = new TFolderRootsModel(this);
  Checks = new TFolderCheckModel(this);
  Checks->setSourceModel(Roots);
  VET = new QTreeView(this);
  VET->setObjectName(QStringLiteral("VET"));
  VET->setAccessibleName(QStringLiteral("Folders"));
  VET->setModel(Checks);
  VET->setHeaderHidden(true);
  VET->setSelectionMode(QAbstractItemView::SingleSelection);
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
  connect(VET->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            FolderEdit->setText(PathToText(Roots->FilePath(Checks->mapToSource(current))));
            UpdateOKButton();
          });
  connect(Checks, &QAbstractItemModel::rowsInserted, this, &TBrowseForFoldersForm::HideSystemFolders);
  connect(Checks, &QAbstractItemModel::rowsInserted, this, &TBrowseForFoldersForm::KeepTargetInSight);
  connect(Checks, &QAbstractItemModel::layoutChanged, this, &TBrowseForFoldersForm::KeepTargetInSight);
  FolderEdit->installEventFilter(this);
  VET->installEventFilter(this);
  VET->viewport()->installEventFilter(this);
}

void TBrowseForFoldersForm::AddRoots() {
  const QString home = QDir::homePath();
  Roots->AddRoot(home, QStringLiteral("Home"));
  Roots->AddRoot(QStringLiteral("/"), QStringLiteral("File System"));
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
    if (IsUserVolume(volume, home))
      Roots->AddRoot(volume.rootPath(),
                     volume.displayName().isEmpty() ? volume.rootPath() : volume.displayName());
  for (int root = 0; root < Roots->RootCount(); ++root) {
    const QModelIndex top = Checks->index(root, 0);
    HideSystemFolders(top, 0, Checks->rowCount(top) - 1);
  }
}

void TBrowseForFoldersForm::HideSystemFolders(const QModelIndex& Parent, int First, int Last) {
  for (int row = First; row <= Last; ++row) {
    const QModelIndex index = Checks->index(row, 0, Parent);
    if (!IsOfferedFolder(Roots->FilePath(Checks->mapToSource(index)))) VET->setRowHidden(row, Parent, true);
  }
}

void TBrowseForFoldersForm::SetStartFolder(const std::string& Path) {
  VET->setUpdatesEnabled(false);
  BrowseTo(Path);
  VET->setUpdatesEnabled(true);
}

void TBrowseForFoldersForm::BrowseTo(const std::string& Path) {
  std::string path = Path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || !IsOfferedFolder(path)) return;
  const QModelIndex target = Checks->mapFromSource(Roots->IndexOfPath(PathToText(path)));
  if (!target.isValid()) return;
  for (QModelIndex up = target.parent(); up.isValid(); up = up.parent()) VET->expand(up);
  VET->setCurrentIndex(target);
  VET->scrollTo(target, QAbstractItemView::PositionAtCenter);
  // Folders above it are still being listed and push it down: it is kept in sight until the user
  // takes the tree over.
  FScrollTarget = target;
}

void TBrowseForFoldersForm::KeepTargetInSight() {
  if (FScrollTarget.isValid()) VET->scrollTo(FScrollTarget, QAbstractItemView::PositionAtCenter);
}

void TBrowseForFoldersForm::GoToFolder() {
  const QString text = FolderEdit->text().trimmed();
  if (text.isEmpty()) return;
  // "." and ".." taken as typed, as the tree takes them: "/sys/.." is "/", "/home/../proc" is "/proc".
  const std::string path = std::filesystem::path(ExpandHome(text)).lexically_normal().string();
  if (path.front() != '/' || !IsExistingFolder(path)) {
    ShowErrorBox("Folder doesn't exist!", this);
    return;
  }
  if (!IsOfferedFolder(path)) {
    ShowErrorBox("The system folders /proc, /sys and /dev cannot be scanned.", this);
    return;
  }
  BrowseTo(path);
}

void TBrowseForFoldersForm::UpdateOKButton() {
  const QModelIndex current = VET->currentIndex();
  OKButton->setEnabled(Checks->HasChecked() || !Roots->FilePath(Checks->mapToSource(current)).empty() ||
                       !current.isValid());
}

void TBrowseForFoldersForm::OKButtonClick() {
  FFolders = Checks->CheckedFolders();
  if (FFolders.empty()) {
    const std::string selected = Roots->FilePath(Checks->mapToSource(VET->currentIndex()));
    if (!selected.empty()) FFolders.push_back(selected);
  }
  if (FFolders.empty()) {
    ShowErrorBox("Please check or select at least one folder that you want to add.", this);
    return;
  }
  accept();
}

std::vector<std::string> TBrowseForFoldersForm::GetFolders() const { return FFolders; }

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
  const QEvent::Type type = Event->type();
  if ((Watched == VET || Watched == VET->viewport()) &&
      (type == QEvent::MouseButtonPress || type == QEvent::Wheel || type == QEvent::KeyPress))
    FScrollTarget = QPersistentModelIndex();
  return QDialog::eventFilter(Watched, Event);
}
