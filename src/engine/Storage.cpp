#include "engine/Storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "engine/DImage.h"
#include "engine/FingerPrint.h"
#include "engine/Log.h"
#include "engine/SettingsUnit.h"
#include "engine/TextFiles.h"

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

struct TFd {
  int Fd = -1;
  explicit TFd(int f) : Fd(f) {}
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
};

std::string ErrnoText(int Error) { return std::strerror(Error); }

// The whole file, or false with the reason.
bool ReadWholeFile(const std::string& Path, TByteStream& Out, std::string& Error) {
  // Not blocking: a pipe in a cache file's place would wait for a writer that never comes.
  TFd File(::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat St{};
  if (File.Fd < 0 || ::fstat(File.Fd, &St) != 0) {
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
    const ssize_t n = ::read(File.Fd, Out.data() + Done, Out.size() - Done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Error = Path + ": " + (n < 0 ? ErrnoText(errno) : std::string("file shrank while read"));
      return false;
    }
    Done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes Data beside Path and renames it over Path, so a failed write leaves the old file whole.
void ReplaceFile(const std::string& Path, const TByteStream& Data) {
  try {
    WriteFileAtomically(Path, std::string_view(reinterpret_cast<const char*>(Data.data()), Data.size()));
  } catch (const std::runtime_error& E) {
    throw ECacheError(E.what());
  }
}

bool PathTaken(const std::string& Path) {
  struct stat St{};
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

std::string FolderOf(const std::string& Path) {
  const std::size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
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

bool IsValidCacheName(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string::npos &&
         Name.find('\0') == std::string::npos;
}

std::string CacheFilePath(const std::string& CacheFolder, const std::string& Name, const std::string& Ext) {
  if (!IsValidCacheName(Name))
    throw ECacheError("Invalid cache name \"" + Name + "\": a cache name must be a single file name");
  if (CacheFolder.empty()) throw ECacheError("No cache folder is set");
  std::string Path = CacheFolder;
  if (Path.back() != '/') Path += '/';
  return Path + Name + Ext;
}

TStorage::TStorage(const std::string& Name) {
  if (CommandLineMode) {
    const std::string Folder = FolderOf(Name);
    if (Folder.empty()) throw ECacheError("The cache path " + Name + " has no folder part");
    MakeFolder(Folder);
    std::string Stem = Name.substr(Folder.size());
    const std::size_t Dot = Stem.rfind('.');
    if (Dot != std::string::npos && Dot > 0) Stem.resize(Dot);
    IdxFileName = CacheFilePath(Folder, Stem, ".idx");
    DatFileName = CacheFilePath(Folder, Stem, ".dat");
  } else {
    const std::string Folder = Settings ? Settings->CacheFolder : std::string();
    IdxFileName = CacheFilePath(Folder, Name, ".idx");
    DatFileName = CacheFilePath(Folder, Name, ".dat");
  }
  Open();
}

TStorage::TStorage(const std::string& CacheFolder, const std::string& Name)
    : IdxFileName(CacheFilePath(CacheFolder, Name, ".idx")), DatFileName(CacheFilePath(CacheFolder, Name, ".dat")) {
  Open();
}

TStorage::~TStorage() = default;

void TStorage::Reset() {
  FDroppedEntries = 0;
  Index.clear();
  KeyOrder.clear();
  FOnDisk = false;
  IdxStream.clear();
  AppendLE<std::int32_t>(IdxStream, CacheVersion);
  AppendLE<std::int32_t>(IdxStream, 0);
  DatStream.clear();
  AppendLE<std::int32_t>(DatStream, CacheVersion);
}

void TStorage::Open() {
  Reset();
  struct stat St{};
  const bool Both = ::stat(IdxFileName.c_str(), &St) == 0 && ::stat(DatFileName.c_str(), &St) == 0;
  if (Both && !Load()) {
    Reset();
    LogIfEnabled("Fingerprint cache " + IdxFileName + " is damaged and starts empty: " + FLoadError);
  } else if (FDroppedEntries > 0) {
    LogIfEnabled("Fingerprint cache " + IdxFileName + ": dropped " + std::to_string(FDroppedEntries) +
                 " of " + std::to_string(FDroppedEntries + Index.size()) +
                 " entries whose records are damaged; the others are kept");
  }
  if (Index.empty()) MakeFolder(FolderOf(DatFileName));
}

bool TStorage::Load() {
  auto Fail = [this](const std::string& Why) {
    FLoadError = Why;
    return false;
  };
  // Readers share the lock that Save takes, so they never see one file of a pair being replaced.
  const std::string Folder = FolderOf(DatFileName);
  TFd Lock(::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (Lock.Fd >= 0)
    while (::flock(Lock.Fd, LOCK_SH) != 0 && errno == EINTR) {
    }
  TByteStream Idx;
  if (!ReadWholeFile(IdxFileName, Idx, FLoadError)) return false;
  if (Idx.empty()) return true;  // a new cache: the window's check leaves an empty index file
  if (Idx.size() < 8) return Fail("the index file is too short");
  if (GetLE<std::int32_t>(Idx.data()) != CacheVersion) return Fail("the index file is not of version 3");
  const std::int32_t Count = GetLE<std::int32_t>(Idx.data() + 4);
  // Every entry takes at least its length field and its offset.
  if (Count < 0 || static_cast<std::uint64_t>(Count) > (Idx.size() - 8) / 12)
    return Fail("the index file's entry count does not fit the file");
  if (Count == 0) return true;

  TByteStream Dat;
  if (!ReadWholeFile(DatFileName, Dat, FLoadError)) return false;
  if (Dat.size() < 4 || GetLE<std::int32_t>(Dat.data()) != CacheVersion)
    return Fail("the record file is not of version 3");

  std::vector<TIndexEntry> Entries;
  if (!ParseIndex(Idx, Count, Entries)) return false;
  // Records are fixed-size: whole ones stand before a cut, and an entry whose record is out of range,
  // cut, shared with another entry or implausible is dropped alone; the others keep their fingerprints.
  const std::uint64_t Records = (Dat.size() - 4) / CacheRecordSize;
  std::vector<std::uint8_t> Users(Records);
  for (TIndexEntry& E : Entries) {
    const bool InRange = E.Offset >= 4 && (E.Offset - 4) % CacheRecordSize == 0 &&
                         static_cast<std::uint64_t>(E.Offset - 4) / CacheRecordSize < Records;
    if (!InRange)
      E.Offset = -1;
    else if (Users[static_cast<std::size_t>((E.Offset - 4) / CacheRecordSize)] < 2)
      ++Users[static_cast<std::size_t>((E.Offset - 4) / CacheRecordSize)];
  }
  Index.reserve(Entries.size());
  for (const TIndexEntry& E : Entries) {
    if (E.Offset < 0 || Users[static_cast<std::size_t>((E.Offset - 4) / CacheRecordSize)] != 1) continue;
    THashImage Entry;
    Entry.Offset = E.Offset;
    Entry.FingerPrintPos = E.Offset + CacheHeaderSize;
    GetHeader(Dat.data() + E.Offset, Entry);
    if (!PlausibleHeader(Entry)) continue;
    auto [It, Added] = Index.emplace(KeyFromUtf16(Idx.data() + E.KeyAt, E.KeyUnits), Entry);
    if (Added) KeyOrder.push_back(&*It);  // of one key stored twice the first stands
  }
  FDroppedEntries = Entries.size() - KeyOrder.size();
  if (!Entries.empty() && KeyOrder.empty()) return Fail("no index entry names a whole record");
  DatStream = std::move(Dat);
  // The files on disk hold exactly what is loaded only when nothing was dropped or left over.
  FOnDisk = Entries.size() == static_cast<std::size_t>(Count) && FDroppedEntries == 0 &&
            DatStream.size() == 4 + Records * CacheRecordSize && Records == KeyOrder.size();
  if (!FOnDisk) CompactRecords();
  IdxStream = std::move(Idx);
  return true;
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
  ByOffset.reserve(KeyOrder.size());
  for (auto& Item : Index) ByOffset.push_back(&Item.second);
  std::sort(ByOffset.begin(), ByOffset.end(),
            [](const THashImage* A, const THashImage* B) { return A->Offset < B->Offset; });
  std::int64_t Next = 4;
  for (THashImage* Entry : ByOffset) {
    if (Entry->Offset != Next)
      std::memmove(DatStream.data() + Next, DatStream.data() + Entry->Offset,
                   static_cast<std::size_t>(CacheRecordSize));
    Entry->Offset = Next;
    Entry->FingerPrintPos = Next + CacheHeaderSize;
    Next += CacheRecordSize;
  }
  DatStream.resize(static_cast<std::size_t>(Next));
}

THashImage* TStorage::Lookup(const std::string& Key) {
  auto It = Index.find(Key);
  return It == Index.end() ? nullptr : &It->second;
}

bool TStorage::ReadFingerPrint(TDImage& Image) {
  const THashImage* Entry = Lookup(Image.GetDisplayFullName());
  if (!Entry) return false;
  TFingerPrint& Print = *Image.FingerPrint;
  Print.LoadFromBytes(std::span<const std::uint8_t, FingerPrintStreamSize>(
      DatStream.data() + Entry->FingerPrintPos, FingerPrintStreamSize));
  if (Print.Valid()) return true;
  // A damaged fingerprint must never match anything, nor stay in the record.
  Print = TFingerPrint();
  return false;
}

bool TStorage::Fetch(TDImage& Image) {
  const THashImage* Entry = Lookup(Image.GetDisplayFullName());
  if (!Entry || Entry->Size != Image.Size || CompareFileTimes(Entry->LastWriteTime, Image.LastWriteTime) != 0 ||
      !PlausibleHeader(*Entry) || !ReadFingerPrint(Image))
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
    THashImage Added;
    if (!Entry) {
      Entry = &Added;
      Entry->Offset = static_cast<std::int64_t>(DatStream.size());
      Entry->FingerPrintPos = Entry->Offset + CacheHeaderSize;
      DatStream.resize(DatStream.size() + CacheRecordSize);
    }
    CopyProperties(Image, *Entry);
    std::uint8_t* p = DatStream.data() + Entry->Offset;
    PutHeader(p, *Entry);
    Image.FingerPrint->SaveToBytes(std::span<std::uint8_t, FingerPrintStreamSize>(p + CacheHeaderSize, FingerPrintStreamSize));
    if (Entry == &Added) {
      auto It = Index.emplace(Key, Added).first;
      KeyOrder.push_back(&*It);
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

void TStorage::Save() {
  // A cache that only answered look-ups is left as it is: a warm rescan writes nothing.
  if (FOnDisk && FLoadError.empty()) return;
  // The index is rebuilt from the entries held, so it always matches the records written with it.
  IdxStream.clear();
  AppendLE<std::int32_t>(IdxStream, IdxVersion);
  AppendLE<std::int32_t>(IdxStream, static_cast<std::int32_t>(KeyOrder.size()));
  for (const auto* Item : KeyOrder) {
    const std::size_t At = IdxStream.size();
    AppendLE<std::uint32_t>(IdxStream, 0);
    AppendKeyUtf16(IdxStream, Item->first);
    PutLE<std::uint32_t>(IdxStream.data() + At, static_cast<std::uint32_t>(IdxStream.size() - At - 4));
    AppendLE<std::int64_t>(IdxStream, Item->second.Offset);
  }
  PutLE<std::int32_t>(DatStream.data(), DatVersion);

  // Two running copies must not interleave their writes: one lock on the cache folder.
  const std::string Folder = FolderOf(DatFileName);
  TFd Lock(::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (Lock.Fd < 0) throw ECacheError("Cannot open the cache folder " + Folder + ": " + ErrnoText(errno));
  while (::flock(Lock.Fd, LOCK_EX) != 0)
    if (errno != EINTR) throw ECacheError("Cannot lock the cache folder " + Folder + ": " + ErrnoText(errno));
  // A damaged pair is kept aside rather than silently overwritten.
  if (!FLoadError.empty()) {
    const std::string Suffix = FreeDamagedSuffix();
    for (const std::string* Name : {&DatFileName, &IdxFileName})
      if (!MoveAside(*Name, *Name + Suffix))
        throw ECacheError("Cannot keep the damaged cache file " + *Name + " aside: " + ErrnoText(errno));
    LogIfEnabled("Damaged fingerprint cache kept as " + IdxFileName + Suffix);
    FLoadError.clear();
  }
  // Records first: an index that is new or old never points past the records beside it.
  ReplaceFile(DatFileName, DatStream);
  ReplaceFile(IdxFileName, IdxStream);
  FOnDisk = true;
}
