// Feeds arbitrary project files to the project reader. The first byte picks the form of the rest: odd,
// the bytes of a project file as they are; even, a document text that is stored as a project file
// first, so that the fuzzer can reach the XML reader through the scrambling.
// Whatever the reader accepts must be written back and read again to the same document.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "engine/store/ProjectReader.h"

namespace {

std::string Rewrite(const TProjectContent& content) {
  return ComposeProjectDocument(content.Groups, content.Folders, content.CacheName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TSettings Options(false);
  Settings = &Options;
  if (Size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(Data + 1), Size - 1);
  std::string bytes;
  if (Data[0] & 1) {
    bytes.assign(rest);
  } else {
    if (!IsProjectText(rest)) return 0;
    bytes = EncodeProjectFile(rest);
  }
  TProjectContent content;
  std::string error;
  if (!ParseProjectFile(bytes, content, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const std::string document = Rewrite(content);
  TProjectContent again;
  if (!ParseProjectFile(EncodeProjectFile(document), again, error)) std::abort();
  if (Rewrite(again) != document) std::abort();
  return 0;
}
