#include "platform/TagsLibrary.h"

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

namespace {

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

}  // namespace

void TTags::Clear() {
  Tags.clear();
  FileName.clear();
}

bool TTags::LoadFromFile(const std::string& Name) {
  Clear();
  FileName = Name;
  try {
    // Audio properties are not needed here: the audio layer reads them.
    TagLib::FileRef ref(Name.c_str(), false);
    if (ref.isNull() || !ref.file()) return false;
    const TagLib::PropertyMap props = ref.file()->properties();
    for (const auto& [key, values] : props) {
      const std::string name = key.to8Bit(true);
      if (values.isEmpty()) {
        Tags.push_back({name, {}});
        continue;
      }
      for (const auto& value : values) Tags.push_back({name, value.to8Bit(true)});
    }
  } catch (...) {
    // A damaged tag block is the file's problem, not the scan's.
    Tags.clear();
    return false;
  }
  return true;
}

std::string TTags::GetTag(const std::string& Name) const {
  const int i = TagExists(Name);
  return i < 0 ? std::string() : Tags[static_cast<std::size_t>(i)].Value;
}

int TTags::TagExists(const std::string& Name) const {
  for (std::size_t i = 0; i < Tags.size(); ++i)
    if (SameName(Tags[i].Name, Name)) return static_cast<int>(i);
  return -1;
}
