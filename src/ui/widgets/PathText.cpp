// Path bytes kept beside the text of edit boxes and list items, and the folder on disk that a typed
// folder names.
#include "ui/widgets/PathText.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <algorithm>

#include "platform/KnownFolders.h"

namespace {

const char* const ShownTextProperty = "vlShownPath";
const char* const PathBytesProperty = "vlPathBytes";

}  // namespace

std::string ExpandHome(const std::string& Path) {
  if (Path.empty() || Path.front() != '~') return Path;
  const std::size_t slash = Path.find('/');
  const std::string user = Path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  std::string home = user.empty() ? KnownFolders::Home() : KnownFolders::UserHome(user);
  if (home.empty()) return Path;
  if (slash == std::string::npos) return home.size() > 1 ? home.substr(0, home.size() - 1) : home;
  return home.substr(0, home.size() - 1) + Path.substr(slash);
}

namespace {

// A replacement character in UTF-8: typed or pasted text that stands for bytes the window could not
// show.
const std::string Replacement = "\xEF\xBF\xBD";

// The entries of Folder whose names are shown as Text.
std::vector<std::string> NamesShownAs(const std::string& Folder, const QString& Text) {
  std::vector<std::string> names;
  DIR* dir = opendir(Folder.empty() ? "." : Folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir))
    if (PathToText(entry->d_name) == Text) names.emplace_back(entry->d_name);
  closedir(dir);
  return names;
}

enum class TShownFault { None, Ambiguous, NotOnDisk };

// Typed with every part that holds a replacement character taken as the one name on disk shown so, as
// long as the parts before it are on disk; the first part that cannot be taken so is named.
struct TShownWalk {
  std::string Path;
  TShownFault Fault = TShownFault::None;
  std::string Folder, Part;  // where the fault is
  std::size_t Names = 0;     // shown as Part there
};

TShownWalk WalkShownPath(const std::string& Typed) {
  TShownWalk walk;
  // Only a part shown with a replacement character is looked up.
  if (Typed.find(Replacement) == std::string::npos) {
    walk.Path = Typed;
    return walk;
  }
  bool onDisk = true;
  for (std::size_t from = 0;;) {
    const std::size_t slash = Typed.find('/', from);
    std::string part = Typed.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    const bool shown = part.find(Replacement) != std::string::npos;
    if (!part.empty() && onDisk && !shown) {
      onDisk = IsOnDisk(walk.Path + part);
    } else if (shown) {
      const std::vector<std::string> names =
          onDisk ? NamesShownAs(walk.Path, PathToText(part)) : std::vector<std::string>();
      if (names.size() == 1) {
        part = names.front();
      } else if (walk.Fault == TShownFault::None) {
        walk.Fault = names.empty() ? TShownFault::NotOnDisk : TShownFault::Ambiguous;
        walk.Folder = walk.Path.empty() ? "." : walk.Path;
        walk.Part = part;
        walk.Names = names.size();
      }
      onDisk = onDisk && names.size() == 1;
    }
    walk.Path += part;
    if (slash == std::string::npos) return walk;
    walk.Path += '/';
    from = slash + 1;
  }
}

// Text for a message: what the window shows of Path.
std::string Shown(const std::string& Path) { return PathToText(Path).toStdString(); }

}  // namespace

bool IsOnDisk(const std::string& Path) {
  struct stat st;
  return lstat(Path.c_str(), &st) == 0;
}

std::string ShownPathOnDisk(const QString& Text) { return WalkShownPath(TextToPath(Text)).Path; }

namespace {

// Why the part a walk stopped at names no one name on disk: shown for several (Advice follows), or,
// for a path to be made, for none (What names what is not made).
std::string ShownFault(const TShownWalk& walk, const std::string& quoted, const char* Advice,
                       const char* What) {
  if (walk.Fault == TShownFault::Ambiguous)
    return quoted + std::to_string(walk.Names) + " names in \"" + Shown(walk.Folder) + "\" are shown as \"" +
           Shown(walk.Part) + "\", and the text cannot tell which one is meant. " + Advice;
  return quoted + "No name in \"" + Shown(walk.Folder) + "\" is shown as \"" + Shown(walk.Part) +
         "\", and no " + What +
         " is made under that name: \"\xEF\xBF\xBD\" stands for a character of a name that cannot be shown, "
         "not for one to make a name of.";
}

}  // namespace

TFolderOnDisk ShownFileOnDisk(const QString& Text) {
  const TShownWalk walk = WalkShownPath(TextToPath(Text));
  if (walk.Fault == TShownFault::None) return {walk.Path, {}};
  return {walk.Path,
          ShownFault(walk, "\"" + Text.toStdString() + "\"\r\n\r\n", "Choose another name.", "file")};
}

std::string CharacterName(char C) {
  switch (C) {
    case ' ':
      return "a blank";
    case '\t':
      return "a tab";
    case '\n':
    case '\r':
      return "a line break";
    default:
      return "the control character " + std::to_string(static_cast<unsigned char>(C));
  }
}

namespace {

bool IsBlank(char C) { return static_cast<unsigned char>(C) <= ' '; }

// Why Path is refused where a part of it with a blank (or another character at most " ") at an end
// is not on disk: such a name is rarely meant, and never a look-alike without the blank. Empty when
// there is no such part.
std::string BlankPartFault(const std::string& Path, const std::string& Quoted) {
  for (std::size_t from = 0; from < Path.size();) {
    const std::size_t slash = std::min(Path.find('/', from), Path.size());
    const std::string part = Path.substr(from, slash - from);
    if (!part.empty() && (IsBlank(part.front()) || IsBlank(part.back())) &&
        !IsOnDisk(Path.substr(0, slash))) {
      const bool starts = IsBlank(part.front());
      return Quoted + "There is no folder \"" + Shown(part) + "\" in \"" +
             Shown(from > 1 ? Path.substr(0, from - 1) : Path.substr(0, from)) + "\". Its name " +
             (starts ? "starts" : "ends") + " with " + CharacterName(starts ? part.front() : part.back()) +
             ", which is part of a name: remove it if it is not meant, or browse for the folder.";
    }
    from = slash + 1;
  }
  return {};
}

}  // namespace

TFolderOnDisk FolderOnDisk(const std::string& Typed, TFolderUse Use, bool Exact) {
  const std::string path = ExpandHome(Typed);
  const std::string quoted = "\"" + Shown(Typed) + "\"\r\n\r\n";
  if (std::all_of(path.begin(), path.end(), IsBlank)) return {};
  if (IsBlank(path.front()))
    return {path,
            quoted + "The text starts with " + CharacterName(path.front()) +
                ": the folder must be a whole path, starting with \"/\" or with \"~\" for a home folder."};
  if (path.front() == '~') {
    const std::string user = path.substr(1, path.find('/') - 1);
    return {path, quoted + (user.empty() ? std::string("The home folder is not known.")
                                         : "There is no user named \"" + Shown(user) +
                                               "\": a folder starting with \"~\" is in the home folder of "
                                               "the user named after it.")};
  }
  if (path.front() != '/')
    return {path, quoted +
                      "The folder must be a whole path, starting with \"/\" or with \"~\" for a home "
                      "folder."};
  if (Exact && IsOnDisk(path)) return {path, {}};
  const TShownWalk walk = WalkShownPath(path);
  if (walk.Fault == TShownFault::Ambiguous ||
      (walk.Fault == TShownFault::NotOnDisk && Use == TFolderUse::fuCreate))
    return {walk.Path, ShownFault(walk, quoted, "Browse for the folder instead.", "folder")};
  return {walk.Path, BlankPartFault(walk.Path, quoted)};
}

void ShowPath(QLineEdit* Edit, const std::string& Path) {
  const QString text = PathToText(Path);
  Edit->setProperty(ShownTextProperty, text);
  Edit->setProperty(PathBytesProperty, QByteArray::fromStdString(Path));
  Edit->setText(text);
}

bool ShowsItsPath(const QLineEdit* Edit) {
  const QVariant shown = Edit->property(ShownTextProperty);
  return shown.isValid() && Edit->text() == shown.toString();
}

std::string EditPath(const QLineEdit* Edit) {
  // A changed text keeps no byte of the path shown before: a character it shares with that path may
  // stand for other bytes now.
  if (ShowsItsPath(Edit)) return Edit->property(PathBytesProperty).toByteArray().toStdString();
  return TextToPath(Edit->text());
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
