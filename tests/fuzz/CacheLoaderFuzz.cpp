// Feeds arbitrary index and record files to the fingerprint cache's loader, then uses what it loaded,
// saves it and loads it again. Input: a 32-bit little-endian length n, n bytes of index file, the
// rest is the record file. The files live in a memory folder and are written without syncing.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DImage.h"
#include "engine/store/Storage.h"
#include "engine/store/TextFiles.h"

namespace {

// A folder in memory where there is one (the files are thrown away at once, and never synced), made
// once and removed at exit.
const std::string& Folder() {
  static const std::string Path = [] {
    SetWriteSync(false);
    return MakeFuzzFolder("cache");
  }();
  return Path;
}

void WriteFile(const std::string& Path, const std::uint8_t* Data, std::size_t Size) {
  std::FILE* File = std::fopen(Path.c_str(), "wb");
  FUZZ_CHECK(File != nullptr);
  if (Size) std::fwrite(Data, 1, Size, File);
  std::fclose(File);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::uint32_t IdxSize = 0;
  if (Size >= 4) {
    std::memcpy(&IdxSize, Data, 4);
    Data += 4, Size -= 4;
  }
  IdxSize = static_cast<std::uint32_t>(std::min<std::size_t>(IdxSize, Size));
  WriteFile(Folder() + "fuzz.idx", Data, IdxSize);
  WriteFile(Folder() + "fuzz.dat", Data + IdxSize, Size - IdxSize);

  TStorage Cache(Folder(), "fuzz");
  for (const auto& [Key, Entry] : Cache.Index) {
    const std::size_t Slash = Key.rfind('/');
    TDImage Image(Slash == std::string::npos ? std::string() : Key.substr(0, Slash + 1),
                  Slash == std::string::npos ? Key : Key.substr(Slash + 1), Entry.Size, Entry.LastWriteTime,
                  FILETIME{}, FILETIME{});
    if (Image.GetDisplayFullName() != Key) continue;  // a key without "/" gains one as a folder
    FUZZ_CHECK(!Cache.Fetch(Image) || Image.FingerPrint->Valid());
    Image.FingerPrint->Similarity(Image.FingerPrint.operator*());
  }
  // A store after a load must land on a record boundary of the record stream.
  TDImage Extra("/fuzz/", "extra.mp3", 1, FILETIME{}, FILETIME{}, FILETIME{});
  const bool Known = Cache.Lookup(Extra.GetDisplayFullName()) != nullptr;
  FUZZ_CHECK(Cache.Store(Extra));
  const THashImage* Added = Cache.Lookup(Extra.GetDisplayFullName());
  FUZZ_CHECK(Added && (Added->Offset - 4) % CacheRecordSize == 0 &&
             (Known || Added->Offset + CacheRecordSize == Cache.DatSize()));
  // What was kept is written anew from the entries held and loads again whole.
  try {
    Cache.Save();
  } catch (const ECacheError&) {
    return 0;
  }
  for (const auto& Entry : std::filesystem::directory_iterator(Folder()))
    if (Entry.path().extension() == ".damaged") std::filesystem::remove(Entry.path());
  const TStorage Again(Folder(), "fuzz");
  FUZZ_CHECK(Again.LoadError().empty() && Again.DroppedEntries() == 0 &&
             Again.Index.size() == Cache.Index.size());
  return 0;
}
