// Listing subfolders by their bytes, the several-root folder model, the check-box proxy and the view.
#include "ui/widgets/FolderTree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFileIconProvider>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "platform/KnownFolders.h"
#include "platform/PathHelpers.h"
#include "ui/widgets/PathText.h"
#include "ui/widgets/ViewAccessibility.h"

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + '/' + name;
}

// Without repeated or trailing "/" ("/" stays "/").
std::string NormalPath(const std::string& path) {
  std::string out;
  for (char c : path)
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The folder directly inside Folder on the way to Path, which lies below Folder.
std::string ChildToward(const std::string& folder, const std::string& path) {
  const std::string rest = path.substr(folder == "/" ? 1 : folder.size() + 1);
  return Join(folder, rest.substr(0, rest.find('/')));
}

struct TSubfolder {
  std::string Path;
  bool Offered = true;
  // Reached through a symbolic link: it may lead anywhere.
  bool Link = false;
};

// Calls Visit with every folder directly inside Folder, following links as the tree does, hidden
// ones included, until it returns false. The kind the listing gives spares a stat of every ordinary
// folder: a folder of thousands is read in one pass.
template <class TVisit>
void ForEachSubfolder(const std::string& folder, TVisit visit) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    TSubfolder sub{Join(folder, entry->d_name), true, entry->d_type == DT_LNK};
    bool isFolder = entry->d_type == DT_DIR;
    struct stat st {};
    if (entry->d_type == DT_UNKNOWN && ::lstat(sub.Path.c_str(), &st) == 0) {
      sub.Link = S_ISLNK(st.st_mode);
      isFolder = S_ISDIR(st.st_mode);
    }
    if (sub.Link) isFolder = ::stat(sub.Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!isFolder) continue;
    sub.Offered = IsOfferedFolder(sub.Path);
    if (!visit(sub)) break;
  }
  ::closedir(dir);
}

std::vector<TSubfolder> ListSubfolders(const std::string& folder) {
  std::vector<TSubfolder> result;
  ForEachSubfolder(folder, [&result](const TSubfolder& sub) {
    result.push_back(sub);
    return true;
  });
  return result;
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Path, which lies in From, as it lies in To.
std::string Rebase(const std::string& path, const std::string& from, const std::string& to) {
  return NormalPath(to + "/" + path.substr(from.size()));
}

using TTicks = std::map<std::string, std::string>;

// The keys inside a folder other than itself are exactly those that start with this, side by side.
std::string InsidePrefix(const std::string& folder) { return folder == "/" ? folder : folder + "/"; }

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The keys of Ticks that lie in Folder or are Folder.
std::vector<std::string> KeysInside(const TTicks& ticks, const std::string& folder) {
  std::vector<std::string> keys;
  if (ticks.count(folder)) keys.push_back(folder);
  const std::string prefix = InsidePrefix(folder);
  for (auto it = ticks.lower_bound(prefix); it != ticks.end() && StartsWith(it->first, prefix); ++it)
    if (it->first != folder) keys.push_back(it->first);
  return keys;
}

bool AnyKeyInside(const TTicks& ticks, const std::string& folder) {
  if (ticks.count(folder)) return true;
  const std::string prefix = InsidePrefix(folder);
  const auto it = ticks.lower_bound(prefix);
  return it != ticks.end() && StartsWith(it->first, prefix);
}

// The key of Ticks that is Path or a folder above it.
std::optional<std::string> KeyAbove(const TTicks& ticks, std::string path) {
  for (;;) {
    if (ticks.count(path)) return path;
    if (path == "/") return std::nullopt;
    path = ParentOf(path);
  }
}

QIcon FolderIcon(QAbstractFileIconProvider::IconType type) {
  static QFileIconProvider provider;
  return provider.icon(type);
}

}  // namespace

bool PathLessWithoutCase(const std::string& a, const std::string& b) {
  const auto lower = [](unsigned char c) { return std::tolower(c); };
  const bool less =
      std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                   [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
  const bool greater =
      std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                   [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
  return less || (!greater && a < b);
}

bool IsOfferedFolder(const std::string& Path) {
  for (const char* system : {"/proc", "/sys", "/dev"})
    if (PathIsInFolder(Path, system)) return false;
  return true;
}

// ---- roots

TFolderRootsModel::TFolderRootsModel(QObject* Parent) : QAbstractItemModel(Parent) {}

TFolderRootsModel::~TFolderRootsModel() = default;

void TFolderRootsModel::AddRoot(const std::string& Path, const QString& Label) {
  auto node = std::make_unique<TNode>();
  node->Path = NormalPath(Path);
  node->Name = Label;
  node->Row = RootCount();
  beginInsertRows({}, node->Row, node->Row);
  FRoots.push_back(std::move(node));
  endInsertRows();
}

std::string TFolderRootsModel::RootPath(int Root) const {
  return Root >= 0 && Root < RootCount() ? FRoots[static_cast<std::size_t>(Root)]->Path : std::string();
}

TFolderRootsModel::TNode* TFolderRootsModel::NodeOf(const QModelIndex& Index) const {
  return Index.isValid() && Index.model() == this ? static_cast<TNode*>(Index.internalPointer()) : nullptr;
}

QModelIndex TFolderRootsModel::IndexOf(TNode* Node) const {
  return Node ? createIndex(Node->Row, 0, Node) : QModelIndex();
}

std::vector<std::unique_ptr<TFolderRootsModel::TNode>> TFolderRootsModel::ListChildren(TNode* Node) {
  std::vector<std::unique_ptr<TNode>> children;
  for (const TSubfolder& sub : ListSubfolders(Node->Path)) {
    if (!sub.Offered) continue;
    auto child = std::make_unique<TNode>();
    child->Path = sub.Path;
    child->Name = PathToText(sub.Path.substr(sub.Path.rfind('/') + 1));
    child->Parent = Node;
    children.push_back(std::move(child));
  }
  // In the order a file manager shows them: by name without regard to case.
  std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
    const int order = QString::compare(a->Name, b->Name, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a->Path < b->Path;
  });
  for (std::size_t i = 0; i < children.size(); ++i) children[i]->Row = static_cast<int>(i);
  return children;
}

void TFolderRootsModel::List(TNode* Node) {
  std::vector<std::unique_ptr<TNode>> children = ListChildren(Node);
  const QModelIndex parent = IndexOf(Node);
  if (children.empty()) {
    Node->Listed = true;
    emit dataChanged(parent, parent);
    return;
  }
  beginInsertRows(parent, 0, static_cast<int>(children.size()) - 1);
  Node->Children = std::move(children);
  Node->Listed = true;
  endInsertRows();
}

void TFolderRootsModel::Refresh(const QModelIndex& Index) {
  TNode* node = NodeOf(Index);
  if (!node || !node->Listed) return;
  std::vector<std::unique_ptr<TNode>> fresh = ListChildren(node);
  std::vector<std::unique_ptr<TNode>>& now = node->Children;
  const auto renumber = [&now] {
    for (std::size_t i = 0; i < now.size(); ++i) now[i]->Row = static_cast<int>(i);
  };
  const auto holds = [](const std::vector<std::unique_ptr<TNode>>& list, const std::string& path) {
    return std::any_of(list.begin(), list.end(), [&](const auto& n) { return n->Path == path; });
  };
  // Both lists are in the same order: gone rows leave, new ones come in at their place.
  for (int row = static_cast<int>(now.size()) - 1; row >= 0; --row) {
    if (holds(fresh, now[static_cast<std::size_t>(row)]->Path)) continue;
    beginRemoveRows(Index, row, row);
    now.erase(now.begin() + row);
    renumber();
    endRemoveRows();
  }
  for (std::size_t row = 0; row < fresh.size(); ++row) {
    if (row < now.size() && now[row]->Path == fresh[row]->Path) continue;
    beginInsertRows(Index, static_cast<int>(row), static_cast<int>(row));
    now.insert(now.begin() + static_cast<std::ptrdiff_t>(row), std::move(fresh[row]));
    renumber();
    endInsertRows();
  }
}

QModelIndex TFolderRootsModel::IndexOfPath(const std::string& Path) {
  const std::string path = NormalPath(Path);
  TNode* node = nullptr;
  for (const auto& root : FRoots)
    if (PathIsInFolder(path, root->Path) && (!node || root->Path.size() > node->Path.size()))
      node = root.get();
  while (node && node->Path != path) {
    if (!node->Listed) List(node);
    const std::string next = ChildToward(node->Path, path);
    TNode* found = nullptr;
    for (const auto& child : node->Children)
      if (child->Path == next) found = child.get();
    node = found;
  }
  return IndexOf(node);
}

std::string TFolderRootsModel::FilePath(const QModelIndex& Index) const {
  const TNode* node = NodeOf(Index);
  return node ? node->Path : std::string();
}

QModelIndex TFolderRootsModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Row < 0 || Column != 0) return {};
  if (!Parent.isValid())
    return Row < RootCount() ? createIndex(Row, 0, FRoots[static_cast<std::size_t>(Row)].get())
                             : QModelIndex();
  const TNode* node = NodeOf(Parent);
  if (!node || Row >= static_cast<int>(node->Children.size())) return {};
  return createIndex(Row, 0, node->Children[static_cast<std::size_t>(Row)].get());
}

QModelIndex TFolderRootsModel::parent(const QModelIndex& Child) const {
  const TNode* node = NodeOf(Child);
  return node ? IndexOf(node->Parent) : QModelIndex();
}

int TFolderRootsModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return RootCount();
  const TNode* node = NodeOf(Parent);
  return node ? static_cast<int>(node->Children.size()) : 0;
}

int TFolderRootsModel::columnCount(const QModelIndex&) const { return 1; }

bool TFolderRootsModel::hasChildren(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return RootCount() > 0;
  const TNode* node = NodeOf(Parent);
  // Until it is opened a folder may hold folders, as a file manager shows it.
  return node && (!node->Listed || !node->Children.empty());
}

bool TFolderRootsModel::canFetchMore(const QModelIndex& Parent) const {
  const TNode* node = NodeOf(Parent);
  return node && !node->Listed;
}

void TFolderRootsModel::fetchMore(const QModelIndex& Parent) {
  if (TNode* node = NodeOf(Parent); node && !node->Listed) List(node);
}

QVariant TFolderRootsModel::data(const QModelIndex& Index, int Role) const {
  const TNode* node = NodeOf(Index);
  if (!node) return {};
  switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return node->Name;
    case Qt::ToolTipRole:
      return PathToText(node->Path);
    case Qt::DecorationRole:
      if (node->Parent || node->Path + "/" == KnownFolders::Home())
        return FolderIcon(QFileIconProvider::Folder);
      return FolderIcon(node->Path == "/" ? QFileIconProvider::Computer : QFileIconProvider::Drive);
    case PathRole:
      return QByteArray::fromStdString(node->Path);
    default:
      return {};
  }
}

// The tree hides its header, but a screen reader still names the column by it.
QVariant TFolderRootsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Section == 0 && Role == Qt::DisplayRole)
    return QStringLiteral("Folder");
  return QAbstractItemModel::headerData(Section, Orientation, Role);
}

Qt::ItemFlags TFolderRootsModel::flags(const QModelIndex& Index) const {
  return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---- ticks

void TFolderTicks::Put(const std::string& Path, const std::string& Real) {
  Erase(Path);
  if (Real == Path) {
    FByPath[Path];
  } else {
    FByPath[Path] = Real;
    FByReal[Real] = Path;
  }
}

void TFolderTicks::Clear() {
  FByPath.clear();
  FByReal.clear();
}

bool TFolderTicks::HasReal(const std::string& Real) const {
  if (FByReal.count(Real)) return true;
  const auto it = FByPath.find(Real);
  return it != FByPath.end() && it->second.empty();
}

std::string TFolderTicks::PathOfReal(const std::string& Real) const {
  const auto it = FByReal.find(Real);
  return it != FByReal.end() ? it->second : Real;
}

std::optional<std::string> TFolderTicks::Above(const std::string& Path) const {
  return KeyAbove(FByPath, Path);
}

std::optional<std::string> TFolderTicks::AboveReal(const std::string& Real) const {
  for (std::string folder = Real;; folder = ParentOf(folder)) {
    if (HasReal(folder)) return folder;
    if (folder == "/") return std::nullopt;
  }
}

bool TFolderTicks::AnyInside(const std::string& Folder) const { return AnyKeyInside(FByPath, Folder); }

bool TFolderTicks::AnyInsideReal(const std::string& Real) const {
  if (AnyKeyInside(FByReal, Real)) return true;
  // A path inside the folder that leads elsewhere passes through a link, and does not count.
  if (const auto it = FByPath.find(Real); it != FByPath.end() && it->second.empty()) return true;
  const std::string prefix = InsidePrefix(Real);
  for (auto it = FByPath.lower_bound(prefix); it != FByPath.end() && StartsWith(it->first, prefix); ++it)
    if (it->second.empty()) return true;
  return false;
}

void TFolderTicks::Erase(const std::string& Path) {
  const auto it = FByPath.find(Path);
  if (it == FByPath.end()) return;
  if (!it->second.empty()) FByReal.erase(it->second);
  FByPath.erase(it);
}

void TFolderTicks::EraseReal(const std::string& Real) {
  if (const auto it = FByReal.find(Real); it != FByReal.end())
    Erase(it->second);
  else if (HasReal(Real))
    Erase(Real);
}

void TFolderTicks::EraseInside(const std::string& Folder) {
  for (const std::string& path : KeysInside(FByPath, Folder)) Erase(path);
}

void TFolderTicks::EraseInsideReal(const std::string& Real) {
  for (const std::string& real : KeysInside(FByReal, Real)) EraseReal(real);
  for (const std::string& path : KeysInside(FByPath, Real))
    if (FByPath.at(path).empty()) Erase(path);
}

void TFolderTicks::EraseAbove(const std::string& Path) {
  for (std::string folder = Path;; folder = ParentOf(folder)) {
    Erase(folder);
    if (folder == "/") return;
  }
}

void TFolderTicks::EraseAboveReal(const std::string& Real) {
  for (std::string folder = Real;; folder = ParentOf(folder)) {
    EraseReal(folder);
    if (folder == "/") return;
  }
}

std::vector<std::string> TFolderTicks::Paths() const {
  std::vector<std::string> paths;
  for (const auto& [path, real] : FByPath) paths.push_back(path);
  return paths;
}

// ---- check boxes

TFolderCheckModel::TFolderCheckModel(QObject* Parent) : QIdentityProxyModel(Parent) {}

std::string TFolderCheckModel::PathOf(const QModelIndex& Index) const {
  return data(Index, TFolderRootsModel::PathRole).toByteArray().toStdString();
}

std::string TFolderCheckModel::TopOf(const QModelIndex& Index) const {
  QModelIndex top = Index;
  while (top.parent().isValid()) top = top.parent();
  return PathOf(top);
}

void TFolderCheckModel::SetCheckable(bool Checkable) {
  FCheckable = Checkable;
  FTicked.Clear();
  FFull.Clear();
  FTakenApart.clear();
  RefreshCheckStates({});
}

Qt::ItemFlags TFolderCheckModel::flags(const QModelIndex& Index) const {
  const Qt::ItemFlags f = QIdentityProxyModel::flags(Index);
  return Index.isValid() && FCheckable ? f | Qt::ItemIsUserCheckable : f;
}

QVariant TFolderCheckModel::data(const QModelIndex& Index, int Role) const {
  if (Role != Qt::CheckStateRole) return QIdentityProxyModel::data(Index, Role);
  if (!FCheckable) return {};
  const std::string path = PathOf(Index);
  return path.empty() ? QVariant() : QVariant(State(path));
}

bool TFolderCheckModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (Role != Qt::CheckStateRole) return QIdentityProxyModel::setData(Index, Value, Role);
  const std::string path = PathOf(Index);
  if (path.empty() || !FCheckable) return false;
  SetChecked(path, Value.value<Qt::CheckState>() == Qt::Checked, TopOf(Index));
  return true;
}

const std::string& TFolderCheckModel::Real(const std::string& Path) const {
  auto it = FRealPaths.find(Path);
  if (it == FRealPaths.end()) {
    std::string real = Path;
    if (char* resolved = ::realpath(Path.c_str(), nullptr)) {
      real = resolved;
      std::free(resolved);
    }
    it = FRealPaths.emplace(Path, std::move(real)).first;
  }
  return it->second;
}

bool TFolderCheckModel::Chosen(const std::string& Path) const { return Chosen(Path, Real(Path)); }

bool TFolderCheckModel::Chosen(const std::string& Path, const std::string& RealPath) const {
  return FTicked.Above(Path) || FTicked.AboveReal(RealPath);
}

bool TFolderCheckModel::Shown(const std::string& Path) const {
  return Chosen(Path) || FFull.Above(Path) || FFull.AboveReal(Real(Path));
}

bool TFolderCheckModel::HoldsTick(const std::string& Path) const {
  return FTicked.AnyInside(Path) || FTicked.AnyInsideReal(Real(Path));
}

Qt::CheckState TFolderCheckModel::State(const std::string& Path) const {
  const std::string path = NormalPath(Path);
  if (Shown(path)) return Qt::Checked;
  return HoldsTick(path) ? Qt::PartiallyChecked : Qt::Unchecked;
}

void TFolderCheckModel::SetChecked(const std::string& Path, bool Checked, const std::string& Top) {
  SetChecked(std::vector<std::string>{Path}, Checked, Top);
}

void TFolderCheckModel::SetChecked(const std::vector<std::string>& Paths, bool Checked,
                                   const std::string& Top) {
  // Links may have changed since the last tick.
  FRealPaths.clear();
  for (const std::string& path : Paths) {
    const std::string normal = NormalPath(path);
    if (Checked) {
      Tick(normal, Real(normal));
      TickAgain(normal);
    } else {
      Uncheck(normal);
    }
  }
  // Up the tree once for every parent: siblings ticked together share theirs.
  std::set<std::string> parents;
  for (const std::string& path : Paths)
    if (Checked && parents.insert(ParentOf(NormalPath(path))).second)
      TrackUp(NormalPath(path), NormalPath(Top));
  RefreshCheckStates({});
  emit CheckedChanged();
}

void TFolderCheckModel::Tick(const std::string& Path, const std::string& RealPath) {
  // The real path is given: thousands of subfolders ticked one by one ask the file system nothing.
  if (Chosen(Path, RealPath)) return;
  if (FWithSubfolders) {
    FTicked.EraseInside(Path);
    FTicked.EraseInsideReal(RealPath);
  }
  FFull.EraseInside(Path);
  FFull.EraseInsideReal(RealPath);
  FTicked.Put(Path, RealPath);
}

void TFolderCheckModel::TrackUp(const std::string& Path, const std::string& Top) {
  for (std::string folder = Path; folder != Top && PathIsInFolder(folder, Top);) {
    // Past a folder that shows ticked already: it may be one ticked again, above which nothing was.
    const std::string parent = ParentOf(folder);
    if (!Shown(parent)) {
      if (!EverySubfolderShown(parent)) break;
      FFull.Put(parent, Real(parent));
    }
    folder = parent;
  }
}

bool TFolderCheckModel::EverySubfolderShown(const std::string& Folder) const {
  // The folder shows no tick itself, so an ordinary subfolder shows one only by a tick of its own,
  // on its path or on the folder it leads to. A folder that holds a folder the tree does not offer
  // never shows ticked.
  const std::string& real = Real(Folder);
  bool any = false, every = true;
  ForEachSubfolder(Folder, [&](const TSubfolder& sub) {
    any = true;
    if (!sub.Offered) return every = false;
    if (sub.Link) return every = Shown(sub.Path);
    const std::string leadsTo = Join(real, NameOf(sub.Path));
    return every = FTicked.Has(sub.Path) || FFull.Has(sub.Path) || FTicked.HasReal(leadsTo) ||
                   FFull.HasReal(leadsTo);
  });
  return any && every;
}

void TFolderCheckModel::Uncheck(const std::string& Path) {
  const std::string real = Real(Path);
  for (TFolderTicks* ticks : {&FTicked, &FFull}) {
    ticks->EraseInside(Path);
    ticks->EraseInsideReal(real);
  }
  // The folders above no longer have every subfolder ticked.
  FFull.EraseAbove(Path);
  FFull.EraseAboveReal(real);
  // Ticks taken apart inside the folder go with it; those around it have one more folder unticked.
  std::erase_if(FTakenApart, [&](const TTakenApart& t) {
    return PathIsInFolder(t.Path, Path) || PathIsInFolder(t.Real, real);
  });
  for (TTakenApart& t : FTakenApart)
    if (Holds(t, Path, real)) AddUnticked(t, Path, real);
  // A tick above chose this folder, by its path or by the folder it leads to: the tick goes, and its
  // other branches down to the folder stay ticked.
  for (;;) {
    if (const auto above = FTicked.Above(Path)) {
      FTakenApart.push_back({*above, Real(*above), {{Path, real}}});
      FTicked.Erase(*above);
      TickBranchesBeside(*above, Path, real);
    } else if (const auto aboveReal = FTicked.AboveReal(real)) {
      FTakenApart.push_back({FTicked.PathOfReal(*aboveReal), *aboveReal, {{Path, real}}});
      FTicked.EraseReal(*aboveReal);
      TickBranchesBeside(*aboveReal, real, real);
    } else {
      break;
    }
  }
}

bool TFolderCheckModel::Holds(const TTakenApart& Ticked, const std::string& Path,
                              const std::string& RealPath) {
  return PathIsInFolder(Path, Ticked.Path) || PathIsInFolder(RealPath, Ticked.Real);
}

void TFolderCheckModel::AddUnticked(TTakenApart& Ticked, const std::string& Path,
                                    const std::string& RealPath) {
  for (const auto& [path, real] : Ticked.Unticked)
    if (PathIsInFolder(Path, path) || PathIsInFolder(RealPath, real)) return;
  std::erase_if(Ticked.Unticked, [&](const auto& u) {
    return PathIsInFolder(u.first, Path) || PathIsInFolder(u.second, RealPath);
  });
  Ticked.Unticked.emplace_back(Path, RealPath);
}

bool TFolderCheckModel::HoldsUnticked(const TTakenApart& Ticked, const std::string& Folder) const {
  const std::string& real = Real(Folder);
  return std::any_of(Ticked.Unticked.begin(), Ticked.Unticked.end(), [&](const auto& u) {
    return PathIsInFolder(u.first, Folder) || PathIsInFolder(Folder, u.first) ||
           PathIsInFolder(u.second, real) || PathIsInFolder(real, u.second);
  });
}

std::optional<std::string> TFolderCheckModel::PathInTick(const TTakenApart& Ticked, const std::string& Path,
                                                         const std::string& RealPath) {
  if (PathIsInFolder(Path, Ticked.Path)) return Path;
  if (PathIsInFolder(RealPath, Ticked.Real)) return Rebase(RealPath, Ticked.Real, Ticked.Path);
  // A folder unticked through a link inside the tick, or one in it, ticked where it lies itself.
  for (const auto& [path, real] : Ticked.Unticked)
    if (PathIsInFolder(RealPath, real)) return Rebase(RealPath, real, path);
  return std::nullopt;
}

void TFolderCheckModel::TickAgain(const std::string& Path) {
  const std::string real = Real(Path);
  for (auto it = FTakenApart.begin(); it != FTakenApart.end();) {
    TTakenApart& t = *it;
    const std::optional<std::string> inTick = PathInTick(t, Path, real);
    if (!inTick) {
      ++it;
      continue;
    }
    std::erase_if(t.Unticked, [&](const auto& u) {
      return PathIsInFolder(u.first, Path) || PathIsInFolder(u.second, real);
    });
    // The folders above the tick that hold no unticked folder any more are chosen again, seen from
    // the taken-apart tick's own path.
    std::string outer;
    if (t.Unticked.empty()) {
      outer = t.Path;
    } else {
      std::string folder = *inTick;
      while (folder != t.Path && folder != "/") {
        folder = ParentOf(folder);
        if (HoldsUnticked(t, folder)) break;
        outer = folder;
      }
    }
    if (!outer.empty()) Tick(outer, outer == t.Path ? t.Real : Real(outer));
    it = t.Unticked.empty() ? FTakenApart.erase(it) : std::next(it);
  }
}

void TFolderCheckModel::TickBranchesBeside(const std::string& From, const std::string& To,
                                           const std::string& RealTo) {
  std::set<std::string> walked;
  TickBranchesBeside(From, To, RealTo, walked);
}

void TFolderCheckModel::TickBranchesBeside(const std::string& From, const std::string& To,
                                           const std::string& RealTo, std::set<std::string>& Walked) {
  // Branches that lead to the unticked folder are left out: they would tick it again. One that holds
  // it elsewhere (the way down went through a link) gives its own other branches in its place, once
  // the way down is done; a folder already walked, as a link back up leads to, is not walked again.
  const auto apart = [&RealTo](const std::string& leadsTo) {
    return !PathIsInFolder(leadsTo, RealTo) && !PathIsInFolder(RealTo, leadsTo);
  };
  std::vector<std::pair<std::string, std::string>> holding;  // path, the folder it leads to
  const auto holds = [&](const std::string& path, const std::string& leadsTo) {
    if (leadsTo != RealTo && PathIsInFolder(RealTo, leadsTo)) holding.emplace_back(path, leadsTo);
  };
  for (std::string folder = From; folder != To;) {
    const std::string next = ChildToward(folder, To);
    const std::string real = Real(folder);
    Walked.insert(real);
    // Mostly nothing else is ticked at or below this level, so a folder of thousands takes its ticks
    // as they come; otherwise each one is ticked as a click would. An ordinary subfolder leads where
    // its name says, below the folder's own target.
    const bool chosen = Chosen(folder);
    const bool plain = !chosen && !FTicked.AnyInside(folder) && !FTicked.AnyInsideReal(real) &&
                       !FFull.AnyInside(folder) && !FFull.AnyInsideReal(real);
    std::vector<std::string> links;
    ForEachSubfolder(folder, [&](const TSubfolder& sub) {
      if (!sub.Offered || sub.Path == next) return true;
      if (sub.Link) {
        links.push_back(sub.Path);
        return true;
      }
      const std::string leadsTo = Join(real, NameOf(sub.Path));
      if (chosen) return true;
      if (!apart(leadsTo)) {
        holds(sub.Path, leadsTo);
        return true;
      }
      if (plain)
        FTicked.Put(sub.Path, leadsTo);
      else
        Tick(sub.Path, leadsTo);
      return true;
    });
    for (const std::string& link : links) {
      if (apart(Real(link)))
        Tick(link, Real(link));
      else if (!chosen)
        holds(link, Real(link));
    }
    folder = next;
  }
  for (const auto& [path, leadsTo] : holding)
    if (Walked.insert(leadsTo).second)
      TickBranchesBeside(path, path + RealTo.substr(leadsTo.size()), RealTo, Walked);
}

std::vector<std::string> TFolderCheckModel::CheckedFolders() const {
  std::vector<std::string> folders = FTicked.Paths();
  std::sort(folders.begin(), folders.end(), PathLessWithoutCase);
  return folders;
}

void TFolderCheckModel::RefreshCheckStates(const QModelIndex& Parent) {
  // Walked on the folders themselves, past the proxy: a folder of thousands is passed quickly.
  const QAbstractItemModel* source = sourceModel();
  if (!source) return;
  const QModelIndex sourceParent = mapToSource(Parent);
  const int rows = source->rowCount(sourceParent);
  if (rows == 0) return;
  emit dataChanged(index(0, 0, Parent), index(rows - 1, 0, Parent), {Qt::CheckStateRole});
  for (int row = 0; row < rows; ++row)
    if (const QModelIndex child = source->index(row, 0, sourceParent); source->rowCount(child) > 0)
      RefreshCheckStates(mapFromSource(child));
}

// ---- the view

TFolderTreeView::TFolderTreeView(QWidget* Parent) : QTreeView(Parent) { InstallViewAccessibility(); }

void TFolderTreeView::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
  // Past the tree's own notice, which tells of the current folder as focused wherever the focus is.
  QAbstractItemView::currentChanged(Current, Previous);
  if (allColumnsShowFocus()) viewport()->update();
  ViewAccessibility::CurrentChanged(this);
}
