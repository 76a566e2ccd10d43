// Feeds arbitrary index and record files to the fingerprint cache's loader, then uses what it loaded.
// Input: a 32-bit little-endian length n, n bytes of index file, the rest is the record file.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DImage.h"
#include "engine/store/Storage.h"

namespace {

const std::string& Folder() {
  static const std::string Path = [] {
    char Template[] = "/tmp/vorelane-fuzz-cache-XXXXXX";
    const char* Made = ::mkdtemp(Template);
    if (!Made) std::abort();
    return std::string(Made) + "/";
  }();
  return Path;
}

void WriteFile(const std::string& Path, const std::uint8_t* Data, std::size_t Size) {
  std::FILE* File = std::fopen(Path.c_str(), "wb");
  if (!File) std::abort();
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
    if (Cache.Fetch(Image) && !Image.FingerPrint->Valid()) std::abort();
    Image.FingerPrint->Similarity(Image.FingerPrint.operator*());
  }
  // A store after a load must land on a record boundary of the record stream.
  TDImage Extra("/fuzz/", "extra.mp3", 1, FILETIME{}, FILETIME{}, FILETIME{});
  const bool Known = Cache.Lookup(Extra.GetDisplayFullName()) != nullptr;
  if (!Cache.Store(Extra)) std::abort();
  const THashImage* Added = Cache.Lookup(Extra.GetDisplayFullName());
  if (!Added || (Added->Offset - 4) % CacheRecordSize != 0 ||
      (!Known && Added->Offset + CacheRecordSize != Cache.DatSize()))
    std::abort();
  // What was kept is written anew from the entries held and loads again whole.
  try {
    Cache.Save();
  } catch (const ECacheError&) {
    return 0;
  }
  for (const auto& Entry : std::filesystem::directory_iterator(Folder()))
    if (Entry.path().extension() == ".damaged") std::filesystem::remove(Entry.path());
  const TStorage Again(Folder(), "fuzz");
  if (!Again.LoadError().empty() || Again.DroppedEntries() != 0 || Again.Index.size() != Cache.Index.size())
    std::abort();
  return 0;
}
