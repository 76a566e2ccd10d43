#pragma once
// Path helpers every layer may use: plain text tests on absolute "/" paths, no file system access.
#include <string>

// True when Folder (with or without a trailing "/") is Path itself or one of its ancestors, compared
// exactly and on whole path components.
bool PathIsInFolder(const std::string& Path, const std::string& Folder);
