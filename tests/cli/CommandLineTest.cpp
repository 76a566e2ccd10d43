// The command-line scan, run as the real program: switch checks, list files, result file, exit codes
// and the cache.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct TRun {
  int ExitCode = -1;
  std::string Stderr;
};

// Runs the program with Args in Cwd (empty: the test's folder).
TRun RunProgram(const std::vector<std::string>& Args, const fs::path& Cwd = {}) {
  const fs::path ErrFile = vltest::MakeTempDir("stderr") / "err.txt";
  std::vector<std::string> Words = vltest::ProgramCommand(VORELANE_PROGRAM);
  Words.insert(Words.end(), Args.begin(), Args.end());
  std::vector<char*> Argv;
  for (std::string& W : Words) Argv.push_back(W.data());
  Argv.push_back(nullptr);
  const pid_t Pid = fork();
  if (Pid == 0) {
    if (!Cwd.empty() && chdir(Cwd.c_str()) != 0) _exit(127);
    if (!freopen(ErrFile.c_str(), "w", stderr)) _exit(127);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execv(Argv[0], Argv.data());
    _exit(127);
  }
  int Status = 0;
  waitpid(Pid, &Status, 0);
  return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, vltest::ReadFile(ErrFile)};
}

fs::path Fixture(const std::string& Rel) { return vltest::FixturesDir() / Rel; }

fs::path WriteList(const fs::path& Dir, const std::string& Name, const std::vector<std::string>& Lines,
                   const std::string& Eol = "\n") {
  std::string Text;
  for (const auto& L : Lines) Text += L + Eol;
  vltest::WriteFile(Dir / Name, Text);
  return Dir / Name;
}

// The result file as groups: each a source path followed by its duplicates' paths.
struct TGroupLines {
  std::string Source;
  std::vector<std::string> Duplicates;
  bool operator==(const TGroupLines&) const = default;
};

std::vector<TGroupLines> ParseResult(const std::string& Text) {
  std::vector<TGroupLines> Groups;
  const std::regex Head(R"(^\* DUPLICATES OF \* : (.*)$)");
  const std::regex Dup(R"(^\*\*\* DUPLICATE (\d+) \(SIMILARITY (\d+\.\d)%\) \*\*\* : (.*)$)");
  std::size_t Start = 0;
  while (Start < Text.size()) {
    const std::size_t End = Text.find("\r\n", Start);
    EXPECT_NE(End, std::string::npos) << "every line ends with CR LF";
    if (End == std::string::npos) break;
    const std::string Line = Text.substr(Start, End - Start);
    std::smatch M;
    if (std::regex_match(Line, M, Head)) {
      Groups.push_back({M[1], {}});
    } else if (std::regex_match(Line, M, Dup)) {
      EXPECT_FALSE(Groups.empty());
      EXPECT_EQ(std::stoul(M[1]), Groups.back().Duplicates.size() + 1) << Line;
      Groups.back().Duplicates.push_back(M[3]);
    } else {
      ADD_FAILURE() << "unexpected line: " << Line;
    }
    Start = End + 2;
  }
  return Groups;
}

class CommandLineScan : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = vltest::MakeTempDir("cli");
    Result = Dir / "result.txt";
    CachePath = Dir / "cache" / "prints.db";
  }

  TRun Scan(const fs::path& Sources, const std::vector<std::string>& Extra = {}) {
    std::vector<std::string> Args = {"-src_list", Sources, "-log", Result, "-db", CachePath};
    Args.insert(Args.end(), Extra.begin(), Extra.end());
    return RunProgram(Args);
  }

  std::vector<TGroupLines> Groups() { return ParseResult(vltest::ReadFile(Result)); }

  fs::path Dir, Result, CachePath;
};

}  // namespace

TEST(CommandLineSwitches, ExitCodesOfTheChecks) {
  const fs::path Dir = vltest::MakeTempDir("switches");
  const std::string List = WriteList(Dir, "list.txt", {});
  const std::string Missing = (Dir / "no-such-list.txt").string();
  const std::string Res = (Dir / "r.txt").string(), Db = (Dir / "c.db").string();
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    int Expected;
    std::string Says;  // part of the one line on standard error of a failure
  };
  const TCase Cases[] = {
      {"two unknown parameters: every check fails, the last decides", {"a", "b"}, 4, "\"-db\" is missing"},
      {"only the source list missing", {"-log", Res, "-db", Db}, 1, "\"-src_list\" is missing"},
      {"source list names no file", {"-src_list", Missing, "-log", Res, "-db", Db}, 1, Missing},
      {"source list and -log missing", {"-db", Db, "-x"}, 3, "\"-log\" is missing or blank"},
      {"-log blank", {"-src_list", List, "-log", "   ", "-db", Db}, 3, "\"-log\" is missing or blank"},
      {"-log last", {"-src_list", List, "-db", Db, "-log"}, 3, "\"-log\" is missing or blank"},
      {"-db missing", {"-src_list", List, "-log", Res}, 4, "\"-db\" is missing"},
      {"switch with its value joined by =",
       {"-src_list=" + List, "-log", Res, "-db", Db},
       1,
       "\"-src_list\" is missing"},
      {"switches in capitals", {"-SRC_LIST", List, "-LOG", Res, "-DB", Db}, 0, ""},
      {"-db last: checks pass, the cache cannot be made",
       {"-src_list", List, "-log", Res, "-db"},
       5,
       "\"-db\" has no cache path: it takes the path of the fingerprint cache with its folder"},
      {"-db blank", {"-src_list", List, "-log", Res, "-db", "  "}, 5, "\"-db\" has no cache path"},
      // A switch where a value belongs is the next switch: the value was left out.
      {"-db followed by the next switch",
       {"-src_list", List, "-db", "-log", Res},
       5,
       "\"-db\" has no cache path"},
      {"-log followed by the next switch",
       {"-src_list", List, "-log", "-DB", Db},
       3,
       "\"-log\" is missing or blank"},
      {"-src_list followed by the next switch",
       {"-src_list", "-log", Res, "-db", Db},
       1,
       "\"-src_list\" is missing or has no value"},
      {"-db names a folder",
       {"-src_list", List, "-log", Res, "-db", Dir.string() + "/"},
       5,
       "has no file name: it takes the path of the fingerprint cache with its folder"},
      {"-db name too long for its files",
       {"-src_list", List, "-log", Res, "-db", Dir.string() + "/" + std::string(NAME_MAX - 3, 'd')},
       5,
       "is too long"},
      {"-db without a folder",
       {"-src_list", List, "-log", Res, "-db", "prints"},
       5,
       "\"-db\" \"prints\" has no folder: it takes the path of the fingerprint cache with its folder, "
       "such as ./prints"},
      {"-log names a folder", {"-src_list", List, "-log", Dir.string(), "-db", Db}, 6, "names a folder"},
  };
  for (const TCase& C : Cases) {
    fs::remove(Res);
    const TRun R = RunProgram(C.Args);
    EXPECT_EQ(R.ExitCode, C.Expected) << C.Name << "\n" << R.Stderr;
    if (C.Expected != 0) {
      EXPECT_FALSE(fs::exists(Res)) << C.Name;
      // One line, naming what is wrong.
      EXPECT_EQ(std::count(R.Stderr.begin(), R.Stderr.end(), '\n'), 1) << C.Name << "\n" << R.Stderr;
      EXPECT_EQ(R.Stderr.rfind("vorelane: ", 0), 0u) << C.Name << "\n" << R.Stderr;
      EXPECT_NE(R.Stderr.find(C.Says), std::string::npos) << C.Name << "\n" << R.Stderr;
    } else {
      EXPECT_EQ(R.Stderr, "") << C.Name;
    }
  }
}

TEST_F(CommandLineScan, EmptySourceListGivesAnEmptyResultFile) {
  vltest::WriteFile(Result, "stale result of an earlier run\r\n");
  const TRun R = Scan(WriteList(Dir, "src.txt", {"/no/such/file.mp3", ""}));
  EXPECT_EQ(R.ExitCode, 0) << R.Stderr;
  ASSERT_TRUE(fs::exists(Result));
  EXPECT_EQ(vltest::ReadFile(Result), "");
}

// Names as long as the file system allows: the files written through a file beside them still fit.
TEST_F(CommandLineScan, ResultAndCacheOfTheLongestNamesAreWritten) {
  const fs::path Out = Dir / "out", Caches = Dir / "caches";
  const std::string Stem(251, 'r');
  fs::create_directories(Out);
  const TRun R = RunProgram({"-src_list", WriteList(Dir, "src.txt", {}), "-log",
                             (Out / (Stem + ".txt")).string(), "-db", (Caches / (Stem + ".db")).string()});
  EXPECT_EQ(R.ExitCode, 0) << R.Stderr;
  const auto Held = [](const fs::path& Folder) {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Folder)) Names.push_back(E.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  };
  EXPECT_EQ(Held(Out), std::vector<std::string>{Stem + ".txt"});
  EXPECT_EQ(Held(Caches), (std::vector<std::string>{Stem + ".dat", Stem + ".idx"}));
}

TEST_F(CommandLineScan, TwoAlikeSourcesGiveOneTwoLineGroup) {
  VL_REQUIRE_FIXTURES();
  const std::string A = Fixture("formats/song.flac"), B = Fixture("formats/song.mp3");
  const std::string C = Fixture("pieces/chord1.flac");
  // UTF-16 list with CR line ends: the byte-order mark decides the encoding.
  std::u16string Text = u"\uFEFF";
  for (const std::string& P : {A, C, B}) Text += std::u16string(P.begin(), P.end()) + u"\r";
  std::string Bytes(reinterpret_cast<const char*>(Text.data()), Text.size() * 2);
  vltest::WriteFile(Dir / "src16.txt", Bytes);

  const TRun R = Scan(Dir / "src16.txt");
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr;
  const std::string Raw = vltest::ReadFile(Result);
  EXPECT_EQ(Raw.substr(0, 20), "* DUPLICATES OF * : ");
  EXPECT_EQ(Groups(), (std::vector<TGroupLines>{{A, {B}}})) << Raw;
}

TEST_F(CommandLineScan, SimilaritySwitchValues) {
  VL_REQUIRE_FIXTURES();
  // A and W score about 81 %: a pair found at 70 %, not at 85 %. C is another piece.
  const std::string A = Fixture("formats/song.flac"), W = Fixture("formats/song.wma");
  const std::string C = Fixture("pieces/melody1.flac");
  const fs::path List = WriteList(Dir, "src.txt", {A, W, C});
  struct TCase {
    std::vector<std::string> S;
    std::vector<TGroupLines> Expected;
  };
  const std::vector<TGroupLines> At70 = {{A, {W}}};
  const TCase Cases[] = {
      {{"-s", "85"}, {}},
      {{"-s", "85.5"}, At70},  // not all digits: 70, not 85
      {{"-s", "-5"}, At70},
      {{"-s"}, At70},
      {{"-s", "150"}, {}},
      {{"-s", "99999999999999999999999"}, {}},  // too large for any integer: above 100
      {{"-s", "0"}, {{A, {W, C}}}},             // every compared pair passes
  };
  for (const TCase& Case : Cases) {
    const TRun R = Scan(List, Case.S);
    ASSERT_EQ(R.ExitCode, 0) << R.Stderr;
    EXPECT_EQ(Groups(), Case.Expected) << (Case.S.size() > 1 ? Case.S[1] : "(none)");
  }
}

TEST_F(CommandLineScan, SourcesAgainstTargetsAsSets) {
  VL_REQUIRE_FIXTURES();
  const std::string S1 = Fixture("formats/song.flac"), S2 = Fixture("pieces/chord1.flac");
  const std::string S3 = Fixture("formats/song.mp3");
  const std::string T = Fixture("formats/song.wav"), U = Fixture("pieces/chord1.mp3");
  const std::string V = Fixture("pieces/speech2.flac");
  const fs::path Targets = WriteList(Dir, "tgt.txt", {T, V, U});
  const TRun R = Scan(WriteList(Dir, "src.txt", {S1, S2, S3}), {"-target_list", Targets});
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr;
  // A target that matches several sources is listed under each, with its own score.
  EXPECT_EQ(Groups(), (std::vector<TGroupLines>{{S1, {T}}, {S2, {U}}, {S3, {T}}}));
}

TEST_F(CommandLineScan, TargetListsThatGiveNothing) {
  VL_REQUIRE_FIXTURES();
  const std::string A = Fixture("formats/song.flac"), B = Fixture("formats/song.ogg");
  const fs::path Sources = WriteList(Dir, "src.txt", {A, B});
  const std::vector<TGroupLines> AmongSources = {{A, {B}}};
  // A missing target list file, or one whose every line names nothing: the sources among themselves.
  EXPECT_EQ(Scan(Sources, {"-target_list", (Dir / "none.txt").string()}).ExitCode, 0);
  EXPECT_EQ(Groups(), AmongSources);
  EXPECT_EQ(Scan(Sources, {"-target_list", WriteList(Dir, "gone.txt", {"/no/such.mp3"})}).ExitCode, 0);
  EXPECT_EQ(Groups(), AmongSources);
  // Targets that exist but are all too short: nothing is compared.
  const fs::path Short =
      WriteList(Dir, "short.txt", {Fixture("lengths/len29.9.wav"), Fixture("silence/silence60.wav")});
  EXPECT_EQ(Scan(Sources, {"-target_list", Short}).ExitCode, 0);
  EXPECT_TRUE(Groups().empty());
}

TEST_F(CommandLineScan, OneFileIsNeverItsOwnDuplicate) {
  VL_REQUIRE_FIXTURES();
  const fs::path Song = Fixture("formats/song.flac");
  const fs::path Link = Dir / "link-to-song.flac";
  fs::create_symlink(Song, Link);
  const std::string Other = Fixture("formats/song.mp3");
  // The same file by its path, twice, through a link, and relative to the current folder.
  const fs::path Sources = WriteList(
      Dir, "src.txt", {Song.string(), Song.string(), Link.string(), "formats/song.flac", Other}, "\r\n");
  const TRun R = RunProgram({"-src_list", Sources, "-log", Result, "-db", CachePath}, vltest::FixturesDir());
  ASSERT_EQ(R.ExitCode, 0) << R.Stderr;
  EXPECT_EQ(Groups(), (std::vector<TGroupLines>{{Song.string(), {Other}}}));

  // Named in both lists: still not its own duplicate.
  const TRun R2 = Scan(WriteList(Dir, "src2.txt", {Song.string()}),
                       {"-target_list", WriteList(Dir, "tgt2.txt", {Link.string(), Other})});
  ASSERT_EQ(R2.ExitCode, 0) << R2.Stderr;
  EXPECT_EQ(Groups(), (std::vector<TGroupLines>{{Song.string(), {Other}}}));
}

TEST_F(CommandLineScan, WarmCacheDecodesNothingAndATouchedFileAgain) {
  VL_REQUIRE_FIXTURES();
  // Copies, so that one can be damaged behind the cache's back.
  const fs::path A = Dir / "a.flac", B = Dir / "b.mp3";
  fs::copy_file(Fixture("formats/song.flac"), A);
  fs::copy_file(Fixture("formats/song.mp3"), B);
  const fs::path Sources = WriteList(Dir, "src.txt", {A.string(), B.string()});
  ASSERT_EQ(Scan(Sources).ExitCode, 0);
  const std::vector<TGroupLines> Found = {{A.string(), {B.string()}}};
  ASSERT_EQ(Groups(), Found);

  // Same size and time, content no longer audio: only a cache hit can still group it.
  struct stat St {};
  ASSERT_EQ(stat(B.c_str(), &St), 0);
  vltest::WriteFile(B, std::string(static_cast<std::size_t>(St.st_size), '\x5a'));
  const timespec Times[2] = {St.st_atim, St.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, B.c_str(), Times, 0), 0);
  ASSERT_EQ(Scan(Sources).ExitCode, 0);
  EXPECT_EQ(Groups(), Found) << "the warm run decoded the file";

  // A new last-write time: decoded again, and now it is no audio.
  const timespec Later[2] = {St.st_atim, {St.st_mtim.tv_sec + 10, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, B.c_str(), Later, 0), 0);
  ASSERT_EQ(Scan(Sources).ExitCode, 0);
  EXPECT_TRUE(Groups().empty());
}

TEST_F(CommandLineScan, FailuresExitNonZeroAndLeaveNoStaleResult) {
  const fs::path Sources = WriteList(Dir, "src.txt", {});
  const fs::path NotAFolder = Dir / "plain-file";
  vltest::WriteFile(NotAFolder, "x");

  // The cache cannot be made under a regular file.
  vltest::WriteFile(Result, "old\r\n");
  TRun R = RunProgram({"-src_list", Sources, "-log", Result, "-db", (NotAFolder / "c.db").string()});
  EXPECT_EQ(R.ExitCode, 5);
  EXPECT_NE(R.Stderr.find("Error"), std::string::npos) << R.Stderr;
  EXPECT_FALSE(fs::exists(Result));

  // The result file cannot be written.
  R = RunProgram({"-src_list", Sources, "-log", (NotAFolder / "r.txt").string(), "-db", CachePath});
  EXPECT_EQ(R.ExitCode, 6);
  EXPECT_FALSE(R.Stderr.empty());

  // A stale result reached through a link: the link goes, the file it names stays.
  const fs::path Named = Dir / "named.txt", Link = Dir / "result-link.txt";
  vltest::WriteFile(Named, "kept\r\n");
  fs::create_symlink(Named, Link);
  R = RunProgram({"-src_list", Sources, "-log", Link, "-db", (NotAFolder / "c.db").string()});
  EXPECT_EQ(R.ExitCode, 5);
  EXPECT_FALSE(fs::exists(fs::symlink_status(Link)));
  EXPECT_EQ(vltest::ReadFile(Named), "kept\r\n");
}

TEST_F(CommandLineScan, ResultFileThatNamesAFolderIsRefusedAndTheFolderStays) {
  const fs::path Sources = WriteList(Dir, "src.txt", {});
  const fs::path Out = Dir / "out", OutLink = Dir / "out-link";
  fs::create_directory(Out);
  fs::create_directory_symlink(Out, OutLink);
  // With a cache that cannot be made the run would fail and remove its stale result; it never starts.
  for (const fs::path& Log : {Out, OutLink}) {
    const TRun R = RunProgram({"-src_list", Sources, "-log", Log, "-db", (Dir / "cache" / "k").string()});
    EXPECT_EQ(R.ExitCode, 6) << Log;
    EXPECT_NE(R.Stderr.find("\"-log\" names a folder"), std::string::npos) << R.Stderr;
    EXPECT_TRUE(fs::is_directory(Out)) << Log;
    EXPECT_TRUE(fs::is_symlink(OutLink)) << Log;
    EXPECT_FALSE(fs::exists(Dir / "cache")) << "the run started";
  }
}

// A list line names one file by one path: "." and ".." are resolved by their text, a name with
// wildcards that no file has exactly gives its first match in name order (never a copy a killed run
// left half written), and a line whose text no file name can have names nothing.
TEST_F(CommandLineScan, ListLinesAreNormalisedAndWildcardsGiveOneMatch) {
  VL_REQUIRE_FIXTURES();
  const fs::path Songs = Dir / "songs";
  fs::create_directories(Songs / "sub");
  for (const auto& [From, To] :
       std::vector<std::pair<std::string, std::string>>{{"formats/song.flac", "s1.flac"},
                                                        {"formats/song.ogg", "s2.ogg"},
                                                        {"pieces/chord1.flac", "lit-.flac"},
                                                        {"formats/song.flac", "lit?.flac"}})
    fs::copy_file(Fixture(From), Songs / To);
  // A half-written copy of another piece, left beside its target; it comes first in name order.
  const fs::path Left = Dir / "left";
  fs::create_directories(Left);
  fs::copy_file(Fixture("pieces/chord1.flac"), Left / ".vorelane-Ab12Cd.flac");
  fs::copy_file(Fixture("formats/song.flac"), Left / "song.flac");
  const std::string S1 = (Songs / "s1.flac").string(), Lit = (Songs / "lit?.flac").string();
  const std::string Mp3 = Fixture("formats/song.mp3");
  struct TCase {
    const char* Name;
    std::vector<std::string> Lines;
    std::vector<TGroupLines> Expected;
  };
  const TCase Cases[] = {
      {"dots in the path", {(Songs / "sub/.././s1.flac").string(), Mp3}, {{S1, {Mp3}}}},
      {"relative path with dots", {"./songs/sub/../s1.flac", Mp3}, {{S1, {Mp3}}}},
      // s1 and s2 both match; only s1 is taken, so s2 never joins the group.
      {"wildcard takes its first match only", {(Songs / "s*").string(), Mp3}, {{S1, {Mp3}}}},
      // "lit?.flac" exists as named; "lit-.flac" would match first in name order.
      {"exact name before a match", {Lit, Mp3}, {{Lit, {Mp3}}}},
      {"wildcard that matches nothing", {(Songs / "x*.flac").string(), S1, Mp3}, {{S1, {Mp3}}}},
      {"wildcard past a leftover copy",
       {(Left / "*.flac").string(), Mp3},
       {{(Left / "song.flac").string(), {Mp3}}}},
      // No file name holds a NUL: the line names no file, not the one its text stops at.
      {"a line holding a NUL", {S1 + std::string(1, '\0') + "x", Mp3}, {}},
      {"a NUL in the folder part",
       {(Songs / "s1.flac").string() + std::string(1, '\0') + "/s2.ogg", Mp3},
       {}},
  };
  for (const TCase& C : Cases) {
    const TRun R =
        RunProgram({"-src_list", WriteList(Dir, "src.txt", C.Lines), "-log", Result, "-db", CachePath}, Dir);
    ASSERT_EQ(R.ExitCode, 0) << C.Name << "\n" << R.Stderr;
    EXPECT_EQ(Groups(), C.Expected) << C.Name;
  }
}

// The result file has one record per line and no escape: a file whose path holds a line break (a
// name reached by a wildcard, or a folder a relative line is taken from) is left out of the run,
// with one line on standard error, and the rest of the result stays whole.
TEST_F(CommandLineScan, PathsHoldingALineBreakAreLeftOutOfTheResult) {
  VL_REQUIRE_FIXTURES();
  const fs::path Songs = Dir / "songs", Broken = Dir / "x\ny";
  fs::create_directories(Songs);
  fs::create_directories(Broken);
  for (const char* Name : {"a\nb.flac", "c\rd.flac", "s1.flac"})
    fs::copy_file(Fixture("formats/song.flac"), Songs / Name);
  fs::copy_file(Fixture("formats/song.ogg"), Broken / "s2.ogg");
  const std::string S1 = (Songs / "s1.flac").string(), Mp3 = Fixture("formats/song.mp3");
  const std::string Lf = (Songs / "a?b.flac").string(), Cr = (Songs / "c?d.flac").string();
  struct TCase {
    const char* Name;
    std::vector<std::string> Sources, Targets;
    fs::path Cwd;
    int LeftOut;
  };
  const TCase Cases[] = {
      {"among the sources", {Lf, Cr, S1, Mp3}, {}, Dir, 2},
      {"a target", {S1}, {Lf, Mp3}, Dir, 1},
      {"a relative line in a folder with a line break", {"s2.ogg", S1, Mp3}, {}, Broken, 1},
  };
  for (const TCase& C : Cases) {
    std::vector<std::string> Args = {"-src_list", WriteList(Dir, "src.txt", C.Sources), "-log", Result, "-db",
                                     CachePath};
    if (!C.Targets.empty()) Args.insert(Args.end(), {"-target_list", WriteList(Dir, "tgt.txt", C.Targets)});
    const TRun R = RunProgram(Args, C.Cwd);
    ASSERT_EQ(R.ExitCode, 0) << C.Name << "\n" << R.Stderr;
    EXPECT_EQ(Groups(), (std::vector<TGroupLines>{{S1, {Mp3}}})) << C.Name;
    EXPECT_EQ(std::count(R.Stderr.begin(), R.Stderr.end(), '\n'), C.LeftOut) << C.Name << "\n" << R.Stderr;
    EXPECT_NE(R.Stderr.find("line break"), std::string::npos) << C.Name << "\n" << R.Stderr;
  }
}
