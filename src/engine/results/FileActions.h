#pragma once
// The work behind Perform and Delete from Disk: the trash, deleting for good, moving and copying a
// list of files, one file at a time, with an outcome per file. Nothing here replaces a file: a file
// that cannot be acted on stays where it is and is reported, never deleted in its place.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/settings/SettingsUnit.h"

class TDImage;
class TDGroup;

struct TFileActionOptions {
  TPerformAction Action = paRecycle;
  // The folder that moved and copied files go to; made when missing.
  std::string Destination;
  // Moved and copied files keep their folders below the common folder of all the files given.
  bool KeepFolderStructure = true;
  // Folders left empty by the trash, a deletion or a move are removed, upward from each file's
  // folder, stopping at the first folder that is not empty or is one of KeepFolders.
  bool DeleteEmptyFolders = false;
  // Folders never removed as empty (the scanned folders), told by identity however they are spelled
  // or reached; the destination never is either. Only folders inside one of them, reached from it
  // without following a link, are removed.
  std::vector<std::string> KeepFolders;
};

enum class TFileOutcome { NotDone, Done, Failed };

struct TFileActionResult {
  std::string FileName;  // as given
  TFileOutcome Outcome = TFileOutcome::NotDone;
  // Where a moved or copied file is now; its name differs from the source's when the destination
  // already held a file of that name ("song (2).mp3"), shortened where that or the name itself is
  // too long for the destination's file system.
  std::string Target;
  int Error = 0;       // errno of a failure; 0 for a file refused before it was acted on
  std::string Reason;  // a failure in words
};

struct TFileActionReport {
  std::vector<TFileActionResult> Files;  // one per file given, in the same order
  std::vector<std::string> RemovedFolders;
  bool Cancelled = false;  // the files after the cancel are NotDone
};

struct TFileActionCallbacks {
  // Before each file (Index counts from 0) and once at the end (Index == Count, empty name).
  std::function<void(std::size_t Index, std::size_t Count, const std::string& FileName)> Progress;
  // Asked before each file and while a file is copied; true stops the run. A copy cut short is
  // removed, and its source stays.
  std::function<bool()> Cancelled;
  // Asked right before file Index is acted on: a reason leaves it where it is, failed with that reason.
  std::function<std::string(std::size_t Index)> Refusal;
};

TFileActionReport PerformFileAction(const std::vector<std::string>& Files, const TFileActionOptions& Options,
                                    const TFileActionCallbacks& Callbacks = {});

// The deepest folder holding every file given, with a trailing "/"; empty for no files.
std::string CommonFolder(const std::vector<std::string>& Files);

// True when Name is one path component: not empty, not "." or "..", no "/" and no NUL.
bool IsSingleFileName(const std::string& Name);
// Gives File the name NewName in its own folder, never replacing a file: 0 or errno (EEXIST when the
// name is taken, EINVAL for a name that is not one path component). 0 means the file now has the
// new name and the old one is gone.
int RenameFileInFolder(const std::string& File, const std::string& NewName);
// The same by the link-then-unlink way alone, which a file system without the no-replace rename
// gets; never replaces either.
int RenameByLinkInFolder(const std::string& File, const std::string& NewName);

// The entry at a listed name as it is now: the entry itself, not followed; the file it leads to (the
// entry itself unless it is a symbolic link); and the type of that file's file system (statfs f_type).
struct TListedEntry {
  struct statx Entry {};
  struct statx File {};
  std::int64_t FileSystem = 0;
};
// Reads the entry at Path and the file it leads to: 0 or errno.
int ReadListedEntry(const std::string& Path, TListedEntry& Now);
// True for the file systems that give a file another inode number at every mount (FAT, exFAT): only
// there does a birth time stand in for the inode.
bool RenumbersInodes(std::int64_t FileSystem);

// Why the file a record lists is no longer the file that was listed (gone, a folder or a link now,
// another file entry under its name, another size, written since, or put in its place or changed in
// its entry later than the record allows); empty while it still is. A file is acted on, and written
// into, only then. The entry at the name is judged, not the file a link there leads to: only a name
// that was a link when listed may be one now, and is then judged by the file it leads to. A record
// without an identity (from a project written before projects kept them) counts while it and each
// folder between it and the listed folder holding it are unchanged since the project was written;
// held by none, it cannot be told.
std::string ListedFileChange(const TDImage& File);
// The same for the entry's state Now.
std::string ListedFileChange(const TDImage& File, const TListedEntry& Now);
// The same for the state Now of the file as opened through its name: the name must still lead to it.
std::string ListedFileChange(const TDImage& File, const struct statx& Now);
// Takes the present size, identity and times of the file the name leads to into its record, after
// the program itself rewrote or renamed it: from the file on disk, or from its state Now.
void RelistFile(TDImage& File);
void RelistFile(TDImage& File, const struct statx& Now);

// Remembers which folders between a file of a project without identities and its listed folder were
// found unchanged since the project was written, so that each is looked at once.
class TIdentityTaker {
 public:
  // Gives File, a record without an identity, the identity of the file at its name when that file and
  // each folder between it and ListedFolder (that one included; empty or not holding it: never) are
  // unchanged since the time the record holds; true then.
  bool Take(TDImage& File, const std::string& ListedFolder);

 private:
  std::unordered_map<std::string, bool> FUnchanged;
};

// A group that acting on some of its files would leave with no copy in its place.
struct TGroupLeftWithoutCopy {
  const TDGroup* Group = nullptr;
  // Its files not acted on, each with why it is no longer the listed file; empty when every file of
  // the group is acted on.
  std::vector<std::pair<const TDImage*, std::string>> Changed;
};
// The groups of Acting that would keep no copy in place: the files of theirs not among Acting are
// looked at on disk, and one that is gone or no longer the listed file does not count.
std::vector<TGroupLeftWithoutCopy> GroupsLeftWithoutCopy(const std::vector<TDImage*>& Acting);
// At the moment of acting on File: why it must stay because no other file of its group, outside
// Acting, is still the listed file in its place; empty when one is, or when File is in no group.
std::string NoCopyLeft(const TDImage& File, const std::unordered_set<const TDImage*>& Acting);
