#pragma once
// The folder tree of the folder browser: several roots (home, the file system, mounted volumes) with
// their folders listed by their bytes, a proxy that gives every folder a three-state check box, and
// the view that shows them.
#include <QAbstractItemModel>
#include <QIdentityProxyModel>
#include <QTreeView>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// False for the kernel's virtual folders (/proc, /sys, /dev) and everything below them: they hold no
// music and walking them can hang.
bool IsOfferedFolder(const std::string& Path);

// The order of the folders the browser gives: without regard to (ASCII) case, then by bytes.
bool PathLessWithoutCase(const std::string& a, const std::string& b);

// Folders under several roots. A folder's subfolders are listed when it is first opened, straight from
// the file system, so a name that is not UTF-8 is offered and kept as it is on disk. The kernel's
// virtual folders are never listed.
class TFolderRootsModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  // The folder's path, as bytes of the file system (a QByteArray).
  static constexpr int PathRole = Qt::UserRole + 1;

  explicit TFolderRootsModel(QObject* Parent = nullptr);
  ~TFolderRootsModel() override;

  void AddRoot(const std::string& Path, const QString& Label);
  int RootCount() const { return static_cast<int>(FRoots.size()); }
  std::string RootPath(int Root) const;
  // The node of Path under the root that holds it most closely, the folders on the way listed; invalid
  // when no root holds it or a folder on the way is not offered.
  QModelIndex IndexOfPath(const std::string& Path);
  // The folder's path; "/" ends no other path.
  std::string FilePath(const QModelIndex& Index) const;
  // Lists the folder's subfolders again, for folders made or removed since.
  void Refresh(const QModelIndex& Index);

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  bool hasChildren(const QModelIndex& Parent = {}) const override;
  bool canFetchMore(const QModelIndex& Parent) const override;
  void fetchMore(const QModelIndex& Parent) override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

 private:
  struct TNode {
    std::string Path;
    QString Name;
    TNode* Parent = nullptr;
    int Row = 0;
    bool Listed = false;
    std::vector<std::unique_ptr<TNode>> Children;
  };

  TNode* NodeOf(const QModelIndex& Index) const;
  QModelIndex IndexOf(TNode* Node) const;
  static std::vector<std::unique_ptr<TNode>> ListChildren(TNode* Node);
  void List(TNode* Node);

  std::vector<std::unique_ptr<TNode>> FRoots;
};

// Ticks on folders, each known by its path and by the folder it leads to (links followed). Most
// ticked folders lead to themselves; only the others are kept a second time, by where they lead, so
// that ticking thousands of folders stores each once.
class TFolderTicks {
 public:
  void Put(const std::string& Path, const std::string& Real);
  bool Empty() const { return FByPath.empty(); }
  void Clear();
  bool Has(const std::string& Path) const { return FByPath.count(Path) > 0; }
  bool HasReal(const std::string& Real) const;
  // The ticked path that leads to the ticked folder Real.
  std::string PathOfReal(const std::string& Real) const;
  // The ticked path that is Path or lies above it; the folder a tick leads to that is Real or lies
  // above it.
  std::optional<std::string> Above(const std::string& Path) const;
  std::optional<std::string> AboveReal(const std::string& Real) const;
  bool AnyInside(const std::string& Folder) const;
  bool AnyInsideReal(const std::string& Real) const;
  // Drop the tick on Path, or the one that leads to Real.
  void Erase(const std::string& Path);
  void EraseReal(const std::string& Real);
  // Drop the ticks at or below Folder (or the folder Real), or at Path and the folders above it.
  void EraseInside(const std::string& Folder);
  void EraseInsideReal(const std::string& Real);
  void EraseAbove(const std::string& Path);
  void EraseAboveReal(const std::string& Real);
  std::vector<std::string> Paths() const;

 private:
  // Path -> the folder it leads to, empty when that is the path itself; and back for the others.
  std::map<std::string, std::string> FByPath, FByReal;
};

// Check boxes over the folder tree, tracked down and up the tree: a tick on a folder covers everything
// below it; an untick below a ticked folder ticks that folder's other branches instead; a folder whose
// every subfolder is ticked shows ticked itself (up to the top of the tree that was clicked), but
// stands for those subfolders only: its own files were never chosen. A folder reached by two paths
// (through a link) is one folder for ticking.
class TFolderCheckModel : public QIdentityProxyModel {
  Q_OBJECT
 public:
  explicit TFolderCheckModel(QObject* Parent = nullptr);

  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  // Without boxes (and ticks) the tree only offers folders to select.
  void SetCheckable(bool Checkable);
  // Whether the chosen folders are read with their subfolders (the default). When they are not, a
  // folder ticked before a folder above it is ticked stays chosen: the outer one does not read it.
  void SetWithSubfolders(bool WithSubfolders) { FWithSubfolders = WithSubfolders; }
  Qt::CheckState State(const std::string& Path) const;
  // Ticks or unticks Path; ticks are tracked up to Top at most.
  void SetChecked(const std::string& Path, bool Checked, const std::string& Top = "/");
  void SetChecked(const std::vector<std::string>& Paths, bool Checked, const std::string& Top = "/");
  bool HasChecked() const { return !FTicked.Empty(); }
  // The path of the top of the tree Index lies in.
  std::string TopOf(const QModelIndex& Index) const;
  // The folders chosen by their ticks, sorted without regard to case: outer ones only, unless the
  // folders are read without their subfolders.
  std::vector<std::string> CheckedFolders() const;

 signals:
  void CheckedChanged();

 private:
  std::string PathOf(const QModelIndex& Index) const;

  // The folder a path leads to, links followed; the path itself when it leads nowhere.
  const std::string& Real(const std::string& Path) const;
  // A tick chose the folder, by its path or by the folder it leads to (RealPath, when known).
  bool Chosen(const std::string& Path) const;
  bool Chosen(const std::string& Path, const std::string& RealPath) const;
  bool Shown(const std::string& Path) const;
  bool HoldsTick(const std::string& Path) const;
  void Tick(const std::string& Path, const std::string& RealPath);
  // The folders above a ticked Path whose every subfolder is ticked show ticked, up to Top.
  void TrackUp(const std::string& Path, const std::string& Top);
  bool EverySubfolderShown(const std::string& Folder) const;
  void Uncheck(const std::string& Path);
  // Once the folders unticked inside a tick the user gave are ticked again, the folders above them
  // that the tick chose are chosen again, up to the tick itself.
  void TickAgain(const std::string& Path);
  // After the tick From above the unticked To is gone: the other branches on the way stay ticked.
  void TickBranchesBeside(const std::string& From, const std::string& To, const std::string& RealTo);
  void TickBranchesBeside(const std::string& From, const std::string& To, const std::string& RealTo,
                          std::set<std::string>& Walked);
  void RefreshCheckStates(const QModelIndex& Parent);

  // The folders the user chose; never one inside another, by path or by where they lead, while the
  // folders are read with their subfolders.
  TFolderTicks FTicked;
  // Folders shown ticked only because every subfolder is.
  TFolderTicks FFull;
  // A tick the user gave that an untick inside it took apart, its folder by path and by where it
  // leads, and the folders unticked inside it since (a path and where it leads).
  struct TTakenApart {
    std::string Path, Real;
    std::vector<std::pair<std::string, std::string>> Unticked;
  };
  std::vector<TTakenApart> FTakenApart;
  static bool Holds(const TTakenApart& Ticked, const std::string& Path, const std::string& RealPath);
  static void AddUnticked(TTakenApart& Ticked, const std::string& Path, const std::string& RealPath);
  // Path as it lies in the tick, by its path, by where it leads, or through a link unticked in it;
  // none when it lies outside.
  static std::optional<std::string> PathInTick(const TTakenApart& Ticked, const std::string& Path,
                                               const std::string& RealPath);
  // Folder holds an unticked folder of the tick, or lies in one.
  bool HoldsUnticked(const TTakenApart& Ticked, const std::string& Folder) const;
  bool FCheckable = true;
  bool FWithSubfolders = true;
  mutable std::unordered_map<std::string, std::string> FRealPaths;
};

// The browser's tree. Assistive tools read its folders as check boxes (ViewAccessibility.h), and hear
// of a new current folder only while the tree has the focus: Go To moves it while the focus stays in
// the folder box.
class TFolderTreeView : public QTreeView {
  Q_OBJECT
 public:
  explicit TFolderTreeView(QWidget* Parent = nullptr);

 protected:
  void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
};
