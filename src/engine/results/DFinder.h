#pragma once
// The engine object: what a scan works on and what it produces, and the engine's globals.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/results/DImage.h"
#include "engine/settings/SettingsUnit.h"

class TFindFile;
class TTags;

enum TScanPhase : std::int32_t {
  spIdle = -1,
  spCollecting = 0,
  spPreprocessing = 1,
  spComparing = 2,
  spDone = 3,
};

// Flag word of a listed folder.
enum TFolderFlags : std::uint32_t {
  flExcludeFromAutoCheck = 1u << 0,
  flDisableSelfScan = 1u << 1,
};

// One listed scan folder: its path with a trailing "/" and its flag word.
struct TFolderEntry {
  std::string Path;
  std::uint32_t Flags = 0;
};

class TDFinder {
 public:
  TDFinder();
  virtual ~TDFinder();
  TDFinder(const TDFinder&) = delete;
  TDFinder& operator=(const TDFinder&) = delete;

  std::string SrcListFile;
  std::string TargetListFile;
  std::string ResultFile;
  std::mutex PairLock;
  std::atomic<TScanPhase> Phase{spIdle};
  std::atomic<std::int32_t> Progress{0};
  std::vector<std::unique_ptr<TDGroup>> Groups;
  std::vector<std::unique_ptr<TDImage>> Files;
  std::vector<TFolderEntry> Folders;
  // The listed folders the last scan could not walk (gone, a link to nothing, not to be read or
  // entered), as listed: the end of the scan names them.
  std::vector<std::string> MissingFolders;
  bool SortDescending = false;
  std::atomic<std::int32_t> FileCount{0};
  // The compare method and compared tags the current groups were made with: what a file's similarity
  // means does not change when the user picks another method after the scan.
  TFindMode ResultFindMode = fmAudioCompare;
  std::int32_t ResultTagTypes = 15;
  bool PSwitch = false;
  // The one tag reader; made by the side that reads tags (std::make_shared<TTags>()) on first use.
  std::shared_ptr<TTags> Tags;
  // File size as decimal text -> the files of that size (not owned by the bucket).
  std::unordered_map<std::string, std::unique_ptr<TDGroup>> SizeIndex;

  // Joins two files found alike; worker threads call it concurrently.
  void AddPair(float Score, TDImage* File, TDImage* Other, bool MultiGroup);
  void AddTagPair(TDImage* File, TDImage* Other, float ArtistSimilarity, float AlbumSimilarity,
                  float TitleSimilarity, float GenreSimilarity, bool MultiGroup);
  // Takes a new record unless the same physical file (Device, Inode) is already listed; returns the
  // record kept in Files, or nullptr when it was a second name of a listed file.
  TDImage* AddFile(std::unique_ptr<TDImage> Image);
  // Drops a file from the scan and frees its record; a file still in its group leaves the group first.
  void RemoveFile(TDImage* File);
  // RemoveFile for every file Drop selects, in one pass over Files (removing one by one from a long
  // list costs a pass per file). Returns how many were dropped. With KeepFileCount, FileCount is left
  // as it stands (the results step, while the window still measures progress against it).
  static constexpr bool KeepFileCount = true;
  std::size_t RemoveFiles(const std::function<bool(const TDImage&)>& Drop, bool KeepCount = false);
  void ClearAll();
  void ClearResults();
  void GetStats(std::int64_t& CheckedSize, std::int64_t& CheckedCount, std::int64_t& DuplicateSize,
                std::int64_t& DuplicateCount) const;
  bool HasUserChecked() const;
  std::int32_t GetDuplicateFileCount() const;
  bool IsInFlaggedFolder(const std::string& Path, std::uint8_t Bit) const;
  std::int32_t GetFolderIndex(const std::string& Path) const;
  // Marks a file that lies in a listed folder whose files are not compared with each other
  // (CheckState 1, SelfScanFolder set); returns true when it does.
  bool MarkSelfScanFolder(TDImage& File) const;
  // True when two files lie under the same such folder and so must not be compared with each other.
  static bool IsSelfScanPair(const TDImage& File, const TDImage& Other) {
    return File.SelfScanFolder >= 0 && File.SelfScanFolder == Other.SelfScanFolder;
  }

  // ---- the class's further operations, each group defined in the room of its stage
  // -- comparison by content, size and tags (compare/PairCompare.cpp)
  // What ComparePair reads of the settings, taken once per scan.
  struct TCompareOptions {
    TFindMode FindMode = fmIdenticalFiles;  // audio is compared by fingerprint, not pair by pair
    std::uint8_t TagTypes = 15;             // 1 title, 2 artist, 4 album, 8 genre
    float TitleSimilarity = 100, ArtistSimilarity = 100, AlbumSimilarity = 100, GenreSimilarity = 100;
  };
  static TCompareOptions CompareOptionsFromSettings();
  // Reads the audio properties and the four compared tags of File. Stream is the open decoding stream
  // of the file (0 when it could not be opened). False when the properties cannot be read: the caller
  // removes the file from the scan. Scan thread only (it uses Tags).
  bool ReadFileInfo(std::uint32_t Stream, TDImage& File);
  // The same with a tag reader of the caller's: any thread, for files of its own. With Size, the size
  // the file has now goes there rather than into File.Size, which others may be reading meanwhile.
  bool ReadFileInfo(std::uint32_t Stream, TDImage& File, TTags& Reader, std::int64_t* Size = nullptr) const;
  // Compares one pair by Options.FindMode; A comes before B in Files. Scan thread only.
  void ComparePair(TDImage& A, TDImage& B, const TCompareOptions& Options, TByteArrayPool& Pool);
  // -- sorting inside groups (results/DFinderSort.cpp)
  // Sorts every group's files by grid column Key (1..9) and the groups by their first files (1..10),
  // stably. ProcessMessages runs once per 100 groups so that a window can repaint meanwhile. False
  // when another sort is running, which is then left to finish: nothing changes.
  bool SortGroups(int Key, bool Descending, const std::function<void()>& ProcessMessages = {});
  std::atomic<bool> Sorting{false};
  // The key and direction of the last sort of the groups; key 0 while they are in the order they were
  // made or read.
  std::int32_t SortedKey = 0;
  bool SortedDescending = false;
  // -- command-line scan (run/CommandLine.cpp)
  // The whole run without a window: the source (and target) list files, the cache at CachePath, the
  // comparisons and the result file. Returns 0 when the result file was written, otherwise an exit
  // code of CommandLine.h; the reason is logged and written to standard error.
  int RunCommandLine(const std::string& CachePath);
  // Makes a record for each usable line of List into Records, from the cache or by fingerprinting;
  // removes from List the lines that name nothing and those whose handling failed; leaves in Records
  // only files that have a fingerprint. A file named twice (or through a link) is one record.
  void LoadFileList(std::vector<std::string>& List, std::vector<std::unique_ptr<TDImage>>& Records);

 private:
  // Takes a file out of the size index, its group and the identity set before its record is freed.
  void Unlink(TDImage* File);
  std::set<std::pair<std::uint64_t, std::uint64_t>> Identities;
};

extern TDFinder* Finder;
extern TFindFile* FileSearch;
extern std::atomic<bool> AbortScan;
