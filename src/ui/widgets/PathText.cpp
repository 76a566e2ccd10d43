// Path bytes kept beside the text of edit boxes and list items, and the home folder of a typed "~".
#include "ui/widgets/PathText.h"

#include <dirent.h>
#include <sys/stat.h>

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

namespace {

bool Exists(const std::string& Path) {
  struct stat st;
  return lstat(Path.c_str(), &st) == 0;
}

// The one entry of Folder whose name is shown as Text, or nothing.
std::string NameShownAs(const std::string& Folder, const QString& Text) {
  DIR* dir = opendir(Folder.empty() ? "/" : Folder.c_str());
  if (!dir) return {};
  std::string found;
  int matches = 0;
  while (const dirent* entry = readdir(dir))
    if (PathToText(entry->d_name) == Text && ++matches == 1) found = entry->d_name;
  closedir(dir);
  return matches == 1 ? found : std::string();
}

}  // namespace

std::string ShownPathOnDisk(const QString& Text) {
  const std::string typed = TextToPath(Text);
  if (Exists(typed) || !Text.contains(QChar::ReplacementCharacter)) return typed;
  std::string path;
  bool found = true;
  const QStringList parts = Text.split(QLatin1Char('/'));
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) path += '/';
    std::string part = TextToPath(parts[i]);
    if (found && !part.empty() && !Exists(path + part)) {
      const std::string shown =
          parts[i].contains(QChar::ReplacementCharacter) ? NameShownAs(path, parts[i]) : "";
      found = !shown.empty();
      if (found) part = shown;
    }
    path += part;
  }
  return path;
}

void ShowPath(QLineEdit* Edit, const std::string& Path) {
  const QString text = PathToText(Path);
  Edit->setProperty(ShownTextProperty, text);
  Edit->setProperty(PathBytesProperty, QByteArray::fromStdString(Path));
  Edit->setText(text);
}

namespace {

struct TShownPiece {
  QString Text;
  std::string Bytes;
};

// Path cut where its shown text is made: a character of UTF-8, or a byte that starts none, shown as
// one replacement character. Empty when the shown text is not made that way.
std::vector<TShownPiece> ShownPieces(const std::string& Path, const QString& Shown) {
  std::vector<TShownPiece> pieces;
  QString joined;
  for (std::size_t at = 0; at < Path.size();) {
    std::size_t len = 1;
    for (std::size_t n = 1; n <= 4 && at + n <= Path.size(); ++n) {
      const QString c = QString::fromUtf8(Path.data() + at, static_cast<qsizetype>(n));
      const bool one = c.size() == 1 || (c.size() == 2 && c[0].isHighSurrogate());
      if (one && c.toUtf8().toStdString() == Path.substr(at, n)) {
        len = n;
        break;
      }
    }
    const std::string bytes = Path.substr(at, len);
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(len));
    pieces.push_back({text, bytes});
    joined += text;
    at += len;
  }
  if (joined != Shown) pieces.clear();
  return pieces;
}

}  // namespace

std::string EditPath(const QLineEdit* Edit) {
  const QString text = Edit->text();
  const QString shown = Edit->property(ShownTextProperty).toString();
  const std::string bytes = Edit->property(PathBytesProperty).toByteArray().toStdString();
  if (shown.isEmpty()) return TextToPath(text);
  if (const qsizetype at = text.indexOf(shown); at >= 0)
    return TextToPath(text.left(at)) + bytes + TextToPath(text.mid(at + shown.size()));
  // The shown characters the text still starts and ends with keep their bytes; what lies between them
  // is as typed.
  const std::vector<TShownPiece> pieces = ShownPieces(bytes, shown);
  std::size_t head = 0, tail = pieces.size();
  qsizetype from = 0, to = text.size();
  while (head < tail && QStringView(text).sliced(from).startsWith(pieces[head].Text))
    from += pieces[head++].Text.size();
  while (tail > head && QStringView(text).sliced(from, to - from).endsWith(pieces[tail - 1].Text))
    to -= pieces[--tail].Text.size();
  std::string path;
  for (std::size_t i = 0; i < head; ++i) path += pieces[i].Bytes;
  path += TextToPath(text.mid(from, to - from));
  for (std::size_t i = tail; i < pieces.size(); ++i) path += pieces[i].Bytes;
  return path;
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
