// Listing subfolders, the several-root model over file-system models, and the check-box proxy.
#include "ui/widgets/FolderTree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileSystemModel>
#include <algorithm>
#include <cctype>

#include "engine/results/DFinder.h"
#include "platform/PathHelpers.h"
#include "ui/widgets/PathText.h"

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + '/' + name;
}

// The folders directly inside Folder, following links as the tree does, hidden ones included.
std::vector<std::string> ListSubfolders(const std::string& folder) {
  std::vector<std::string> result;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return result;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = Join(folder, name);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && IsOfferedFolder(path))
      result.push_back(path);
  }
  ::closedir(dir);
  return result;
}

bool LessWithoutCase(const std::string& a, const std::string& b) {
  const auto lower = [](unsigned char c) { return std::tolower(c); };
  const bool less =
      std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                   [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
  const bool greater =
      std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                   [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
  return less || (!greater && a < b);
}

}  // namespace

bool IsOfferedFolder(const std::string& Path) {
  for (const char* system : {"/proc", "/sys", "/dev"})
    if (PathIsInFolder(Path, system)) return false;
  return true;
}

// ---- roots

TFolderRootsModel::TFolderRootsModel(QObject* Parent) : QAbstractItemModel(Parent) {}

TFolderRootsModel::~TFolderRootsModel() = default;

void TFolderRootsModel::AddRoot(const QString& Path, const QString& Label) {
  auto* model = new QFileSystemModel(this);
  model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
  model->setReadOnly(true);
  model->setRootPath(Path);
  const int root = RootCount();
  beginInsertRows({}, root, root);
  FRoots.push_back({Path, Label, model, QPersistentModelIndex(model->index(Path))});
  endInsertRows();
  Connect(root);
  model->sort(0);
}

QString TFolderRootsModel::RootPath(int Root) const {
  return Root >= 0 && Root < RootCount() ? FRoots[static_cast<std::size_t>(Root)].Path : QString();
}

void TFolderRootsModel::Connect(int Root) {
  QFileSystemModel* model = FRoots[static_cast<std::size_t>(Root)].Model;
  connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
          [this, Root](const QModelIndex& p, int f, int l) {
            QModelIndex parent;
            if ((FPending = FromSource(Root, p, parent))) beginInsertRows(parent, f, l);
          });
  connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
    if (std::exchange(FPending, false)) endInsertRows();
  });
  connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this, Root](const QModelIndex& p, int f, int l) {
            QModelIndex parent;
            if ((FPending = FromSource(Root, p, parent))) beginRemoveRows(parent, f, l);
          });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
    if (std::exchange(FPending, false)) endRemoveRows();
  });
  connect(
      model, &QAbstractItemModel::dataChanged, this,
      [this, Root](const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles) {
        if (tl.column() > 0) return;
        QModelIndex first, last;
        if (FromSource(Root, tl, first) && FromSource(Root, br.siblingAtColumn(0), last) && first.isValid())
          emit dataChanged(first, last, roles);
      });
  connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &TFolderRootsModel::BeforeLayoutChange);
  connect(model, &QAbstractItemModel::layoutChanged, this, &TFolderRootsModel::AfterLayoutChange);
  connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, &TFolderRootsModel::BeforeLayoutChange);
  connect(model, &QAbstractItemModel::rowsMoved, this, &TFolderRootsModel::AfterLayoutChange);
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    FKeys.clear();
    for (auto& root : FRoots) root.Index = QPersistentModelIndex(root.Model->index(root.Path));
    endResetModel();
  });
}

void TFolderRootsModel::BeforeLayoutChange() {
  emit layoutAboutToBeChanged();
  FLayoutProxies = persistentIndexList();
  FLayoutSources.clear();
  for (const QModelIndex& proxy : FLayoutProxies)
    FLayoutSources.emplace_back(RootOf(proxy), QPersistentModelIndex(ToSource(proxy)));
}

void TFolderRootsModel::AfterLayoutChange() {
  QModelIndexList moved;
  for (const auto& [root, source] : FLayoutSources) {
    QModelIndex proxy;
    moved.append(FromSource(root, source, proxy) ? proxy : QModelIndex());
  }
  changePersistentIndexList(FLayoutProxies, moved);
  FLayoutProxies.clear();
  FLayoutSources.clear();
  emit layoutChanged();
}

TFolderRootsModel::TParentKey* TFolderRootsModel::KeyFor(int Root, const QModelIndex& SourceParent) const {
  auto& key = FKeys[{Root, SourceParent.internalPointer()}];
  if (!key) key = std::make_unique<TParentKey>();
  // A node freed and made again at the same address is another folder now.
  if (key->Root != Root || key->Source != SourceParent)
    *key = TParentKey{Root, QPersistentModelIndex(SourceParent)};
  return key.get();
}

int TFolderRootsModel::RootOf(const QModelIndex& Index) const {
  if (!Index.isValid()) return -1;
  const auto* key = static_cast<const TParentKey*>(Index.internalPointer());
  return key ? key->Root : Index.row();
}

QModelIndex TFolderRootsModel::ToSource(const QModelIndex& Index) const {
  if (!Index.isValid() || Index.model() != this) return {};
  const auto* key = static_cast<const TParentKey*>(Index.internalPointer());
  if (!key)
    return Index.row() < RootCount() ? QModelIndex(FRoots[static_cast<std::size_t>(Index.row())].Index)
                                     : QModelIndex();
  if (!key->Source.isValid()) return {};
  return FRoots[static_cast<std::size_t>(key->Root)].Model->index(Index.row(), 0, key->Source);
}

bool TFolderRootsModel::FromSource(int Root, const QModelIndex& Source, QModelIndex& Proxy) const {
  Proxy = {};
  const QPersistentModelIndex& top = FRoots[static_cast<std::size_t>(Root)].Index;
  if (!Source.isValid() || !top.isValid()) return false;
  if (Source == top) {
    Proxy = createIndex(Root, 0, nullptr);
    return true;
  }
  QModelIndex up = Source.parent();
  while (up.isValid() && up != top) up = up.parent();
  if (!up.isValid()) return false;
  Proxy = createIndex(Source.row(), 0, KeyFor(Root, Source.parent()));
  return true;
}

QModelIndex TFolderRootsModel::IndexOfPath(const QString& Path) {
  const std::string path = TextToPath(Path);
  int best = -1;
  std::size_t bestLength = 0;
  for (int r = 0; r < RootCount(); ++r) {
    const std::string root = TextToPath(FRoots[static_cast<std::size_t>(r)].Path);
    if (PathIsInFolder(path, root) && (best < 0 || root.size() > bestLength)) {
      best = r;
      bestLength = root.size();
    }
  }
  if (best < 0) return {};
  QModelIndex proxy;
  FromSource(best, FRoots[static_cast<std::size_t>(best)].Model->index(Path), proxy);
  return proxy;
}

std::string TFolderRootsModel::FilePath(const QModelIndex& Index) const {
  return TextToPath(data(Index, QFileSystemModel::FilePathRole).toString());
}

QModelIndex TFolderRootsModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Row < 0 || Column != 0) return {};
  if (!Parent.isValid()) return Row < RootCount() ? createIndex(Row, 0, nullptr) : QModelIndex();
  const QModelIndex source = ToSource(Parent);
  const int root = RootOf(Parent);
  if (!source.isValid() || Row >= FRoots[static_cast<std::size_t>(root)].Model->rowCount(source)) return {};
  return createIndex(Row, 0, KeyFor(root, source));
}

QModelIndex TFolderRootsModel::parent(const QModelIndex& Child) const {
  const auto* key = Child.isValid() ? static_cast<const TParentKey*>(Child.internalPointer()) : nullptr;
  if (!key || !key->Source.isValid()) return {};
  if (key->Source == FRoots[static_cast<std::size_t>(key->Root)].Index)
    return createIndex(key->Root, 0, nullptr);
  const QModelIndex above = key->Source.parent();
  if (!above.isValid()) return {};
  return createIndex(key->Source.row(), 0, KeyFor(key->Root, above));
}

int TFolderRootsModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return RootCount();
  const QModelIndex source = ToSource(Parent);
  return source.isValid() ? FRoots[static_cast<std::size_t>(RootOf(Parent))].Model->rowCount(source) : 0;
}

int TFolderRootsModel::columnCount(const QModelIndex&) const { return 1; }

bool TFolderRootsModel::hasChildren(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return RootCount() > 0;
  const QModelIndex source = ToSource(Parent);
  return source.isValid() && FRoots[static_cast<std::size_t>(RootOf(Parent))].Model->hasChildren(source);
}

bool TFolderRootsModel::canFetchMore(const QModelIndex& Parent) const {
  const QModelIndex source = ToSource(Parent);
  return source.isValid() && FRoots[static_cast<std::size_t>(RootOf(Parent))].Model->canFetchMore(source);
}

void TFolderRootsModel::fetchMore(const QModelIndex& Parent) {
  const QModelIndex source = ToSource(Parent);
  if (source.isValid()) FRoots[static_cast<std::size_t>(RootOf(Parent))].Model->fetchMore(source);
}

QVariant TFolderRootsModel::data(const QModelIndex& Index, int Role) const {
  const QModelIndex source = ToSource(Index);
  if (!source.isValid()) return {};
  if (!Index.internalPointer()) {
    const TRoot& root = FRoots[static_cast<std::size_t>(Index.row())];
    if (Role == Qt::DisplayRole || Role == Qt::EditRole) return root.Label;
    if (Role == Qt::ToolTipRole || Role == QFileSystemModel::FilePathRole) return root.Path;
  }
  return source.data(Role);
}

Qt::ItemFlags TFolderRootsModel::flags(const QModelIndex& Index) const {
  return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---- check boxes

TFolderCheckModel::TFolderCheckModel(QObject* Parent) : QIdentityProxyModel(Parent) {}

std::string TFolderCheckModel::PathOf(const QModelIndex& Index) const {
  return TextToPath(data(Index, QFileSystemModel::FilePathRole).toString());
}

Qt::ItemFlags TFolderCheckModel::flags(const QModelIndex& Index) const {
  const Qt::ItemFlags f = QIdentityProxyModel::flags(Index);
  return Index.isValid() ? f | Qt::ItemIsUserCheckable : f;
}

QVariant TFolderCheckModel::data(const QModelIndex& Index, int Role) const {
  if (Role != Qt::CheckStateRole) return QIdentityProxyModel::data(Index, Role);
  const std::string path = PathOf(Index);
  return path.empty() ? QVariant() : QVariant(State(path));
}

bool TFolderCheckModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (Role != Qt::CheckStateRole) return QIdentityProxyModel::setData(Index, Value, Role);
  const std::string path = PathOf(Index);
  if (path.empty()) return false;
  SetChecked(path, Value.value<Qt::CheckState>() == Qt::Checked);
  return true;
}

Qt::CheckState TFolderCheckModel::State(const std::string& Path) const {
  bool below = false;
  for (const std::string& ticked : FChecked) {
    if (PathIsInFolder(Path, ticked)) return Qt::Checked;
    below = below || PathIsInFolder(ticked, Path);
  }
  return below ? Qt::PartiallyChecked : Qt::Unchecked;
}

void TFolderCheckModel::SetChecked(const std::string& Path, bool Checked) {
  if (Checked) {
    if (State(Path) == Qt::Checked) return;
    std::erase_if(FChecked, [&](const std::string& ticked) { return PathIsInFolder(ticked, Path); });
    FChecked.insert(Path);
  } else {
    Uncheck(Path);
  }
  RefreshCheckStates({});
  emit CheckedChanged();
}

void TFolderCheckModel::Uncheck(const std::string& Path) {
  const auto outer = std::find_if(FChecked.begin(), FChecked.end(),
                                  [&](const std::string& ticked) { return PathIsInFolder(Path, ticked); });
  if (outer != FChecked.end() && *outer != Path) {
    // The tick above covered this folder: its siblings on every level down to it stay ticked.
    std::string folder = *outer;
    FChecked.erase(outer);
    while (folder != Path) {
      std::string next;
      for (const std::string& sub : ListSubfolders(folder)) {
        if (PathIsInFolder(Path, sub))
          next = sub;
        else
          FChecked.insert(sub);
      }
      if (next.empty()) break;
      folder = next;
    }
  }
  std::erase_if(FChecked, [&](const std::string& ticked) { return PathIsInFolder(ticked, Path); });
}

std::vector<std::string> TFolderCheckModel::CheckedFolders() const {
  std::vector<std::string> folders(FChecked.begin(), FChecked.end());
  std::sort(folders.begin(), folders.end(), LessWithoutCase);
  return folders;
}

void TFolderCheckModel::RefreshCheckStates(const QModelIndex& Parent) {
  const int rows = rowCount(Parent);
  if (rows == 0) return;
  emit dataChanged(index(0, 0, Parent), index(rows - 1, 0, Parent), {Qt::CheckStateRole});
  for (int row = 0; row < rows; ++row) RefreshCheckStates(index(row, 0, Parent));
}
