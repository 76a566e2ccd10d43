// Project files: the exact bytes written, read and written again alike, names XML cannot hold, failed
// saves that keep the old file, and hostile files refused.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/KVGlobals.h"
#include "engine/base/Text.h"
#include "engine/results/DFinder.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "engine/store/ProjectReader.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr char Declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Undoes the scrambling by the format's own description: prefix, then every UTF-16 unit exclusive-or'ed
// with the odd or even parameter by its 1-based position.
std::string Unscramble(const std::string& bytes) {
  std::u16string text = Utf8ToUtf16(bytes.substr(4));
  EXPECT_EQ(text.substr(0, 5), ScramblePrefix);
  text.erase(0, 5);
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(text[i] ^ ((i % 2 == 0 ? ScrambleOdd : ScrambleEven) & 0xFFFF));
  return Utf16ToUtf8(text);
}

std::uint32_t Count(const std::string& bytes) {
  std::uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return n;
}

struct ProjectTest : ::testing::Test {
  TSettings Options{false};
  TSettings* Saved = Settings;
  TDFinder Engine;

  void SetUp() override { Settings = &Options; }
  void TearDown() override { Settings = Saved; }

  TDImage* AddFile(TDGroup& g, const std::string& folder, const std::string& name, std::int64_t size) {
    auto f =
        std::make_unique<TDImage>(folder, name, size, FILETIME{0x80000000u, 1}, FILETIME{7, 0}, FILETIME{});
    f->Group = &g;
    g.Add(f.get());
    Engine.Files.push_back(std::move(f));
    return Engine.Files.back().get();
  }
  TDGroup& AddGroup(std::int32_t id) {
    Engine.Groups.push_back(std::make_unique<TDGroup>());
    Engine.Groups.back()->ID = id;
    return *Engine.Groups.back();
  }
  std::string Write(const std::string& cacheName) {
    TProject project;
    project.CacheName = cacheName;
    project.FileName = (vltest::MakeTempDir("prj") / "p.vlpf").string();
    std::string error;
    EXPECT_TRUE(project.Save(error, &Engine)) << error;
    return vltest::ReadFile(project.FileName);
  }
};

TEST_F(ProjectTest, EmptyProjectIsDeclarationCacheNameAndFolders) {
  const std::string bytes = Write("");
  EXPECT_EQ(Count(bytes), bytes.size() - 4);
  EXPECT_EQ(Unscramble(bytes),
            std::string(Declaration) + "<Project><CacheName></CacheName><Folders></Folders></Project>");
}

TEST_F(ProjectTest, WritesEveryAttributeInOrder) {
  TDGroup& g = AddGroup(3);
  TDImage* f = AddFile(g, "/music/Rock & Roll's/", "\"Live\" <1>.mp3", 5ll * 1024 * 1024 * 1024);
  f->CheckState = fcsUserChecked;
  f->Similarity = 0.85f;
  f->BitRate = -1;  // its 32 bits, unsigned
  f->SampleRate = 44100;
  f->BitsPerSample = 16;
  f->Channels = 2;
  f->Duration = 215;
  f->ArtistSimilarity = 0.5f;
  Engine.Folders.push_back({"/music/", 3});
  EXPECT_EQ(
      Unscramble(Write("Default")),
      std::string(Declaration) +
          "<Project><CacheName>Default</CacheName><G ID=\"3\"><A FS=\"5368709120\" "
          "FN=\"/music/Rock &amp; Roll's/&quot;Live&quot; &lt;1&gt;.mp3\" C=\"2\" S=\"0.850000023841858\" "
          "FD64=\"-2147483648,1\" CFD64=\"7,0\" AFD64=\"0,0\" BR=\"4294967295\" SR=\"44100\" BPS=\"16\" "
          "CN=\"2\" L=\"215\" CRC=\"0\" AS=\"0.5\" ALS=\"0\" TS=\"0\" GS=\"0\" /></G>"
          "<Folders><Folder V=\"3\">/music/</Folder></Folders></Project>");
}

TEST_F(ProjectTest, WrittenReadAndWrittenAgainGivesTheSameBytes) {
  TDGroup& g1 = AddGroup(1);
  TDImage* a = AddFile(g1, "/music/R&B \"mix\"/", "tab\there.mp3", 1234);
  a->Similarity = 1.0f;
  TDImage* b = AddFile(g1, "/music/line\nbreak\r/", "clef \xF0\x9D\x84\x9E.flac", 5678);
  b->Similarity = 0.7312f;
  b->CheckState = fcsAutoChecked;
  TDGroup& g2 = AddGroup(4);
  AddFile(g2, "/x/", "one.wav", 1)->Similarity = 0.999f;
  AddFile(g2, "/x/", "two.wav", 1)->TitleSimilarity = 0.25f;
  Engine.Folders.push_back({"/music/R&B \"mix\"/", 1});
  Engine.Folders.push_back({"/x/", 2});
  Options.FindMode = fmAudioCompare;

  const std::string first = Write("Mine & Yours");
  const fs::path file = vltest::MakeTempDir("rt") / "again.vlpf";
  vltest::WriteFile(file, first);

  TDFinder loaded;
  TProject project;
  std::string error;
  ASSERT_TRUE(LoadProject(file.string(), loaded, project, error)) << error;
  EXPECT_EQ(project.CacheName, "Mine & Yours");
  EXPECT_FALSE(project.Modified);
  ASSERT_EQ(loaded.Groups.size(), 2u);
  const TDImage& back = *loaded.Groups[0]->Items[1];
  EXPECT_EQ(back.GetFullName(), "/music/line\nbreak\r/clef \xF0\x9D\x84\x9E.flac");
  EXPECT_EQ(back.Similarity, 0.7312f);
  EXPECT_EQ(back.CheckState, fcsAutoChecked);
  EXPECT_EQ(back.Group, loaded.Groups[0].get());
  EXPECT_EQ(loaded.Groups[0]->Items[0]->Name, "tab\there.mp3");
  EXPECT_EQ(loaded.Folders[1].Flags, 2u);
  EXPECT_EQ(loaded.Files.size(), 4u);

  std::string again;
  ASSERT_TRUE(project.SaveAs((file.parent_path() / "third.vlpf").string(), again, &loaded)) << again;
  const std::string second = vltest::ReadFile(project.FileName);
  EXPECT_EQ(Unscramble(second), Unscramble(first));
  EXPECT_TRUE(second == first);
}

TEST_F(ProjectTest, NamesThatAreNotTextComeBackByteForByte) {
  // Latin-1 and damaged names, control characters and an overlong "/" that must never read back as
  // a delimiter; a "%" in a plain name beside them stays a plain "%".
  const std::vector<std::pair<std::string, std::string>> names = {{"/m/caf\xE9/", "caf\xE9 %41.mp3"},
                                                                  {"/m/caf\xE9/", "bell\x07.mp3"},
                                                                  {"/m/", "\xC0\xAF.mp3"},
                                                                  {"/m/", "100%.mp3"},
                                                                  {"/m/", "tab\t\xFF\xFE\r\n.mp3"},
                                                                  {"/m/", "\xEF\xBF\xBE.mp3"}};
  TDGroup& g = AddGroup(1);
  for (std::size_t i = 0; i < names.size(); ++i) {
    TDImage* f = AddFile(g, names[i].first, names[i].second, static_cast<std::int64_t>(i) + 1);
    f->CheckState = i == 0 ? fcsUnchecked : fcsUserChecked;
  }
  Engine.Folders.push_back({"/m/caf\xE9/", 2});
  Engine.Folders.push_back({"/m/", 1});

  const std::string bytes = Write("Caf\xE9");
  const std::string doc = Unscramble(bytes);
  EXPECT_TRUE(IsProjectText(doc)) << "the document stays XML in UTF-8";
  EXPECT_NE(doc.find("100%.mp3"), std::string::npos) << "names that are text are written as before";

  const fs::path file = vltest::MakeTempDir("bytes") / "p.vlpf";
  vltest::WriteFile(file, bytes);
  TDFinder loaded;
  TProject project;
  std::string error;
  ASSERT_TRUE(LoadProject(file.string(), loaded, project, error)) << error;
  EXPECT_EQ(project.CacheName, "Caf\xE9");
  ASSERT_EQ(loaded.Groups.size(), 1u);
  ASSERT_EQ(loaded.Groups[0]->Items.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const TDImage& back = *loaded.Groups[0]->Items[i];
    EXPECT_EQ(back.Folder, names[i].first);
    EXPECT_EQ(back.Name, names[i].second);
    EXPECT_EQ(back.CheckState, i == 0 ? fcsUnchecked : fcsUserChecked);
  }
  ASSERT_EQ(loaded.Folders.size(), 2u);
  EXPECT_EQ(loaded.Folders[0].Path, "/m/caf\xE9/");
  EXPECT_EQ(loaded.Folders[0].Flags, 2u);
  EXPECT_EQ(loaded.Folders[1].Path, "/m/");

  std::string again;
  ASSERT_TRUE(project.SaveAs((file.parent_path() / "again.vlpf").string(), again, &loaded)) << again;
  EXPECT_TRUE(vltest::ReadFile(project.FileName) == bytes) << "written again, the same bytes";
}

TEST_F(ProjectTest, FailedSaveReportsTheNameAndKeepsTheOldFileWhole) {
  const fs::path dir = vltest::MakeTempDir("fail");
  TProject project;
  std::string error;
  EXPECT_FALSE(project.SaveAs((dir / "missing" / "p.vlpf").string(), error, &Engine));
  EXPECT_EQ(error.rfind("Error while saving " + (dir / "missing" / "p.vlpf").string() + "\r\n", 0), 0u)
      << error;
  EXPECT_EQ(project.FileName, "untitled.vlpf") << "a failed save as keeps the name the project had";

  // A write that runs out of room part-way must leave the old project and no temporary file behind.
  ASSERT_TRUE(project.SaveAs((dir / "p.vlpf").string(), error, &Engine)) << error;
  fs::permissions(project.FileName, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(project.Save(error, &Engine)) << error;
  EXPECT_EQ(fs::status(project.FileName).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write)
      << "saving over a project keeps its permissions";
  const std::string old = vltest::ReadFile(project.FileName);
  TDGroup& g = AddGroup(1);
  for (int i = 0; i < 200; ++i) AddFile(g, "/music/", "file" + std::to_string(i) + ".mp3", i + 1);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool ok = project.Save(error, &Engine);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(ok);
  EXPECT_EQ(vltest::ReadFile(project.FileName), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// ---- reading hostile files

std::string Element(std::map<std::string, std::string> changes) {
  std::map<std::string, std::string> attrs = {
      {"FS", "10"},     {"FN", "/m/a.mp3"}, {"C", "0"},      {"S", "1"},    {"FD64", "0,0"}, {"CFD64", "0,0"},
      {"AFD64", "0,0"}, {"BR", "128"},      {"SR", "44100"}, {"BPS", "16"}, {"CN", "2"},     {"L", "60"},
      {"CRC", "0"},     {"AS", "0"},        {"ALS", "0"},    {"TS", "0"},   {"GS", "0"}};
  for (const auto& [k, v] : changes) attrs[k] = v;
  std::string out = "<A";
  for (const auto& [k, v] : attrs) out += " " + k + "=\"" + v + "\"";
  return out + " />";
}

std::string Document(const std::string& body, const std::string& cache = "Default") {
  return std::string(Declaration) + "<Project><CacheName>" + cache + "</CacheName>" + body +
         "<Folders><Folder V=\"0\">/m/</Folder></Folders></Project>";
}

std::string Group(const std::string& elements, const std::string& id = "1") {
  return "<G ID=\"" + id + "\">" + elements + "</G>";
}

struct THostileCase {
  const char* Name;
  std::string Bytes;
  const char* Reason;  // part of the error text
};

std::string WithCount(std::string bytes, std::uint32_t n) {
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return bytes;
}

std::vector<THostileCase> HostileCases() {
  const std::string good = EncodeProjectFile(Document(Group(Element({}))));
  const auto n = static_cast<std::uint32_t>(good.size() - 4);
  const std::string doctype =
      std::string(Declaration) +
      "<!DOCTYPE Project [<!ENTITY big \"/m/x.mp3\">]><Project><CacheName></CacheName>"
      "<Folders></Folders></Project>";
  return {
      {"CountBeyondTheFile", WithCount(good, n + 1), "byte count"},
      {"CountShortOfTheFile", WithCount(good, n - 1), "byte count"},
      {"NegativeCount", WithCount(good, 0xFFFFFFF0u), "byte count"},
      {"ShorterThanTheCount", good.substr(0, 3), "byte count"},
      {"NotUtf8", WithCount(good.substr(0, 9) + "\xFF" + good.substr(10), n), "UTF-8"},
      {"ForeignPrefix", EncodeProjectFile("x").replace(4, 5, "ABCDE"), "start"},
      {"Doctype", EncodeProjectFile(doctype), "DTD"},
      {"UndefinedEntity", EncodeProjectFile(Document(Group(Element({{"FN", "/m/&big;"}})))), "entity"},
      {"RelativeFile", EncodeProjectFile(Document(Group(Element({{"FN", "m/a.mp3"}})))), "absolute"},
      {"ParentRelativeFile", EncodeProjectFile(Document(Group(Element({{"FN", "../a.mp3"}})))), "absolute"},
      {"FolderWithoutName", EncodeProjectFile(Document(Group(Element({{"FN", "/m/"}})))), "no name"},
      {"RelativeFolder",
       EncodeProjectFile(
           std::string(Declaration) +
           "<Project><CacheName></CacheName><Folders><Folder V=\"0\">music/</Folder></Folders></Project>"),
       "absolute"},
      {"CacheNameLeavesTheFolder", EncodeProjectFile(Document("", "../Evil")), "cache name"},
      {"CacheNameIsParent", EncodeProjectFile(Document("", "..")), "cache name"},
      {"CheckStateOutOfRange", EncodeProjectFile(Document(Group(Element({{"C", "3"}})))), "range"},
      {"ChannelsOutOfRange", EncodeProjectFile(Document(Group(Element({{"CN", "256"}})))), "range"},
      {"NegativeSize", EncodeProjectFile(Document(Group(Element({{"FS", "-1"}})))), "range"},
      {"ScoreAboveOne", EncodeProjectFile(Document(Group(Element({{"S", "1.5"}})))), "range"},
      {"ScoreNotANumber", EncodeProjectFile(Document(Group(Element({{"TS", "nan"}})))), "range"},
      {"BitRateBeyond32Bits", EncodeProjectFile(Document(Group(Element({{"BR", "4294967296"}})))), "range"},
      {"TimeWithoutHighHalf", EncodeProjectFile(Document(Group(Element({{"FD64", "12"}})))), "file time"},
      {"GroupNumberZero", EncodeProjectFile(Document(Group(Element({}), "0"))), "range"},
      {"MissingAttribute", EncodeProjectFile(Document(Group("<A FN=\"/m/a.mp3\" />"))), "lacks"},
      {"SameFileTwice", EncodeProjectFile(Document(Group(Element({})) + Group(Element({{"FS", "11"}}), "2"))),
       "twice"},
      {"SameFileTwiceThroughParent",
       EncodeProjectFile(Document(Group(Element({}) + Element({{"FN", "/m/x/../a.mp3"}})))), "twice"},
      {"SameFileTwiceThroughEmptyAndDotParts",
       EncodeProjectFile(Document(Group(Element({}), "1") + Group(Element({{"FN", "/m//./a.mp3"}}), "2"))),
       "twice"},
      {"ThousandsOfAttributes", EncodeProjectFile(Document(Group([] {
         std::string many = "<A";
         for (int i = 0; i < 100000; ++i) many += " X" + std::to_string(i) + "=\"\"";
         return many + " />";
       }()))),
       "too many"},
      {"UnknownElement", EncodeProjectFile(Document("<Script>x</Script>")), "unexpected"},
      {"TruncatedDocument", EncodeProjectFile(Document(Group(Element({}))).substr(0, 150)), "damaged"},
      {"ControlCharacterReference", EncodeProjectFile(Document(Group(Element({{"FN", "/m/&#1;.mp3"}})))),
       "reference"},
      {"EscapeWithoutHexDigits",
       EncodeProjectFile(Document(Group(Element({{"FN", "/m/a%G1.mp3"}, {"E", "1"}})))), "escape"},
      {"EscapeCutShort", EncodeProjectFile(Document(Group(Element({{"FN", "/m/a.mp3%4"}, {"E", "1"}})))),
       "escape"},
      {"EscapedNulCutsThePath",
       EncodeProjectFile(Document(Group(Element({{"FN", "/m/a.mp3%00/../../etc/x"}, {"E", "1"}})))),
       "escape"},
      {"EscapedRelativePath",
       EncodeProjectFile(Document(Group(Element({{"FN", "%2E%2E/a.mp3"}, {"E", "1"}})))), "absolute"},
      {"EscapeMarkOutOfRange", EncodeProjectFile(Document(Group(Element({{"E", "2"}})))), "range"},
      {"EscapedFolderWithNul",
       EncodeProjectFile(std::string(Declaration) +
                         "<Project><CacheName></CacheName><Folders><Folder V=\"0\" E=\"1\">/m%00/</Folder>"
                         "</Folders></Project>"),
       "escape"},
  };
}

TEST_F(ProjectTest, HostileFilesAreRefusedAndChangeNothing) {
  // A loaded project that a refused file must leave as it is.
  TDGroup& g = AddGroup(7);
  AddFile(g, "/keep/", "me.mp3", 1);
  Engine.Folders.push_back({"/keep/", 1});
  TProject project;
  project.CacheName = "Kept";

  {
    TProjectContent content;
    std::string error;
    ASSERT_TRUE(ParseProjectFile(EncodeProjectFile(Document(Group(Element({})))), content, error)) << error;
  }
  const fs::path dir = vltest::MakeTempDir("hostile");
  for (const auto& c : HostileCases()) {
    SCOPED_TRACE(c.Name);
    const fs::path file = dir / (std::string(c.Name) + ".vlpf");
    vltest::WriteFile(file, c.Bytes);
    std::string error;
    EXPECT_FALSE(LoadProject(file.string(), Engine, project, error));
    EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    EXPECT_EQ(error.rfind("Error while opening " + file.string(), 0), 0u) << error;
    ASSERT_EQ(Engine.Groups.size(), 1u);
    EXPECT_EQ(Engine.Groups[0]->ID, 7);
    EXPECT_EQ(Engine.Files.size(), 1u);
    EXPECT_EQ(project.CacheName, "Kept");
  }
}

TEST_F(ProjectTest, ReaderTakesWhatXmlAllowsBesideTheWritersForm) {
  const std::string doc =
      std::string(Declaration) + "\n<Project>\n  <CacheName/>\n  <G ID='2'>\n    " +
      Element({{"FN", "/m/it&apos;s&#x20;&#233;.mp3"}}) +
      "\n  </G>\n  <G ID=\"3\"/>\n  <Folders>\n    <Folder V=\"1\">/m</Folder>\n  </Folders>\n"
      "</Project>\n";
  TProjectContent content;
  std::string error;
  ASSERT_TRUE(ParseProjectFile(EncodeProjectFile(doc), content, error)) << error;
  ASSERT_EQ(content.Groups.size(), 1u) << "an empty group is dropped";
  EXPECT_EQ(content.Groups[0]->ID, 2);
  EXPECT_EQ(content.Files[0]->Name, "it's \xC3\xA9.mp3");
  EXPECT_EQ(content.Folders[0].Path, "/m/");
  EXPECT_TRUE(content.CacheName.empty());
}

TEST_F(ProjectTest, DotAndDotDotAreFoldedByTheirText) {
  const struct {
    const char* Written;
    const char* Read;
  } files[] = {
      {"/tmp/x/../../etc/a.mp3", "/etc/a.mp3"},
      {"/m/./b//c.mp3", "/m/b/c.mp3"},
      {"/../../d.mp3", "/d.mp3"},
      {"/m/e.mp3/./", nullptr},  // a folder, not a file
  };
  for (const auto& c : files) {
    SCOPED_TRACE(c.Written);
    TProjectContent content;
    std::string error;
    const bool read =
        ParseProjectFile(EncodeProjectFile(Document(Group(Element({{"FN", c.Written}})))), content, error);
    if (!c.Read) {
      EXPECT_FALSE(read);
      continue;
    }
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(content.Files[0]->GetFullName(), c.Read);
  }

  // One folder however it is spelled, with the flags of its first entry.
  const std::string doc =
      std::string(Declaration) +
      "<Project><CacheName/><Folders><Folder V=\"1\">/tmp/../etc/</Folder><Folder V=\"2\">/n/x/..</Folder>"
      "<Folder V=\"3\">/etc</Folder><Folder V=\"2\">/n//./</Folder><Folder V=\"0\">/..</Folder></Folders>"
      "</Project>";
  TProjectContent content;
  std::string error;
  ASSERT_TRUE(ParseProjectFile(EncodeProjectFile(doc), content, error)) << error;
  ASSERT_EQ(content.Folders.size(), 3u);
  EXPECT_EQ(content.Folders[0].Path, "/etc/");
  EXPECT_EQ(content.Folders[0].Flags, 1u);
  EXPECT_EQ(content.Folders[1].Path, "/n/");
  EXPECT_EQ(content.Folders[2].Path, "/");
}

// ---- reading in pieces

std::string CountedText(const std::string& text) {
  std::string bytes(4, '\0');
  return WithCount(bytes + text, static_cast<std::uint32_t>(text.size()));
}

TEST_F(ProjectTest, AFileThatIsNoProjectIsRefusedByItsFirstBytes) {
  // Its count is right and only its end is not UTF-8: the start alone tells that it is no project.
  std::string text;
  while (text.size() < 4 * 1024 * 1024) text += "<html><body>not a project at all</body></html>\n";
  text += "\xFF";
  const fs::path file = vltest::MakeTempDir("foreign") / "page.vlpf";
  vltest::WriteFile(file, CountedText(text));
  std::uint64_t furthest = 0;
  std::string error;
  TProject project;
  EXPECT_FALSE(LoadProject(file.string(), Engine, project, error,
                           [&](std::uint64_t done, std::uint64_t) { furthest = std::max(furthest, done); }));
  EXPECT_NE(error.find("does not start like a project"), std::string::npos) << error;
  EXPECT_LT(furthest, text.size() / 4) << "refused without reading it whole";
}

TEST_F(ProjectTest, ALargeProjectIsReadInPiecesWithItsProgress) {
  // Enough files that every piece boundary falls somewhere inside a name, a multi-byte character, a
  // surrogate pair or an escape.
  TDGroup* g = nullptr;
  for (int i = 0; i < 6000; ++i) {
    if (i % 3 == 0) g = &AddGroup(i / 3 + 1);
    TDImage* f = AddFile(*g, "/m/\xC3\xA9t\xC3\xA9 \xF0\x9D\x84\x9E " + std::to_string(i % 7) + "/",
                         (i % 5 ? "song " : "caf\xE9 ") + std::to_string(i) + " \xE2\x82\xAC.mp3", i + 1);
    f->CheckState = static_cast<std::uint8_t>(i % 3);
  }
  Engine.Folders.push_back({"/m/", 1});
  const std::string bytes = Write("Default");
  const fs::path file = vltest::MakeTempDir("large") / "p.vlpf";
  vltest::WriteFile(file, bytes);

  std::vector<std::uint64_t> done;
  TDFinder loaded;
  TProject project;
  std::string error;
  ASSERT_TRUE(LoadProject(file.string(), loaded, project, error, [&](std::uint64_t at, std::uint64_t total) {
    EXPECT_EQ(total, bytes.size());
    done.push_back(at);
  })) << error;
  ASSERT_GT(done.size(), 2u);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_EQ(done.back(), bytes.size());
  EXPECT_EQ(loaded.Files.size(), 6000u);
  ASSERT_TRUE(project.SaveAs((file.parent_path() / "again.vlpf").string(), error, &loaded)) << error;
  EXPECT_TRUE(vltest::ReadFile(project.FileName) == bytes);
}

}  // namespace
