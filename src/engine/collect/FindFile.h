#pragma once
// The file search: lists the files under folders breadth first, keeps those whose extension is in the
// mask list, applies the scan filter and reports each accepted file once.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/SearchRec.h"

class TFilter;

enum TAttrOption : std::uint8_t { ffReadOnly, ffHidden, ffSystem, ffVolumeID, ffDirectory, ffArchive };
using TAttrOptions = std::uint8_t;  // bit n set = TAttrOption n included
constexpr TAttrOptions AttrBit(TAttrOption o) { return static_cast<TAttrOptions>(1u << o); }

// The search record of the file or folder Name in the folder open as DirFd (AT_FDCWD and a path for
// one file), following links as the search does. False when it cannot be read or is neither a regular
// file nor a folder (pipes, devices and sockets are never files to scan).
bool ReadSearchRec(int DirFd, const char* Name, TSearchRec& Rec);

class TFindFile;
using TNewPathEvent =
    std::function<void(TFindFile* Sender, const std::string& NewPath, int FilesCount, bool& Abort)>;
using TNewFileEvent = std::function<void(const std::string& Path, const TSearchRec& SearchRec)>;
using TNotifyEvent = std::function<void(TFindFile* Sender)>;

// Orders ASCII letters without regard to case, as file masks compare.
struct TMaskLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
// Sorted lists that ignore duplicates: masks without regard to case, folders exactly.
using TMaskList = std::set<std::string, TMaskLess>;
using TSortedStrings = std::set<std::string>;

class TFindFile {
 public:
  TFindFile();
  virtual ~TFindFile();
  TFindFile(const TFindFile&) = delete;
  TFindFile& operator=(const TFindFile&) = delete;

  // Runs one search on the calling thread. Clears the three result lists first, never Abort.
  virtual void Execute();

  void SetFiles(const std::vector<std::string>& Value) { Files = Value; }
  void SetFilters(const std::vector<std::string>& Value);
  void AddFilter(const std::string& Mask);

  bool Recurse = false;
  std::string Directory;                     // start folder when Folders is empty
  TMaskList Filters;                         // masks "*.ext"; "*.*" accepts every extension
  std::vector<std::string> Folders;          // start folders, walked in order
  std::vector<std::string> Files;            // accepted paths when OnNewFileEvent is not set
  TAttrOptions Attributes = 39;              // ffReadOnly, ffHidden, ffSystem, ffArchive
  TNotifyEvent BeforeExecute, AfterExecute;  // kept for the callers; the search does not fire them
  TNewPathEvent OnNewPath;
  TNewFileEvent OnNewFileEvent;

  bool Abort = false;
  TSortedStrings SkippedSystemFolders;
  TSortedStrings FilteredFolders;  // folders in which the filter left files out, in either mode
  bool SkipSystemFolders = false;
  TFilter* Filter = nullptr;  // not owned
  bool SkipEmptyFiles = false;
  std::vector<std::string>
      SpecialFolders;  // profile, all profiles, app data, system, programs, desktop, common data

 private:
  struct TFileId {
    std::uint64_t Dev, Ino;
    bool operator<(const TFileId& o) const { return Dev != o.Dev ? Dev < o.Dev : Ino < o.Ino; }
  };

  void WalkTree(const std::string& Folder);
  void ScanFolder(const std::string& Folder);
  void AddSubFolders(std::vector<std::string>& Queue, const std::string& Folder);
  bool IsSystemFolder(const std::string& Folder);
  bool IsUnderStartFolder(const std::string& Path) const;
  bool HoldsStartFolder(const std::string& Path) const;
  // Whether the subfolder link Link of Parent (whose real path is RealParent) is walked.
  bool FollowLink(const std::string& Parent, const std::string& RealParent, const std::string& Link) const;
  bool MarkVisitedFolder(const std::string& Folder);

  std::int32_t AttrMask = 0;
  std::set<TFileId> VisitedFolders;  // physical folders already walked in this Execute
  std::set<TFileId> ReportedFiles;   // physical files already reported in this Execute
};
