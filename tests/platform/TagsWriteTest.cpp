// Writing tags: a named tag replaced, an emptied one removed and the others kept; names a format
// cannot hold left out; a file reached through a link; the owner, group and mode kept; and files
// that refuse the save left as they were; extended attributes and access-control lists kept.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/TagsLibrary.h"
#include "platform/audio/AudioLib.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Listed(const fs::path& File) {
  TTags tags;
  tags.LoadFromFile(File.string());
  std::vector<std::string> rows;
  for (const auto& t : tags.List()) rows.push_back(t.Name + "=" + t.Value);
  return rows;
}

fs::path Tagged(const fs::path& Dir, const std::string& Ext) {
  const fs::path file = Dir / ("song." + Ext);
  fs::copy_file(vltest::FixturesDir() / "tags" / ("tagged." + Ext), file);
  return file;
}

std::size_t Entries(const fs::path& Dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()));
}

TEST(TagsWrite, ANamedTagIsReplacedAnEmptiedOneRemovedAndEveryOtherKept) {
  VL_REQUIRE_FIXTURES();
  const fs::path dir = vltest::MakeTempDir("tagwrite");
  for (const char* ext : {"mp3", "flac", "ogg", "m4a"}) {
    SCOPED_TRACE(ext);
    const fs::path file = Tagged(dir, ext);
    TTagSave save;
    ASSERT_TRUE(SaveTagsToFile(file.string(), {{"title", "New"}, {"COMMENT", "one"}, {"ALBUM", ""}}, save))
        << save.Error;
    EXPECT_TRUE(save.LeftOut.empty());
    TTags tags;
    ASSERT_TRUE(tags.LoadFromFile(file.string()));
    EXPECT_EQ(tags.GetTag("TITLE"), "New");
    EXPECT_EQ(tags.GetTag("ARTIST"), "The Fixtures");
    EXPECT_EQ(tags.TagExists("ALBUM"), -1);  // emptied in the list: removed
    EXPECT_EQ(tags.GetTag("GENRE"), "Ambient");
    // One comment: an MP3 without an ID3v1 tag does not get one that repeats it.
    int comments = 0;
    for (const auto& t : tags.List()) comments += t.Name == "COMMENT";
    EXPECT_EQ(comments, 1);
    // The state handed back is the file's as it is now.
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(save.Written.stx_ino, st.st_ino);
    EXPECT_EQ(static_cast<off_t>(save.Written.stx_size), st.st_size);
  }
}

// Every sample the stream decodes to, as 32-bit floats.
std::vector<float> Decoded(AudioCreateFileFn Open, const fs::path& File) {
  std::vector<float> samples;
  const AudioHandle stream = Open(File.string(), AUDIO_UNICODE | AUDIO_STREAM_DECODE | AUDIO_SAMPLE_FLOAT);
  EXPECT_NE(stream, 0u) << File << " error " << AudioErrorGetCode();
  std::vector<float> buffer(4096);
  for (std::uint32_t n; stream && (n = AudioChannelGetData(stream, buffer.data(), 16384)) > 0 && n <= 16384;)
    samples.insert(samples.end(), buffer.begin(), buffer.begin() + n / 4);
  AudioStreamFree(stream);
  return samples;
}

// Streams without a container of their own keep their tags in blocks around the audio: the blocks
// they carry take the tags, a stream without any gets an ID3v2 tag in front, and the audio decodes
// to the very same samples.
TEST(TagsWrite, StreamsWithoutAContainerTakeTheTagsAroundTheirAudio) {
  VL_REQUIRE_FIXTURES();
  ASSERT_NE(AudioInit(0, 44100, 0), 0);
  const fs::path dir = vltest::MakeTempDir("tagstream");
  const struct {
    const char* Fixture;
    AudioCreateFileFn Open;
    bool Tagged;
  } cases[] = {
      {"tags/tagged.aac", AudioAacStreamCreateFile, true},
      {"tags/tagged-ape.aac", AudioAacStreamCreateFile, true},
      {"tags/tagged-adts.m4a", AudioAacStreamCreateFile, true},
      {"tags/tagged.ac3", AudioAc3StreamCreateFile, true},
      {"tags/tagged-ape.ac3", AudioAc3StreamCreateFile, true},
      {"tags/tagged.tta", AudioTtaStreamCreateFile, true},
      {"formats/song.aac", AudioAacStreamCreateFile, false},
      {"formats/song.ac3", AudioAc3StreamCreateFile, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fixture);
    const fs::path file = dir / fs::path(c.Fixture).filename();
    fs::copy_file(vltest::FixturesDir() / c.Fixture, file, fs::copy_options::overwrite_existing);
    const std::vector<float> before = Decoded(c.Open, file);
    ASSERT_FALSE(before.empty());
    TTagSave save;
    ASSERT_TRUE(SaveTagsToFile(file.string(), {{"TITLE", "New"}, {"ALBUM", ""}, {"COMMENT", "one"}}, save))
        << save.Error;
    EXPECT_TRUE(save.LeftOut.empty());
    TTags tags;
    ASSERT_TRUE(tags.LoadFromFile(file.string()));
    EXPECT_EQ(tags.GetTag("TITLE"), "New");
    EXPECT_EQ(tags.GetTag("COMMENT"), "one");
    EXPECT_EQ(tags.TagExists("ALBUM"), -1);
    EXPECT_EQ(tags.GetTag("ARTIST"), c.Tagged ? "The Fixtures" : "");
    EXPECT_EQ(Decoded(c.Open, file), before);
    // Saved again with a value of the same length, the blocks are found where the first save put
    // them and rewritten there: the file does not grow.
    const auto size = fs::file_size(file);
    ASSERT_TRUE(SaveTagsToFile(file.string(), {{"TITLE", "Now"}}, save)) << save.Error;
    ASSERT_TRUE(tags.LoadFromFile(file.string()));
    EXPECT_EQ(tags.GetTag("TITLE"), "Now");
    EXPECT_EQ(fs::file_size(file), size);
    EXPECT_EQ(Decoded(c.Open, file), before);
  }
  AudioFree();
}

// An MP4 file holds only the names it knows: the others are left out and named, the rest written.
TEST(TagsWrite, NamesTheFormatCannotHoldAreLeftOutAndTheRestIsWritten) {
  VL_REQUIRE_FIXTURES();
  const fs::path dir = vltest::MakeTempDir("tagleftout");
  const fs::path file = Tagged(dir, "m4a");
  TTagSave save;
  ASSERT_TRUE(SaveTagsToFile(file.string(), {{"TITLE", "Pasted"}, {"MYCUSTOM", "x"}, {"A=B", "y"}}, save))
      << save.Error;
  EXPECT_EQ(save.LeftOut, (std::vector<std::string>{"A=B", "MYCUSTOM"}));
  TTags tags;
  tags.LoadFromFile(file.string());
  EXPECT_EQ(tags.GetTag("TITLE"), "Pasted");

  // Nothing it can hold: nothing is written, and the error names what was refused.
  const std::string bytes = vltest::ReadFile(file);
  TTagSave none;
  EXPECT_FALSE(SaveTagsToFile(file.string(), {{"MYCUSTOM", "x"}}, none));
  EXPECT_NE(none.Error.find("MYCUSTOM"), std::string::npos) << none.Error;
  EXPECT_EQ(vltest::ReadFile(file), bytes);
}

TEST(TagsWrite, ThroughALinkTheFileGetsTheTagsAndTheLinkStays) {
  VL_REQUIRE_FIXTURES();
  const fs::path dir = vltest::MakeTempDir("taglink");
  fs::copy_file(vltest::FixturesDir() / "tags/tagged.flac", dir / "real.flac");
  fs::create_symlink("real.flac", dir / "link.flac");
  TTagSave save;
  ASSERT_TRUE(SaveTagsToFile((dir / "link.flac").string(), {{"TITLE", "Through the link"}}, save))
      << save.Error;
  EXPECT_TRUE(fs::is_symlink(dir / "link.flac"));
  EXPECT_EQ(Listed(dir / "real.flac"), Listed(dir / "link.flac"));
  TTags tags;
  tags.LoadFromFile((dir / "real.flac").string());
  EXPECT_EQ(tags.GetTag("TITLE"), "Through the link");
}

// The rewritten file keeps its owner, group and mode, so that its owner can still write it.
TEST(TagsWrite, TheFileKeepsItsOwnerGroupAndMode) {
  VL_REQUIRE_FIXTURES();
  const fs::path dir = vltest::MakeTempDir("tagowner");
  const fs::path file = Tagged(dir, "flac");
  const bool root = ::geteuid() == 0;
  // Only root can give a file to another account; others keep their own.
  const uid_t owner = root ? 4321 : ::geteuid();
  const gid_t group = root ? 4322 : ::getegid();
  ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
  TTagSave save;
  ASSERT_TRUE(SaveTagsToFile(file.string(), {{"TITLE", "Shared"}}, save)) << save.Error;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// The user's and the access-control attributes of File, by name.
std::map<std::string, std::string> Attributes(const fs::path& File) {
  std::map<std::string, std::string> found;
  std::string names(4096, '\0');
  const ssize_t n = ::listxattr(File.c_str(), names.data(), names.size());
  for (std::size_t at = 0; n > 0 && at < static_cast<std::size_t>(n); at += std::strlen(&names[at]) + 1) {
    const std::string name = &names[at];
    if (name.rfind("user.", 0) != 0 && name.rfind("system.posix_acl", 0) != 0) continue;
    std::string value(4096, '\0');
    const ssize_t size = ::getxattr(File.c_str(), name.c_str(), value.data(), value.size());
    found[name] = size < 0 ? "(unreadable)" : value.substr(0, static_cast<std::size_t>(size));
  }
  return found;
}

// An access-control list in the kernel's attribute form that lets the account User read and write.
std::string AclGranting(std::uint32_t User) {
  std::string acl;
  const auto put = [&acl](std::uint32_t Value, int Bytes) {
    for (int i = 0; i < Bytes; ++i) acl += static_cast<char>((Value >> (8 * i)) & 0xff);
  };
  put(2, 4);  // version
  const std::uint32_t none = 0xffffffff;
  const std::uint32_t entries[][3] = {
      {0x01, 6, none}, {0x02, 6, User}, {0x04, 4, none}, {0x10, 6, none}, {0x20, 4, none}};
  for (const auto& e : entries) {
    put(e[0], 2);
    put(e[1], 2);
    put(e[2], 4);
  }
  return acl;
}

// The new copy that takes the file's place carries its extended attributes, its access-control list
// among them, so whoever the list let write the file still may.
TEST(TagsWrite, TheFileKeepsItsExtendedAttributesAndAccessControlList) {
  VL_REQUIRE_FIXTURES();
  const fs::path file = Tagged(vltest::MakeTempDir("tagxattr"), "mp3");
  const std::pair<const char*, std::string> given[] = {
      {"user.origin", "ripped 2009, disc 2"},
      {"user.binary", std::string("\0\x01\xff", 3)},
      {"user.empty", ""},
      {"system.posix_acl_access", AclGranting(4321)},
  };
  for (const auto& [name, value] : given)
    if (::setxattr(file.c_str(), name, value.data(), value.size(), 0) != 0 && name[0] == 'u')
      GTEST_SKIP() << "the file system holds no user attributes: " << std::strerror(errno);
  const auto before = Attributes(file);
  struct stat was {};
  ASSERT_EQ(::stat(file.c_str(), &was), 0);
  TTagSave save;
  ASSERT_TRUE(SaveTagsToFile(file.string(), {{"TITLE", "Kept attributes"}}, save)) << save.Error;
  struct stat now {};
  ASSERT_EQ(::stat(file.c_str(), &now), 0);
  EXPECT_NE(now.st_ino, was.st_ino);  // a new copy took the name
  EXPECT_EQ(now.st_mode, was.st_mode);
  EXPECT_EQ(Attributes(file), before);
  EXPECT_EQ(before.count("user.binary"), 1u);
}

TEST(TagsWrite, ARefusedSaveLeavesTheFileAsItWas) {
  VL_REQUIRE_FIXTURES();
  const fs::path dir = vltest::MakeTempDir("tagfail");
  fs::copy_file(vltest::FixturesDir() / "broken/header.flac", dir / "header.flac");
  const fs::path readOnly = Tagged(dir, "flac");
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  const fs::path notListed = Tagged(dir, "mp3");
  // Tag blocks whose sizes reach past their file: writing there would overwrite the audio.
  const std::string audio = vltest::ReadFile(vltest::FixturesDir() / "formats/song.aac");
  vltest::WriteFile(dir / "long-id3.aac", std::string("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10) + audio);
  std::string apeFooter = "APETAGEX";
  for (std::uint32_t v : {2000u, 0x100000u, 1u, 0u})
    apeFooter += std::string(reinterpret_cast<const char*>(&v), 4);
  vltest::WriteFile(dir / "long-ape.ac3", audio.substr(0, 65536) + apeFooter + std::string(8, '\0'));
  // Blocks that say they have a header or footer they lack: their sizes reach into the audio.
  std::string id3 = vltest::ReadFile(vltest::FixturesDir() / "tags/tagged.aac");
  id3[5] = static_cast<char>(id3[5] | 0x10);  // "a footer follows the frames"
  vltest::WriteFile(dir / "no-id3-footer.aac", id3);
  std::string ape = vltest::ReadFile(vltest::FixturesDir() / "tags/tagged-ape.ac3");
  std::uint32_t apeSize = 0;
  std::memcpy(&apeSize, ape.data() + ape.size() - 20, 4);
  vltest::WriteFile(dir / "no-ape-header.ac3", ape.erase(ape.size() - apeSize - 32, 32));
  // Blocks whose sizes fit the file but take in the start or the end of the audio.
  std::string intoAudio = vltest::ReadFile(vltest::FixturesDir() / "tags/tagged.aac");
  const auto syncsafe = [](std::string& block, std::size_t at, std::uint32_t grow) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 7 | (static_cast<unsigned char>(block[at + i]) & 0x7f);
    v += grow;
    for (int i = 3; i >= 0; --i, v >>= 7) block[at + i] = static_cast<char>(v & 0x7f);
  };
  syncsafe(intoAudio, 6, 3000);
  vltest::WriteFile(dir / "id3-into-audio.aac", intoAudio);
  std::string apeIntoAudio = vltest::ReadFile(vltest::FixturesDir() / "tags/tagged-ape.aac");
  const std::size_t footer = apeIntoAudio.size() - 32;
  std::uint32_t size = 0, flags = 0;
  std::memcpy(&size, apeIntoAudio.data() + footer + 12, 4);
  std::memcpy(&flags, apeIntoAudio.data() + footer + 20, 4);
  size += 3000;
  flags &= 0x7fffffffu;  // no header to check it by
  std::memcpy(apeIntoAudio.data() + footer + 12, &size, 4);
  std::memcpy(apeIntoAudio.data() + footer + 20, &flags, 4);
  vltest::WriteFile(dir / "ape-into-audio.aac", apeIntoAudio);
  struct Case {
    fs::path File;
    std::string Says;  // empty: any reason
    bool Refuse = false;
  };
  const std::string misfits =
      "A tag block of the file does not fit its audio (its size reaches into the audio or past the file): "
      "nothing was written, as writing it would overwrite part of the audio";
  const Case cases[] = {
      {dir / "header.flac", ""},
      {dir / "missing.mp3", ""},
      {readOnly, "The file is read-only."},
      {notListed, "Another file now has this name", true},
      {dir / "long-id3.aac", misfits},
      {dir / "long-ape.ac3", misfits},
      {dir / "no-id3-footer.aac", misfits},
      {dir / "no-ape-header.ac3", misfits},
      {dir / "id3-into-audio.aac", misfits},
      {dir / "ape-into-audio.aac", misfits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File.filename().string());
    const std::string bytes = fs::exists(c.File) ? vltest::ReadFile(c.File) : "";
    const std::size_t entries = Entries(dir);
    TTagSave save;
    bool asked = false;
    save.Check = [&](const struct statx& Now) {
      asked = true;
      EXPECT_EQ(Now.stx_size, bytes.size());
      return c.Refuse ? std::string("Another file now has this name") : std::string();
    };
    EXPECT_FALSE(SaveTagsToFile(c.File.string(), {{"TITLE", "x"}}, save));
    if (c.Says.empty()) {
      EXPECT_FALSE(save.Error.empty());
    } else {
      EXPECT_EQ(save.Error, c.Says);
    }
    EXPECT_EQ(asked, fs::exists(c.File));
    if (fs::exists(c.File)) {
      EXPECT_EQ(vltest::ReadFile(c.File), bytes);
    }
    EXPECT_EQ(Entries(dir), entries);  // no side file left
  }
  struct stat st {};
  ASSERT_EQ(::stat(readOnly.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// The copy that takes the file's place is written in the file's folder: a folder the user may not
// write refuses the save with its name and why, even when the file itself may be written.
TEST(TagsWrite, AFolderTheUserMayNotWriteIsNamedInTheRefusal) {
  VL_REQUIRE_FIXTURES();
  const fs::path folder = vltest::MakeTempDir("taglocked") / "locked";
  fs::create_directories(folder);
  const fs::path file = Tagged(folder, "mp3");
  const std::string bytes = vltest::ReadFile(file);
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  // Root may write any folder: the save runs as an ordinary account in a child process, which must
  // reach the folder through the test's own (private) one.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chmod(vltest::TestRoot().c_str(), 0711), 0);
  }
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                 ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(2);
    TTagSave save;
    const bool saved = SaveTagsToFile(file.string(), {{"TITLE", "x"}}, save);
    const ssize_t written = ::write(out[1], save.Error.data(), save.Error.size());
    ::_exit(saved || written < 0 ? 1 : 0);
  }
  ::close(out[1]);
  std::string error;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    error.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(folder.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the save was not refused: " << error;
  EXPECT_NE(error.find(folder.string()), std::string::npos) << error;
  EXPECT_NE(error.find("new copy"), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(EACCES)), std::string::npos) << error;
  EXPECT_EQ(vltest::ReadFile(file), bytes);
}

}  // namespace
