// The recent-files list kept in the registry store and rebuilt into its menu entries.
#include "ui/widgets/MruUnit.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <filesystem>

#include "engine/base/KVGlobals.h"
#include "platform/Prompts.h"
#include "platform/RegistryHive.h"
#include "ui/widgets/PathText.h"

namespace {

// Name of the dynamic property that marks the entries and separators this component adds; it holds
// MenuTag.
constexpr const char* TagProperty = "MruTag";

// True for an empty string too, as find_first_not_of then returns npos.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

bool IsExistingFile(const std::string& path) {
  std::error_code ec;
  // The error_code overload reports a missing or unreadable path as false instead of throwing; a
  // directory is false as well.
  return std::filesystem::is_regular_file(path, ec);
}

std::string ValueName(unsigned i) { return "MRU" + std::to_string(i); }

// An entry's caption: the accelerator digit, two blanks and the name, with "&" shown as itself.
QString EntryCaption(std::size_t k, const std::string& path, bool fullPath) {
  std::string shown = path;
  if (!fullPath) {
    // Without full paths only the text after the last '/' is shown; e.g. entry 0 for
    // "/data/a&b.txt" becomes "&1  a&&b.txt", which displays "1  a&b.txt" with 1 as its
    // accelerator.
    const std::size_t slash = shown.rfind('/');
    if (slash != std::string::npos) shown.erase(0, slash + 1);
  }
  QString name = PathToText(shown);
  name.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return QStringLiteral("&%1  %2").arg(k + 1).arg(name);
}

}  // namespace

TMostRecentFiles::TMostRecentFiles(QObject* Owner) : QObject(Owner) {}

TMostRecentFiles::~TMostRecentFiles() {
  if (IsBlank(FRegPath)) return;
  try {
    SaveToRegistry();
  } catch (...) {
    // A store that cannot be written loses this run's changes, as the list is only a convenience.
  }
}

void TMostRecentFiles::SetMaxFiles(unsigned Value) {
  // E.g. 0 becomes 1 and 12 becomes 8. The list is not cut here: SaveToRegistry writes only the
  // first FMaxFiles, and AddFile trims the list on the next add.
  Value = std::clamp(Value, 1u, 8u);
  if (Value == FMaxFiles) return;
  FMaxFiles = Value;
  RebuildMenu();
}

void TMostRecentFiles::SetShowFullPath(bool Value) {
  if (Value == FShowFullPath) return;
  FShowFullPath = Value;
  RebuildMenu();
}

void TMostRecentFiles::SetOwnerMenuItem(QMenu* Value) {
  FOwnerMenuItem = Value;
  RebuildMenu();
}

void TMostRecentFiles::SetOwnerMenu(QMenu* Value) {
  FOwnerMenu = Value;
  RebuildMenu();
}

void TMostRecentFiles::SetRegPath(const std::string& Value) {
  FRegPath = Value;
  if (!IsBlank(FRegPath)) LoadFromRegistry();
}

void TMostRecentFiles::LoadFromRegistry() {
  // The list is emptied first, so a missing key leaves it empty rather than unchanged.
  FFileList.clear();
  RegistryHive& hive = RegistryHive::Current();
  if (hive.KeyExists(FRegPath)) {
    for (unsigned i = 1; i <= FMaxFiles; ++i) {
      const auto value = hive.ReadValue(FRegPath, ValueName(i));
      // Reading stops at the first missing value. The empty strings that SaveToRegistry writes for
      // unused slots do exist, so they are skipped as blank instead.
      if (!value) break;
      if (value->Kind != RegKind::String && value->Kind != RegKind::ExpandString) continue;
      std::string name(value->Data.begin(), value->Data.end());
      // Everything from the first NUL byte on is dropped, so a terminated string compares equal to
      // the same path stored without a terminator.
      if (const auto nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
      if (IsBlank(name) || (RemoveMissingFiles && !IsExistingFile(name))) continue;
      FFileList.push_back(std::move(name));
    }
  }
  RebuildMenu();
}

void TMostRecentFiles::SaveToRegistry() const {
  RegistryHive& hive = RegistryHive::Current();
  // Every slot up to FMaxFiles is written, empty past the list's end, so values left from a longer
  // list are overwritten; e.g. two files with FMaxFiles 4 write MRU3 and MRU4 as empty strings.
  for (unsigned i = 1; i <= FMaxFiles; ++i) {
    const std::string entry = i <= FFileList.size() ? FFileList[i - 1] : std::string();
    hive.WriteValue(FRegPath, ValueName(i), RegKind::String,
                    std::vector<std::uint8_t>(entry.begin(), entry.end()));
  }
}

void TMostRecentFiles::AddFile(const std::string& FileName) {
  // Without a menu the call is ignored and the list stays as it was.
  if (!FOwnerMenuItem) return;
  const auto found = std::find(FFileList.begin(), FFileList.end(), FileName);
  // A file that is already first changes nothing. One further down moves to the top; e.g. adding c
  // to [a, b, c] gives [c, a, b].
  if (found == FFileList.begin() && found != FFileList.end()) return;
  if (found != FFileList.end()) FFileList.erase(found);
  FFileList.insert(FFileList.begin(), FileName);
  if (FFileList.size() > FMaxFiles) FFileList.resize(FMaxFiles);
  RebuildMenu();
}

bool TMostRecentFiles::IsTagged(const QAction* Action) {
  // An action without the property reads as 0 and so cannot match MenuTag.
  return Action->property(TagProperty).toInt() == MenuTag;
}

void TMostRecentFiles::RemoveTaggedItems(QMenu* Menu, bool All) {
  const QList<QAction*> actions = Menu->actions();
  // Walks a copy of the action list backwards, so removals do not shift what is still to be
  // visited. With All, every action goes, not only tagged ones.
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    if (!All && !IsTagged(*it)) continue;
    Menu->removeAction(*it);
    // An entry may be the one whose click is being handled: it goes once that has returned.
    (*it)->deleteLater();
  }
}

void TMostRecentFiles::RebuildMenu() {
  if (!FOwnerMenuItem) return;
  RemoveTaggedItems(FOwnerMenuItem, false);
  // The second menu is emptied completely and then refilled with copies at the same indices.
  if (FOwnerMenu) RemoveTaggedItems(FOwnerMenu, true);
  if (!FFileList.empty()) InsertEntries();
  // An empty submenu would open onto nothing.
  FOwnerMenuItem->menuAction()->setEnabled(!FOwnerMenuItem->actions().isEmpty());
}

void TMostRecentFiles::InsertEntries() {
  const QList<QAction*> before = FOwnerMenuItem->actions();
  // MenuPosition is clamped to the menu's length. A separator goes before the entries unless they
  // start the menu or follow one, and after them unless they end it or precede one; e.g. [Open,
  // Save, Exit] with position 2 and two files gives [Open, Save, -, &1, &2, -, Exit].
  int p = static_cast<int>(std::min<qsizetype>(MenuPosition, before.size()));
  if (p > 0 && !before.at(p - 1)->isSeparator()) AddMenuItem(p++, QStringLiteral("-"));
  for (std::size_t k = 0; k < FFileList.size(); ++k)
    AddMenuItem(p++, EntryCaption(k, FFileList[k], FShowFullPath));
  const QList<QAction*> after = FOwnerMenuItem->actions();
  if (p < after.size() && !after.at(p)->isSeparator()) AddMenuItem(p, QStringLiteral("-"));
}

void TMostRecentFiles::AddMenuItem(int Index, const QString& Caption) {
  const auto insert = [this, Index, &Caption](QMenu* menu) {
    auto* item = new QAction(Caption, menu);
    item->setProperty(TagProperty, MenuTag);
    if (Caption == QLatin1String("-"))
      item->setSeparator(true);
    else
      connect(item, &QAction::triggered, this, [this, item] { MenuItemClick(item); });
    const QList<QAction*> actions = menu->actions();
    // An index past the end of a menu, as in the emptied second menu, appends. Each action is
    // parented to its menu and is deleted with it.
    menu->insertAction(Index < actions.size() ? actions.at(Index) : nullptr, item);
  };
  insert(FOwnerMenuItem);
  if (FOwnerMenu) insert(FOwnerMenu);
}

void TMostRecentFiles::MenuItemClick(QAction* Sender) {
  QMenu* parent = Sender ? qobject_cast<QMenu*>(Sender->parent()) : nullptr;
  if (!parent || !OnMenuClick) return;
  const QList<QAction*> actions = parent->actions();
  const auto first = std::find_if(actions.begin(), actions.end(), [](QAction* a) { return IsTagged(a); });
  const qsizetype own = actions.indexOf(Sender);
  if (first == actions.end() || own < 0) return;
  // k counts from the first tagged action, less one for a leading separator. In [Open, Save, -,
  // &1, &2, -, Exit], clicking &2 gives 4 - 2 - 1 = 1, the second file.
  qsizetype k = own - (first - actions.begin());
  if ((*first)->isSeparator()) --k;
  if (k < 0 || k >= static_cast<qsizetype>(FFileList.size())) return;
  const auto index = static_cast<std::size_t>(k);
  const std::string file = FFileList[index];
  if (IsExistingFile(file)) {
    // An existing file moves to the top before OnMenuClick runs, and the menu is rebuilt only
    // after the handler returns; the clicked entry is then freed later through deleteLater.
    if (index > 0) {
      FFileList.erase(FFileList.begin() + k);
      FFileList.insert(FFileList.begin(), file);
    }
    OnMenuClick(Sender, file);
    if (index > 0) RebuildMenu();
    return;
  }
  if (OnFileNotExist) {
    OnFileNotExist(Sender, file);
  } else {
    auto* owner = qobject_cast<QWidget*>(QObject::parent());
    CurrentPrompts().Information(AppTitle, "The file ...\n\"" + file + "\"\nno longer exists.", owner);
  }
  // The handler may have changed the list meanwhile: the missing file goes wherever it now stands.
  const auto gone = std::find(FFileList.begin(), FFileList.end(), file);
  if (gone != FFileList.end()) FFileList.erase(gone);
  RebuildMenu();
}
