// The folder list and its controls: adding through the folder browser and by dropping folders,
// removing, the flags.
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "engine/base/Desktop.h"
#include "engine/base/Text.h"
#include "engine/results/DFinder.h"
#include "engine/settings/RegistryValues.h"
#include "engine/settings/SettingsUnit.h"
#include "ui/FolderColumnHints.h"
#include "ui/GridGuards.h"
#include "ui/MainUnit.h"
#include "ui/dialogs/BrowseForFolderUnit.h"
#include "ui/widgets/PathText.h"
#include "ui/widgets/ViewAccessibility.h"

namespace {

// The folder as the list keeps it: one "/" between components, no "." component, a trailing "/". A ".."
// is resolved by the file system, as the folder above a link is not the one above its target.
std::string ListedFolderPath(const std::string& path) {
  std::string out;
  bool parent = false;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    parent = parent || part == "..";
    if (!part.empty() && part != ".") out += "/" + part;
    start = end + 1;
  }
  if (parent) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      out = real;
      std::free(real);
      if (out == "/") out.clear();
    }
  }
  return out + "/";
}

// A line break in a name cut the shown path at the break: shown as a mark, the path reads in one line.
QString LineBreaksMarked(QString text) {
  for (const QChar lineBreak : {QChar(u'\n'), QChar(u'\r')}) text.replace(lineBreak, QChar(u'\u23CE'));
  return text;
}

QList<QStandardItem*> FolderRow(const TFolderEntry& folder) {
  const QString text = PathToText(folder.Path);
  const QString shown = LineBreaksMarked(text);
  const auto flag = [&folder, &shown](std::uint32_t bit) {
    auto* item = new QStandardItem;
    item->setData(QString::fromStdString(FolderFlagNames[bit == flExcludeFromAutoCheck ? 0 : 1]),
                  Qt::AccessibleTextRole);
    // A flag is read with its folder, as the grid's box is read with its file's.
    item->setData(ViewAccessibility::RowDescription(
                      {{QString::fromLatin1(TDupGridModel::Headers[FolderColumn]), shown}}),
                  Qt::AccessibleDescriptionRole);
    item->setEditable(false);
    item->setCheckable(true);
    item->setCheckState(folder.Flags & bit ? Qt::Checked : Qt::Unchecked);
    return item;
  };
  auto* path = new QStandardItem(shown);
  path->setEditable(false);
  path->setToolTip(text);
  if (!IsExistingFolder(folder.Path)) {
    // A folder of an opened project that is gone: listed as the project has it, marked as missing.
    path->setForeground(Qt::gray);
    path->setToolTip(text + QStringLiteral("\nThis folder does not exist."));
  }
  return {flag(flExcludeFromAutoCheck), flag(flDisableSelfScan), path};
}

}  // namespace

void TMainForm::ConnectFolderControls() {
  connect(AddFolderButton, &QPushButton::clicked, this, Slot(this, &TMainForm::AddFolderButtonClick));
  connect(AddFolderToolButton, &QToolButton::clicked, this, Slot(this, &TMainForm::AddFolderButtonClick));
  connect(RemoveFolderButton, &QPushButton::clicked, this, Slot(this, &TMainForm::RemoveFolderButtonClick));
  auto* removeKey = new QShortcut(QKeySequence::Delete, FoldersGrid, nullptr, nullptr, Qt::WidgetShortcut);
  connect(removeKey, &QShortcut::activated, this, Slot(this, &TMainForm::RemoveFolderButtonClick));
  connect(FoldersGridModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
    Guarded(this, [&] { FoldersGridAfterEdit(item->row(), item->column()); });
  });
  connect(FoldersGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
          Slot(this, &TMainForm::FoldersGridHeaderClick));
}

void TMainForm::RebuildFoldersGrid() {
  FoldersGridModel->setRowCount(0);
  if (!Finder) return;
  for (const auto& folder : Finder->Folders) FoldersGridModel->appendRow(FolderRow(folder));
}

int TMainForm::AddFolderToList(const std::string& Path) { return AddFoldersToList({Path}).front(); }

std::vector<int> TMainForm::AddFoldersToList(const std::vector<std::string>& Paths) {
  auto& folders = Finder->Folders;
  // Looked up by path, not by a walk of the list for each folder: a drop may bring thousands.
  std::unordered_map<std::string, int> listed;
  for (std::size_t i = 0; i < folders.size(); ++i) listed.emplace(folders[i].Path, static_cast<int>(i));
  std::vector<int> rows;
  bool added = false;
  for (const std::string& given : Paths) {
    const std::string path = ListedFolderPath(given);
    const auto [found, isNew] = listed.emplace(path, static_cast<int>(folders.size()));
    if (isNew) {
      folders.push_back({path, 0});
      FoldersGridModel->appendRow(FolderRow(folders.back()));
      added = true;
    } else {
      FoldersGrid->selectRow(found->second);
    }
    rows.push_back(found->second);
  }
  if (added) UpdateCaption(true);
  return rows;
}

void TMainForm::AddFolderButtonClick() {
  // The scan thread reads the folder list while it runs.
  if (ScanRunning() || !Finder || !Settings) return;
  std::string start = Finder->Folders.empty() ? std::string() : Finder->Folders.back().Path;
  if (IsExistingFolder(Settings->LastFolder)) start = Settings->LastFolder;
  std::vector<std::string> chosen;
  {
    TBrowseForFoldersForm browser(this);
    browser.SetWithSubfolders(Settings->Recurse);
    if (!start.empty()) browser.SetStartFolder(start);
    if (browser.exec() != QDialog::Accepted) return;
    chosen = browser.GetFolders();
  }
  AddFoldersToList(chosen);
  const std::string last = chosen.empty() ? start : ListedFolderPath(chosen.back());
  if (!last.empty()) Settings->LastFolder = last;
}

void TMainForm::RemoveFolderButtonClick() {
  if (ScanRunning() || !Finder) return;
  std::vector<int> rows;
  for (const QModelIndex& index : FoldersGrid->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.rbegin(), rows.rend());
  int lowest = -1;
  for (int row : rows) {
    if (row < 0 || row >= static_cast<int>(Finder->Folders.size())) continue;
    Finder->Folders.erase(Finder->Folders.begin() + row);
    FoldersGridModel->removeRow(row);
    lowest = row;
  }
  if (lowest < 0) return;
  UpdateCaption(true);
  const int remaining = FoldersGridModel->rowCount();
  FoldersGrid->clearSelection();
  if (remaining > 0) FoldersGrid->selectRow(std::min(lowest, remaining - 1));
}

void TMainForm::FoldersGridAfterEdit(int Row, int Column) {
  if (!Finder || (Column != 0 && Column != 1) || Row < 0 || Row >= static_cast<int>(Finder->Folders.size()))
    return;
  const QStandardItem* box = FoldersGridModel->item(Row, Column);
  if (!box) return;
  std::uint32_t& flags = Finder->Folders[static_cast<std::size_t>(Row)].Flags;
  const auto value = static_cast<std::int32_t>(flags);
  const std::int32_t changed =
      box->checkState() == Qt::Checked ? IncludeBit(value, Column) : ExcludeBit(value, Column);
  if (changed == value) return;
  flags = static_cast<std::uint32_t>(changed);
  UpdateCaption(true);
}

void TMainForm::FoldersGridHeaderClick(int Column) {
  if ((Column != 0 && Column != 1) || ScanRunning() || !Finder) return;
  FoldersGrid->clearSelection();
  FoldersGrid->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
  const int rows = std::min(FoldersGridModel->rowCount(), static_cast<int>(Finder->Folders.size()));
  if (rows == 0) return;
  bool allTicked = true;
  for (int row = 0; row < rows; ++row)
    allTicked = allTicked && FoldersGridModel->item(row, Column)->checkState() == Qt::Checked;
  // The item changes reach FoldersGridAfterEdit, which sets each folder's bit.
  for (int row = 0; row < rows; ++row)
    FoldersGridModel->item(row, Column)->setCheckState(allTicked ? Qt::Unchecked : Qt::Checked);
}

// ---- drops

namespace {

enum class TDropped { Local, Remote, NoName };

// A dropped file address: the path it names on this machine, by its own bytes, or the address itself
// when it names a file of another machine or no file at all.
struct TDroppedItem {
  std::string Path;
  TDropped Kind = TDropped::Local;
};

// An encoded "/" or null character: no name holds one, and decoded it would name another path.
bool EncodesNoName(const QByteArray& encodedPath) {
  for (const char* code : {"%2f", "%00"})
    if (encodedPath.contains(code) || encodedPath.contains(QByteArray(code).toUpper())) return true;
  return false;
}

// "file://localhost/path", and the address with this machine's own name, name the same file as
// "file:///path".
bool IsThisMachine(const QString& host) {
  if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  char name[256] = {};
  return ::gethostname(name, sizeof name - 1) == 0 &&
         host.compare(QString::fromLocal8Bit(name), Qt::CaseInsensitive) == 0;
}

std::vector<TDroppedItem> DroppedItems(const QMimeData* data) {
  std::vector<TDroppedItem> items;
  if (!data || !data->hasUrls()) return items;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (!IsThisMachine(url.host()) || EncodesNoName(path)) {
      items.push_back({TextToPath(url.toDisplayString()),
                       IsThisMachine(url.host()) ? TDropped::NoName : TDropped::Remote});
      continue;
    }
    // The name's own bytes: one that is not UTF-8 comes percent-encoded, and would not survive text.
    items.push_back({QByteArray::fromPercentEncoding(path).toStdString(), TDropped::Local});
  }
  return items;
}

// Listing a folder copies nothing and moves nothing: the drop is taken as a copy (or a link), never as
// a move, after which the file manager would be entitled to delete what was dragged.
bool TakeAsCopy(QDropEvent* event) {
  for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
    if (event->possibleActions() & action) {
      event->setDropAction(action);
      event->accept();
      return true;
    }
  }
  event->ignore();
  return false;
}

}  // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (!ScanRunning() && !DroppedItems(event->mimeData()).empty())
    TakeAsCopy(event);
  else
    event->ignore();
}

void TMainForm::dragMoveEvent(QDragMoveEvent* event) {
  if (!ScanRunning())
    TakeAsCopy(event);
  else
    event->ignore();
}

void TMainForm::dropEvent(QDropEvent* event) {
  if (ScanRunning() || !Finder || !TakeAsCopy(event)) {
    event->ignore();
    return;
  }
  std::string skipped, remote, noName;
  try {
    std::vector<std::string> folders;
    for (const TDroppedItem& item : DroppedItems(event->mimeData())) {
      if (item.Kind == TDropped::Remote)
        remote += "\r\n" + item.Path;
      else if (item.Kind == TDropped::NoName)
        noName += "\r\n" + item.Path;
      else if (IsExistingFolder(item.Path))
        folders.push_back(item.Path);
      else
        skipped += "\r\n" + item.Path;
    }
    AddFoldersToList(folders);
  } catch (const std::exception& e) {
    skipped += std::string("\r\n") + e.what();
  }
  std::string message;
  const auto say = [&message](const std::string& Why, const std::string& Items) {
    if (!Items.empty()) message += (message.empty() ? "" : "\r\n\r\n") + Why + " Not added:" + Items;
  };
  say("Only folders can be added to the list.", skipped);
  say("Folders of another computer cannot be added to the list.", remote);
  say("These addresses name no file: a name cannot contain \"/\" or a null character.", noName);
  // Shown once the drop has finished, so that the file manager is not held meanwhile.
  if (!message.empty()) QTimer::singleShot(0, this, [this, message] { ShowErrorBox(message, this); });
}
