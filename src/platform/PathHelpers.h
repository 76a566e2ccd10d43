#pragma once
// Path helpers every layer may use: plain text work on "/" paths, no file system access.
#include <string>

// True when Folder (with or without a trailing "/") is Path itself or one of its ancestors, compared
// exactly and on whole path components.
bool PathIsInFolder(const std::string& Path, const std::string& Folder);

// The folder part of Path up to and with its last "/" ("/a/b" -> "/a/"); empty when it has none.
std::string FolderOf(const std::string& Path);
