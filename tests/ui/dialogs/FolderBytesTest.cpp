// Folders whose names are not UTF-8 keep their bytes through every dialog and a restart; a folder
// typed or pasted as the window shows it is the folder on disk in every folder box, never a look-alike
// made beside it; a typed "~" or "~user" is a home folder, and no box takes the working folder for
// the user's.
#include <pwd.h>
#include <unistd.h>

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <set>

#include "DialogTestSupport.h"
#include "FileCommandsTestSupport.h"
#include "WindowTestSupport.h"
#include "engine/fingerprint/AnalysisPools.h"
#include "engine/settings/Filter.h"
#include "platform/KnownFolders.h"
#include "platform/audio/AudioLib.h"
#include "ui/dialogs/BrowseForFolderUnit.h"
#include "ui/dialogs/CompareFoldersUnit.h"
#include "ui/dialogs/FilterUnit.h"
#include "ui/dialogs/OptionsFormUnit.h"
#include "ui/dialogs/PerformSummaryUnit.h"
#include "ui/dialogs/QuickCheckUnit.h"
#include "ui/widgets/FolderTree.h"
#include "ui/widgets/PathText.h"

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
         Settings->Filter->FilterMode = ftmIncludeOnlyMatches;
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
  Settings->Filter->FilterMode = ftmIncludeOnlyMatches;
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

// An edited folder is found afresh on disk: a replacement character left in it stands for the one
// name shown so, never for the bytes the box held before the edit, and a blank typed is part of it.
TEST_F(FolderBytesTest, AnEditedFolderIsFoundAfreshOnDisk) {
  const struct {
    const char* Name;
    std::function<void(QLineEdit*)> Edit;
    std::string Stored;  // empty: refused
    const char* Said;    // a part of the message that refuses it
  } cases[] = {
      {"trailing slash removed", [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Backspace); }, Folder(Cafe),
       ""},
      {"subfolder added", [](QLineEdit* e) { QTest::keyClicks(e, QStringLiteral("sub")); },
       Folder(Cafe) + "sub/", ""},
      {"a letter before the accented one replaced",
       [](QLineEdit* e) {
         for (int i = 0; i < 3; ++i) QTest::keyClick(e, Qt::Key_Left);
         QTest::keyClick(e, Qt::Key_Backspace);
         QTest::keyClicks(e, QStringLiteral("o"));
       },
       "", "no folder is made under that name"},
      {"text typed before and after",
       [](QLineEdit* e) {
         QTest::keyClicks(e, QStringLiteral("x"));
         e->home(false);
         QTest::keyClicks(e, QStringLiteral(" "));
       },
       "", "starts with a blank"},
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
                                       if (d.isVisible()) d.reject();
                                     });
    EXPECT_EQ(Settings->CacheFolder, c.Stored.empty() ? Folder(Cafe) : c.Stored);
    EXPECT_EQ(RootEntries(), (std::set<std::string>{Cafe, Ete}));
    if (c.Stored.empty()) {
      ASSERT_EQ(Errors().size(), 1u);
      EXPECT_NE(Errors().front().find(c.Said), std::string::npos) << Errors().front();
    } else {
      EXPECT_TRUE(Errors().empty()) << Errors().front();
    }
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

// ---- folders typed or pasted into a box

// What a folder box made of a text: the folder it took (with a trailing "/"), or the error it showed.
struct TTaken {
  std::string Folder, Said;
};

// How a text gets into a box: pasted by the user, or set by an accessibility client (voice control,
// an on-screen keyboard) through the box's editable text.
enum class TWay { Pasted, Accessible };

// A box and how the user gets it to act on a text put into it. The box first shows Start (none when
// empty), as the program puts a folder there; a null Text leaves it so.
struct TFolderBox {
  const char* Name;
  bool Creates;         // makes the folder when it is not there
  const char* Missing;  // its own message for a folder that is not there
  std::function<TTaken(const std::string& Start, const QString& Text, TWay Way)> Take;
};

class FolderBoxTest : public FolderBytesTest {
 protected:
  void SetUp() override {
    FolderBytesTest::SetUp();
    Targets = vltest::MakeTempDir("targets");
    fs::create_directories(Root / Dest);
    // Two files of a group, one checked: what the destination box's Copy acts on.
    const fs::path source = vltest::MakeTempDir("source");
    filetest::ListGroup(source, {{"a.mp3", true}, {"keep.mp3"}});
    Main->DoAutoSelect2(TAutoSelectMode::KeepChecks);
    dlgtest::Settle();
    Finder->Folders.clear();
  }

  static void Enter(QLineEdit* Edit, const QString& Text, TWay Way) {
    if (Text.isNull()) return;
    if (Way == TWay::Accessible) {
      QAccessibleInterface* box = QAccessible::queryAccessibleInterface(Edit);
      ASSERT_TRUE(box && box->editableTextInterface());
      box->editableTextInterface()->replaceText(0, static_cast<int>(Edit->text().size()), Text);
      ASSERT_EQ(Edit->text(), Text);
      return;
    }
    QGuiApplication::clipboard()->setText(Text);
    Edit->setFocus();
    QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Edit, Qt::Key_V, Qt::ControlModifier);
  }
  TTaken Refused() const { return {{}, Errors().empty() ? std::string("no message") : Errors().back()}; }
  // Every entry below Root, folders with a trailing "/".
  filetest::Tree Entries() const { return filetest::ListTree(Root); }

  std::vector<TFolderBox> Boxes() {
    return {
        {"cache folder", true, "",
         [this](const std::string& Start, const QString& Text, TWay Way) {
           Settings->CacheFolder = Start;
           const int result =
               dlgtest::WithModal<TOptionsForm>([this] { return Main->ShowOptionsDialog(); },
                                                [&](TOptionsForm& d) {
                                                  Enter(d.CacheFolder, Text, Way);
                                                  QTest::mouseClick(d.OKButton, Qt::LeftButton);
                                                  if (d.isVisible()) d.reject();
                                                });
           return result == QDialog::Accepted ? TTaken{Settings->CacheFolder, {}} : Refused();
         }},
        {"destination folder, Copy", true, "",
         [this](const std::string& Start, const QString& Text, TWay Way) {
           vltest::ChooseItem(Main->PerformActionComboBox, paCopy);
           Main->MoveToFolder->clear();
           if (!Start.empty()) {
             Prompts->FolderAnswers = {Start};
             QTest::mouseClick(Main->MoveToFolderBrowse, Qt::LeftButton);
           }
           Enter(Main->MoveToFolder, Text, Way);
           QTimer closer;
           QObject::connect(&closer, &QTimer::timeout, [] {
             if (auto* box = qobject_cast<TPerformSummaryForm*>(QApplication::activeModalWidget()))
               box->accept();
           });
           closer.start(5);
           QTest::mouseClick(Main->PerformActionButton, Qt::LeftButton);
           for (const auto& e : fs::recursive_directory_iterator(Root))
             if (e.path().filename() == "a.mp3") return TTaken{e.path().parent_path().string() + "/", {}};
           return Refused();
         }},
        {"folder browser's Go To", false, "Folder doesn't exist!",
         [this](const std::string& Start, const QString& Text, TWay Way) {
           TBrowseForFoldersForm browser;
           browser.SetStartFolder(Start);
           browser.show();
           dlgtest::Settle();
           Enter(browser.FolderEdit, Text, Way);
           QTest::keyClick(browser.FolderEdit, Qt::Key_Return);
           if (!Errors().empty()) return Refused();
           return TTaken{
               browser.Roots->FilePath(browser.Checks->mapToSource(browser.VET->currentIndex())) + "/", {}};
         }},
        {"compare folders' source", false, "Source folder doesn't exist.",
         [this](const std::string& Start, const QString& Text, TWay Way) {
           const int result = dlgtest::WithModal<TCompareFoldersForm>(
               [this] { return Main->ShowCompareFoldersDialog([] {}); },
               [&](TCompareFoldersForm& d) {
                 if (!Start.empty()) {
                   Prompts->FolderAnswers = {Start};
                   QTest::mouseClick(d.BrowseSource, Qt::LeftButton);
                 }
                 Enter(d.SourceFolder, Text, Way);
                 AddPathItem(d.TargetFolders, Targets.string() + "/");
                 QTest::mouseClick(d.OKButton, Qt::LeftButton);
                 if (d.isVisible()) d.reject();
               });
           return result == QDialog::Accepted ? TTaken{Finder->Folders.front().Path, {}} : Refused();
         }},
    };
  }

  struct TCase {
    const char* Name;
    QString Text;
    TTaken Creating, Existing;  // what a box that makes folders takes, and what one that does not
  };
  // Each case in each box, the box first showing each of Starts (by default a folder named in UTF-8
  // and one whose name is not): what the box takes or says, and nothing appears on disk but the folder
  // it took (and the copy in it). Said is a part of the message; empty: the box's own for a missing
  // folder. Folders are compared as the same folder on disk.
  void Run(const std::vector<TCase>& Cases, std::vector<std::string> Starts = {}, TWay Way = TWay::Pasted) {
    if (Starts.empty()) Starts = {Targets.string() + "/", Folder(Dest)};
    // The compare folders' OK replaces the listed folders, and with them the rows the destination
    // box's Copy acts on: it comes last.
    for (const TFolderBox& box : Boxes())
      for (const std::string& start : Starts)
        for (const TCase& c : Cases) {
          SCOPED_TRACE(std::string(box.Name) + ", showing \"" + PathToText(start).toStdString() +
                       "\": " + c.Name);
          Prompts->Calls.clear();
          const filetest::Tree before = Entries();
          const TTaken taken = box.Take(start, c.Text, Way);
          const TTaken& expected = box.Creates ? c.Creating : c.Existing;
          if (expected.Folder.empty()) {
            EXPECT_EQ(taken.Folder, "");
            const std::string says = expected.Said.empty() ? box.Missing : expected.Said;
            EXPECT_NE(taken.Said.find(says), std::string::npos) << taken.Said;
          } else {
            EXPECT_EQ(OnDisk(taken.Folder), OnDisk(expected.Folder)) << taken.Said;
          }
          // Nothing made but the folder taken and what lies in it: no look-alike, nothing under the
          // working folder.
          std::error_code ec;
          for (const auto& entry : Entries()) {
            if (before.count(entry)) continue;
            EXPECT_EQ((Root.string() + "/" + entry).rfind(expected.Folder.empty() ? "-" : expected.Folder, 0),
                      0u)
                << "made: " << entry;
            fs::remove_all(Root / entry, ec);
          }
        }
  }
  // The same folder on disk gives the same text, whatever ".." or links led to it.
  static std::string OnDisk(const std::string& Folder) {
    std::error_code ec;
    return WithOneTrailingSlash(fs::weakly_canonical(Folder, ec).string());
  }

  // A folder the boxes start from whose name is not UTF-8: its byte must not stand in for a
  // replacement character typed over it.
  const std::string Dest = "dest\xE9";
  fs::path Targets;
};

// Pasted as the window shows it, a name that is not UTF-8 is the folder on disk in every box: the
// cache folder's setting and the copy get its bytes, Go To and the compare source find it. A new
// folder is made inside it as typed; text that more than one name is shown as, or a replacement
// character in a folder to be made, is refused with a message and makes nothing.
TEST_F(FolderBoxTest, AFolderPastedAsShownIsTheFolderOnDisk) {
  for (const auto& name : {Cafe, std::string("caf\xE8")}) fs::create_directories(Root / "two" / name);
  const QString cafe = PathToText((Root / Cafe).string());
  const std::string boxSaysMissing;  // the box's own message for a folder that is not there
  const std::vector<TCase> cases = {
      {"a shown name", cafe, {Folder(Cafe), {}}, {Folder(Cafe), {}}},
      {"a shown name with its slash", cafe + "/", {Folder(Cafe), {}}, {Folder(Cafe), {}}},
      {"a new folder inside a shown one", cafe + "/new", {Folder(Cafe) + "new/", {}}, {{}, boxSaysMissing}},
      {"two names shown alike",
       PathToText((Root / "two" / Cafe).string()),
       {{}, "2 names in"},
       {{}, "2 names in"}},
      {"a replacement character in a folder to be made",
       PathToText((Root / "new").string()) + QChar(QChar::ReplacementCharacter),
       {{}, "no folder is made under that name"},
       {{}, boxSaysMissing}},
  };
  Run(cases);
  EXPECT_EQ(filetest::ListTree(Root),
            (filetest::Tree{Cafe + "/", Ete + "/", Dest + "/", "two/", "two/" + Cafe + "/", "two/caf\xE8/"}));
}

// A text pasted over a box that shows a name that is not UTF-8 keeps no byte of that name: its
// replacement characters are found afresh among the names on disk, so three look-alikes are refused
// and a folder to be made under a replacement character is not made. A box left as it shows a
// folder gives that folder's bytes, look-alikes or not.
TEST_F(FolderBoxTest, ATextPastedOverAShownNameKeepsNoByteOfIt) {
  const std::vector<std::string> three = {"caf\xE9", "caf\xE8", "caf\xFF"};
  for (const auto& name : three) fs::create_directories(Root / "three" / name);
  const QString fffd(QChar::ReplacementCharacter);
  const QString cafe = PathToText((Root / "three" / "caf").string()) + fffd;
  const QString made = PathToText((Root / "made2").string()) + fffd;
  const std::string boxSaysMissing;
  Run({
      {"three names shown alike", cafe, {{}, "3 names in"}, {{}, "3 names in"}},
      {"three names shown alike, with a slash", cafe + "/", {{}, "3 names in"}, {{}, "3 names in"}},
      {"a replacement character in a folder to be made",
       made,
       {{}, "no folder is made"},
       {{}, boxSaysMissing}},
      {"the same with a slash", made + "/", {{}, "no folder is made"}, {{}, boxSaysMissing}},
      {"the one name shown so",
       PathToText((Root / "dest").string()) + fffd,
       {Folder(Dest), {}},
       {Folder(Dest), {}}},
  });
  for (const auto& name : three) {
    const std::string shown = Folder("three/" + name);
    Run({{"left as it shows a look-alike", QString(), {shown, {}}, {shown, {}}}}, {shown});
  }
}

// A box left as it shows a folder whose name holds a real replacement character gives that folder,
// though a name that is not UTF-8 beside it is shown the same: its bytes are known, nothing is
// looked up.
TEST_F(FolderBoxTest, ABoxLeftAsItShowsANameWithAReplacementCharacterGivesThatName) {
  const std::string real = "lit\xEF\xBF\xBD";
  for (const auto& name : {real, std::string("lit\xE9")}) fs::create_directories(Root / name);
  Run({{"left as it shows the name", QString(), {Folder(real), {}}, {Folder(real), {}}}}, {Folder(real)});
}

// A blank at an end of a name is part of it: every box takes the folder "tail " exactly, never a
// look-alike "tail" without the blank, and refuses a name with a blank at an end that is not on disk
// with a message that names the blank.
TEST_F(FolderBoxTest, ABlankAtAnEndOfANameIsPartOfIt) {
  fs::create_directories(Root / "tail ");
  const QString tail = PathToText((Root / "tail ").string());
  const std::string boxSaysMissing;
  Run({
      {"a name ending with a blank", tail, {Folder("tail "), {}}, {Folder("tail "), {}}},
      {"the same with a slash", tail + "/", {Folder("tail "), {}}, {Folder("tail "), {}}},
      {"a new folder inside it", tail + "/new", {Folder("tail ") + "new/", {}}, {{}, boxSaysMissing}},
      {"a name ending with a blank, not on disk",
       PathToText((Root / "gone ").string()),
       {{}, "ends with a blank"},
       {{}, "ends with a blank"}},
      {"a name starting with a blank, not on disk",
       PathToText((Root / " gone").string()) + "/",
       {{}, "starts with a blank"},
       {{}, "starts with a blank"}},
      {"a text starting with a blank", " " + tail, {{}, "starts with a blank"}, {{}, "starts with a blank"}},
  });
  EXPECT_FALSE(fs::exists(Root / "tail"));
}

// A text set through the accessibility interface is the folder the box uses, as a pasted one is:
// the destination box copies into it, also where the box showed another folder or none.
TEST_F(FolderBoxTest, ATextSetByAnAccessibilityClientIsTheFolderUsed) {
  for (const auto& name : {Cafe, std::string("caf\xE8")}) fs::create_directories(Root / "two" / name);
  const std::string boxSaysMissing;
  Run(
      {
          {"a shown name", PathToText((Root / Cafe).string()), {Folder(Cafe), {}}, {Folder(Cafe), {}}},
          {"a new folder",
           PathToText((Root / "spoken").string()),
           {Folder("spoken"), {}},
           {{}, boxSaysMissing}},
          {"two names shown alike",
           PathToText((Root / "two" / Cafe).string()),
           {{}, "2 names in"},
           {{}, "2 names in"}},
      },
      {"", Targets.string() + "/", Folder(Dest)}, TWay::Accessible);
}

// "~user" is that user's home folder in every box; "~" of no known user, and a path that is not
// whole, are refused with a message, and nothing is made under the working folder, even where a
// folder of that name is there.
TEST_F(FolderBoxTest, ATildeUserIsAHomeFolderAndARelativePathIsRefused) {
  const passwd* me = getpwuid(getuid());
  std::error_code ec;
  if (!me || !fs::is_directory(me->pw_dir, ec)) GTEST_SKIP() << "the user database has no home folder";
  // From that home folder up to "/" and down to the folder named "café".
  std::string up;
  const fs::path home = fs::canonical(me->pw_dir).relative_path();
  for (auto part = home.begin(); part != home.end(); ++part) up += "/..";
  const QString viaHome = PathToText("~" + std::string(me->pw_name) + up + (Root / Cafe).string());
  const fs::path before = fs::current_path();
  fs::current_path(Root);
  const std::vector<TCase> cases = {
      {"~user", viaHome, {Folder(Cafe), {}}, {Folder(Cafe), {}}},
      {"~ of no user",
       QStringLiteral("~no-such-user-vl/x"),
       {{}, "no user named \"no-such-user-vl\""},
       {{}, "no user named \"no-such-user-vl\""}},
      {"a folder below the working folder",
       PathToText(Cafe),
       {{}, "must be a whole path"},
       {{}, "must be a whole path"}},
      {"a new folder below the working folder",
       QStringLiteral("rel/x"),
       {{}, "must be a whole path"},
       {{}, "must be a whole path"}},
  };
  Run(cases);
  fs::current_path(before);
}

}  // namespace
