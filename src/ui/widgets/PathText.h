#pragma once
// Paths are bytes of the file system; the window shows them as text. A name that is not valid
// UTF-8 is shown as well as it can be, and the bytes are what the program keeps and acts on.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <filesystem>
#include <string>

inline QString PathToText(const std::string& Path) {
  return QFile::decodeName(QByteArray::fromStdString(Path));
}

inline std::string TextToPath(const QString& Text) { return QFile::encodeName(Text).toStdString(); }

// Following links, as the folder tree and the file search do.
inline bool IsExistingFolder(const std::string& Path) {
  std::error_code ec;
  return !Path.empty() && std::filesystem::is_directory(Path, ec);
}
