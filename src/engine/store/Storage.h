#pragma once
// The fingerprint cache: an index file ".idx" (display paths and record offsets) and a record file
// ".dat" (fixed-size records). In memory each entry keeps its properties and its fingerprint in
// compact form; Save writes both files anew from them, byte for byte as the records were read.
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/FileTimes.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/store/TextFiles.h"
#include "platform/FileDescriptor.h"

class TDImage;

constexpr std::int32_t CacheVersion = 3;
constexpr std::int64_t CacheHeaderSize = 33;
constexpr std::int64_t CacheFingerPrintSize = 5924;
constexpr std::int64_t CacheRecordSize = CacheHeaderSize + CacheFingerPrintSize;  // 5957

// A cache that cannot be opened (bad name, folder that cannot be made) or saved.
class ECacheError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A cache name is a single file name: not empty, not "." or "..", no "/" and no NUL.
bool IsValidCacheName(const std::string& Name);
// The one way to build a cache file's path: CacheFolder (with or without a trailing "/") + Name + Ext.
// Throws ECacheError when Name is not a valid cache name or the path would leave the folder.
std::string CacheFilePath(const std::string& CacheFolder, const std::string& Name, const std::string& Ext);

// Bytes that are not cleared when the stream grows: a load fills them at once, a store writes whole records.
template <class T>
struct TNoInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TNoInitAllocator<U>;
  };
  TNoInitAllocator() = default;
  template <class U>
  TNoInitAllocator(const TNoInitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... Args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(Args)...);
  }
};
using TByteStream = std::vector<std::uint8_t, TNoInitAllocator<std::uint8_t>>;

// One cache entry.
struct THashImage {
  std::int64_t Offset = 0;
  std::int64_t FingerPrintPos = 0;
  std::int64_t Size = 0;
  FILETIME LastWriteTime;
  std::uint8_t Channels = 0;
  std::int32_t BitRate = 0;
  std::int32_t SampleRate = 0;
  std::int32_t Duration = 0;
  std::int32_t BitsPerSample = 0;
};

class TStorage {
 public:
  // Opens the cache Name inside CacheFolder.
  TStorage(const std::string& CacheFolder, const std::string& Name);
  // Opens the cache at Path, as the command line names it: the folder of Path is made when missing,
  // and the cache is named after its file name without the extension. Throws ECacheError when Path
  // has no folder part.
  static std::unique_ptr<TStorage> AtPath(const std::string& Path);
  virtual ~TStorage();
  TStorage(const TStorage&) = delete;
  TStorage& operator=(const TStorage&) = delete;

  std::int32_t DatVersion = CacheVersion;
  std::int32_t IdxVersion = CacheVersion;
  std::string IdxFileName;
  std::string DatFileName;
  // Display path -> entry; nodes stay put, so entries and keys may be referred to.
  std::unordered_map<std::string, THashImage> Index;

  // The entry of a display path, or nullptr.
  THashImage* Lookup(const std::string& Key);
  // Loads the stored fingerprint of the image's display path into Image.FingerPrint; false when the
  // path is not cached or the stored fingerprint is damaged (a miss: the file must be fingerprinted).
  bool ReadFingerPrint(TDImage& Image);
  // A full hit: the display path is cached with the file's size and last-write time and a sound
  // fingerprint; copies the audio properties and the fingerprint into Image.
  bool Fetch(TDImage& Image);
  bool Store(const TDImage& Image);
  // Writes both files (to temporary names, renamed .dat first) under an advisory lock. Throws
  // ECacheError on failure; the old files then stay whole.
  void Save();
  // Why the files on disk were not loaded (empty when they were, or when there were none). Save keeps
  // such a damaged pair as ".idx.damaged" and ".dat.damaged" (".idx.2.damaged" ... when those are
  // taken) before it writes the new one.
  const std::string& LoadError() const { return FLoadError; }
  // Entries of a loaded pair left out because their records were out of range, cut, shared or
  // implausible; the others are kept and Save rewrites the pair without them.
  std::size_t DroppedEntries() const { return FDroppedEntries; }
  // The size of the record file as Save writes it: its version and one record per entry.
  std::int64_t DatSize() const { return 4 + static_cast<std::int64_t>(FPrints.size()) * CacheRecordSize; }

 private:
  // An index entry as read: where its UTF-16 key stands in the index file, and its record offset.
  struct TIndexEntry {
    std::size_t KeyAt;
    std::size_t KeyUnits;
    std::int64_t Offset;
  };
  void Open();
  bool Load();
  bool ParseIndex(const TByteStream& Idx, std::int32_t Count, std::vector<TIndexEntry>& Entries);
  void ReadRecords(std::uint64_t Records, const std::vector<std::uint8_t>& Users,
                   std::vector<THashImage>& Headers);
  void CompactRecords();
  void Reset();
  std::size_t RecordOf(const THashImage& Entry) const {
    return static_cast<std::size_t>((Entry.Offset - 4) / CacheRecordSize);
  }
  void WriteRecords(const TByteSink& Put);
  void WriteIndex(const TByteSink& Put) const;
  std::string FreeDamagedSuffix() const;
  // Whether a file's version is this program's; otherwise says which it is in FLoadError.
  bool KnownVersion(std::int32_t Found, const char* File);
  std::string FLoadError;
  // The version of a pair another version of the program wrote (0: this one's, or damage).
  std::int32_t FOtherVersion = 0;
  std::size_t FDroppedEntries = 0;
  // The files on disk hold exactly what is held here: Save has nothing to write.
  bool FOnDisk = false;
  // Keys in the order they were first stored: the order of the index file's entries.
  std::vector<const std::pair<const std::string, THashImage>*> FKeyOrder;
  // The fingerprint of each record, by its place in the record file.
  std::vector<TCompactFingerPrint> FPrints;
  // Records whose fingerprint has no compact form (damaged ones, never a hit): where their stream
  // form stands in the record file that was loaded, which stays open to be copied from on Save.
  std::unordered_map<std::size_t, std::int64_t> FLateRecords;
  TFd FLoadedDat;
};

// The fingerprint cache of the running scan or command-line run.
extern std::unique_ptr<TStorage> Cache;
// Guards every use of Cache while workers may run.
extern std::mutex CacheLock;
// Frees the cache under CacheLock, when the engine that used it goes.
void FreeCache();

// True when the index file of the cache CacheName can be opened for writing or created. On failure the
// reason goes to ErrorText when given, else to the shared error box.
bool CheckCacheFile(const std::string& CacheName, std::string* ErrorText = nullptr);
