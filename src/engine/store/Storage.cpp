// Reading, checking, compacting and rewriting the cache's index and record files, and looking up entries.
#include "engine/store/Storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>

#include "engine/base/Desktop.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DImage.h"
#include "engine/settings/Log.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/TextFiles.h"
#include "platform/PathHelpers.h"

namespace {

// ---- little-endian fields, unaligned

template <typename T>
T GetLE(const std::uint8_t* p) {
  std::make_unsigned_t<T> v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::make_unsigned_t<T>>(p[i]) << (8 * i);
  return static_cast<T>(v);
}

template <typename T>
void PutLE(std::uint8_t* p, T Value) {
  auto v = static_cast<std::make_unsigned_t<T>>(Value);
  for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <typename T>
void AppendLE(TByteStream& Out, T Value) {
  const std::size_t At = Out.size();
  Out.resize(At + sizeof(T));
  PutLE(Out.data() + At, Value);
}

// ---- keys: UTF-8 in memory, UTF-16LE in the index. Bytes that are not UTF-8 travel as the lone
// surrogates U+DC80..U+DCFF, so every file name has one key and reads back as the same bytes.

void AppendUnit(TByteStream& Out, std::uint32_t Unit) {
  Out.push_back(static_cast<std::uint8_t>(Unit));
  Out.push_back(static_cast<std::uint8_t>(Unit >> 8));
}

void AppendKeyUtf16(TByteStream& Out, const std::string& Key) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(Key.data());
  const std::size_t n = Key.size();
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t c = s[i];
    std::uint32_t cp = 0;
    std::size_t len = 0;
    if (c < 0x80) {
      cp = c, len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      cp = c & 0x1Fu, len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      cp = c & 0x0Fu, len = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      cp = c & 0x07u, len = 4;
    }
    bool Valid = len > 0 && i + len <= n;
    for (std::size_t k = 1; Valid && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) Valid = false;
      cp = cp << 6 | (s[i + k] & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (Valid && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                  (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
      Valid = false;
    if (!Valid) {
      AppendUnit(Out, 0xDC00u + c);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      AppendUnit(Out, 0xD800u + (cp >> 10));
      AppendUnit(Out, 0xDC00u + (cp & 0x3FFu));
    } else {
      AppendUnit(Out, cp);
    }
    i += len;
  }
}

void AppendUtf8(std::string& Out, std::uint32_t cp) {
  if (cp < 0x80) {
    Out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    Out += static_cast<char>(0xC0 | cp >> 6);
    Out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    Out += static_cast<char>(0xE0 | cp >> 12);
    Out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    Out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | cp >> 18);
    Out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    Out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    Out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string KeyFromUtf16(const std::uint8_t* p, std::size_t Units) {
  std::string Key;
  Key.reserve(Units);
  for (std::size_t i = 0; i < Units; ++i) {
    std::uint32_t u = GetLE<std::uint16_t>(p + 2 * i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < Units) {
      const std::uint32_t Low = GetLE<std::uint16_t>(p + 2 * (i + 1));
      if (Low >= 0xDC00 && Low <= 0xDFFF) {
        AppendUtf8(Key, 0x10000 + ((u - 0xD800) << 10) + (Low - 0xDC00));
        ++i;
        continue;
      }
    }
    if (u >= 0xDC80 && u <= 0xDCFF)
      Key += static_cast<char>(u - 0xDC00);
    else
      AppendUtf8(Key, u);
  }
  return Key;
}

// ---- files

std::string ErrnoText(int Error) { return std::strerror(Error); }

// The whole file, or false with the reason.
bool ReadWholeFile(const std::string& Path, TByteStream& Out, std::string& Error) {
  // Not blocking: a pipe in a cache file's place would wait for a writer that never comes.
  TFd File(::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat St {};
  if (!File.Valid() || ::fstat(File.Get(), &St) != 0) {
    Error = Path + ": " + ErrnoText(errno);
    return false;
  }
  if (!S_ISREG(St.st_mode)) {
    Error = Path + ": not a regular file";
    return false;
  }
  // A 32-bit build cannot hold what a 64-bit one may have written.
  if (static_cast<std::uint64_t>(St.st_size) > Out.max_size() / 2) {
    Error = Path + ": too large to load";
    return false;
  }
  try {
    Out.resize(static_cast<std::size_t>(St.st_size));
  } catch (const std::bad_alloc&) {
    Error = Path + ": not enough memory to load it";
    return false;
  }
  std::size_t Done = 0;
  while (Done < Out.size()) {
    const ssize_t n = ::read(File.Get(), Out.data() + Done, Out.size() - Done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Error = Path + ": " + (n < 0 ? ErrnoText(errno) : std::string("file shrank while read"));
      return false;
    }
    Done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the file beside Path and renames it over Path, so a failed write leaves the old file whole.
void ReplaceFile(const std::string& Path, const std::function<void(const TByteSink&)>& Produce) {
  try {
    WriteFileAtomically(Path, Produce);
  } catch (const ECacheError&) {
    throw;
  } catch (const std::runtime_error& E) {
    throw ECacheError(E.what());
  }
}

// Whole records are read and written this many at a time.
constexpr std::size_t RecordsPerChunk = 256;

// Reads Length bytes at Offset; false when the file ends first or cannot be read.
bool ReadAt(int Fd, std::uint8_t* Buffer, std::size_t Length, std::int64_t Offset) {
  while (Length > 0) {
    const ssize_t n = ::pread(Fd, Buffer, Length, static_cast<off_t>(Offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Buffer += n;
    Length -= static_cast<std::size_t>(n);
    Offset += n;
  }
  return true;
}

// Gathers small pieces into large writes.
class TChunkWriter {
 public:
  // The buffer grows to what is written, up to a chunk: a small cache is saved without a large one.
  explicit TChunkWriter(const TByteSink& Put) : FPut(Put) {}
  // Room for Length bytes at the end of the chunk, written by the caller.
  std::uint8_t* Extend(std::size_t Length) {
    if (FBuffer.size() + Length > Capacity) Flush();
    const std::size_t At = FBuffer.size();
    FBuffer.resize(At + Length);
    return FBuffer.data() + At;
  }
  TByteStream& Buffer() { return FBuffer; }
  void Flush() {
    FPut(std::string_view(reinterpret_cast<const char*>(FBuffer.data()), FBuffer.size()));
    FBuffer.clear();
  }

 private:
  static constexpr std::size_t Capacity = RecordsPerChunk * CacheRecordSize;
  const TByteSink& FPut;
  TByteStream FBuffer;
};

bool PathTaken(const std::string& Path) {
  struct stat St {};
  return ::lstat(Path.c_str(), &St) == 0 || errno != ENOENT;
}

// Renames From to To unless To exists; a From that is gone already counts as moved.
bool MoveAside(const std::string& From, const std::string& To) {
  if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the no-replace rename: the name was free when it was picked, under the lock.
    if (!PathTaken(To) && ::rename(From.c_str(), To.c_str()) == 0) return true;
  }
  return errno == ENOENT;
}

void MakeFolder(const std::string& Folder) {
  std::error_code Error;
  std::filesystem::create_directories(Folder, Error);
  if (Error) throw ECacheError("Cannot create the cache folder " + Folder + ": " + Error.message());
}

void PutHeader(std::uint8_t* p, const THashImage& Entry) {
  PutLE<std::int64_t>(p, Entry.Size);
  PutLE<std::uint32_t>(p + 8, Entry.LastWriteTime.dwLowDateTime);
  PutLE<std::uint32_t>(p + 12, Entry.LastWriteTime.dwHighDateTime);
  p[16] = Entry.Channels;
  PutLE<std::int32_t>(p + 17, Entry.BitRate);
  PutLE<std::int32_t>(p + 21, Entry.SampleRate);
  PutLE<std::int32_t>(p + 25, Entry.Duration);
  PutLE<std::int32_t>(p + 29, Entry.BitsPerSample);
}

void GetHeader(const std::uint8_t* p, THashImage& Entry) {
  Entry.Size = GetLE<std::int64_t>(p);
  Entry.LastWriteTime.dwLowDateTime = GetLE<std::uint32_t>(p + 8);
  Entry.LastWriteTime.dwHighDateTime = GetLE<std::uint32_t>(p + 12);
  Entry.Channels = p[16];
  Entry.BitRate = GetLE<std::int32_t>(p + 17);
  Entry.SampleRate = GetLE<std::int32_t>(p + 21);
  Entry.Duration = GetLE<std::int32_t>(p + 25);
  Entry.BitsPerSample = GetLE<std::int32_t>(p + 29);
}

// Properties a file could have; anything else marks a damaged record.
bool PlausibleHeader(const THashImage& Entry) {
  return Entry.Size >= 0 && Entry.BitRate >= 0 && Entry.SampleRate >= 0 && Entry.Duration >= 0 &&
         Entry.BitsPerSample >= 0;
}

void CopyProperties(const TDImage& Image, THashImage& Entry) {
  Entry.Size = Image.Size;
  Entry.LastWriteTime = Image.LastWriteTime;
  Entry.Channels = Image.Channels;
  Entry.BitRate = Image.BitRate;
  Entry.SampleRate = Image.SampleRate;
  Entry.Duration = Image.Duration;
  Entry.BitsPerSample = Image.BitsPerSample;
}

}  // namespace

namespace {

// NAME.idx and NAME.dat must fit one file name; the files they are written through have short names
// of their own.
constexpr std::size_t LongestCacheName = NAME_MAX - std::char_traits<char>::length(".idx");

bool IsSingleFileName(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string::npos &&
         Name.find('\0') == std::string::npos;
}

}  // namespace

bool IsValidCacheName(const std::string& Name) {
  return IsSingleFileName(Name) && Name.size() <= LongestCacheName;
}

std::string CacheFilePath(const std::string& CacheFolder, const std::string& Name, const std::string& Ext) {
  if (!IsSingleFileName(Name))
    throw ECacheError("Invalid cache name \"" + Name + "\": a cache name must be a single file name");
  if (Name.size() > LongestCacheName)
    throw ECacheError("The cache name \"" + Name + "\" is too long: it may have " +
                      std::to_string(LongestCacheName) + " bytes, as its files add \".idx\" and \".dat\" " +
                      "to it, and it has " + std::to_string(Name.size()));
  if (CacheFolder.empty()) throw ECacheError("No cache folder is set");
  std::string Path = CacheFolder;
  if (Path.back() != '/') Path += '/';
  return Path + Name + Ext;
}

std::unique_ptr<TStorage> TStorage::AtPath(const std::string& Path) {
  const std::string Folder = FolderOf(Path);
  if (Folder.empty()) throw ECacheError("The cache path " + Path + " has no folder part");
  MakeFolder(Folder);
  std::string Name = Path.substr(Folder.size());
  const std::size_t Dot = Name.rfind('.');
  if (Dot != std::string::npos && Dot > 0) Name.resize(Dot);
  return std::make_unique<TStorage>(Folder, Name);
}

TStorage::TStorage(const std::string& CacheFolder, const std::string& Name)
    : IdxFileName(CacheFilePath(CacheFolder, Name, ".idx")),
      DatFileName(CacheFilePath(CacheFolder, Name, ".dat")) {
  Open();
}

TStorage::~TStorage() = default;

void TStorage::Reset() {
  FDroppedEntries = 0;
  Index.clear();
  FKeyOrder.clear();
  FOnDisk = false;
  std::vector<TCompactFingerPrint>().swap(FPrints);
  FLateRecords.clear();
  FLoadedDat.Reset();
}

void TStorage::Open() {
  Reset();
  struct stat St {};
  const bool Both = ::stat(IdxFileName.c_str(), &St) == 0 && ::stat(DatFileName.c_str(), &St) == 0;
  if (Both && !Load()) {
    Reset();
    LogIfEnabled("Fingerprint cache " + IdxFileName + " cannot be read and starts empty: " + FLoadError);
  } else if (FDroppedEntries > 0) {
    LogIfEnabled("Fingerprint cache " + IdxFileName + ": dropped " + std::to_string(FDroppedEntries) +
                 " of " + std::to_string(FDroppedEntries + Index.size()) +
                 " entries whose records are damaged; the others are kept");
  }
  if (Index.empty()) MakeFolder(FolderOf(DatFileName));
}

namespace {

// "an older version (2)", "a newer version (4)".
std::string OtherVersion(std::int32_t Found) {
  return std::string(Found < CacheVersion ? "an older" : "a newer") + " version (" + std::to_string(Found) +
         ")";
}

}  // namespace

bool TStorage::KnownVersion(std::int32_t Found, const char* File) {
  if (Found == CacheVersion) return true;
  // A small number is another version's; anything else is damage.
  FOtherVersion = Found >= 1 && Found < 100 ? Found : 0;
  FLoadError = std::string("the ") + File + " file is " +
               (FOtherVersion ? "of " + OtherVersion(Found) + "; this program reads version "
                              : std::string("not of version ")) +
               std::to_string(CacheVersion);
  return false;
}

bool TStorage::Load() {
  auto Fail = [this](const std::string& Why) {
    FLoadError = Why;
    return false;
  };
  // Readers share the lock that Save takes, so they never see one file of a pair being replaced.
  const std::string Folder = FolderOf(DatFileName);
  TFd Lock(::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (Lock.Valid())
    while (::flock(Lock.Get(), LOCK_SH) != 0 && errno == EINTR) {
    }
  TByteStream Idx;
  if (!ReadWholeFile(IdxFileName, Idx, FLoadError)) return false;
  if (Idx.empty()) return true;  // a new cache: the window's check leaves an empty index file
  if (Idx.size() < 8) return Fail("the index file is too short");
  if (!KnownVersion(GetLE<std::int32_t>(Idx.data()), "index")) return false;
  const std::int32_t Count = GetLE<std::int32_t>(Idx.data() + 4);
  // Every entry takes at least its length field and its offset.
  if (Count < 0 || static_cast<std::uint64_t>(Count) > (Idx.size() - 8) / 12)
    return Fail("the index file's entry count does not fit the file");
  if (Count == 0) return true;

  TFd Dat(::open(DatFileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));  // as ReadWholeFile
  struct stat St {};
  std::uint8_t Version[4];
  if (!Dat.Valid() || ::fstat(Dat.Get(), &St) != 0) return Fail(DatFileName + ": " + ErrnoText(errno));
  if (!S_ISREG(St.st_mode)) return Fail(DatFileName + ": not a regular file");
  if (St.st_size < 4 || !ReadAt(Dat.Get(), Version, 4, 0)) return Fail("the record file is too short");
  if (!KnownVersion(GetLE<std::int32_t>(Version), "record")) return false;

  std::vector<TIndexEntry> Entries;
  if (!ParseIndex(Idx, Count, Entries)) return false;
  // Records are fixed-size: whole ones stand before a cut, and an entry whose record is out of range,
  // cut, shared with another entry or implausible is dropped alone; the others keep their fingerprints.
  const std::uint64_t Records = static_cast<std::uint64_t>(St.st_size - 4) / CacheRecordSize;
  if (Records > FPrints.max_size() / 2) return Fail(DatFileName + ": too large to load");
  std::vector<std::uint8_t> Users(static_cast<std::size_t>(Records));
  for (TIndexEntry& E : Entries) {
    const bool InRange = E.Offset >= 4 && (E.Offset - 4) % CacheRecordSize == 0 &&
                         static_cast<std::uint64_t>(E.Offset - 4) / CacheRecordSize < Records;
    if (!InRange)
      E.Offset = -1;
    else if (Users[static_cast<std::size_t>((E.Offset - 4) / CacheRecordSize)] < 2)
      ++Users[static_cast<std::size_t>((E.Offset - 4) / CacheRecordSize)];
  }
  std::vector<THashImage> Headers;
  FLoadedDat = std::move(Dat);  // kept open: damaged records are copied from it on Save
  try {
    ReadRecords(Records, Users, Headers);
  } catch (const std::bad_alloc&) {
    return Fail(DatFileName + ": not enough memory to load it");
  }
  if (!FLoadError.empty()) return false;
  Index.reserve(Entries.size());
  for (const TIndexEntry& E : Entries) {
    if (E.Offset < 0 || Users[static_cast<std::size_t>((E.Offset - 4) / CacheRecordSize)] != 1) continue;
    const THashImage& Entry = Headers[static_cast<std::size_t>((E.Offset - 4) / CacheRecordSize)];
    if (!PlausibleHeader(Entry)) continue;
    auto [It, Added] = Index.emplace(KeyFromUtf16(Idx.data() + E.KeyAt, E.KeyUnits), Entry);
    if (Added) FKeyOrder.push_back(&*It);  // of one key stored twice the first stands
  }
  std::vector<THashImage>().swap(Headers);
  FDroppedEntries = Entries.size() - FKeyOrder.size();
  if (!Entries.empty() && FKeyOrder.empty()) return Fail("no index entry names a whole record");
  // The files on disk hold exactly what is loaded only when nothing was dropped or left over.
  FOnDisk = Entries.size() == static_cast<std::size_t>(Count) && FDroppedEntries == 0 &&
            static_cast<std::uint64_t>(St.st_size) == 4 + Records * CacheRecordSize &&
            Records == FKeyOrder.size();
  if (!FOnDisk) CompactRecords();
  return true;
}

void TStorage::ReadRecords(std::uint64_t Records, const std::vector<std::uint8_t>& Users,
                           std::vector<THashImage>& Headers) {
  // In file order, a chunk at a time: only the compact form of each record stays in memory.
  Headers.resize(static_cast<std::size_t>(Records));
  FPrints.resize(static_cast<std::size_t>(Records));
  // No larger than the records: a small cache is loaded without a large buffer.
  TByteStream Chunk(static_cast<std::size_t>(std::min<std::uint64_t>(Records, RecordsPerChunk)) *
                    CacheRecordSize);
  for (std::size_t First = 0; First < Records; First += RecordsPerChunk) {
    const std::size_t Count =
        static_cast<std::size_t>(std::min<std::uint64_t>(RecordsPerChunk, Records - First));
    const std::int64_t At = 4 + static_cast<std::int64_t>(First) * CacheRecordSize;
    errno = 0;
    if (!ReadAt(FLoadedDat.Get(), Chunk.data(), Count * CacheRecordSize, At)) {
      FLoadError = DatFileName + ": " + (errno ? ErrnoText(errno) : std::string("file shrank while read"));
      return;
    }
    for (std::size_t k = First; k < First + Count; ++k) {
      if (Users[k] != 1) continue;
      const std::uint8_t* Record = Chunk.data() + (k - First) * CacheRecordSize;
      THashImage& Entry = Headers[k];
      Entry.Offset = 4 + static_cast<std::int64_t>(k) * CacheRecordSize;
      Entry.FingerPrintPos = Entry.Offset + CacheHeaderSize;
      GetHeader(Record, Entry);
      const auto Stream = std::span<const std::uint8_t, FingerPrintStreamSize>(Record + CacheHeaderSize,
                                                                               FingerPrintStreamSize);
      if (!FPrints[k].LoadFromBytes(Stream)) FLateRecords[k] = Entry.FingerPrintPos;
    }
  }
}

bool TStorage::ParseIndex(const TByteStream& Idx, std::int32_t Count, std::vector<TIndexEntry>& Entries) {
  Entries.reserve(static_cast<std::size_t>(Count));
  std::size_t Pos = 8;
  for (std::int32_t i = 0; i < Count; ++i) {
    if (Idx.size() - Pos < 12) {
      FLoadError = "the index file ends inside an entry";
      return false;
    }
    const std::uint32_t L = GetLE<std::uint32_t>(Idx.data() + Pos);
    if (L % 2 != 0 || L > Idx.size() - Pos - 12) {
      FLoadError = "an index entry has a bad key length";
      return false;
    }
    // An empty key names no file: it is read past and kept nowhere.
    if (L > 0) Entries.push_back({Pos + 4, L / 2, GetLE<std::int64_t>(Idx.data() + Pos + 4 + L)});
    Pos += 12 + L;
  }
  if (Pos != Idx.size()) {
    FLoadError = "the index file has bytes after its last entry";
    return false;
  }
  return true;
}

void TStorage::CompactRecords() {
  // The kept records move down over the dropped ones, in file order, so each lands at or before
  // where it stood; the cut tail and the records no entry names go.
  std::vector<THashImage*> ByOffset;
  ByOffset.reserve(FKeyOrder.size());
  for (auto& Item : Index) ByOffset.push_back(&Item.second);
  std::sort(ByOffset.begin(), ByOffset.end(),
            [](const THashImage* A, const THashImage* B) { return A->Offset < B->Offset; });
  std::unordered_map<std::size_t, std::int64_t> Late;
  for (std::size_t Next = 0; Next < ByOffset.size(); ++Next) {
    THashImage& Entry = *ByOffset[Next];
    const std::size_t Was = RecordOf(Entry);
    if (Was != Next) FPrints[Next] = FPrints[Was];
    if (const auto It = FLateRecords.find(Was); It != FLateRecords.end()) Late[Next] = It->second;
    Entry.Offset = 4 + static_cast<std::int64_t>(Next) * CacheRecordSize;
    Entry.FingerPrintPos = Entry.Offset + CacheHeaderSize;
  }
  FPrints.resize(ByOffset.size());
  FPrints.shrink_to_fit();
  FLateRecords = std::move(Late);
}

THashImage* TStorage::Lookup(const std::string& Key) {
  auto It = Index.find(Key);
  return It == Index.end() ? nullptr : &It->second;
}

bool TStorage::ReadFingerPrint(TDImage& Image) {
  const THashImage* Entry = Lookup(Image.GetDisplayFullName());
  if (!Entry) return false;
  const TCompactFingerPrint& Print = FPrints[RecordOf(*Entry)];
  // A damaged fingerprint must never match anything, nor stay in the record.
  *Image.FingerPrint = Print.Valid() ? Print : TCompactFingerPrint();
  return Print.Valid();
}

bool TStorage::Fetch(TDImage& Image) {
  const THashImage* Entry = Lookup(Image.GetDisplayFullName());
  if (!Entry || Entry->Size != Image.Size ||
      CompareFileTimes(Entry->LastWriteTime, Image.LastWriteTime) != 0 || !PlausibleHeader(*Entry) ||
      !ReadFingerPrint(Image))
    return false;
  Image.Channels = Entry->Channels;
  Image.BitRate = Entry->BitRate;
  Image.SampleRate = Entry->SampleRate;
  Image.Duration = Entry->Duration;
  Image.BitsPerSample = Entry->BitsPerSample;
  return true;
}

bool TStorage::Store(const TDImage& Image) {
  try {
    const std::string Key = Image.GetDisplayFullName();
    if (Key.empty()) return false;
    THashImage* Entry = Lookup(Key);
    FOnDisk = false;
    if (Entry) {
      CopyProperties(Image, *Entry);
      FPrints[RecordOf(*Entry)] = *Image.FingerPrint;
      FLateRecords.erase(RecordOf(*Entry));
      return true;
    }
    THashImage Added;
    Added.Offset = DatSize();
    Added.FingerPrintPos = Added.Offset + CacheHeaderSize;
    CopyProperties(Image, Added);
    FPrints.push_back(*Image.FingerPrint);
    try {
      auto It = Index.emplace(Key, Added).first;
      FKeyOrder.push_back(&*It);
    } catch (...) {
      Index.erase(Key);
      FPrints.pop_back();
      throw;
    }
    return true;
  } catch (const std::exception& E) {
    LogIfEnabled(std::string("Cannot store in the fingerprint cache: ") + E.what());
    return false;
  }
}

std::string TStorage::FreeDamagedSuffix() const {
  // An earlier damaged pair stays as it was kept: the next one takes the first suffix both files lack.
  for (int n = 1;; ++n) {
    const std::string Suffix = n == 1 ? std::string(".damaged") : "." + std::to_string(n) + ".damaged";
    if (!PathTaken(IdxFileName + Suffix) && !PathTaken(DatFileName + Suffix)) return Suffix;
    if (n == 10000) throw ECacheError("Too many damaged copies of the cache " + IdxFileName + " are kept");
  }
}

void TStorage::WriteRecords(const TByteSink& Put) {
  std::vector<THashImage*> ByRecord(FPrints.size());
  for (auto& Item : Index) ByRecord[RecordOf(Item.second)] = &Item.second;
  TChunkWriter Out(Put);
  PutLE<std::int32_t>(Out.Extend(4), DatVersion);
  for (std::size_t k = 0; k < ByRecord.size(); ++k) {
    std::uint8_t* Record = Out.Extend(CacheRecordSize);
    PutHeader(Record, *ByRecord[k]);
    const auto Stream =
        std::span<std::uint8_t, FingerPrintStreamSize>(Record + CacheHeaderSize, FingerPrintStreamSize);
    const auto Late = FLateRecords.find(k);
    if (Late == FLateRecords.end()) {
      FPrints[k].SaveToBytes(Stream);
    } else if (!ReadAt(FLoadedDat.Get(), Stream.data(), FingerPrintStreamSize, Late->second)) {
      // The record file changed under the cache since it was loaded: the record keeps its entry with
      // no fingerprint, a miss like the damaged one it was.
      LogIfEnabled("Fingerprint cache " + DatFileName + ": a damaged record could not be read again");
      FLateRecords.erase(Late);
      FPrints[k] = TCompactFingerPrint();
      FPrints[k].SaveToBytes(Stream);
    }
  }
  Out.Flush();
}

void TStorage::WriteIndex(const TByteSink& Put) const {
  TChunkWriter Out(Put);
  PutLE<std::int32_t>(Out.Extend(4), IdxVersion);
  PutLE<std::int32_t>(Out.Extend(4), static_cast<std::int32_t>(FKeyOrder.size()));
  for (const auto* Item : FKeyOrder) {
    Out.Extend(0);  // a chunk that is full is written first
    TByteStream& Buffer = Out.Buffer();
    const std::size_t At = Buffer.size();
    AppendLE<std::uint32_t>(Buffer, 0);
    AppendKeyUtf16(Buffer, Item->first);
    PutLE<std::uint32_t>(Buffer.data() + At, static_cast<std::uint32_t>(Buffer.size() - At - 4));
    AppendLE<std::int64_t>(Buffer, Item->second.Offset);
  }
  Out.Flush();
}

void TStorage::Save() {
  // A cache that only answered look-ups is left as it is: a warm rescan writes nothing.
  if (FOnDisk && FLoadError.empty()) return;
  // Two running copies must not interleave their writes: one lock on the cache folder.
  const std::string Folder = FolderOf(DatFileName);
  TFd Lock(::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!Lock.Valid()) throw ECacheError("Cannot open the cache folder " + Folder + ": " + ErrnoText(errno));
  while (::flock(Lock.Get(), LOCK_EX) != 0)
    if (errno != EINTR) throw ECacheError("Cannot lock the cache folder " + Folder + ": " + ErrnoText(errno));
  // A damaged pair is kept aside rather than silently overwritten.
  if (!FLoadError.empty()) {
    const std::string Suffix = FreeDamagedSuffix();
    for (const std::string* Name : {&DatFileName, &IdxFileName})
      if (!MoveAside(*Name, *Name + Suffix))
        throw ECacheError("Cannot keep the damaged cache file " + *Name + " aside: " + ErrnoText(errno));
    // Told also where the log is off (its default): the user's fingerprints start again.
    LogAndTell((FOtherVersion ? "Fingerprint cache of " + OtherVersion(FOtherVersion)
                              : std::string("Damaged fingerprint cache")) +
               " kept as " + IdxFileName + Suffix + " and " + DatFileName + Suffix);
    FLoadError.clear();
    FOtherVersion = 0;
  }
  // Records first: an index that is new or old never points past the records beside it. The index
  // is made from the entries held, so it always matches the records written with it.
  ReplaceFile(DatFileName, [this](const TByteSink& Put) { WriteRecords(Put); });
  ReplaceFile(IdxFileName, [this](const TByteSink& Put) { WriteIndex(Put); });
  FOnDisk = true;
}

std::unique_ptr<TStorage> Cache;
std::mutex CacheLock;

void FreeCache() {
  std::lock_guard Guard(CacheLock);
  Cache.reset();
}

bool CheckCacheFile(const std::string& CacheName, std::string* ErrorText) {
  std::string Path;
  int Error = 0;
  try {
    Path = CacheFilePath(Settings ? Settings->CacheFolder : std::string(), CacheName, ".idx");
    // An existing index is opened for writing, a missing one created empty; nothing is truncated.
    const int Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (Fd >= 0) {
      ::close(Fd);
      return true;
    }
    Error = errno;
  } catch (const ECacheError& E) {
    Path = E.what();
    Error = EINVAL;
  }
  // What is wrong with the folder, in the C library's words ("Permission denied").
  const std::string Text =
      "Cannot create cache: \r\n" + Path + "\r\n" +
      "Please go to Options and set a valid path and make sure that the user account used to "
      "start Vorelane has sufficient privileges to write in it." +
      "\r\n\r\n" + std::strerror(Error);
  if (ErrorText)
    *ErrorText = Text;
  else
    ShowErrorBox(Text);
  return false;
}
