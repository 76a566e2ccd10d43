// Reading tags by name through TagLib, and writing them through a side copy that then takes the file's
// place.
#include "platform/TagsLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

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

namespace {

// A temporary file beside the target, removed unless it was renamed over it.
class TSideFile {
 public:
  explicit TSideFile(const std::string& Target) {
    const std::size_t slash = Target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : Target.substr(0, slash + 1);
    const std::string name = Target.substr(slash == std::string::npos ? 0 : slash + 1);
    // The extension stays, as TagLib tells the format by it.
    const std::size_t dot = name.find_last_of('.');
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    Path = folder + ".vorelane-tags-XXXXXX" + ext;
    Fd = ::mkstemps(Path.data(), static_cast<int>(ext.size()));
    if (Fd < 0) Path.clear();
  }
  ~TSideFile() {
    if (Fd >= 0) ::close(Fd);
    if (!Path.empty()) ::unlink(Path.c_str());
  }
  std::string Path;
  int Fd = -1;
};

std::string SystemError(const char* What) { return std::string(What) + ": " + std::strerror(errno); }

// Copies the file into Side, synced; empty or the reason.
std::string CopyInto(const std::string& FileName, TSideFile& Side) {
  const int in = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return SystemError("Cannot read the file");
  std::vector<char> buffer(1 << 16);
  std::string error;
  for (;;) {
    const ssize_t r = ::read(in, buffer.data(), buffer.size());
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r < 0) error = SystemError("Cannot read the file");
      break;
    }
    for (ssize_t done = 0; done < r && error.empty();) {
      const ssize_t w = ::write(Side.Fd, buffer.data() + done, static_cast<std::size_t>(r - done));
      if (w < 0 && errno != EINTR) error = SystemError("Cannot write beside the file");
      if (w > 0) done += w;
    }
    if (!error.empty()) break;
  }
  ::close(in);
  if (error.empty() && ::fsync(Side.Fd) != 0) error = SystemError("Cannot write beside the file");
  return error;
}

// TagLib's own save; an MP3 file keeps the kinds of tag it had (an ID3v1 tag is not added beside its
// ID3v2 tag) and the ID3v2 version 3 where it had that.
bool SaveAsFound(TagLib::File& File) {
  auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&File);
  if (!mpeg) return File.save();
  const TagLib::ID3v2::Tag* id3 = mpeg->ID3v2Tag();
  const auto version = id3 && id3->header()->majorVersion() == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
  return mpeg->save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, version,
                    TagLib::File::DoNotDuplicate);
}

// The tags of the copy, merged with Wanted, saved by TagLib; empty or the reason.
std::string WriteTags(const std::string& Path, const TagLib::PropertyMap& Wanted) {
  try {
    TagLib::FileRef ref(Path.c_str(), false);
    if (ref.isNull() || !ref.file() || !ref.file()->isValid()) return "The file's tags cannot be read";
    TagLib::PropertyMap props = ref.file()->properties();
    for (const auto& [key, values] : Wanted) props.replace(key, values);
    const TagLib::PropertyMap refused = ref.file()->setProperties(props);
    std::string names;
    for (const auto& [key, values] : Wanted)
      if (refused.contains(key)) names += (names.empty() ? "" : ", ") + key.to8Bit(true);
    if (!names.empty()) return "The file's tag format cannot hold " + names;
    if (!SaveAsFound(*ref.file())) return "The tags could not be written";
  } catch (const std::exception& e) {
    return std::string("The tags could not be written: ") + e.what();
  }
  return {};
}

}  // namespace

bool SaveTagsToFile(const std::string& FileName, const std::vector<TTags::TTag>& Tags, std::string& Error) {
  TagLib::PropertyMap wanted;
  for (const auto& tag : Tags) {
    if (tag.Value.empty()) continue;
    const TagLib::String key = TagLib::String(tag.Name, TagLib::String::UTF8).upper();
    if (key.isEmpty()) continue;
    if (wanted.contains(key))
      wanted[key].append(TagLib::String(tag.Value, TagLib::String::UTF8));
    else
      wanted.insert(key, TagLib::StringList(TagLib::String(tag.Value, TagLib::String::UTF8)));
  }
  // Through a link, the file it names gets the tags; the link stays a link.
  char* real = ::realpath(FileName.c_str(), nullptr);
  struct stat st {};
  if (!real || ::stat(real, &st) != 0) {
    Error = SystemError("Cannot read the file");
    std::free(real);
    return false;
  }
  const std::string target = real;
  std::free(real);
  TSideFile side(target);
  if (side.Fd < 0) {
    Error = SystemError("Cannot write beside the file");
    return false;
  }
  Error = CopyInto(target, side);
  if (Error.empty()) Error = WriteTags(side.Path, wanted);
  if (Error.empty() && (::fchmod(side.Fd, st.st_mode & 07777) != 0 || ::fsync(side.Fd) != 0))
    Error = SystemError("Cannot write beside the file");
  if (Error.empty() && ::rename(side.Path.c_str(), target.c_str()) != 0)
    Error = SystemError("Cannot replace the file");
  if (!Error.empty()) return false;
  side.Path.clear();  // renamed: nothing to remove
  return true;
}
