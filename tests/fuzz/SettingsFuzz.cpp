// Feeds arbitrary registry values to the settings and the scan filter as they load, then uses what
// they loaded on a few file records. The input is a byte of flags, then a run of values: a byte for the
// key ("Settings", "QuickCheckFolders" or "FiltFolders"), a byte for the value's name (one the settings
// read, or a folder list's number), a byte for its kind, a byte for its length and its bytes. What
// loads is within its range; with the flags' lowest bit set, what loaded is saved, loads again and
// saves again to the same values (the costlier check, on about half the inputs).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/SearchRec.h"
#include "engine/results/DImage.h"
#include "engine/settings/Filter.h"
#include "engine/settings/RegistryValues.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/RegistryHive.h"

namespace {

const char* const Keys[] = {"Settings", "QuickCheckFolders", "FiltFolders"};

// Every value name the settings and the filter read, the earlier date values among them.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> List = [] {
    std::vector<std::string> Names = {"AfterScan",
                                      "AlbumSimilarity",
                                      "ArtistSimilarity",
                                      "AutoCheckType",
                                      "BiggerFileSize",
                                      "BiggerFileSizeType",
                                      "CacheFolder",
                                      "CacheName",
                                      "Columns",
                                      "ColumnsAutoSize",
                                      "ContPlayback",
                                      "DeleteEmptyFolders",
                                      "DoNotMarkBiggerFileSize",
                                      "DoNotMarkFileNames",
                                      "DoNotMarkFolders",
                                      "DoNotMarkNewerFiles",
                                      "DoNotMarkOlderFiles",
                                      "DoNotMarkSmallerFileSize",
                                      "EnableFilter",
                                      "EnableLog",
                                      "ExcludeExt",
                                      "ExcludeFileNameWords",
                                      "FiltBiggerFileSize",
                                      "FiltBiggerFileSizeType",
                                      "FiltDoNotMarkBiggerFileSize",
                                      "FiltDoNotMarkFileNames",
                                      "FiltDoNotMarkFolderNames",
                                      "FiltDoNotMarkNewerFiles",
                                      "FiltDoNotMarkOlderFiles",
                                      "FiltDoNotMarkSmallerFileSize",
                                      "FiltExcludeExt",
                                      "FiltExcludeFileNameWords",
                                      "FiltExcludeFolderNameWords",
                                      "FiltNewerFilesDate",
                                      "FiltNewerFilesDate64",
                                      "FiltOlderFilesDate",
                                      "FiltOlderFilesDate64",
                                      "FiltSmallerFileSize",
                                      "FiltSmallerFileSizeType",
                                      "FilterDateNewerType",
                                      "FilterDateOlderType",
                                      "FilterMode",
                                      "FindMode",
                                      "GenreSimilarity",
                                      "HideDelWholeGroupWarningMsg",
                                      "HideMoveWarningMsg",
                                      "KeepFolderStructure",
                                      "LastFolder",
                                      "LoadLastProject",
                                      "MinimizeToTray",
                                      "MoveToFolder",
                                      "NewerFilesDate",
                                      "NewerFilesDate64",
                                      "NotDuplicateDiff",
                                      "NotDuplicateEnabled",
                                      "OlderFilesDate",
                                      "OlderFilesDate64",
                                      "PerformAction",
                                      "PreserveGroupOrder",
                                      "Priority",
                                      "QuickCheckBiggerFileSize",
                                      "QuickCheckBiggerFileSizeType",
                                      "QuickCheckBiggerFiles",
                                      "QuickCheckExt",
                                      "QuickCheckFileNameWords",
                                      "QuickCheckFileNamesBool",
                                      "QuickCheckNewerFiles",
                                      "QuickCheckNewerFilesDate",
                                      "QuickCheckNewerFilesDate64",
                                      "QuickCheckOlderFiles",
                                      "QuickCheckOlderFilesDate",
                                      "QuickCheckOlderFilesDate64",
                                      "QuickCheckSmallerFileSize",
                                      "QuickCheckSmallerFileSizeType",
                                      "QuickCheckSmallerFiles",
                                      "QuickMatchFullPath",
                                      "Recurse",
                                      "RemoveSingleFileGroups",
                                      "ShowUserCheckedBold",
                                      "ShowUserCheckedColor",
                                      "Similarity",
                                      "SmallerFileSize",
                                      "SmallerFileSizeType",
                                      "TagTypes",
                                      "TitleSimilarity",
                                      "Volume"};
    for (const char* Type : FileTypeNames) Names.emplace_back(Type);
    return Names;
  }();
  return List;
}

// The store's calls over maps in memory, a map of values per key. The settings spell every name one
// way, so names compare exactly here; values are listed in the order they were first written. The file
// store's own reading is its database's.
class TMemoryHive : public RegistryHive {
 public:
  TMemoryHive() : RegistryHive(":memory:") {}
  bool KeyExists(const std::string& Key) override { return FKeys.count(Key) != 0; }
  std::optional<RegValue> ReadValue(const std::string& Key, const std::string& Name) override {
    const TEntry* Entry = Find(Key, Name);
    if (!Entry) return std::nullopt;
    return Entry->Value;
  }
  void WriteValue(const std::string& Key, const std::string& Name, RegKind Kind,
                  const std::vector<std::uint8_t>& Data) override {
    TKey& Values = FKeys[Key];
    auto [It, Added] = Values.Entries.try_emplace(Name);
    if (Added) It->second.Order = ++FWritten;
    // A value deleted and written again as it was is no change.
    const auto Gone = Values.Deleted.find(Name);
    const RegValue& Before = Gone != Values.Deleted.end() ? Gone->second : It->second.Value;
    if ((Added && Gone == Values.Deleted.end()) || Before.Kind != Kind || Before.Data != Data) ++FChanges;
    if (Gone != Values.Deleted.end()) Values.Deleted.erase(Gone);
    It->second.Value.Kind = Kind;
    It->second.Value.Data = Data;
  }
  bool DeleteValue(const std::string& Key, const std::string& Name) override {
    const auto K = FKeys.find(Key);
    if (K == FKeys.end()) return false;
    const auto It = K->second.Entries.find(Name);
    if (It == K->second.Entries.end()) return false;
    K->second.Deleted[Name] = std::move(It->second.Value);
    K->second.Entries.erase(It);
    return true;
  }
  std::vector<std::string> ValueNames(const std::string& Key) override {
    std::vector<std::string> Names;
    const auto K = FKeys.find(Key);
    if (K == FKeys.end()) return Names;
    std::map<std::uint64_t, const std::string*> InOrder;
    for (const auto& [Name, Entry] : K->second.Entries) InOrder[Entry.Order] = &Name;
    for (const auto& [Order, Name] : InOrder) Names.push_back(*Name);
    return Names;
  }
  // From now on, whether any value is written other than it is, or deleted and not written again.
  void Watch() {
    FChanges = 0;
    for (auto& [Key, Values] : FKeys) Values.Deleted.clear();
  }
  bool Unchanged() const {
    for (const auto& [Key, Values] : FKeys)
      if (!Values.Deleted.empty()) return false;
    return FChanges == 0;
  }

 private:
  struct TEntry {
    RegValue Value;
    std::uint64_t Order = 0;
  };
  struct TKey {
    std::unordered_map<std::string, TEntry> Entries;
    std::unordered_map<std::string, RegValue> Deleted;
  };
  const TEntry* Find(const std::string& Key, const std::string& Name) const {
    const auto K = FKeys.find(Key);
    if (K == FKeys.end()) return nullptr;
    const auto It = K->second.Entries.find(Name);
    return It == K->second.Entries.end() ? nullptr : &It->second;
  }
  std::unordered_map<std::string, TKey> FKeys;
  std::uint64_t FWritten = 0, FChanges = 0;
};

TMemoryHive& Fresh() {
  auto Hive = std::make_unique<TMemoryHive>();
  TMemoryHive& Made = *Hive;
  RegistryHive::Install(std::move(Hive));
  return Made;
}

// What a load gives is within its range, whatever the store held.
void CheckRanges(const TSettings& S) {
  FUZZ_CHECK(S.PerformAction <= paCopy && S.Priority <= 6 && S.FindMode <= fmSimilarTags);
  FUZZ_CHECK(S.AfterScan <= asSaveAndShutdown && S.AutoCheckType <= acLongerPath);
  FUZZ_CHECK(S.FileTypes != 0 && (S.FileTypes & ~AllFileTypes) == 0);
  for (const float P :
       {S.Similarity, S.TitleSimilarity, S.ArtistSimilarity, S.AlbumSimilarity, S.GenreSimilarity})
    FUZZ_CHECK(std::isfinite(P));
  for (const double D :
       {S.OlderFilesDate64, S.NewerFilesDate64, S.QuickCheckOlderFilesDate64, S.QuickCheckNewerFilesDate64,
        S.Filter->FiltOlderFilesDate64, S.Filter->FiltNewerFilesDate64})
    FUZZ_CHECK(std::isfinite(D));
  FUZZ_CHECK(!S.CacheFolder.empty() && S.CacheFolder.back() == '/');
  FUZZ_CHECK(S.Filter->FilterMode <= ftmIncludeOnlyMatches &&
             S.Filter->FilterDateOlderType <= fdtLastAccess &&
             S.Filter->FilterDateNewerType <= fdtLastAccess);
}

// The rules that use the loaded values, on files from empty to huge, from the earliest moment to the
// latest.
void UseRules(const TSettings& S) {
  std::vector<std::string> Masks;
  S.FillMasks(Masks);
  FUZZ_CHECK(!Masks.empty());
  const std::pair<std::int64_t, std::uint64_t> Files[] = {
      {0, 0}, {std::int64_t{1} << 20, 132000000000000000}, {std::int64_t{1} << 62, ~std::uint64_t{0}}};
  for (const auto& [Size, Time] : Files) {
    TSearchRec Rec;
    Rec.Name = "Track 01.mp3";
    Rec.Size = Size;
    Rec.CreationTime = Rec.LastWriteTime = Rec.LastAccessTime = Time;
    const FILETIME When = UInt64ToFileTime(Time);
    TDImage File("/music/Artist/", Rec.Name, Size, When, When, When);
    (void)S.IsExcludedFromAutoCheck(File);
    (void)S.MatchesQuickCheck(File);
    (void)S.Filter->Match("/music/Artist/", Rec);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const bool RoundTrip = Data[0] & 1;
  TMemoryHive& Hive = Fresh();
  for (std::size_t At = 1; At + 4 <= Size;) {
    const std::size_t Key = Data[At] % 3;
    const std::string Name =
        Key == 0 ? Names()[Data[At + 1] % Names().size()] : std::to_string(Data[At + 1] % 8);
    const auto Kind = static_cast<RegKind>(Data[At + 2] % 5);
    const std::size_t Length = std::min<std::size_t>(Data[At + 3], Size - At - 4);
    Hive.WriteValue(RegistryRoot + Keys[Key], Name, Kind,
                    std::vector<std::uint8_t>(Data + At + 4, Data + At + 4 + Length));
    At += 4 + Length;
  }
  TSettings Loaded(true);
  CheckRanges(Loaded);
  UseRules(Loaded);
  if (!RoundTrip) return 0;

  // What is saved loads again, and saves again over itself without a change.
  TMemoryHive& Saved = Fresh();
  Loaded.Save();
  Saved.Watch();
  TSettings Again(true);
  CheckRanges(Again);
  Again.Save();
  FUZZ_CHECK(Saved.Unchanged());
  return 0;
}
