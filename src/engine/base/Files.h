#pragma once
// Paths and single files: sizes, deletion or the trash, links, parent folders.
#include <cstdint>
#include <string>

// Path with a trailing "/"; an empty path (an unknown folder) stays empty rather than becoming the root.
std::string WithDelimiter(std::string path);
// POSIX paths take no long-path prefix: the path is returned as it is.
std::string AddLongPathPrefix(const std::string& path);
// Removes a "\\?\" or "\\?\UNC" prefix that lists and projects from elsewhere may carry.
std::string StripLongPathPrefix(const std::string& path);
// "." and ".." folded by their text and "//" made one, without asking the file system:
// "/tmp/x/../../etc/" is "/etc/". How the lists and projects read spell one place one way.
std::string FoldPathText(const std::string& path);
// Size of the file (following a link); 0 when it does not exist or is not a regular file.
std::int64_t GetFileSizeByPath(const std::string& path);
// 0 on success, else an errno value. Recycling moves the file to the trash and never deletes it.
int DeleteOrRecycleFile(const std::string& path, bool recycle);
// A symbolic link's final target with a trailing "/"; any other path unchanged; empty when the
// path does not exist or cannot be resolved.
std::string ResolveReparsePoint(const std::string& path);
// The absolute folder above Folder, with a trailing "/".
std::string GetParentFolder(const std::string& folder);
