// The base helpers: text, switches, paths and files, special folders, the desktop, power, program facts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "engine/base/Desktop.h"
#include "engine/base/Files.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/Power.h"
#include "engine/base/ProgramInfo.h"
#include "engine/base/SpecialFolders.h"
#include "engine/base/Switches.h"
#include "engine/base/Text.h"
#include "platform/PowerControl.h"
#include "platform/Prompts.h"
#include "platform/ShellVerbs.h"
#include "platform/TrashBin.h"
#include "support/TestSupport.h"

namespace {

// The distance counts case differences, so "Abc" and "ABC" are 2 apart. The similarity is 1.0 when
// the texts are equal without regard to ASCII case. Otherwise it is 1 minus the distance over the
// longer length: "Abc" against "abd" gives 1 - 2/3, and "kitten" against "sitting" gives 1 - 3/7.
// An adjacent swap costs one edit, as "ab" against "ba" shows.
TEST(Text, EditDistanceAndSimilarity) {
  struct Case {
    const char* A;
    const char* B;
    int Distance;
    double Similarity;
  };
  const Case cases[] = {
      {"", "", 0, 1.0},
      {"", "abc", 3, 0.0},
      {"Abc", "ABC", 2, 1.0},  // equal without regard to case
      {"Abc", "abd", 2, 1.0 - 2.0 / 3.0},
      {"cbc", "bcb", 1, 1.0 - 1.0 / 3.0},  // a swapped pair costs what the diagonal holds
      {"ab", "ba", 1, 0.5},
      {"kitten", "sitting", 3, 1.0 - 3.0 / 7.0},
      {"The Song", "The Song (Live)", 7, 1.0 - 7.0 / 15.0},  // common start stripped
      {"Intro - Mix", "Outro - Mix", 2, 1.0 - 2.0 / 11.0},   // common end stripped
      {"Ärger", "ärger", 1, 0.8},  // only ASCII letters are equal without regard to case
  };
  // Each pair is checked in both argument orders, so the distance must not depend on which text
  // comes first.
  for (const auto& c : cases) {
    EXPECT_EQ(EditDistance(std::string_view(c.A), std::string_view(c.B)), c.Distance) << c.A << " / " << c.B;
    EXPECT_EQ(EditDistance(std::string_view(c.B), std::string_view(c.A)), c.Distance) << c.B << " / " << c.A;
    EXPECT_DOUBLE_EQ(TextSimilarity(std::string_view(c.A), std::string_view(c.B)), c.Similarity) << c.A;
  }
  // Measured in UTF-16 units: a character outside the basic plane counts twice.
  EXPECT_EQ(EditDistance(std::string_view("a\xF0\x9F\x8E\xB5"), std::string_view("a")), 2);
}

// The output shows at most 15 significant digits, and the given separator replaces the point.
// Plain notation holds from 0.00001 up to 15 integer digits; beyond that an "E" exponent is
// written, with no plus sign or padding. A widened float shows its binary error, as 0.85f does.
// 999999999999999.9 rounds at 15 digits to 1000000000000000 and so prints as "1E15".
TEST(Text, FloatToStrSepGeneralForm) {
  struct Case {
    double Value;
    char Sep;
    const char* Text;
  };
  const Case cases[] = {
      {0.5, '.', "0.5"},
      {0.5, ',', "0,5"},
      {static_cast<double>(0.85f), '.', "0.850000023841858"},
      {1, '.', "1"},
      {0, '.', "0"},
      {-2.25, '.', "-2.25"},
      {100, '.', "100"},
      {123456789012345.0, '.', "123456789012345"},
      {1e15, '.', "1E15"},
      {-1.5e20, '.', "-1.5E20"},
      {0.00001, '.', "0.00001"},
      {0.000012, '.', "0.000012"},
      {0.0000099, '.', "9.9E-6"},
      {1.0 / 3.0, '.', "0.333333333333333"},
      {2.0 / 3.0, '.', "0.666666666666667"},
      {999999999999999.9, '.', "1E15"},  // rounding to 15 digits carries into a 16th
      {70, '.', "70"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStrSep(c.Value, c.Sep), c.Text) << c.Value;
}

// An empty name and each of the listed characters make a name invalid; a tab does not.
TEST(Text, SmallPredicates) {
  EXPECT_FALSE(IsValidFileName(""));
  EXPECT_FALSE(IsValidFileName("a:b"));
  for (char bad : std::string("\"*/:<>?\\|")) EXPECT_FALSE(IsValidFileName(std::string("x") + bad)) << bad;
  EXPECT_TRUE(IsValidFileName("a\tb"));
  EXPECT_TRUE(IsValidFileName("Default"));

  // The bit number is masked to its low five bits, so 33 selects bit 1, which is set in 2. Setting
  // bit 31 in 0 gives the sign bit, INT32_MIN. Excluding bit 32 clears bit 0 of -1, giving -2.
  EXPECT_TRUE(IsBitSet(2, 33));  // only the low five bits of the bit number count
  EXPECT_FALSE(IsBitSet(2, 0));
  EXPECT_TRUE(IsBitSet(IncludeBit(0, 31), 31));
  EXPECT_EQ(IncludeBit(0, 31), INT32_MIN);
  EXPECT_EQ(ExcludeBit(-1, 32), -2);

  // An empty prefix never matches, even on an empty text. The comparison ignores case beyond ASCII
  // as well, unlike the similarity test above. A prefix longer than the text fails.
  EXPECT_FALSE(StartsWithText("", ""));
  EXPECT_FALSE(StartsWithText("abc", ""));
  EXPECT_TRUE(StartsWithText("Hello World", "hELLO"));
  EXPECT_TRUE(StartsWithText("Ärger", "är"));
  EXPECT_FALSE(StartsWithText("He", "Hello"));

  // IsAllDigits is false for the empty string and for a letter that looks like a zero.
  EXPECT_EQ(Is32BitBuild(), sizeof(void*) == 4);
  EXPECT_TRUE(IsAllDigits("0123"));
  EXPECT_FALSE(IsAllDigits(""));
  EXPECT_FALSE(IsAllDigits("7O"));
}

// The switch is found by comparing whole parameters without regard to case, and its value is the
// parameter that follows it. When the switch is the last parameter, the stale value is overwritten
// with an empty string and the call still returns true.
TEST(Switches, SwitchValues) {
  const std::vector<std::string> params{"-src_list", "a.txt", "-p", "-log"};
  std::string value = "stale";
  EXPECT_TRUE(GetSwitchValue(params, "-src_list", value));
  EXPECT_EQ(value, "a.txt");
  EXPECT_TRUE(GetSwitchValue(params, "-log", value));
  EXPECT_EQ(value, "");  // the last parameter has no value
  EXPECT_FALSE(GetSwitchValue(params, "-db", value));
  EXPECT_TRUE(HasSwitch(params, "-p"));
  EXPECT_TRUE(HasSwitch(params, "-P"));  // whole parameters, without regard to case
  EXPECT_TRUE(GetSwitchValue(params, "-SRC_LIST", value));
  EXPECT_EQ(value, "a.txt");
  EXPECT_FALSE(HasSwitch(params, "-p=1"));
}

// ScrambleText puts the five-unit ScramblePrefix first. It then XORs the text unit by unit, the
// first with ScrambleOdd and the second with ScrambleEven. Both keys are below 0x400, so only the
// low ten bits change, and high and low surrogates stay in their own ranges. Because XOR undoes
// itself, scrambling the body again and dropping the new prefix gives back the original.
TEST(Text, ScramblerIsReversibleAndKeepsSurrogatePairs) {
  const std::u16string text = u"<p>Ab\U0001F3B5\u00E9\uFFFF";
  const std::u16string scrambled = ScrambleText(text);
  ASSERT_EQ(scrambled.size(), text.size() + 5);
  EXPECT_EQ(scrambled.substr(0, 5), ScramblePrefix);
  EXPECT_EQ(scrambled[5], text[0] ^ ScrambleOdd);
  EXPECT_EQ(scrambled[6], text[1] ^ ScrambleEven);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i], s = scrambled[5 + i];
    EXPECT_EQ(u >= 0xD800 && u < 0xDC00, s >= 0xD800 && s < 0xDC00) << i;
    EXPECT_EQ(u >= 0xDC00 && u < 0xE000, s >= 0xDC00 && s < 0xE000) << i;
  }
  EXPECT_EQ(ScrambleText(scrambled.substr(5)).substr(5), text);
  // So the scrambled text survives the trip through UTF-8 whole.
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(scrambled)), scrambled);
}

// Bytes that are not valid UTF-8 turn into units in the low-surrogate range: byte 0xE9 becomes
// 0xDCE9, as the last check shows. Converting back restores the same bytes. The scrambler keeps
// such units low surrogates, so the scrambled form converts through UTF-8 unchanged.
TEST(Text, NamesThatAreNotUtf8SurviveUtf16AndTheScrambler) {
  const std::string names[] = {
      "/music/caf\xE9.mp3",                // Latin-1 byte
      "/music/\xC3(\xFF\xFE",              // broken sequences
      "/music/\xED\xB2\x80.mp3",           // an encoded escape unit
      "/music/\xF0\x9F\x8E\xB5 \xC3\xA9",  // valid four- and two-byte characters
      "/music/\xE0\x80\xAF",               // overlong form
  };
  for (const std::string& name : names) {
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(name)), name);
    const std::u16string scrambled = ScrambleText(Utf8ToUtf16(name));
    const std::u16string reread = Utf8ToUtf16(Utf16ToUtf8(scrambled));
    EXPECT_EQ(reread, scrambled);
    EXPECT_EQ(Utf16ToUtf8(ScrambleText(reread.substr(5)).substr(5)), name);
  }
  EXPECT_EQ(Utf8ToUtf16("a\xE9"), std::u16string(u"a\xDCE9"));
}

// The title adds " (64-bit)" only when the build is not 32-bit. The key limits below are what keep
// scrambled surrogates in range.
TEST(ProgramInfo, GlobalsOfTheProgram) {
  EXPECT_EQ(RegistryRoot, "\\Software\\Tarnwick\\Vorelane\\");
  EXPECT_EQ(GetVersionText(), ProgramVersion);
  EXPECT_EQ(MakeAppTitle(), ProgramName + " " + ProgramVersion + (Is32BitBuild() ? "" : " (64-bit)"));
  EXPECT_LT(ScrambleOdd, 0x400u);
  EXPECT_LT(ScrambleEven, 0x400u);
}

// AddLongPathPrefix leaves these paths as they are. StripLongPathPrefix removes the "\\?\" prefix
// and turns "\\?\UNC\" into a "\\" network path. A lowercase "unc" loses only the plain prefix.
TEST(FilePaths, LongPathPrefixes) {
  EXPECT_EQ(AddLongPathPrefix("/music/a.mp3"), "/music/a.mp3");
  EXPECT_EQ(AddLongPathPrefix(""), "");
  struct Case {
    const char* In;
    const char* Out;
  };
  const Case cases[] = {
      {"\\\\?\\/music/a.mp3", "/music/a.mp3"},
      {"\\\\?\\UNC\\srv\\share", "\\\\srv\\share"},
      {"\\\\?\\unc\\srv\\x", "unc\\srv\\x"},  // the prefix test is case-sensitive
      {"\\\\?\\C:\\x", "C:\\x"},
      {"/plain/path", "/plain/path"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StripLongPathPrefix(c.In), c.Out) << c.In;
}

// Folding works on the text alone, without the disk. A ".." at the root stays at the root, and a
// leading ".." of a relative path is kept. Names that merely contain dots are left alone, and a
// folded ".." at the end leaves a trailing delimiter.
TEST(FilePaths, DotsAndDoubleSlashesAreFoldedByTheirText) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"/tmp/x/../../etc/", "/etc/"},
      {"/m/./a//b.mp3", "/m/a/b.mp3"},
      {"/..", "/"},
      {"/m/x/..", "/m/"},
      {"./a/../b", "b"},
      {"../a", "../a"},
      {"/m/a..b/.c/", "/m/a..b/.c/"},
      {"/m/a", "/m/a"},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FoldPathText(c.In), c.Out) << c.In;
}

// Every test of this fixture works inside the folder MakeTempDir returns for the tag "files".
class FilesOnDisk : public ::testing::Test {
 protected:
  std::filesystem::path Dir = vltest::MakeTempDir("files");
};

// Both a missing path and a folder give size 0. ResolveReparsePoint returns a plain folder exactly
// as given, with or without a trailing delimiter. It returns a link's canonical target, keeping
// the trailing "/", and an empty string for a path that does not exist.
TEST_F(FilesOnDisk, SizesLinksAndParents) {
  vltest::WriteFile(Dir / "a.bin", std::string(1234, 'x'));
  std::filesystem::create_directory(Dir / "real");
  std::filesystem::create_directory_symlink(Dir / "real", Dir / "link");
  EXPECT_EQ(GetFileSizeByPath((Dir / "a.bin").string()), 1234);
  EXPECT_EQ(GetFileSizeByPath((Dir / "missing").string()), 0);
  EXPECT_EQ(GetFileSizeByPath(Dir.string()), 0);

  const std::string real = (Dir / "real").string();
  EXPECT_EQ(ResolveReparsePoint(real), real);  // no delimiter added
  EXPECT_EQ(ResolveReparsePoint(real + "/"), real + "/");
  EXPECT_EQ(ResolveReparsePoint((Dir / "link").string() + "/"),
            std::filesystem::canonical(Dir / "real").string() + "/");
  EXPECT_EQ(ResolveReparsePoint((Dir / "nothing").string()), "");

  EXPECT_EQ(GetParentFolder((Dir / "real").string() + "/"), Dir.string() + "/");
  EXPECT_EQ(GetParentFolder("/"), "/");
}

// With recycling on, the path is passed to the trash without its long-path prefix, and the trash's
// error code is returned. With recycling off, the file is deleted and 0 is returned. A second
// delete gives ENOENT, and a folder gives EISDIR and stays.
TEST_F(FilesOnDisk, RecyclingGoesToTheTrashAndNeverDeletes) {
  const auto file = Dir / "song.mp3";
  vltest::WriteFile(file, "data");
  auto previous = InstallTrashBin(std::make_unique<RecordingTrashBin>());
  auto& trash = static_cast<RecordingTrashBin&>(CurrentTrashBin());
  trash.Result = EIO;
  EXPECT_EQ(DeleteOrRecycleFile("\\\\?\\" + file.string(), true), EIO);
  EXPECT_EQ(trash.Paths, std::vector<std::string>{file.string()});
  EXPECT_TRUE(std::filesystem::exists(file));  // a refused trash keeps the file
  // The previous trash bin is put back so that later tests see it and not the recording one.
  InstallTrashBin(std::move(previous));

  EXPECT_EQ(DeleteOrRecycleFile(file.string(), false), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(DeleteOrRecycleFile(file.string(), false), ENOENT);
  EXPECT_EQ(DeleteOrRecycleFile(Dir.string(), false), EISDIR);
  EXPECT_TRUE(std::filesystem::exists(Dir));
}

// The expectations build on the HOME and XDG_DATA_HOME environment variables, and a Documents
// folder must exist under HOME. An unknown folder number gives an empty string.
TEST(SpecialFolders, KnownFoldersEndWithADelimiterAndAreNeverTheRoot) {
  const std::string home = std::getenv("HOME");
  EXPECT_EQ(GetDocumentsFolder(), home + "/Documents/");
  EXPECT_TRUE(std::filesystem::is_directory(home + "/Documents"));
  EXPECT_EQ(GetLocalAppDataFolder(), std::string(std::getenv("XDG_DATA_HOME")) + "/");
  EXPECT_EQ(GetDownloadsFolder(), home + "/Downloads/");
  EXPECT_EQ(GetSpecialFolder(12345), "");
}

// Sizes below 1024 are shown in bytes. Larger sizes show three significant digits, cut rather than
// rounded: 123456 / 1024 = 120.56 shows as "120 KB". A value of 1000 or more moves up a unit, so
// 1023 KB shows as "0.99 MB". INT64_MAX is 7.999 EB and shows as "7.99 EB".
TEST(Text, ByteSizeTexts) {
  struct Case {
    std::int64_t Size;
    const char* Text;
  };
  const Case cases[] = {
      {0, "0 bytes"},
      {1023, "1023 bytes"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {12345, "12.0 KB"},
      {123456, "120 KB"},
      {1023 * 1024, "0.99 MB"},
      {5 * 1048576LL + 1, "5.00 MB"},
      {1099511627776LL, "1.00 TB"},
      {INT64_MAX, "7.99 EB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.Size), c.Text) << c.Size;
}

// Scripted answers are used in order. Once they run out, a confirm box answers No and a folder
// browse returns empty. A chosen folder comes back with a trailing delimiter. All five calls are
// recorded, and the fourth carries the start folder of the first browse.
TEST(Desktop, BoxesAndVerbsGoThroughTheInstalledObjects) {
  auto previousPrompts = InstallPrompts(std::make_unique<ScriptedPrompts>());
  auto& prompts = static_cast<ScriptedPrompts&>(CurrentPrompts());
  prompts.ConfirmAnswers = {true};
  prompts.FolderAnswers = {"/music"};
  ShowErrorBox("Please add at least one folder to scan.");
  EXPECT_TRUE(ShowConfirmBox("Sure?"));
  EXPECT_FALSE(ShowConfirmBox("Again?"));  // no scripted answer means No
  EXPECT_EQ(BrowseForFolder("Select cache folder", 0, "/start"), "/music/");
  EXPECT_EQ(BrowseForFolder("Select cache folder", 0, ""), "");  // cancelled
  ASSERT_EQ(prompts.Calls.size(), 5u);
  EXPECT_EQ(prompts.Calls[0].Caption, "Error");
  EXPECT_EQ(prompts.Calls[1].Caption, "Confirm");
  EXPECT_EQ(prompts.Calls[3].Text, "/start");
  InstallPrompts(std::move(previousPrompts));

  auto previousVerbs = InstallShellVerbs(std::make_unique<RecordingShellVerbs>());
  // The properties verb gets the path without its long-path prefix.
  ShowFileProperties("\\\\?\\/music/a.mp3");
  EXPECT_EQ(static_cast<RecordingShellVerbs&>(CurrentShellVerbs()).Calls,
            std::vector<std::string>{"properties /music/a.mp3"});
  InstallShellVerbs(std::move(previousVerbs));
}

// The after-scan actions map to requests: EWX_LOGOFF to "LogOff", EWX_POWEROFF to "PowerOff",
// SetSuspendState(false, ...) to "Suspend", and SetSuspendState(true, ...) to "Hibernate". A
// refused request is still recorded, and the call returns false. HibernateAllowed only changes the
// query; it does not stop the hibernate request.
TEST(Power, AfterScanActionsReachTheMatchingLogindRequest) {
  auto previous = InstallPowerControl(std::make_unique<RecordingPowerControl>());
  auto& power = static_cast<RecordingPowerControl&>(CurrentPowerControl());
  power.HibernateAllowed = false;
  EXPECT_TRUE(IsPwrSuspendAllowed());
  EXPECT_FALSE(IsPwrHibernateAllowed());
  EXPECT_TRUE(EnableShutdownPrivilege(true));
  EXPECT_TRUE(ShutdownWindows(EWX_LOGOFF));
  EXPECT_TRUE(ShutdownWindows(EWX_POWEROFF));
  EXPECT_TRUE(SetSuspendState(false, false, false));
  power.Accept = false;
  EXPECT_FALSE(SetSuspendState(true, false, false));
  EXPECT_EQ(power.Requests, (std::vector<std::string>{"LogOff", "PowerOff", "Suspend", "Hibernate"}));
  InstallPowerControl(std::move(previous));
}

// The loop cuts the block at each CRLF and moves start past it. start ends equal to the size, so
// nothing follows the fifth CRLF. The second line is not checked.
TEST(ProgramInfo, InformationBlockHasFiveCrLfLines) {
  const std::string block = GetSystemInformation();
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t pos; (pos = block.find("\r\n", start)) != std::string::npos; start = pos + 2)
    lines.push_back(block.substr(start, pos - start));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(start, block.size());
  EXPECT_EQ(lines[0].rfind("Application Directory: /", 0), 0u);
  EXPECT_EQ(lines[0].back(), '/');
  EXPECT_EQ(lines[2].substr(lines[2].size() - 3), "Mhz");
  EXPECT_NE(lines[3].find(" MB of RAM"), std::string::npos);
  EXPECT_NE(lines[4].find("% memory in use"), std::string::npos);
}

}  // namespace
