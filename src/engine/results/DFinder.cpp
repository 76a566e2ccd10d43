// The engine's file list and groups: pairs joined into groups, files removed, counts and folder flags.
#include "engine/results/DFinder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/Desktop.h"
#include "engine/base/Files.h"
#include "engine/collect/FindFile.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/PathHelpers.h"

TDFinder* Finder = nullptr;
TFindFile* FileSearch = nullptr;
std::atomic<bool> AbortScan{false};

TDFinder::TDFinder() { SizeIndex.reserve(1000); }

TDFinder::~TDFinder() {
  Groups.clear();
  SizeIndex.clear();
  Files.clear();
}

namespace {

// The three cases of the joining rule; Join stores the joining file's score(s), Start those of the
// file that starts a new group. Groups never merge: a pair of two grouped files is dropped.
template <typename TJoin, typename TStart>
void JoinPair(std::vector<std::unique_ptr<TDGroup>>& Groups, TDImage* File, TDImage* Other, bool MultiGroup,
              TJoin Join, TStart Start) {
  if (Other->Group) {
    if (File->Group) return;
    Join(File);
    Other->Group->Add(File);
    File->Group = Other->Group;
  } else if (File->Group) {
    Join(Other);
    File->Group->Add(Other);
    if (!MultiGroup) Other->Group = File->Group;
  } else {
    auto Group = std::make_unique<TDGroup>();
    Start(File);
    Join(Other);
    File->Group = Group.get();
    if (!MultiGroup) Other->Group = Group.get();
    Group->Add(File);
    Group->Add(Other);
    Groups.push_back(std::move(Group));
    Groups.back()->ID = static_cast<std::int32_t>(Groups.size());
  }
}

}  // namespace

void TDFinder::AddPair(float Score, TDImage* File, TDImage* Other, bool MultiGroup) {
  std::lock_guard Guard(PairLock);
  JoinPair(
      Groups, File, Other, MultiGroup, [Score](TDImage* F) { F->Similarity = Score; },
      [](TDImage* F) { F->Similarity = 1.0f; });
}

void TDFinder::AddTagPair(TDImage* File, TDImage* Other, float ArtistSimilarity, float AlbumSimilarity,
                          float TitleSimilarity, float GenreSimilarity, bool MultiGroup) {
  std::lock_guard Guard(PairLock);
  auto Set = [](TDImage* F, float Artist, float Album, float Title, float Genre) {
    F->ArtistSimilarity = Artist;
    F->AlbumSimilarity = Album;
    F->TitleSimilarity = Title;
    F->GenreSimilarity = Genre;
  };
  JoinPair(
      Groups, File, Other, MultiGroup,
      [&](TDImage* F) { Set(F, ArtistSimilarity, AlbumSimilarity, TitleSimilarity, GenreSimilarity); },
      [&](TDImage* F) { Set(F, 1.0f, 1.0f, 1.0f, 1.0f); });
}

TDImage* TDFinder::AddFile(std::unique_ptr<TDImage> Image) {
  if (Image->Device != 0 || Image->Inode != 0)
    if (!Identities.emplace(Image->Device, Image->Inode).second) return nullptr;
  Files.push_back(std::move(Image));
  return Files.back().get();
}

void TDFinder::Unlink(TDImage* File) {
  auto Bucket = SizeIndex.find(std::to_string(File->Size));
  if (Bucket != SizeIndex.end()) Bucket->second->Remove(File);
  // A freed record must not stay behind in a group: the grid and the project read every member.
  if (File->Group) File->Group->Remove(File);
  Identities.erase({File->Device, File->Inode});
}

void TDFinder::RemoveFile(TDImage* File) {
  // The scan removes files while it walks Files backward, so the file is usually near the end.
  auto It = std::find_if(Files.rbegin(), Files.rend(), [File](const auto& F) { return F.get() == File; });
  if (It == Files.rend()) return;
  Unlink(File);
  Files.erase(std::next(It).base());
  FileCount.fetch_sub(1);
}

std::size_t TDFinder::RemoveFiles(const std::function<bool(const TDImage&)>& Drop, bool KeepCount) {
  auto Kept = Files.begin();
  for (auto& File : Files)
    if (Drop(*File))
      Unlink(File.get());
    else
      *Kept++ = std::move(File);
  const auto Dropped = static_cast<std::size_t>(Files.end() - Kept);
  Files.erase(Kept, Files.end());
  if (!KeepCount) FileCount.fetch_sub(static_cast<std::int32_t>(Dropped));
  return Dropped;
}

void TDFinder::ClearAll() {
  Folders.clear();
  ClearResults();
}

void TDFinder::ClearResults() {
  Groups.clear();
  SizeIndex.clear();
  Files.clear();
  Identities.clear();
  FileCount = 0;
  Progress = 0;
  MissingFolders.clear();
  SortedKey = 0;
  SortedDescending = false;
  ResultFindMode = fmAudioCompare;
  ResultTagTypes = 15;
}

void TDFinder::GetStats(std::int64_t& CheckedSize, std::int64_t& CheckedCount, std::int64_t& DuplicateSize,
                        std::int64_t& DuplicateCount) const {
  CheckedSize = CheckedCount = DuplicateSize = DuplicateCount = 0;
  for (const auto& Group : Groups)
    for (const TDImage* File : *Group) {
      ++DuplicateCount;
      DuplicateSize += File->Size;
      if (File->CheckState != fcsUnchecked) {
        ++CheckedCount;
        CheckedSize += File->Size;
      }
    }
}

bool TDFinder::HasUserChecked() const {
  return std::any_of(Files.begin(), Files.end(),
                     [](const auto& F) { return F->CheckState == fcsUserChecked; });
}

std::int32_t TDFinder::GetDuplicateFileCount() const {
  std::int32_t Count = 0;
  for (const auto& Group : Groups) Count += Group->Count();
  return Count;
}

namespace {

// The folder a listed entry reads the files of Folder from: the entry as listed, or the folder its
// link leads to, which the scan walks in its place; below it only while subfolders are read. Empty
// when the entry reads no file of Folder.
std::string ReadingFolder(const TFolderEntry& Listed, const std::string& Folder, bool Subfolders) {
  const auto reads = [&](const std::string& listed) {
    return PathIsInFolder(Folder, listed) && (Subfolders || PathIsInFolder(listed, Folder));
  };
  if (reads(Listed.Path)) return Listed.Path;
  const std::string target = ResolveReparsePoint(Listed.Path);
  return !target.empty() && target != Listed.Path && reads(target) ? target : std::string();
}

}  // namespace

bool TDFinder::IsInFlaggedFolder(const std::string& Path, std::uint8_t Bit) const {
  const std::string Plain = StripLongPathPrefix(Path);
  // Below a flagged folder also when subfolders are not read: a flag keeps files, and more are kept.
  for (const auto& Folder : Folders)
    if (Bit < 32 && (Folder.Flags >> Bit & 1u) && !ReadingFolder(Folder, Plain, true).empty()) return true;
  return false;
}

std::int32_t TDFinder::GetFolderIndex(const std::string& Path) const {
  const std::size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return -1;
  const std::string FolderPart = StripLongPathPrefix(Path.substr(0, Slash + 1));
  for (std::size_t i = 0; i < Folders.size(); ++i)
    if (PathIsInFolder(FolderPart, Folders[i].Path)) return static_cast<std::int32_t>(i);
  return -1;
}

bool TDFinder::MarkSelfScanFolder(TDImage& File) const {
  // The outermost such folder that reads the file: two files share one exactly when they share their
  // outermost one. Without subfolders only the folder listed as the file's own reads it.
  const std::string Folder = File.GetDisplayFolder();
  const bool subfolders = !Settings || Settings->Recurse;
  std::int32_t Best = -1;
  std::string bestReads;
  for (std::size_t i = 0; i < Folders.size(); ++i) {
    if (!(Folders[i].Flags & flDisableSelfScan)) continue;
    const std::string reads = ReadingFolder(Folders[i], Folder, subfolders);
    if (!reads.empty() &&
        (Best < 0 || (PathIsInFolder(bestReads, reads) && !PathIsInFolder(reads, bestReads)))) {
      Best = static_cast<std::int32_t>(i);
      bestReads = reads;
    }
  }
  File.SelfScanFolder = Best;
  File.CheckState = Best >= 0 ? fcsAutoChecked : fcsUnchecked;
  return Best >= 0;
}
