// Feeds arbitrary list files of the command-line scan (UTF-8, UTF-16 either way round, or bytes as
// they are) to the reading of their lines and the look-up of the file each line names, over a small
// tree in a memory folder: names that are not UTF-8, blanks, a literal "*", a hidden file, links, a
// folder and a pipe named like audio files; relative lines start in its subfolder "sub".
// Whatever a line finds is a regular file whose folder and name lead to it, written without "." and
// ".."; a line without wildcards finds only the file its text names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "engine/base/Files.h"
#include "engine/base/WordMatch.h"
#include "engine/collect/FindFile.h"
#include "engine/run/CommandLine.h"
#include "engine/store/TextFiles.h"

namespace {

namespace fs = std::filesystem;

void Touch(const std::string& Path) {
  std::FILE* File = std::fopen(Path.c_str(), "wb");
  FUZZ_CHECK(File != nullptr);
  std::fputs("not audio", File);
  std::fclose(File);
}

// The tree, made once and removed at exit; its folder "sub".
const std::string& Tree() {
  static std::string Root;
  if (!Root.empty()) return Root;
  Root = MakeFuzzFolder("list");
  fs::create_directories(Root + "sub/deeper");
  fs::create_directories(Root + "folder.mp3");
  for (const char* Name : {"a.mp3", "b.MP3", "two words.flac", "\xC3\xA9t\xC3\xA9.ogg", "\xFF\xFE.wav",
                           ".hidden.mp3", "x*y.mp3", "q?.mp3", "sub/c.mp3", "sub/deeper/d.wav", "sub/..mp3"})
    Touch(Root + Name);
  fs::create_symlink(Root + "a.mp3", Root + "link.mp3");
  fs::create_symlink(Root + "missing.mp3", Root + "dangling.mp3");
  fs::create_directory_symlink(Root, Root + "sub/up");
  FUZZ_CHECK(::mkfifo((Root + "pipe.mp3").c_str(), 0600) == 0);
  return Root;
}

// Relative lines start in the tree's "sub" while an input runs; the fuzzer's own relative paths
// (corpus, artifacts) stay where they were between inputs.
class TInTree {
 public:
  TInTree() : FWas(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    FUZZ_CHECK(FWas >= 0 && ::chdir((Tree() + "sub").c_str()) == 0);
  }
  ~TInTree() {
    FUZZ_CHECK(::fchdir(FWas) == 0);
    ::close(FWas);
  }
  TInTree(const TInTree&) = delete;
  TInTree& operator=(const TInTree&) = delete;

 private:
  int FWas;
};

bool HasWildcard(const std::string& Text) { return Text.find_first_of("*?") != std::string::npos; }

void CheckLine(const std::string& Line) {
  FUZZ_CHECK(Line.find_first_of("\r\n") == std::string::npos);
  std::string Folder;
  TSearchRec Rec;
  if (!FindListLine(Line, Folder, Rec)) return;
  // A folder and a name that lead to the file, as the scan opens it and the cache keys it.
  FUZZ_CHECK(Folder.front() == '/' && Folder.back() == '/');
  FUZZ_CHECK(!Rec.Name.empty() && Rec.Name.find('/') == std::string::npos);
  const std::string Found = Folder + Rec.Name;
  FUZZ_CHECK(Found.find('\0') == std::string::npos);
  FUZZ_CHECK(fs::path(Found).lexically_normal().string() == Found);
  struct stat St {};
  FUZZ_CHECK(::stat(Found.c_str(), &St) == 0 && S_ISREG(St.st_mode));
  // The path of the line as its text gives it.
  const std::string Text = StripLongPathPrefix(Line);
  const fs::path Named =
      (Text.front() == '/' ? fs::path(Text) : fs::current_path() / Text).lexically_normal();
  const std::string Name = Named.filename().string();
  FUZZ_CHECK(Folder == Named.parent_path().string() + (Named.parent_path() == "/" ? "" : "/"));
  if (Rec.Name == Name) return;
  // Only a name with wildcards stands for another one, one it matches.
  FUZZ_CHECK(HasWildcard(Name) && MatchesMask(Rec.Name, Name));
}

}  // namespace

// The fuzzer writes the input that broke a check while that input runs, in the tree: its artifact
// paths (the folder the run starts in when none is given) are made absolute before it reads them, or
// the input would be written into the tree, or nowhere.
extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
  static std::vector<std::string> Args;
  static std::vector<char*> Pointers;
  const std::string Here = fs::current_path().string() + "/";
  bool Prefixed = false;
  for (int I = 0; I < *Argc; ++I) {
    std::string Arg = (*Argv)[I];
    for (const std::string Flag : {"-artifact_prefix=", "-exact_artifact_path="})
      if (I > 0 && Arg.rfind(Flag, 0) == 0 && Arg.compare(Flag.size(), 1, "/") != 0)
        Arg.insert(Flag.size(), Here);
    Prefixed = Prefixed || (I > 0 && Arg.rfind("-artifact_prefix=", 0) == 0);
    Args.push_back(std::move(Arg));
  }
  if (!Prefixed) Args.push_back("-artifact_prefix=" + Here);
  for (std::string& Arg : Args) Pointers.push_back(Arg.data());
  Pointers.push_back(nullptr);
  *Argc = static_cast<int>(Args.size());
  *Argv = Pointers.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const TInTree InTree;
  const std::vector<std::string> Lines = TextLines(std::string(reinterpret_cast<const char*>(Data), Size));
  // Lines are looked up one by one: a few per input keep each input quick.
  for (std::size_t I = 0; I < Lines.size() && I < 16; ++I) CheckLine(Lines[I]);
  return 0;
}
