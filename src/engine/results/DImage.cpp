// File records' names and similarity, and the block-by-block hashing that proves two files identical.
#include "engine/results/DImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "engine/base/CRC32.h"
#include "engine/base/Files.h"
#include "engine/base/MemPools.h"
#include "engine/base/SuperFastHash.h"
#include "engine/base/Text.h"
#include "engine/collect/FindFile.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DFinder.h"
#include "engine/settings/Log.h"

std::int64_t BlockOffset(std::int64_t BlockIndex) {
  return BlockIndex <= 0 ? 0 : FirstBlockSize + (BlockIndex - 1) * BlockSize;
}

std::int64_t BlockLength(std::int64_t BlockIndex) { return BlockIndex <= 0 ? FirstBlockSize : BlockSize; }

namespace {

// Length in the UTF-16 units the program carries the text as (a byte that is not UTF-8 is one unit),
// as the name- and path-length rules count characters.
std::int16_t Utf16Length(const std::string& Text) {
  const std::size_t Units = Utf8ToUtf16(Text).size();
  return static_cast<std::int16_t>(std::min<std::size_t>(Units, std::numeric_limits<std::int16_t>::max()));
}

// Appends a "/" unless Folder ends in one: the folder is kept byte for byte, "a//" included.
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
    const ssize_t n = ::pread(Fd, Buffer, static_cast<std::size_t>(Length), Offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Buffer += n;
    Length -= n;
    Offset += n;
  }
  return true;
}

// Opens the file for reading its blocks; -1 when it cannot be opened or its size is no longer the one
// the scan saw (then it is no longer the file the scan listed).
int OpenListedFile(const TDImage& File) {
  const int Fd = ::open(File.GetFullName().c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return -1;
  struct stat St {};
  if (::fstat(Fd, &St) != 0 || St.st_size != File.Size) {
    ::close(Fd);
    return -1;
  }
  return Fd;
}

// Block BlockIndex of each of Files (all of one size), up to HashLaneCount side by side. Only a file
// that holds blocks 0..BlockIndex-1 and not that one is read, once however often it is named. A file
// that cannot be read is left as it is: HashBlocks meets the same failure when the comparison asks
// for the block, and reports it there.
void HashBlockOfEach(const std::vector<TDImage*>& Files, TByteArrayPool& Pool, std::int64_t BlockIndex) {
  if (Files.empty()) return;
  const std::int64_t Offset = BlockOffset(BlockIndex);
  const std::int64_t Length = std::min(BlockLength(BlockIndex), Files.front()->Size - Offset);
  std::uint8_t* Buffers[HashLaneCount] = {};
  int BufferCount = 0;
  while (BufferCount < HashLaneCount && (Buffers[BufferCount] = static_cast<std::uint8_t*>(Pool.Acquire())))
    ++BufferCount;
  std::size_t Next = 0;
  while (BufferCount > 0 && Next < Files.size()) {
    TDImage* Lanes[HashLaneCount];
    const std::uint8_t* Data[HashLaneCount];
    std::uint32_t Hashes[HashLaneCount], Crcs[HashLaneCount];
    int Count = 0;
    for (; Count < BufferCount && Next < Files.size(); ++Next) {
      TDImage* File = Files[Next];
      if (File->BlockHashes.size() != static_cast<std::size_t>(BlockIndex) ||
          std::find(Lanes, Lanes + Count, File) != Lanes + Count)
        continue;
      const int Fd = OpenListedFile(*File);
      if (Fd < 0) continue;
      const bool Read = ReadFully(Fd, Buffers[Count], Length, Offset);
      ::close(Fd);
      if (!Read) continue;
      Lanes[Count] = File;
      Data[Count] = Buffers[Count];
      Crcs[Count] = BlockIndex == 0 ? 32768u : File->BlockCRCs.back();
      ++Count;
    }
    HashBlockLanes(Data, static_cast<std::int32_t>(Length), Count, Hashes, Crcs);
    for (int I = 0; I < Count; ++I) {
      Lanes[I]->BlockHashes.push_back(Hashes[I]);
      Lanes[I]->BlockCRCs.push_back(Crcs[I]);
    }
  }
  for (int I = 0; I < BufferCount; ++I) Pool.Release(Buffers[I]);
}

}  // namespace

TDImage::TDImage(const std::string& Folder, const std::string& Name, std::int64_t Size,
                 FILETIME LastWriteTime, FILETIME CreationTime, FILETIME LastAccessTime)
    : Size(Size),
      LastWriteTime(LastWriteTime),
      CreationTime(CreationTime),
      LastAccessTime(LastAccessTime),
      FingerPrint(std::make_unique<TCompactFingerPrint>()),
      Name(Name),
      Folder(WithTrailingSlash(Folder)) {
  SplitName();
}

TDImage::TDImage(const std::string& Folder, const TSearchRec& SearchRec)
    : TDImage(Folder, SearchRec.Name, SearchRec.Size, UInt64ToFileTime(SearchRec.LastWriteTime),
              UInt64ToFileTime(SearchRec.CreationTime), UInt64ToFileTime(SearchRec.LastAccessTime)) {
  Device = SearchRec.Dev;
  Inode = SearchRec.Ino;
  ChangeTime = UInt64ToFileTime(SearchRec.ChangeTime);
  ListedThroughLink = SearchRec.IsLink;
}

TDImage::~TDImage() = default;

void TDImage::SplitName() {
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
  Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
  Folder = Slash == std::string::npos ? std::string() : FileName.substr(0, Slash + 1);
  SplitName();
}

float TDImage::GetSimilarity() const {
  // The method of the results, not the one chosen now: a score keeps its meaning after the scan.
  return Finder ? GetSimilarity(Finder->ResultFindMode, Finder->ResultTagTypes) : Similarity;
}

float TDImage::GetSimilarity(TFindMode FindMode, std::int32_t TagTypes) const {
  if (FindMode != fmSimilarTags) return Similarity;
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
  if (Size <= 0) return TBlockResult::Ready;
  BlockIndex = std::max<std::int64_t>(BlockIndex, 0);
  if (BlockOffset(BlockIndex) >= Size) return TBlockResult::PastEnd;
  if (BlockIndex < static_cast<std::int64_t>(BlockHashes.size())) return TBlockResult::Ready;

  TBlockReader Reader(Pool);
  Reader.Fd = OpenListedFile(*this);
  if (Reader.Fd < 0) return TBlockResult::ReadError;
  Reader.Buffer = static_cast<std::uint8_t*>(Pool.Acquire());
  if (!Reader.Buffer) return TBlockResult::ReadError;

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

void TDImage::HashAhead(const std::vector<TDImage*>& Others, TByteArrayPool& Pool, bool (*Stop)(void*),
                        void* Context) {
  if (Size <= 0) return;
  // Those of Others still equal to this record up to the current block.
  std::vector<TDImage*> Live;
  for (TDImage* Other : Others)
    if (Other != this && Other->Size == Size) Live.push_back(Other);
  std::vector<TDImage*> Missing;
  for (std::int64_t i = 0; !Live.empty() && BlockOffset(i) < Size; ++i) {
    if (Stop && Stop(Context)) return;
    const auto Known = static_cast<std::size_t>(i) + 1;
    Missing.clear();
    if (BlockHashes.size() < Known) Missing.push_back(this);
    for (TDImage* Other : Live)
      if (Other->BlockHashes.size() < Known) Missing.push_back(Other);
    HashBlockOfEach(Missing, Pool, i);
    // IsIdentical reads no other file's block once this record's cannot be read.
    if (BlockHashes.size() < Known) return;
    std::erase_if(Live, [&](const TDImage* Other) {
      return Other->BlockHashes.size() < Known || Other->BlockHashes[i] != BlockHashes[i] ||
             Other->BlockCRCs[i] != BlockCRCs[i];
    });
  }
}

void TDImage::HashFirstBlocks(const std::vector<TDImage*>& Files, TByteArrayPool& Pool) {
  std::vector<TDImage*> Whole;  // one length for all: a whole first block
  for (TDImage* File : Files)
    if (File->Size >= FirstBlockSize) Whole.push_back(File);
  HashBlockOfEach(Whole, Pool, 0);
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
