#pragma once
// The recent-files list: the last files saved or opened, kept in the registry store as the values
// MRU1..MRUn of one key and listed as entries of a menu.
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;

// Sender is the chosen menu entry.
using TMRUMenuEvent = std::function<void(QObject* Sender, const std::string& FileName)>;

class TMostRecentFiles : public QObject {
  Q_OBJECT
 public:
  // Tells the component's own menu entries from the other items of a menu.
  static constexpr int MenuTag = 0xBAD1DEA;

  explicit TMostRecentFiles(QObject* Owner = nullptr);
  // Writes the list to the registry store when a key is set; a store that refuses is ignored.
  ~TMostRecentFiles() override;

  unsigned MaxFiles() const { return FMaxFiles; }
  // Clamped to 1..8.
  void SetMaxFiles(unsigned Value);
  bool ShowFullPath() const { return FShowFullPath; }
  void SetShowFullPath(bool Value);
  QMenu* OwnerMenuItem() const { return FOwnerMenuItem; }
  void SetOwnerMenuItem(QMenu* Value);
  // An optional second menu that receives a copy of the entries.
  QMenu* OwnerMenu() const { return FOwnerMenu; }
  void SetOwnerMenu(QMenu* Value);
  unsigned MenuPosition = 0;
  const std::string& RegPath() const { return FRegPath; }
  // A key path of the registry store; a non-blank one loads the list at once.
  void SetRegPath(const std::string& Value);
  // Most recent first, full paths as stored.
  const std::vector<std::string>& FileList() const { return FFileList; }
  bool RemoveMissingFiles = false;
  TMRUMenuEvent OnMenuClick;
  TMRUMenuEvent OnFileNotExist;

  // Puts a file at the top; paths compare exactly.
  void AddFile(const std::string& FileName);
  void LoadFromRegistry();
  void SaveToRegistry() const;
  void RebuildMenu();
  // The click handler of every entry.
  void MenuItemClick(QAction* Sender);

 private:
  void InsertEntries();
  void AddMenuItem(int Index, const QString& Caption);
  static void RemoveTaggedItems(QMenu* Menu, bool All);
  static bool IsTagged(const QAction* Action);

  unsigned FMaxFiles = 4;
  bool FShowFullPath = false;
  QPointer<QMenu> FOwnerMenuItem;
  QPointer<QMenu> FOwnerMenu;
  std::string FRegPath;
  std::vector<std::string> FFileList;
};
