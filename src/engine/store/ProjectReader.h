#pragma once
// Reads a project file (".vlpf") back: the cache name, the folders with their flags, the groups and
// their file records. A project file is outside input: it is checked whole before anything of it is
// used, and a damaged one changes nothing. It is read in pieces, so that the memory it takes grows
// with its records, and a file that is no project is refused by its first bytes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/results/DFinder.h"
#include "engine/store/Project.h"

// What a project file holds, ready to be moved into the engine.
struct TProjectContent {
  std::string CacheName;
  std::vector<TFolderEntry> Folders;
  std::vector<std::unique_ptr<TDImage>> Files;   // owns the records
  std::vector<std::unique_ptr<TDGroup>> Groups;  // refer to Files
};

// Parses the bytes of a project file. False with ErrorText set when they are not a project this
// program can trust: a count that does not match the size, a scrambled text that does not decode, XML
// with a DTD, an entity or markup the format has no place for, a relative path, a file named twice, a
// cache name that is not a single file name, an escaped name that does not decode, or a number out of
// range. Paths come back with "." and ".." folded by their text.
bool ParseProjectFile(std::string_view Bytes, TProjectContent& Content, std::string& ErrorText);

// Opens FileName into Engine (its folders, files and groups are replaced) and Project (FileName,
// CacheName; Modified := false). On any error neither changes, and ErrorText says why. Progress is told
// after each piece of the file read: the bytes read so far and the file's size.
bool LoadProject(const std::string& FileName, TDFinder& Engine, TProject& Project, std::string& ErrorText,
                 const TProjectProgress& Progress = {});
