#pragma once
// The folder tree of the folder browser: several roots (home, the file system, mounted volumes), each
// over a file-system model of its own, and a proxy that gives every folder a three-state check box.
#include <QAbstractItemModel>
#include <QIdentityProxyModel>
#include <QPersistentModelIndex>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QFileSystemModel;

// False for the kernel's virtual folders (/proc, /sys, /dev) and everything below them: they hold no
// music and walking them can hang.
bool IsOfferedFolder(const std::string& Path);

// Folders under several roots. One file-system model per root, so that a folder that lies under two
// roots (home is also under "/") is still one node of each model and every change maps to one place.
class TFolderRootsModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  explicit TFolderRootsModel(QObject* Parent = nullptr);
  ~TFolderRootsModel() override;

  void AddRoot(const QString& Path, const QString& Label);
  int RootCount() const { return static_cast<int>(FRoots.size()); }
  QString RootPath(int Root) const;
  // The node of Path under the root that holds it most closely (invalid when none does); the
  // folders on the way are made known to the model at once.
  QModelIndex IndexOfPath(const QString& Path);
  // The folder's path as bytes of the file system.
  std::string FilePath(const QModelIndex& Index) const;

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  bool hasChildren(const QModelIndex& Parent = {}) const override;
  bool canFetchMore(const QModelIndex& Parent) const override;
  void fetchMore(const QModelIndex& Parent) override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

 private:
  struct TRoot {
    QString Path, Label;
    QFileSystemModel* Model = nullptr;
    QPersistentModelIndex Index;
  };
  // What a proxy index's internal pointer refers to: the source parent of its row, under one root.
  struct TParentKey {
    int Root = 0;
    QPersistentModelIndex Source;
  };

  void Connect(int Root);
  TParentKey* KeyFor(int Root, const QModelIndex& SourceParent) const;
  int RootOf(const QModelIndex& Index) const;
  QModelIndex ToSource(const QModelIndex& Index) const;
  // False when Source lies outside the root (an ancestor of the root's folder, or elsewhere).
  bool FromSource(int Root, const QModelIndex& Source, QModelIndex& Proxy) const;
  void BeforeLayoutChange();
  void AfterLayoutChange();

  std::vector<TRoot> FRoots;
  mutable std::map<std::pair<int, const void*>, std::unique_ptr<TParentKey>> FKeys;
  bool FPending = false;
  QModelIndexList FLayoutProxies;
  std::vector<std::pair<int, QPersistentModelIndex>> FLayoutSources;
};

// Check boxes over the folder tree. A tick on a folder covers everything below it; an untick below a
// ticked folder ticks that folder's other branches instead. A folder whose every subfolder is ticked,
// but which was not ticked itself, shows the mixed state and is not chosen: its own files were not
// asked for, and with subfolders not scanned the folder alone would bring none of the ticked ones.
class TFolderCheckModel : public QIdentityProxyModel {
  Q_OBJECT
 public:
  explicit TFolderCheckModel(QObject* Parent = nullptr);

  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  Qt::CheckState State(const std::string& Path) const;
  void SetChecked(const std::string& Path, bool Checked);
  bool HasChecked() const { return !FChecked.empty(); }
  // The ticked folders, outer ones only, sorted without regard to case.
  std::vector<std::string> CheckedFolders() const;

 signals:
  void CheckedChanged();

 private:
  std::string PathOf(const QModelIndex& Index) const;
  void Uncheck(const std::string& Path);
  void RefreshCheckStates(const QModelIndex& Parent);

  std::set<std::string> FChecked;  // never one inside another
};
