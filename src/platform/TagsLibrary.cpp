// Reading tags by name through TagLib, and writing them through a side copy that then takes the file's
// place.
#include "platform/TagsLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/FreeNames.h"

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
    const std::string name = Target.substr(Target.find_last_of('/') + 1);
    // The extension stays, as TagLib tells the format by it.
    const std::size_t dot = name.find_last_of('.');
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    Fd = CreateFileBeside(Target, ext, 0600, Path);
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

// Copies the opened file In into Side from its start, synced; empty or the reason.
std::string CopyInto(int In, TSideFile& Side) {
  std::vector<char> buffer(1 << 16);
  for (off_t at = 0;;) {
    const ssize_t r = ::pread(In, buffer.data(), buffer.size(), at);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return SystemError("Cannot read the file");
    if (r == 0) break;
    at += r;
    for (ssize_t done = 0; done < r;) {
      const ssize_t w = ::write(Side.Fd, buffer.data() + done, static_cast<std::size_t>(r - done));
      if (w < 0 && errno != EINTR) return SystemError("Cannot write beside the file");
      if (w > 0) done += w;
    }
  }
  return ::fsync(Side.Fd) == 0 ? std::string() : SystemError("Cannot write beside the file");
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

// The tags of the copy, merged with Wanted (a name without values is removed), saved by TagLib;
// empty or the reason. The names its format cannot hold go to LeftOut; when that is all of them,
// nothing is saved.
std::string WriteTags(const std::string& Path, const TagLib::PropertyMap& Wanted,
                      std::vector<std::string>& LeftOut) {
  try {
    TagLib::FileRef ref(Path.c_str(), false);
    if (ref.isNull() || !ref.file() || !ref.file()->isValid()) return "The file's tags cannot be read";
    TagLib::PropertyMap props = ref.file()->properties();
    for (const auto& [key, values] : Wanted) {
      if (values.isEmpty())
        props.erase(key);
      else
        props.replace(key, values);
    }
    const TagLib::PropertyMap refused = ref.file()->setProperties(props);
    std::string names;
    for (const auto& [key, values] : Wanted)
      if (refused.contains(key)) {
        LeftOut.push_back(key.to8Bit(true));
        names += (names.empty() ? "" : ", ") + LeftOut.back();
      }
    if (!LeftOut.empty() && LeftOut.size() == Wanted.size())
      return "The file's tag format cannot hold " + names;
    if (!SaveAsFound(*ref.file())) return "The tags could not be written";
  } catch (const std::exception& e) {
    return std::string("The tags could not be written: ") + e.what();
  }
  return {};
}

// The rows as TagLib's names and values: rows of one name give several values, and a name whose
// rows are all empty has none.
TagLib::PropertyMap WantedTags(const std::vector<TTags::TTag>& Tags) {
  TagLib::PropertyMap wanted;
  for (const auto& tag : Tags) {
    const TagLib::String key = TagLib::String(tag.Name, TagLib::String::UTF8).upper();
    if (key.isEmpty()) continue;
    if (!wanted.contains(key)) wanted.insert(key, TagLib::StringList());
    if (!tag.Value.empty()) wanted[key].append(TagLib::String(tag.Value, TagLib::String::UTF8));
  }
  return wanted;
}

// A file the user may not write, or, for root, one that nobody may write: its mode says it is to
// stay as it is.
bool ReadOnly(const std::string& Path, const struct statx& St) {
  if (::faccessat(AT_FDCWD, Path.c_str(), W_OK, AT_EACCESS) != 0) return true;
  return ::geteuid() == 0 && (St.stx_mode & 0222) == 0;
}

// The copy takes the file's owner, group and mode. Only root may give a file to another account:
// otherwise the group alone is kept where the user belongs to it, and the rest is not an error.
int KeepOwnerAndMode(int Fd, const struct statx& St) {
  if (::fchown(Fd, St.stx_uid, St.stx_gid) != 0 && ::fchown(Fd, static_cast<uid_t>(-1), St.stx_gid) != 0) {
    // Neither: the copy stays the user's own, with the file's mode.
  }
  // After the owner: a change of owner clears the set-id bits.
  return ::fchmod(Fd, St.stx_mode & 07777) == 0 ? 0 : errno;
}

// What the file system or the user's rights refuse of an extended attribute (a file system without
// them, a namespace only the administrator may write): that attribute stays off the copy.
bool Refused(int Error) {
  return Error == ENOTSUP || Error == EOPNOTSUPP || Error == EPERM || Error == EACCES || Error == EINVAL ||
         Error == E2BIG;
}

// The attribute list or value of In, read again while it grows between the sizing call and the
// read; -1 with errno.
template <typename F>
ssize_t ReadSized(std::vector<char>& Out, F&& Read) {
  for (;;) {
    const ssize_t size = Read(nullptr, 0);
    if (size < 0) return size;
    Out.resize(static_cast<std::size_t>(size));
    const ssize_t got = Read(Out.data(), Out.size());
    if (got >= 0 || errno != ERANGE) return got;
  }
}

// The extended attributes of In (its access-control lists among them) onto the copy Out; empty or
// the reason. What is refused is left off; anything else, a full disk, fails the save.
std::string CopyAttributes(int In, int Out) {
  std::vector<char> names, value;
  const ssize_t listed =
      ReadSized(names, [In](char* Buffer, std::size_t Size) { return ::flistxattr(In, Buffer, Size); });
  if (listed < 0) return Refused(errno) ? std::string() : SystemError("Cannot read the file's attributes");
  for (std::size_t at = 0; at < static_cast<std::size_t>(listed); at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    const ssize_t size = ReadSized(
        value, [In, name](char* Buffer, std::size_t Size) { return ::fgetxattr(In, name, Buffer, Size); });
    if (size < 0 && (errno == ENODATA || Refused(errno))) continue;
    if (size < 0) return SystemError("Cannot read the file's attributes");
    if (::fsetxattr(Out, name, value.data(), static_cast<std::size_t>(size), 0) != 0 && !Refused(errno))
      return SystemError("Cannot write beside the file");
  }
  return {};
}

bool SameState(const struct statx& A, const struct statx& B) {
  return A.stx_dev_major == B.stx_dev_major && A.stx_dev_minor == B.stx_dev_minor && A.stx_ino == B.stx_ino &&
         A.stx_size == B.stx_size && A.stx_mtime.tv_sec == B.stx_mtime.tv_sec &&
         A.stx_mtime.tv_nsec == B.stx_mtime.tv_nsec;
}

class TFileHandle {
 public:
  explicit TFileHandle(int Fd) : Fd(Fd) {}
  ~TFileHandle() {
    if (Fd >= 0) ::close(Fd);
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  const int Fd;
};

// The save once the target is known and open; empty or the reason.
std::string SaveInto(const std::string& Target, const TagLib::PropertyMap& Wanted, TTagSave& Save) {
  const TFileHandle in(::open(Target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct statx before {};
  if (in.Fd < 0 || ::statx(in.Fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &before) != 0)
    return SystemError("Cannot read the file");
  if (Save.Check)
    if (std::string refused = Save.Check(before); !refused.empty()) return refused;
  if (!S_ISREG(before.stx_mode)) return "Not a regular file";
  if (ReadOnly(Target, before)) return "The file is read-only.";
  TSideFile side(Target);
  if (side.Fd < 0) return SystemError("Cannot write beside the file");
  if (std::string e = CopyInto(in.Fd, side); !e.empty()) return e;
  if (std::string e = WriteTags(side.Path, Wanted, Save.LeftOut); !e.empty()) return e;
  if (int e = KeepOwnerAndMode(side.Fd, before)) {
    errno = e;
    return SystemError("Cannot write beside the file");
  }
  // After the owner, whose change would clear a file capability.
  if (std::string e = CopyAttributes(in.Fd, side.Fd); !e.empty()) return e;
  if (::fsync(side.Fd) != 0) return SystemError("Cannot write beside the file");
  // Whatever was written into the file meanwhile would be lost under the copy.
  struct statx now {};
  if (::statx(AT_FDCWD, Target.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &now) != 0 ||
      !SameState(before, now))
    return "The file changed while its tags were being written: it was left as it is";
  if (::rename(side.Path.c_str(), Target.c_str()) != 0) return SystemError("Cannot replace the file");
  side.Path.clear();  // renamed: nothing to remove
  ::statx(side.Fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &Save.Written);
  return {};
}

}  // namespace

bool SaveTagsToFile(const std::string& FileName, const std::vector<TTags::TTag>& Tags, TTagSave& Save) {
  Save.Error.clear();
  Save.LeftOut.clear();
  // Through a link, the file it names gets the tags; the link stays a link.
  char* real = ::realpath(FileName.c_str(), nullptr);
  if (!real) {
    Save.Error = SystemError("Cannot read the file");
    return false;
  }
  const std::string target = real;
  std::free(real);
  Save.Error = SaveInto(target, WantedTags(Tags), Save);
  if (!Save.Error.empty()) Save.LeftOut.clear();
  return Save.Error.empty();
}
