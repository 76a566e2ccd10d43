// Folders whose names are not UTF-8 keep their bytes through every dialog and a restart, and a typed
// "~" is the home folder in every folder box.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <set>

#include "DialogTestSupport.h"
#include "WindowTestSupport.h"
#include "engine/fingerprint/AnalysisPools.h"
#include "engine/settings/Filter.h"
#include "platform/KnownFolders.h"
#include "platform/audio/AudioLib.h"
#include "ui/dialogs/BrowseForFolderUnit.h"
#include "ui/dialogs/CompareFoldersUnit.h"
#include "ui/dialogs/FilterUnit.h"
#include "ui/dialogs/OptionsFormUnit.h"
#include "ui/dialogs/QuickCheckUnit.h"

namespace fs = std::filesystem;

namespace {

// Latin-1 names, as old rips have them: "café" and "été" with one byte for the accented letter.
const std::string Cafe = "caf\xE9";
const std::string Ete = "\xE9t\xE9";

class FolderBytesTest : public dlgtest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    Root = vltest::MakeTempDir("bytes");
    for (const auto& name : {Cafe, Ete}) fs::create_directories(Root / name);
  }
  std::string Folder(const std::string& Name) const { return (Root / Name).string() + "/"; }
  // The window as at the next start: every setting read back from the registry.
  void Restart() {
    Main->close();
    Main.reset();
    Main = std::make_unique<TMainForm>();
    Main->show();
    dlgtest::Settle();
  }
  // Picks Folder in the real folder browser the next time one opens, as a user would reach it.
  void PickInBrowser(const std::string& Path) {
    InstallFolderPicker({});
    vltest::WhenModal<TBrowseForFoldersForm>([Path](TBrowseForFoldersForm* b) {
      b->SetStartFolder(Path);
      QTest::mouseClick(b->OKButton, Qt::LeftButton);
    });
  }
  std::set<std::string> RootEntries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(Root)) names.insert(e.path().filename().string());
    return names;
  }
  std::vector<std::string> ListedFolders() const {
    std::vector<std::string> paths;
    for (const auto& f : Finder->Folders) paths.push_back(f.Path);
    return paths;
  }

  fs::path Root;
};

// Each dialog that holds a folder is opened, left as a user leaves it, and opened again after a
// restart: the folder comes back byte for byte and nothing is made beside it.
TEST_F(FolderBytesTest, EveryDialogKeepsTheBytesOfAFolderNameThatIsNotUtf8) {
  const struct {
    const char* Name;
    std::function<void(const std::string&)> Store;  // puts the folder where the dialog shows it from
    std::function<int()> OpenAndLeave;
    int Result;
    std::function<std::vector<std::string>()> Stored;
    bool Remembered;  // kept across a restart
  } cases[] = {
      {"filter, OK",
       [](const std::string& f) {
         Settings->Filter->FiltFolders = {f};
         Settings->Filter->FilterMode = fmIncludeOnlyMatches;
       },
       [this] {
         Settings->Filter->EnableFilter = true;
         Main->FilterToolButton->setChecked(true);
         return dlgtest::WithModal<TFilterForm>(
             [this] { return Main->ShowFilterDialog(); },
             [](TFilterForm& d) { QTest::mouseClick(d.OKButton, Qt::LeftButton); });
       },
       QDialog::Accepted, [] { return Settings->Filter->FiltFolders; }, true},
      {"quick check, Esc", [](const std::string& f) { Settings->QuickCheckFolders = {f}; },
       [this] {
         return dlgtest::WithModal<TQuickCheckForm>(
             [this] { return Main->ShowQuickCheckDialog(); },
             [](TQuickCheckForm& d) { QTest::keyClick(&d, Qt::Key_Escape); });
       },
       QDialog::Rejected, [] { return Settings->QuickCheckFolders; }, true},
      {"options, OK after ticking logging", [](const std::string& f) { Settings->CacheFolder = f; },
       [this] {
         return dlgtest::WithModal<TOptionsForm>([this] { return Main->ShowOptionsDialog(); },
                                                 [](TOptionsForm& d) {
                                                   dlgtest::ClickBox(d.EnableLog);
                                                   QTest::mouseClick(d.OKButton, Qt::LeftButton);
                                                 });
       },
       QDialog::Accepted, [] { return std::vector<std::string>{Settings->CacheFolder}; }, true},
      {"compare folders, source browsed, target from the folder browser", [](const std::string&) {},
       [this] {
         Prompts->FolderAnswers = {Folder(Cafe)};
         PickInBrowser(Folder(Ete));
         return dlgtest::WithModal<TCompareFoldersForm>(
             [this] { return Main->ShowCompareFoldersDialog([] {}); },
             [](TCompareFoldersForm& d) {
               QTest::mouseClick(d.BrowseSource, Qt::LeftButton);
               QTest::mouseClick(d.BrowseTarget, Qt::LeftButton);
               QTest::mouseClick(d.OKButton, Qt::LeftButton);
               if (d.isVisible()) d.reject();
             });
       },
       QDialog::Accepted, [this] { return ListedFolders(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool compare = !c.Remembered;
    const std::vector<std::string> expected = compare ? std::vector<std::string>{Folder(Cafe), Folder(Ete)}
                                                      : std::vector<std::string>{Folder(Cafe)};
    c.Store(Folder(Cafe));
    Settings->Save();
    Restart();
    EXPECT_EQ(c.OpenAndLeave(), c.Result);
    EXPECT_EQ(c.Stored(), expected);
    if (c.Remembered) {
      Restart();
      EXPECT_EQ(c.Stored(), expected);
      EXPECT_EQ(c.OpenAndLeave(), c.Result);
      EXPECT_EQ(c.Stored(), expected);
    }
    EXPECT_EQ(RootEntries(), (std::set<std::string>{Cafe, Ete}));
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    Prompts->Calls.clear();
    InstallFolderPicker([](QWidget*, const std::string&, std::vector<std::string>&) { return false; });
  }
}

// A size scan with the filter "Include only matches" and the folder kept through the dialog's OK and
// a restart lists the files inside that folder.
TEST_F(FolderBytesTest, AFilterOnAFolderThatIsNotUtf8StillListsItsFiles) {
  VL_REQUIRE_FIXTURES();
  for (const char* name : {"a.mp3", "b.mp3"})
    fs::copy_file(vltest::FixturesDir() / "formats/song.mp3", Root / Cafe / name);
  fs::copy_file(vltest::FixturesDir() / "formats/song.mp3", Root / Ete / "c.mp3");
  Settings->Filter->FiltFolders = {Folder(Cafe)};
  Settings->Filter->FilterMode = fmIncludeOnlyMatches;
  Settings->Save();
  Restart();
  Settings->Filter->EnableFilter = true;
  Main->FilterToolButton->setChecked(true);
  dlgtest::WithModal<TFilterForm>([this] { return Main->ShowFilterDialog(); },
                                  [](TFilterForm& d) { QTest::mouseClick(d.OKButton, Qt::LeftButton); });
  Restart();
  Settings->Filter->EnableFilter = true;

  CreateGlobalPools();
  AudioInit(0, 44100, 0);
  Finder->ClearAll();
  Finder->Folders = {TFolderEntry{Root.string() + "/", 0}};
  dlgtest::RunSizeScan();
  FreeGlobalPools();
  std::set<std::string> names;
  for (const auto& f : Finder->Files) names.insert(f->GetFullName());
  EXPECT_EQ(names, (std::set<std::string>{Folder(Cafe) + "a.mp3", Folder(Cafe) + "b.mp3"}));
}

// Editing a shown folder keeps the bytes of the characters the edit leaves: the cache folder's box
// after OK names the folder the user sees, and nothing is made beside it under a replaced name.
TEST_F(FolderBytesTest, AnEditedFolderKeepsTheBytesOfTheNameItLeaves) {
  const struct {
    const char* Name;
    std::function<void(QLineEdit*)> Edit;
    std::string Stored;
    std::set<std::string> Entries;  // of Root afterwards
  } cases[] = {
      {"trailing slash removed",
       [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Backspace); },
       Folder(Cafe),
       {Cafe, Ete}},
      {"subfolder added",
       [](QLineEdit* e) { QTest::keyClicks(e, QStringLiteral("sub")); },
       Folder(Cafe) + "sub/",
       {Cafe, Ete}},
      {"a letter before the accented one replaced",
       [](QLineEdit* e) {
         for (int i = 0; i < 3; ++i) QTest::keyClick(e, Qt::Key_Left);
         QTest::keyClick(e, Qt::Key_Backspace);
         QTest::keyClicks(e, QStringLiteral("o"));
       },
       Folder("cof\xE9"),
       {Cafe, Ete, "cof\xE9"}},
      {"text typed before and after",
       [](QLineEdit* e) {
         QTest::keyClicks(e, QStringLiteral("x"));
         e->home(false);
         QTest::keyClicks(e, QStringLiteral(" "));
       },
       Folder(Cafe) + "x/",
       {Cafe, Ete}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Settings->CacheFolder = Folder(Cafe);
    dlgtest::WithModal<TOptionsForm>([this] { return Main->ShowOptionsDialog(); },
                                     [&](TOptionsForm& d) {
                                       d.CacheFolder->setFocus();
                                       d.CacheFolder->end(false);
                                       c.Edit(d.CacheFolder);
                                       QTest::mouseClick(d.OKButton, Qt::LeftButton);
                                     });
    EXPECT_EQ(Settings->CacheFolder, c.Stored);
    EXPECT_EQ(RootEntries(), c.Entries);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    for (const auto& name : RootEntries())
      if (name != Cafe && name != Ete) fs::remove_all(Root / name);
    Prompts->Calls.clear();
  }
}

// "~" and "~/..." typed into a folder box mean the home folder, never a folder named "~".
TEST_F(FolderBytesTest, ATildeTypedIntoAFolderBoxIsTheHomeFolder) {
  const std::string home = KnownFolders::Home();
  for (const char* sub : {"x", "y"}) fs::create_directories(home + sub);
  const fs::path before = fs::current_path();
  fs::current_path(Root);
  const auto type = [](QLineEdit* edit, const char* text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::fromLatin1(text));
  };
  // The folder browser's own box, reached from a dialog's "Add".
  const auto typeInBrowser = [this, type](const char* text) {
    InstallFolderPicker({});
    vltest::WhenModal<TBrowseForFoldersForm>([type, text](TBrowseForFoldersForm* b) {
      type(b->FolderEdit, text);
      QTest::keyClick(b->FolderEdit, Qt::Key_Return);
      QTest::mouseClick(b->OKButton, Qt::LeftButton);
    });
  };
  const struct {
    const char* Name;
    std::function<void()> Type;
    std::function<std::vector<std::string>()> Stored;
    std::vector<std::string> Expected;
  } cases[] = {
      {"cache folder",
       [&] {
         dlgtest::WithModal<TOptionsForm>([this] { return Main->ShowOptionsDialog(); },
                                          [&](TOptionsForm& d) {
                                            type(d.CacheFolder, "~/vlcache");
                                            QTest::mouseClick(d.OKButton, Qt::LeftButton);
                                          });
       },
       [] { return std::vector<std::string>{Settings->CacheFolder}; },
       {home + "vlcache/"}},
      {"destination folder",
       [&] { type(Main->MoveToFolder, "~/x"); },
       [] { return std::vector<std::string>{Settings->MoveToFolder}; },
       {home + "x"}},
      {"filter folders",
       [&] {
         typeInBrowser("~/x");
         dlgtest::WithModal<TFilterForm>([this] { return Main->ShowFilterDialog(); },
                                         [](TFilterForm& d) {
                                           QTest::mouseClick(d.AddFolderButton, Qt::LeftButton);
                                           QTest::mouseClick(d.OKButton, Qt::LeftButton);
                                         });
       },
       [] { return Settings->Filter->FiltFolders; },
       {home + "x/"}},
      {"quick-check folders",
       [&] {
         typeInBrowser("~");
         dlgtest::WithModal<TQuickCheckForm>([this] { return Main->ShowQuickCheckDialog(); },
                                             [](TQuickCheckForm& d) {
                                               QTest::mouseClick(d.AddFolderButton, Qt::LeftButton);
                                               QTest::keyClick(&d, Qt::Key_Escape);
                                             });
       },
       [] { return Settings->QuickCheckFolders; },
       {home}},
      {"compare folders",
       [&] {
         typeInBrowser("~/y");
         dlgtest::WithModal<TCompareFoldersForm>([this] { return Main->ShowCompareFoldersDialog([] {}); },
                                                 [&](TCompareFoldersForm& d) {
                                                   type(d.SourceFolder, "~/x");
                                                   QTest::mouseClick(d.BrowseTarget, Qt::LeftButton);
                                                   QTest::mouseClick(d.OKButton, Qt::LeftButton);
                                                   if (d.isVisible()) d.reject();
                                                 });
       },
       [this] { return ListedFolders(); },
       {home + "x/", home + "y/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Type();
    EXPECT_EQ(c.Stored(), c.Expected);
    EXPECT_FALSE(fs::exists(Root / "~"));
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    Prompts->Calls.clear();
  }
  fs::current_path(before);
}

}  // namespace
