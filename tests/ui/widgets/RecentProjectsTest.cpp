// The recent projects list: loading, newest first without repeats, the size limit, the menu entries,
// and opening or dropping an entry.
#include <QAction>
#include <QMenu>

#include "WindowTestSupport.h"
#include "engine/base/KVGlobals.h"
#include "ui/widgets/MruUnit.h"

namespace fs = std::filesystem;
using namespace vltest;

namespace {

// The MRU1, MRU2, ... values of every test live under this key.
const std::string Key = RegistryRoot + "RecentTest";

class RecentProjectsTest : public WindowTest {
 protected:
  // Put stores the text as raw bytes with no terminator. Get returns nullopt for an absent value,
  // which keeps "missing" apart from an empty "".
  static void Put(const std::string& name, const std::string& text) {
    RegistryHive::Current().WriteValue(Key, name, RegKind::String,
                                       std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  static std::optional<std::string> Get(const std::string& name) {
    const auto v = RegistryHive::Current().ReadValue(Key, name);
    if (!v) return std::nullopt;
    return std::string(v->Data.begin(), v->Data.end());
  }
  // Every list made here is hooked to Menu, shows full paths and loads from Key when SetRegPath is
  // called; max defaults to 5.
  std::unique_ptr<TMostRecentFiles> Make(unsigned max = 5) {
    auto mru = std::make_unique<TMostRecentFiles>();
    mru->SetMaxFiles(max);
    mru->SetShowFullPath(true);
    mru->SetOwnerMenuItem(&Menu);
    mru->SetRegPath(Key);
    return mru;
  }
  static std::vector<std::string> Entries(const TMostRecentFiles& mru) { return mru.FileList(); }
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const QAction* a : Menu.actions())
      captions.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return captions;
  }

  QMenu Menu;
};

// Loading stops at the first missing value: with MRU2 absent, MRU3 is never read. A blank MRU2 is
// skipped instead, and reading goes on to MRU3. When the list is destroyed it writes back packed:
// its two entries in MRU1 and MRU2, empty strings in MRU3 to MRU5 for a maximum of 5, and nothing
// in MRU6.
TEST_F(RecentProjectsTest, LoadingStopsAtAMissingValueAndSkipsBlankOnes) {
  Put("MRU1", "/p/A.vlpf");
  Put("MRU3", "/p/C.vlpf");
  EXPECT_EQ(Entries(*Make()), std::vector<std::string>{"/p/A.vlpf"});

  // That list was written back as it was read (MRU1 only); the run before this one left a blank.
  Put("MRU2", "  ");
  Put("MRU3", "/p/C.vlpf");
  {
    auto mru = Make();
    EXPECT_EQ(Entries(*mru), (std::vector<std::string>{"/p/A.vlpf", "/p/C.vlpf"}));
  }  // written back when it goes
  EXPECT_EQ(Get("MRU1"), "/p/A.vlpf");
  EXPECT_EQ(Get("MRU2"), "/p/C.vlpf");
  for (const char* empty : {"MRU3", "MRU4", "MRU5"}) EXPECT_EQ(Get(empty), "") << empty;
  EXPECT_FALSE(Get("MRU6"));
}

// AddFile moves an existing entry to the top, and adding the top entry again changes nothing. Once
// /p/5 and /p/6 are added the list holds six paths, so the oldest, /p/1, is dropped to keep five.
TEST_F(RecentProjectsTest, AddingPutsAFileOnTopOnceAndKeepsTheNewestFive) {
  auto mru = Make();
  for (const char* f : {"/p/1", "/p/2", "/p/3"}) mru->AddFile(f);
  EXPECT_EQ(Entries(*mru), (std::vector<std::string>{"/p/3", "/p/2", "/p/1"}));
  mru->AddFile("/p/2");
  EXPECT_EQ(Entries(*mru), (std::vector<std::string>{"/p/2", "/p/3", "/p/1"}));
  mru->AddFile("/p/2");
  EXPECT_EQ(Entries(*mru), (std::vector<std::string>{"/p/2", "/p/3", "/p/1"}));
  // Paths compare exactly: another spelling is another file.
  mru->AddFile("/P/3");
  EXPECT_EQ(Entries(*mru), (std::vector<std::string>{"/P/3", "/p/2", "/p/3", "/p/1"}));
  mru->AddFile("/p/5");
  mru->AddFile("/p/6");
  EXPECT_EQ(Entries(*mru), (std::vector<std::string>{"/p/6", "/p/5", "/P/3", "/p/2", "/p/3"}));
}

TEST_F(RecentProjectsTest, MaxFilesIsClampedToOneToEight) {
  auto mru = Make();
  // 0 reads back as 1, 12 as 8, and 3 stays 3.
  const struct { unsigned Set, Reads; } cases[] = {{0, 1}, {12, 8}, {3, 3}};
  for (const auto& c : cases) {
    mru->SetMaxFiles(c.Set);
    EXPECT_EQ(mru->MaxFiles(), c.Reads) << c.Set;
  }
}

// With MenuPosition 1, the entries go after "Before", framed by separators, newest first and
// numbered &1, &2. An ampersand in a path is doubled so it is not taken as a mnemonic. Turning off
// full paths rebuilds the captions with file names only.
TEST_F(RecentProjectsTest, EntriesStandBetweenSeparatorsWithTheirDigitAndAnEscapedAmpersand) {
  Menu.addAction(QStringLiteral("Before"));
  Menu.addAction(QStringLiteral("After"));
  auto mru = Make();
  mru->MenuPosition = 1;
  mru->AddFile("/music/Rock & Roll.vlpf");
  mru->AddFile("/music/b.vlpf");
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Before", "-", "&1  /music/b.vlpf",
                                                  "&2  /music/Rock && Roll.vlpf", "-", "After"}));
  mru->SetShowFullPath(false);
  EXPECT_EQ(Captions(),
            (std::vector<std::string>{"Before", "-", "&1  b.vlpf", "&2  Rock && Roll.vlpf", "-", "After"}));
}

// With nothing else in Menu no separators are added, so action 0 is the newest entry (gone) and
// action 1 is there. Choosing there opens it and moves it to the top. The second choose(1) then
// hits gone, which does not exist on disk: it is reported through OnFileNotExist and removed.
// Settle runs any work posted by the trigger.
TEST_F(RecentProjectsTest, ChoosingAnEntryOpensItOrDropsAMissingFile) {
  const fs::path dir = MakeTempDir("recent");
  const std::string there = (dir / "there.vlpf").string(), gone = (dir / "gone.vlpf").string();
  WriteFile(there, "x");
  auto mru = Make();
  std::vector<std::string> opened, missing;
  mru->OnMenuClick = [&](QObject*, const std::string& f) { opened.push_back(f); };
  mru->OnFileNotExist = [&](QObject*, const std::string& f) { missing.push_back(f); };
  mru->AddFile(there);
  mru->AddFile(gone);
  const auto choose = [&](int entry) {
    Menu.actions().at(entry)->trigger();
    Settle();
  };
  choose(1);
  EXPECT_EQ(opened, std::vector<std::string>{there});
  EXPECT_EQ(Entries(*mru), (std::vector<std::string>{there, gone}));
  choose(1);
  EXPECT_EQ(missing, std::vector<std::string>{gone});
  EXPECT_EQ(Entries(*mru), std::vector<std::string>{there});
  EXPECT_EQ(Captions(), std::vector<std::string>{"&1  " + there});
}

}  // namespace
