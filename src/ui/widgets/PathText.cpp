// Path bytes kept beside the text of edit boxes and list items, and the home folder of a typed "~".
#include "ui/widgets/PathText.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

#include "platform/KnownFolders.h"

namespace {

const char* const ShownTextProperty = "vlShownPath";
const char* const PathBytesProperty = "vlPathBytes";

}  // namespace

std::string ExpandHome(const std::string& Path) {
  if (Path != "~" && Path.rfind("~/", 0) != 0) return Path;
  std::string home = KnownFolders::Home();
  if (home.empty()) return Path;
  home.pop_back();
  return home + Path.substr(1);
}

void ShowPath(QLineEdit* Edit, const std::string& Path) {
  const QString text = PathToText(Path);
  Edit->setProperty(ShownTextProperty, text);
  Edit->setProperty(PathBytesProperty, QByteArray::fromStdString(Path));
  Edit->setText(text);
}

std::string EditPath(const QLineEdit* Edit) {
  const QString text = Edit->text();
  const QString shown = Edit->property(ShownTextProperty).toString();
  const qsizetype at = shown.isEmpty() ? -1 : text.indexOf(shown);
  if (at < 0) return TextToPath(text);
  return TextToPath(text.left(at)) + Edit->property(PathBytesProperty).toByteArray().toStdString() +
         TextToPath(text.mid(at + shown.size()));
}

QListWidgetItem* AddPathItem(QListWidget* List, const std::string& Path) {
  auto* item = new QListWidgetItem(PathToText(Path), List);
  item->setData(Qt::UserRole, QByteArray::fromStdString(Path));
  return item;
}

std::string ItemPath(const QListWidgetItem* Item) {
  const QVariant bytes = Item->data(Qt::UserRole);
  return bytes.isValid() ? bytes.toByteArray().toStdString() : TextToPath(Item->text());
}

std::vector<std::string> ListPaths(const QListWidget* List) {
  std::vector<std::string> paths;
  for (int i = 0; i < List->count(); ++i) paths.push_back(ItemPath(List->item(i)));
  return paths;
}

void FillPathList(QListWidget* List, const std::vector<std::string>& Paths) {
  const QSignalBlocker block(List);
  List->clear();
  for (const auto& p : Paths) AddPathItem(List, p);
}
