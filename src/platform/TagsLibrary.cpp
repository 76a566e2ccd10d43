// Reading tags by name through TagLib, and writing them through a side copy that then takes the file's
// place.
#include "platform/TagsLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <taglib/apefile.h>
#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/FreeNames.h"

namespace {

// The tags of a file that carries several tag blocks: each name from the first block that holds it,
// so that a block an encoder adds beside the tags (an APE block holding only ENCODER) hides none of
// the names the other blocks hold.
TagLib::PropertyMap Merged(const std::vector<TagLib::PropertyMap>& Blocks) {
  TagLib::PropertyMap merged;
  for (const TagLib::PropertyMap& block : Blocks)
    for (const auto& [key, values] : block)
      if (!merged.contains(key)) merged.insert(key, values);
  return merged;
}

// One tag block, read and written through the properties of its own kind (TagLib's are not
// virtual). A block the file does not hold reads as none.
struct TTagBlock {
  template <typename T>
  explicit TTagBlock(T* Tag)
      : Read([Tag] { return Tag ? Tag->properties() : TagLib::PropertyMap(); }),
        Write([Tag](const TagLib::PropertyMap& P) { return Tag->setProperties(P); }) {}
  std::function<TagLib::PropertyMap()> Read;
  std::function<TagLib::PropertyMap(const TagLib::PropertyMap&)> Write;
};

// An audio stream with no container of its own (ADTS AAC, AC-3, TTA): its tags are blocks around the
// audio, an ID3v2 tag at its start and an APE and an ID3v1 tag at its end. They are read in the
// order of MPEG files (ID3v2, APE, ID3v1; each name from the first that holds it) and written into
// every one of them the file holds; a file with none gets an ID3v2 tag. The blocks are
// found only at those places, never searched for inside the audio, and a block whose size does not
// fit the file is read as far as it goes but never written over.
class TStreamTagFile : public TagLib::File {
 public:
  explicit TStreamTagFile(const std::string& Path) : TagLib::File(Path.c_str()) {
    if (isOpen()) Read();
  }

  TagLib::Tag* tag() const override { return FirstTag(); }
  TagLib::AudioProperties* audioProperties() const override { return nullptr; }

  TagLib::PropertyMap Properties() const {
    return Merged(
        {TTagBlock(Id3v2.get()).Read(), TTagBlock(Ape.get()).Read(), TTagBlock(Id3v1.get()).Read()});
  }

  // What the tag read first cannot hold comes back; an ID3v1 tag takes what it can.
  TagLib::PropertyMap SetProperties(const TagLib::PropertyMap& Properties) {
    if (Id3v1) Id3v1->setProperties(Properties);
    if (!Id3v2 && !Ape) Id3v2 = std::make_unique<TagLib::ID3v2::Tag>();
    TagLib::PropertyMap refused;
    if (Ape) refused = Ape->setProperties(Properties);
    if (Id3v2) refused = Id3v2->setProperties(Properties);
    return refused;
  }

  // A tag block does not fit the stream: writing it would overwrite part of the audio.
  bool Misfits() const { return Damaged; }

  bool save() override {
    if (readOnly() || Damaged) return false;
    // The end first: what is written at the start moves it.
    const long end = length();
    if (Id3v1) {
      seek(end - 128);
      writeBlock(Id3v1->render());
    }
    if (Ape) insert(Ape->render(), static_cast<unsigned long>(ApeStart), static_cast<unsigned long>(ApeSize));
    if (Id3v2 && (Id3v2Size > 0 || !Id3v2->isEmpty())) {
      const auto version =
          Id3v2Size > 0 && Id3v2->header()->majorVersion() == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
      insert(Id3v2->render(version), 0, static_cast<unsigned long>(Id3v2Size));
    }
    return true;
  }

 private:
  TagLib::Tag* FirstTag() const {
    if (Id3v2) return Id3v2.get();
    if (Ape) return Ape.get();
    return Id3v1.get();
  }

  bool At(long Offset, const char* Magic) {
    const std::size_t size = std::strlen(Magic);
    if (Offset < 0) return false;
    seek(Offset);
    return readBlock(size) == TagLib::ByteVector(Magic, static_cast<unsigned int>(size));
  }

  void Read() {
    const long end = length();
    long tail = end;  // where the tags at the end begin
    if (At(0, "ID3")) {
      Id3v2 = std::make_unique<TagLib::ID3v2::Tag>(this, 0);
      Id3v2Size = static_cast<long>(Id3v2->header()->completeTagSize());
      // A footer the header announces must be there, or the size reaches into the audio.
      Damaged |= Id3v2Size > end || (Id3v2->header()->footerPresent() && !At(Id3v2Size - 10, "3DI"));
    }
    if (end - Id3v2Size >= 128 && At(end - 128, "TAG")) {
      Id3v1 = std::make_unique<TagLib::ID3v1::Tag>(this, end - 128);
      tail = end - 128;
    }
    const long footer = tail - 32;
    if (footer >= Id3v2Size && At(footer, "APETAGEX")) {
      Ape = std::make_unique<TagLib::APE::Tag>(this, footer);
      ApeSize = static_cast<long>(Ape->footer()->completeTagSize());
      ApeStart = tail - ApeSize;
      Damaged |= ApeSize < 32 || ApeStart < Id3v2Size ||
                 (Ape->footer()->headerPresent() && !At(ApeStart, "APETAGEX")) || !ApeItemsFill(footer);
    }
    // A size that fits the file can still take in the start of the audio: the stream, or the block
    // at its end, must begin right where the tag says it ends.
    const long audioEnd = Ape ? ApeStart : tail;
    if (Id3v2 && Id3v2Size < audioEnd) Damaged |= !StreamStartsAt(Id3v2Size);
  }

  // The first frame of an ADTS, AC-3 or TTA stream, or another ID3v2 tag, starts at Offset.
  bool StreamStartsAt(long Offset) {
    seek(Offset);
    const TagLib::ByteVector b = readBlock(4);
    if (b.size() < 4) return false;
    const auto u = [&b](unsigned i) { return static_cast<unsigned char>(b[i]); };
    const bool adts = u(0) == 0xFF && (u(1) & 0xF6) == 0xF0;  // sync word and layer 0
    const bool ac3 = u(0) == 0x0B && u(1) == 0x77;
    return adts || ac3 || b == TagLib::ByteVector("TTA1", 4) || b.startsWith(TagLib::ByteVector("ID3", 3));
  }

  // The items the APE footer counts fill the tag exactly, from its start to the footer: a size that
  // takes in the end of the audio does not parse so.
  bool ApeItemsFill(long Footer) {
    const long start = ApeStart + (Ape->footer()->headerPresent() ? 32 : 0);
    if (start < 0 || start > Footer) return false;
    seek(start);
    const TagLib::ByteVector items = readBlock(static_cast<unsigned long>(Footer - start));
    if (static_cast<long>(items.size()) != Footer - start) return false;
    std::size_t at = 0;
    for (unsigned n = Ape->footer()->itemCount(); n > 0; --n) {
      if (items.size() - at < 11) return false;
      const std::size_t value = items.toUInt(static_cast<unsigned>(at), false);
      const int nul = items.find('\0', static_cast<unsigned>(at + 8));
      if (nul < 0) return false;
      const std::size_t keyEnd = static_cast<std::size_t>(nul);
      if (keyEnd - (at + 8) < 2 || keyEnd - (at + 8) > 255) return false;
      for (std::size_t k = at + 8; k < keyEnd; ++k) {
        const auto c = static_cast<unsigned char>(items[static_cast<unsigned>(k)]);
        if (c < 0x20 || c > 0x7E) return false;
      }
      if (value > items.size() - keyEnd - 1) return false;
      at = keyEnd + 1 + value;
    }
    return at == items.size();
  }

  std::unique_ptr<TagLib::ID3v2::Tag> Id3v2;
  long Id3v2Size = 0;
  std::unique_ptr<TagLib::APE::Tag> Ape;
  long ApeStart = 0;
  long ApeSize = 0;
  std::unique_ptr<TagLib::ID3v1::Tag> Id3v1;
  bool Damaged = false;
};

std::string LowerExtension(const std::string& Path) {
  const std::size_t slash = Path.find_last_of('/');
  const std::size_t dot = Path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = Path.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// The file's tags through the TagLib class of its format. The audio layer takes ADTS streams under
// the MP4 family's names too: such a file is read as the stream it is.
class TTagFile {
 public:
  explicit TTagFile(const std::string& Path) {
    const std::string ext = LowerExtension(Path);
    const bool aacFamily = ext == ".aac" || ext == ".mp4" || ext == ".m4a" || ext == ".m4p" || ext == ".m4r";
    if (aacFamily) {
      Own = std::make_unique<TagLib::MP4::File>(Path.c_str(), false);
      if (!Own->isValid()) Own.reset();
    }
    if (!Own && (aacFamily || ext == ".ac3" || ext == ".tta")) Own = std::make_unique<TStreamTagFile>(Path);
    if (!Own) Ref = TagLib::FileRef(Path.c_str(), false);
    File = Own ? Own.get() : Ref.file();
    Stream = dynamic_cast<TStreamTagFile*>(File);
    if (File) FindBlocks();
  }
  bool Valid() const { return File && File->isValid(); }
  bool Misfits() const { return Stream && Stream->Misfits(); }
  TagLib::PropertyMap Properties() const {
    if (Stream) return Stream->Properties();
    if (Blocks.empty()) return File->properties();
    std::vector<TagLib::PropertyMap> read;
    for (const TTagBlock& block : Blocks) read.push_back(block.Read());
    return Merged(read);
  }
  TagLib::PropertyMap SetProperties(const TagLib::PropertyMap& Properties) {
    if (Stream) return Stream->SetProperties(Properties);
    const TagLib::PropertyMap refused = File->setProperties(Properties);
    for (const TTagBlock& block : AlsoWritten) block.Write(Properties);
    return refused;
  }
  TagLib::File& Get() { return *File; }

 private:
  // The blocks of the formats that carry several, in the order their names are read; and those the
  // format's own writing leaves as they were, written too so that what is read back is what was
  // written (a name removed from one block does not come back from another).
  void FindBlocks() {
    if (auto* f = dynamic_cast<TagLib::MPEG::File*>(File)) {
      Blocks = {TTagBlock(f->ID3v2Tag()), TTagBlock(f->APETag()), TTagBlock(f->ID3v1Tag())};
      if (f->hasAPETag()) AlsoWritten.emplace_back(f->APETag());
    } else if (auto* f = dynamic_cast<TagLib::FLAC::File*>(File)) {
      Blocks = {TTagBlock(f->xiphComment()), TTagBlock(f->ID3v2Tag()), TTagBlock(f->ID3v1Tag())};
      if (f->hasID3v2Tag()) AlsoWritten.emplace_back(f->ID3v2Tag());
      if (f->hasID3v1Tag()) AlsoWritten.emplace_back(f->ID3v1Tag());
    } else if (auto* f = dynamic_cast<TagLib::WavPack::File*>(File)) {
      Blocks = {TTagBlock(f->APETag()), TTagBlock(f->ID3v1Tag())};
    } else if (auto* f = dynamic_cast<TagLib::MPC::File*>(File)) {
      Blocks = {TTagBlock(f->APETag()), TTagBlock(f->ID3v1Tag())};
    } else if (auto* f = dynamic_cast<TagLib::APE::File*>(File)) {
      Blocks = {TTagBlock(f->APETag()), TTagBlock(f->ID3v1Tag())};
    } else if (auto* f = dynamic_cast<TagLib::RIFF::WAV::File*>(File)) {
      Blocks = {TTagBlock(f->ID3v2Tag()), TTagBlock(f->InfoTag())};
    }
  }

  TagLib::FileRef Ref;
  std::unique_ptr<TagLib::File> Own;
  TagLib::File* File = nullptr;
  TStreamTagFile* Stream = nullptr;
  std::vector<TTagBlock> Blocks, AlsoWritten;
};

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
    TTagFile file(Name);
    if (!file.Valid()) return false;
    const TagLib::PropertyMap props = file.Properties();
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
    Fd.Reset(CreateFileBeside(Target, ext, 0600, Path));
    if (!Fd.Valid()) Path.clear();
  }
  ~TSideFile() {
    Fd.Reset();
    if (!Path.empty()) ::unlink(Path.c_str());
  }
  std::string Path;
  TFd Fd;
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
      const ssize_t w = ::write(Side.Fd.Get(), buffer.data() + done, static_cast<std::size_t>(r - done));
      if (w < 0 && errno != EINTR) return SystemError("Cannot write beside the file");
      if (w > 0) done += w;
    }
  }
  return ::fsync(Side.Fd.Get()) == 0 ? std::string() : SystemError("Cannot write beside the file");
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
    TTagFile file(Path);
    if (!file.Valid()) return "The file's tags cannot be read";
    TagLib::PropertyMap props = file.Properties();
    for (const auto& [key, values] : Wanted) {
      if (values.isEmpty())
        props.erase(key);
      else
        props.replace(key, values);
    }
    const TagLib::PropertyMap refused = file.SetProperties(props);
    std::string names;
    for (const auto& [key, values] : Wanted)
      if (refused.contains(key)) {
        LeftOut.push_back(key.to8Bit(true));
        names += (names.empty() ? "" : ", ") + LeftOut.back();
      }
    if (!LeftOut.empty() && LeftOut.size() == Wanted.size())
      return "The file's tag format cannot hold " + names;
    if (file.Misfits())
      return "A tag block of the file does not fit its audio (its size reaches into the audio or past the "
             "file): nothing was written, as writing it would overwrite part of the audio";
    if (!SaveAsFound(file.Get())) return "The tags could not be written";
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

// The tags go into a new copy of the file written in its folder: a folder the user may not write is
// named, with why, before anything is tried.
std::string FolderRefusesTheCopy(const std::string& Target) {
  const std::string folder = Target.substr(0, Target.find_last_of('/') + 1);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
  return "Cannot save the tags: Vorelane writes them into a new copy of the file beside it, and the "
         "folder " +
         folder + " cannot be written: " + std::strerror(errno);
}

// The save once the target is known and open; empty or the reason.
std::string SaveInto(const std::string& Target, const TagLib::PropertyMap& Wanted, TTagSave& Save) {
  const TFd in(::open(Target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct statx before {};
  if (!in.Valid() || ::statx(in.Get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &before) != 0)
    return SystemError("Cannot read the file");
  if (Save.Check)
    if (std::string refused = Save.Check(before); !refused.empty()) return refused;
  if (!S_ISREG(before.stx_mode)) return "Not a regular file";
  if (ReadOnly(Target, before)) return "The file is read-only.";
  if (std::string refused = FolderRefusesTheCopy(Target); !refused.empty()) return refused;
  TSideFile side(Target);
  if (!side.Fd.Valid()) return SystemError("Cannot write beside the file");
  if (std::string e = CopyInto(in.Get(), side); !e.empty()) return e;
  if (std::string e = WriteTags(side.Path, Wanted, Save.LeftOut); !e.empty()) return e;
  if (int e = KeepOwnerAndMode(side.Fd.Get(), before)) {
    errno = e;
    return SystemError("Cannot write beside the file");
  }
  // After the owner, whose change would clear a file capability.
  if (std::string e = CopyAttributes(in.Get(), side.Fd.Get()); !e.empty()) return e;
  if (::fsync(side.Fd.Get()) != 0) return SystemError("Cannot write beside the file");
  // Whatever was written into the file meanwhile would be lost under the copy.
  struct statx now {};
  if (::statx(AT_FDCWD, Target.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &now) != 0 ||
      !SameState(before, now))
    return "The file changed while its tags were being written: it was left as it is";
  if (::rename(side.Path.c_str(), Target.c_str()) != 0) return SystemError("Cannot replace the file");
  side.Path.clear();  // renamed: nothing to remove
  ::statx(side.Fd.Get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &Save.Written);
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
