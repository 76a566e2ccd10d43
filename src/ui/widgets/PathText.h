#pragma once
// Paths are bytes of the file system; the window shows them as text. A name that is not valid
// UTF-8 is shown as well as it can be, and the bytes are what the program keeps and acts on: where a
// path passes through a widget, its bytes travel beside the shown text and come back unchanged.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

inline QString PathToText(const std::string& Path) {
  return QFile::decodeName(QByteArray::fromStdString(Path));
}

// Only for text the user typed: shown text does not carry every name back.
inline std::string TextToPath(const QString& Text) { return QFile::encodeName(Text).toStdString(); }

// The path on disk that a file dialog's text names. Its text cannot carry a name that is not UTF-8 (each
// such byte reads as a replacement character), so a part not found as typed is looked up in its folder
// among the names shown as that text; one name only, else the part stays as typed.
std::string ShownPathOnDisk(const QString& Text);

// Anything named Path, a link to nothing too.
bool IsOnDisk(const std::string& Path);

// Following links, as the folder tree and the file search do.
inline bool IsExistingFolder(const std::string& Path) {
  std::error_code ec;
  return !Path.empty() && std::filesystem::is_directory(Path, ec);
}

// What a message calls a character that cannot be seen: "a blank", "a tab", "a line break", "the
// control character 27".
std::string CharacterName(char C);

// A leading "~" or "~/" is the home folder, "~user" or "~user/" that user's home folder, as in a shell;
// any other path, and "~user" of no known user, is left as it is.
std::string ExpandHome(const std::string& Path);

// What a folder box is used for: a folder that must be there, or one that is made when it is not.
enum class TFolderUse { fuExisting, fuCreate };

// A folder typed, pasted or shown in a box, as the path on disk it names. Reason is empty when the
// box may use Path, else the message that refuses it: a path that is not whole (a box never takes
// the program's working folder for the user's), "~user" of no known user, a shown part that more than
// one name on disk is shown as, for a folder to be made a replacement character in a part not on
// disk (it stands for bytes of a name, never for a character to make one of), and a part not on disk
// with a blank at an end (a blank is part of a name: none is trimmed, and no look-alike is taken or
// made without it). A text of blanks only is no folder (an empty Path). A folder that must be there
// and is not is left to the box to say. Exact: the bytes a box gave back as it showed them, which name
// their own folder when it is there, however many names beside it are shown alike.
struct TFolderOnDisk {
  std::string Path;
  std::string Reason;
};
TFolderOnDisk FolderOnDisk(const std::string& Typed, TFolderUse Use, bool Exact = false);
// A file to be written, as a file dialog's text names it: refused (with the reason) where a shown part
// is more than one name on disk, or, with a replacement character, none: writing there would write
// into a look-alike of the file meant, or make one.
TFolderOnDisk ShownFileOnDisk(const QString& Text);

// A path in an edit box. The box shows Path and keeps its bytes; EditPath gives them back while the
// box shows exactly that text, however it got there. Any other text (typed, pasted, or set through
// the accessibility interface) is given as it reads, for FolderOnDisk to find afresh on disk.
void ShowPath(QLineEdit* Edit, const std::string& Path);
std::string EditPath(const QLineEdit* Edit);
// Whether Edit shows exactly the text of the path ShowPath gave it, whose bytes EditPath then gives.
bool ShowsItsPath(const QLineEdit* Edit);

// A path in a list: the item shows it and carries its bytes (an item added as plain text gives its
// text).
QListWidgetItem* AddPathItem(QListWidget* List, const std::string& Path);
std::string ItemPath(const QListWidgetItem* Item);
std::vector<std::string> ListPaths(const QListWidget* List);
void FillPathList(QListWidget* List, const std::vector<std::string>& Paths);
