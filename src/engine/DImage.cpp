/*
 * Keeps one scanned file's record: its name split from its folder, the lowercased extension, the
 * UTF-16 name and path lengths, and its similarity as the find mode reads it. HashBlocks reads and
 * hashes blocks lazily and in order, caching each block's hash and chained CRC. IsIdentical walks
 * two records of equal size until a block differs or both end. TDGroup finds records by pointer.
 */
#include "engine/DImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "engine/CRC32.h"
#include "engine/FindFile.h"
#include "engine/FingerPrint.h"
#include "engine/MemPools.h"
#include "engine/SettingsUnit.h"
#include "engine/SuperFastHash.h"
#include "engine/Log.h"
#include "engine/KVUtils.h"

// Block 0 has FirstBlockSize bytes and every later one BlockSize, so block 2 starts at
// FirstBlockSize + BlockSize; indices at or below zero fall on block 0.
std::int64_t BlockOffset(std::int64_t BlockIndex) {
  return BlockIndex <= 0 ? 0 : FirstBlockSize + (BlockIndex - 1) * BlockSize;
}

std::int64_t BlockLength(std::int64_t BlockIndex) { return BlockIndex <= 0 ? FirstBlockSize : BlockSize; }

namespace {

// Length in UTF-16 units, as the name- and path-length rules count characters.
std::int16_t Utf16Length(const std::string& Text) {
  std::size_t Units = 0;
  for (unsigned char c : Text)
    if ((c & 0xC0) != 0x80) Units += c >= 0xF0 ? 2 : 1;
  return static_cast<std::int16_t>(std::min<std::size_t>(Units, std::numeric_limits<std::int16_t>::max()));
}

std::string WithTrailingSlash(const std::string& Folder) {
  return !Folder.empty() && Folder.back() == '/' ? Folder : Folder + '/';
}

// Closes the file and hands the buffer back on every path.
struct TBlockReader {
  int Fd = -1;
  TByteArrayPool& Pool;
  std::uint8_t* Buffer = nullptr;
  explicit TBlockReader(TByteArrayPool& P) : Pool(P) {}
  ~TBlockReader() {
    if (Buffer) Pool.Release(Buffer);
    if (Fd >= 0) ::close(Fd);
  }
};

bool ReadFully(int Fd, std::uint8_t* Buffer, std::int64_t Length, std::int64_t Offset) {
  while (Length > 0) {
    // pread reads at Offset without moving the file position; an interrupted call is retried,
    // while an error or an early end of file fails the read.
    const ssize_t n = ::pread(Fd, Buffer, static_cast<std::size_t>(Length), Offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Buffer += n;
    Length -= n;
    Offset += n;
  }
  return true;
}

}  // namespace

TDImage::TDImage(const std::string& Folder, const std::string& Name, std::int64_t Size, FILETIME LastWriteTime,
                 FILETIME CreationTime, FILETIME LastAccessTime)
    : Size(Size),
      LastWriteTime(LastWriteTime),
      CreationTime(CreationTime),
      LastAccessTime(LastAccessTime),
      FingerPrint(std::make_unique<TFingerPrint>()),
      Name(Name),
      Folder(WithTrailingSlash(Folder)) {
  SplitName();
}

TDImage::TDImage(const std::string& Folder, const TSearchRec& SearchRec)
    : TDImage(Folder, SearchRec.Name, SearchRec.Size, UInt64ToFileTime(SearchRec.LastWriteTime),
              UInt64ToFileTime(SearchRec.CreationTime), UInt64ToFileTime(SearchRec.LastAccessTime)) {
  Device = SearchRec.Dev;
  Inode = SearchRec.Ino;
}

TDImage::~TDImage() = default;

void TDImage::SplitName() {
  // The extension runs from Name's last dot and keeps it, ASCII letters lowercased: "Song.MP3"
  // gives ".mp3", a name without a dot gives none.
  const std::size_t Dot = Name.rfind('.');
  Ext = Dot == std::string::npos ? std::string() : Name.substr(Dot);
  for (char& c : Ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  NameLength = Utf16Length(Name);
  PathLength = Utf16Length(Folder);
}

std::string TDImage::GetFullName() const { return Folder + Name; }

std::string TDImage::GetDisplayFolder() const { return StripLongPathPrefix(Folder); }

std::string TDImage::GetDisplayFullName() const { return GetDisplayFolder() + Name; }

void TDImage::SetFullName(const std::string& FileName) {
  const std::size_t Slash = FileName.rfind('/');
  // Split at the last slash, which stays with Folder; with no slash the whole string is the name
  // and Folder is empty, not "/" as the constructor would make it.
  Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
  Folder = Slash == std::string::npos ? std::string() : FileName.substr(0, Slash + 1);
  SplitName();
}

float TDImage::GetSimilarity() const {
  return Settings ? GetSimilarity(Settings->FindMode, Settings->TagTypes) : Similarity;
}

float TDImage::GetSimilarity(std::int32_t FindMode, std::int32_t TagTypes) const {
  // Tag mode (3) takes the lowest similarity among the tags TagTypes selects: bits 2 and 4 with
  // artist 0.9 and album 0.8 give 0.8; no selected bit gives 0.
  if (FindMode != 3) return Similarity;
  const std::pair<std::int32_t, float> Tags[] = {
      {2, ArtistSimilarity}, {4, AlbumSimilarity}, {1, TitleSimilarity}, {8, GenreSimilarity}};
  float Value = 1.0f;
  bool Any = false;
  for (const auto& [Bit, TagValue] : Tags)
    if (TagTypes & Bit) {
      Any = true;
      Value = std::min(Value, TagValue);
    }
  return Any ? Value : 0.0f;
}

TBlockResult TDImage::HashBlocks(TByteArrayPool& Pool, std::int64_t BlockIndex) {
  // An empty file counts as hashed with no blocks, a block starting at or past Size is PastEnd,
  // and cached blocks need no read.
  if (Size <= 0) return TBlockResult::Ready;
  BlockIndex = std::max<std::int64_t>(BlockIndex, 0);
  if (BlockOffset(BlockIndex) >= Size) return TBlockResult::PastEnd;
  if (BlockIndex < static_cast<std::int64_t>(BlockHashes.size())) return TBlockResult::Ready;

  TBlockReader Reader(Pool);
  Reader.Fd = ::open(GetFullName().c_str(), O_RDONLY | O_CLOEXEC);
  if (Reader.Fd < 0) return TBlockResult::ReadError;
  // A file that changed size since it was listed is no longer the file the scan saw.
  struct stat St{};
  if (::fstat(Reader.Fd, &St) != 0 || St.st_size != Size) return TBlockResult::ReadError;
  Reader.Buffer = static_cast<std::uint8_t*>(Pool.Acquire());
  if (!Reader.Buffer) return TBlockResult::ReadError;

  // Missing blocks are read in order up to BlockIndex because each CRC is seeded with the previous
  // block's, so it covers every byte up to its block's end; the last block is cut to the bytes
  // left.
  for (auto i = static_cast<std::int64_t>(BlockHashes.size()); i <= BlockIndex; ++i) {
    const std::int64_t Offset = BlockOffset(i);
    const std::int64_t Length = std::min(BlockLength(i), Size - Offset);
    if (!ReadFully(Reader.Fd, Reader.Buffer, Length, Offset)) return TBlockResult::ReadError;
    const auto n = static_cast<std::uint32_t>(Length);
    const std::uint32_t Seed = i == 0 ? 32768u : BlockCRCs.back();
    BlockHashes.push_back(SuperFastHash(Reader.Buffer, n));
    BlockCRCs.push_back(CRC32C(Seed, Reader.Buffer, n));
  }
  return TBlockResult::Ready;
}

bool TDImage::IsIdentical(TDImage& Other, TByteArrayPool& Pool) {
  if (Size != Other.Size) return false;
  if (Size <= 0) return true;
  // Hashing is lazy and cached, so files differing early read only their first blocks and a record
  // compared again reuses its hashes. When this record's block fails, the other's is not read and
  // this one is logged.
  for (std::int64_t i = 0;; ++i) {
    TBlockResult Mine = HashBlocks(Pool, i);
    if (Mine == TBlockResult::PastEnd) return true;  // same size: both are at their end
    TBlockResult Theirs = Mine == TBlockResult::Ready ? Other.HashBlocks(Pool, i) : Mine;
    if (Theirs != TBlockResult::Ready) {
      const TDImage& Failed = Mine != TBlockResult::Ready ? *this : Other;
      LogIfEnabled("Cannot read " + Failed.GetDisplayFullName() + " while comparing content: not identical");
      return false;
    }
    if (BlockHashes[i] != Other.BlockHashes[i] || BlockCRCs[i] != Other.BlockCRCs[i]) return false;
  }
}

std::int32_t TDGroup::IndexOf(const TDImage* Image) const {
  auto It = std::find(Items.begin(), Items.end(), Image);
  return It == Items.end() ? -1 : static_cast<std::int32_t>(It - Items.begin());
}

bool TDGroup::Remove(const TDImage* Image) {
  auto It = std::find(Items.begin(), Items.end(), Image);
  if (It == Items.end()) return false;
  Items.erase(It);
  return true;
}
