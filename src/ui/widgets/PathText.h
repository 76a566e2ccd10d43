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

// Following links, as the folder tree and the file search do.
inline bool IsExistingFolder(const std::string& Path) {
  std::error_code ec;
  return !Path.empty() && std::filesystem::is_directory(Path, ec);
}

// A leading "~" or "~/" is the home folder, as in a shell; any other path is left as it is.
std::string ExpandHome(const std::string& Path);

// A path in an edit box. The box shows Path and keeps its bytes; EditPath gives them back while the
// shown text is still in the box (text typed around it is added as typed), else the typed text.
void ShowPath(QLineEdit* Edit, const std::string& Path);
std::string EditPath(const QLineEdit* Edit);

// A path in a list: the item shows it and carries its bytes (an item added as plain text gives its
// text).
QListWidgetItem* AddPathItem(QListWidget* List, const std::string& Path);
std::string ItemPath(const QListWidgetItem* Item);
std::vector<std::string> ListPaths(const QListWidget* List);
void FillPathList(QListWidget* List, const std::vector<std::string>& Paths);
