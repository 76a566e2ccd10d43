// Feeds damaged audio files of every format the scan lists to the tag reader. The first byte picks
// the file's extension (the reader tells the format by it), the rest are the file's bytes, written to
// a memory folder. Whatever it reads, the tags are listed by name and found by name alike.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "platform/TagsLibrary.h"

namespace {

const char* const Extensions[] = {".mp3",  ".mp2",  ".mp1", ".mpa", ".wav", ".ogg", ".aif",
                                  ".aiff", ".flac", ".wma", ".wv",  ".mpc", ".aac", ".mp4",
                                  ".m4a",  ".m4p",  ".m4r", ".ac3", ".ape", ".tta"};
constexpr std::size_t ExtensionCount = sizeof Extensions / sizeof Extensions[0];

// A folder in memory where there is one, made once and removed at exit.
const std::string& Folder() {
  static const std::string Path = MakeFuzzFolder("tags");
  return Path;
}

bool IsUtf8(const std::string& Text) {
  for (std::size_t I = 0; I < Text.size();) {
    const auto C = static_cast<unsigned char>(Text[I]);
    const std::size_t Length = C < 0x80 ? 1 : (C >> 5) == 6 ? 2 : (C >> 4) == 14 ? 3 : (C >> 3) == 30 ? 4 : 0;
    if (Length == 0 || I + Length > Text.size()) return false;
    for (std::size_t K = 1; K < Length; ++K)
      if ((static_cast<unsigned char>(Text[I + K]) & 0xC0) != 0x80) return false;
    I += Length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const std::string Path = Folder() + "fuzz" + Extensions[Data[0] % ExtensionCount];
  std::FILE* File = std::fopen(Path.c_str(), "wb");
  FUZZ_CHECK(File != nullptr);
  if (Size > 1) FUZZ_CHECK(std::fwrite(Data + 1, 1, Size - 1, File) == Size - 1);
  std::fclose(File);

  static TTags Tags;  // one reader for every file, as the scan has
  const bool Read = Tags.LoadFromFile(Path);
  FUZZ_CHECK(Tags.FileName == Path && (Read || Tags.Count() == 0));
  for (int I = 0; I < Tags.Count(); ++I) {
    const TTags::TTag& Tag = Tags.List()[static_cast<std::size_t>(I)];
    FUZZ_CHECK(IsUtf8(Tag.Name) && IsUtf8(Tag.Value));
    const int First = Tags.TagExists(Tag.Name);
    FUZZ_CHECK(First >= 0 && First <= I &&
               Tags.GetTag(Tag.Name) == Tags.List()[static_cast<std::size_t>(First)].Value);
  }
  for (const char* Name : {"TITLE", "ARTIST", "ALBUM", "GENRE"})
    FUZZ_CHECK((Tags.TagExists(Name) >= 0) || Tags.GetTag(Name).empty());
  ::unlink(Path.c_str());
  return 0;
}
