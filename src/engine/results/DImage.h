#pragma once
// One scanned audio file and one group of duplicates. The engine's file list owns every record;
// a group only refers to its files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileTimes.h"
#include "engine/settings/SettingsUnit.h"

class TCompactFingerPrint;
class TByteArrayPool;
class TDGroup;
struct TSearchRec;

// 0 unchecked, 1 checked by the auto-check rule (during a scan: lies in a folder whose files are not
// compared with each other), 2 checked by the user.
enum TFileCheckState : std::uint8_t { fcsUnchecked = 0, fcsAutoChecked = 1, fcsUserChecked = 2 };

// Content blocks: a small first block so that preprocessing reads little of each file, then 1 MB blocks.
constexpr std::int64_t FirstBlockSize = 32768;
constexpr std::int64_t BlockSize = 1048576;
// Offset of content block i (0 for i <= 0).
std::int64_t BlockOffset(std::int64_t BlockIndex);
// Length of content block i when the file is long enough.
std::int64_t BlockLength(std::int64_t BlockIndex);

// Outcome of hashing content blocks: "past the end" must never be mistaken for "could not read".
enum class TBlockResult { Ready, PastEnd, ReadError };

class TDImage {
 public:
  // Folder gets a trailing "/" when missing.
  TDImage(const std::string& Folder, const std::string& Name, std::int64_t Size, FILETIME LastWriteTime,
          FILETIME CreationTime, FILETIME LastAccessTime);
  // A file the search reported; also takes the file's identity.
  TDImage(const std::string& Folder, const TSearchRec& SearchRec);
  virtual ~TDImage();
  TDImage(const TDImage&) = delete;
  TDImage& operator=(const TDImage&) = delete;

  float Similarity = 0;
  std::int16_t NameLength = 0;
  std::int64_t Size = 0;
  FILETIME LastWriteTime;
  FILETIME CreationTime;
  FILETIME LastAccessTime;
  std::int16_t PathLength = 0;
  TFileCheckState CheckState = fcsUnchecked;
  std::uint32_t CRC = 0;
  TDGroup* Group = nullptr;
  std::unique_ptr<TCompactFingerPrint> FingerPrint;
  std::uint8_t Channels = 0;
  std::int32_t BitRate = 0;
  std::int32_t SampleRate = 0;
  std::vector<std::uint32_t> BlockHashes;
  std::vector<std::uint32_t> BlockCRCs;
  std::int32_t Duration = 0;
  std::int32_t BitsPerSample = 0;
  std::int32_t FolderIndex = 0;
  std::string Name;
  std::string Ext;
  std::string Folder;
  std::string Artist, Album, Title, Genre;
  bool HasArtist = false, HasAlbum = false, HasTitle = false, HasGenre = false;
  float ArtistSimilarity = 0, AlbumSimilarity = 0, TitleSimilarity = 0, GenreSimilarity = 0;
  bool ExcludedFromAutoCheck = false;
  bool InExcludedFolder = false;

  // Identity of the physical file (st_dev, st_ino); 0/0 when unknown. One physical file is one record.
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  // The file's last change (ctime) when it was listed, which a file put in its place by a rename cannot
  // carry; for a record of a project written before projects kept it, the time that project was
  // written, which the file's last change cannot have passed since. 0 when unknown.
  FILETIME ChangeTime;
  // The listed name was a symbolic link, followed to the file; a name listed as a file that is a link
  // later is another entry.
  bool ListedThroughLink = false;
  // Index in TDFinder::Folders of the outermost listed folder holding the file whose files are not
  // compared with each other; -1 for none. Set by TDFinder::MarkSelfScanFolder.
  std::int32_t SelfScanFolder = -1;

  std::string GetFullName() const;
  std::string GetDisplayFolder() const;
  std::string GetDisplayFullName() const;
  void SetFullName(const std::string& FileName);
  // The score shown as the file's similarity: the audio score, or for "Similar ID3 Tags" the smallest
  // similarity of the selected tags; by the method the engine's results were made with.
  float GetSimilarity() const;
  float GetSimilarity(TFindMode FindMode, std::int32_t TagTypes) const;

  // Makes sure the values of blocks 0..BlockIndex exist.
  TBlockResult HashBlocks(TByteArrayPool& Pool, std::int64_t BlockIndex);
  bool CalcBlockHashes(TByteArrayPool& Pool, std::int64_t BlockIndex) {
    return HashBlocks(Pool, BlockIndex) == TBlockResult::Ready;
  }
  // Same size and same content. A file that vanishes, shrinks or cannot be read part-way is not
  // identical: it must never let auto-check mark the only real copy.
  bool IsIdentical(TDImage& Other, TByteArrayPool& Pool);
  // Hashes ahead, several files side by side, exactly the blocks that IsIdentical of this record with
  // each of Others would read, so that those comparisons find them known. Stop is asked between blocks.
  void HashAhead(const std::vector<TDImage*>& Others, TByteArrayPool& Pool, bool (*Stop)(void*),
                 void* Context);
  // Block 0 of those of Files that lack it and hold a whole one, several files side by side.
  static void HashFirstBlocks(const std::vector<TDImage*>& Files, TByteArrayPool& Pool);

 private:
  void SplitName();
};

// A group of duplicate files; it does not own them.
class TDGroup {
 public:
  std::vector<TDImage*> Items;
  std::int32_t ID = 0;

  std::size_t size() const { return Items.size(); }
  std::int32_t Count() const { return static_cast<std::int32_t>(Items.size()); }
  TDImage* operator[](std::size_t i) const { return Items[i]; }
  auto begin() { return Items.begin(); }
  auto end() { return Items.end(); }
  auto begin() const { return Items.begin(); }
  auto end() const { return Items.end(); }
  void Add(TDImage* Image) { Items.push_back(Image); }
  std::int32_t IndexOf(const TDImage* Image) const;
  // Removes the first occurrence; true when the file was in the group.
  bool Remove(const TDImage* Image);
};
