// Projects in the window: saving, failed saves, damaged or hostile files, missing files shown, recent
// projects, the last project at start, and a new project.
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <algorithm>
#include <functional>

#include "WindowTestSupport.h"
#include "engine/base/Files.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/SpecialFolders.h"
#include "engine/results/DFinder.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "ui/dialogs/BrowseForFolderUnit.h"
#include "ui/widgets/KVStatusBar.h"
#include "ui/widgets/MruUnit.h"

namespace fs = std::filesystem;
using namespace vltest;

namespace {

// Each test gets a folder from MakeTempDir with an empty music subfolder; the helpers below fill
// results, take a snapshot of the state and save through Save As with a scripted file answer.
class ProjectsTest : public WindowTest {
 protected:
  void SetUp() override {
    // The base set-up runs before Dir is made, so the window environment is ready before any test
    // body calls Open.
    WindowTest::SetUp();
    Dir = MakeTempDir("projects");
    fs::create_directories(Dir / "music");
  }
  // Results as a scan leaves them: the folder, two groups of two existing files, some checked.
  void MakeResults(TMainForm& w) {
    // The folder is listed first, so a saved project holds a folder row as well as the groups.
    w.AddFolderToList((Dir / "music").string());
    for (int g = 0; g < 2; ++g) {
      auto group = std::make_unique<TDGroup>();
      group->ID = g + 1;
      for (int i = 0; i < 2; ++i) {
        // Group 0 gets f00.mp3 and f01.mp3, group 1 gets f10.mp3 and f11.mp3; the missing-files
        // test deletes f00.mp3 by this name.
        const std::string name = "f" + std::to_string(g) + std::to_string(i) + ".mp3";
        // One byte is written so that every file exists on disk until a test removes it.
        WriteFile(Dir / "music" / name, "x");
        auto file =
            std::make_unique<TDImage>((Dir / "music").string(), name, 1, FILETIME{}, FILETIME{}, FILETIME{});
        file->Group = group.get();
        // The first file of each pair gets state 0 and the second state 1, so each group holds one
        // file of each.
        file->CheckState = static_cast<TFileCheckState>(i);
        // The raw pointer is taken before the move below, because after std::move the unique_ptr
        // is empty; Finder->Files then owns the file.
        group->Add(file.get());
        Finder->Files.push_back(std::move(file));
      }
      // Moving the unique_ptr keeps the group object where it is, so the Group pointers set on its
      // files stay valid.
      Finder->Groups.push_back(std::move(group));
    }
    // The window takes in the groups while keeping the states set above; later checks count four
    // grid rows from this.
    w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  }
  static std::string Caption(const std::string& file, bool modified) {
    // Caption("/t/a.vlpf", true) gives AppTitle + " - [/t/a.vlpf] *"; the trailing star marks
    // unsaved changes.
    return AppTitle + " - [" + file + "]" + (modified ? " *" : "");
  }
  // What the engine and the window hold, to tell a change from none.
  static std::string State(TMainForm& w) {
    // Title, project file, cache, every folder with its flags, every file with its check state,
    // then both grid row counts are joined, so two equal strings show that nothing changed.
    std::string s =
        w.windowTitle().toStdString() + "|" + w.Project->FileName + "|" + w.Project->CacheName + "|";
    for (const auto& f : Finder->Folders) s += f.Path + std::to_string(f.Flags) + ",";
    for (const auto& g : Finder->Groups)
      for (const TDImage* f : *g) s += f->GetFullName() + std::to_string(f->CheckState) + ",";
    return s + std::to_string(w.DupGridRowCount()) + "|" + std::to_string(w.FoldersGridModel->rowCount());
  }
  // One answer is queued for the file prompt before Save As runs; the path is returned whether or
  // not the save worked, which the failed-save test relies on.
  std::string SaveAs(TMainForm& w, const std::string& name) {
    const std::string file = (Dir / name).string();
    Prompts->FileAnswers = {file};
    w.SaveProjectAs1->trigger();
    return file;
  }

  fs::path Dir;
};

TEST_F(ProjectsTest, SavingNamesTheProjectClearsTheMarkAndListsItAsRecent) {
  auto w = Open();
  EXPECT_EQ(w->windowTitle().toStdString(), Caption("untitled.vlpf", true));
  MakeResults(*w);

  Prompts->FileAnswers = {};
  w->MenuFileSaveProject->trigger();  // untitled: Save asks for a name; cancelled, nothing happens
  ASSERT_EQ(Prompts->Calls.back().What, ScriptedPrompts::Kind::SaveFileName);
  // The name offered for an untitled project is the documents folder plus untitled.vlpf.
  EXPECT_EQ(Prompts->Calls.back().Text, GetDocumentsFolder() + "untitled.vlpf");
  EXPECT_EQ(w->windowTitle().toStdString(), Caption("untitled.vlpf", true));

  const std::string file = SaveAs(*w, "mine.vlpf");
  EXPECT_EQ(w->windowTitle().toStdString(), Caption(file, false));
  EXPECT_TRUE(fs::exists(file));
  // The recent list holds just the file saved through Save As.
  EXPECT_EQ(w->MRU->FileList(), std::vector<std::string>{file});
  EXPECT_TRUE(w->MenuFileReopen->menuAction()->isEnabled());

  // A named project is saved in place, without a question; so is one merely called untitled.vlpf.
  const std::string untitled = (Dir / "untitled.vlpf").string();
  // First the named file, then a file in Dir that merely has the name untitled.vlpf; adding a
  // folder each time leaves a change to save.
  for (const std::string& name : {file, untitled}) {
    w->Project->FileName = name;
    w->AddFolderToList(Dir.string());
    // The prompt count is kept so that any question asked by Save would show as a new call.
    const std::size_t calls = Prompts->Calls.size();
    w->MenuFileSaveProject->trigger();
    EXPECT_EQ(Prompts->Calls.size(), calls);
    EXPECT_EQ(w->windowTitle().toStdString(), Caption(name, false));
    EXPECT_TRUE(fs::exists(name));
  }
  EXPECT_EQ(w->MRU->FileList(), std::vector<std::string>{file})
      << "a plain save does not touch the recent list";
}

TEST_F(ProjectsTest, AFailedSaveSaysWhyAndKeepsTheNameAndTheChangesMarked) {
  auto w = Open();
  MakeResults(*w);
  // Dir/plain is a regular file, so Dir/plain/p.vlpf cannot be created under it.
  WriteFile(Dir / "plain", "a file, not a folder");
  for (const bool named : {false, true}) {
    // In the named round Save As works first and names the project mine.vlpf, the one entry the
    // recent list holds at the end.
    const std::string before = named ? SaveAs(*w, "mine.vlpf") : "untitled.vlpf";
    SCOPED_TRACE(before);
    if (named) w->AddFolderToList(Dir.string());  // a change since the save
    Prompts->Calls.clear();
    const std::string file = SaveAs(*w, "plain/p.vlpf");
    ASSERT_EQ(Errors().size(), 1u);
    // rfind with position 0 returns 0 only when the message starts with this text.
    EXPECT_EQ(Errors()[0].rfind("Error while saving " + file, 0), 0u);
    // A new file is written beside the old: the folder is what must take it, whatever the old file allows.
    EXPECT_NE(Errors()[0].find("folder " + (Dir / "plain").string() + "/"), std::string::npos) << Errors()[0];
    EXPECT_NE(Errors()[0].find("must be writable"), std::string::npos) << Errors()[0];
    // After the failure the title keeps the earlier name and the unsaved star.
    EXPECT_EQ(w->windowTitle().toStdString(), Caption(before, true));
    EXPECT_EQ(w->Project->FileName, before) << "the next Save goes where the project was";
    // The window and its scan command are enabled again once the failed save returns.
    EXPECT_TRUE(w->isEnabled() && w->ActionStartScan->isEnabled() && w->centralWidget()->isEnabled());
  }
  EXPECT_EQ(w->MRU->FileList(), std::vector<std::string>{(Dir / "mine.vlpf").string()});
  Prompts->Calls.clear();
  // The project is still mine.vlpf, so a plain Save writes there without asking.
  w->MenuFileSaveProject->trigger();
  EXPECT_TRUE(Prompts->Calls.empty()) << "saved in place, without a question or an error";
  EXPECT_EQ(w->windowTitle().toStdString(), Caption((Dir / "mine.vlpf").string(), false));
}

TEST_F(ProjectsTest, WhileTheWriterLetsTheWindowBreatheItShowsHowFarItIsAndNothingCanChangeTheGroups) {
  auto w = Open();
  auto group = std::make_unique<TDGroup>();
  group->ID = 1;
  // With exactly 10000 files the writer yields once, after the last file, so the timer below runs
  // at that point.
  for (int i = 0; i < 10000; ++i) {  // the writer lets the window process messages every 10000 files
    auto file =
        std::make_unique<TDImage>("/m", std::to_string(i) + ".mp3", 1, FILETIME{}, FILETIME{}, FILETIME{});
    file->Group = group.get();
    file->CheckState = fcsAutoChecked;
    group->Add(file.get());
    Finder->Files.push_back(std::move(file));
  }
  Finder->Groups.push_back(std::move(group));
  w->DoAutoSelect2(TAutoSelectMode::KeepChecks);
  w->DupGrid->setFocus();
  // Focus goes to the first row's name cell, so the U key sent below reaches the grid.
  w->DupGrid->setCurrentIndex(w->DupGridModel->index(0, FileNameColumn));
  bool ran = false, grid = true, commands = true, closed = true, waiting = false;
  int bar = -1;
  // A zero-delay single shot runs at the first event processing, which is the writer's yield
  // during the save.
  QTimer::singleShot(0, [&] {
    ran = true;
    // The bar tells how far the save has come.
    bar = w->ProgressBar->value();
    waiting = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    grid = w->DupGrid->isEnabled();
    commands =
        w->ActionNewScan->isEnabled() || w->ActionOpenProject->isEnabled() || w->ActionStartScan->isEnabled();
    // close returns false when the window refuses to close.
    closed = w->close();
    // "U" would uncheck the group the writer has already written, and the file would miss it.
    QWidget* focus = QApplication::focusWidget();
    // The key goes to the focused widget, or to the window itself when nothing has focus.
    QTest::keyClick(focus ? focus : w.get(), Qt::Key_U);
  });
  const std::string file = SaveAs(*w, "big.vlpf");
  // Every file still has state 1, so the U key changed nothing while the writer ran.
  EXPECT_TRUE(std::all_of(Finder->Files.begin(), Finder->Files.end(),
                          [](const auto& f) { return f->CheckState == 1; }));
  EXPECT_TRUE(ran);
  // The bar reads 100 because the yield came after all 10000 files were written.
  EXPECT_EQ(bar, 100);
  EXPECT_TRUE(waiting);
  // Once the save ends the bar is back at zero and the commands are enabled again.
  EXPECT_EQ(w->ProgressBar->value(), 0);
  EXPECT_FALSE(grid);
  EXPECT_FALSE(commands);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->centralWidget()->isEnabled() && w->ActionNewScan->isEnabled() &&
              w->ActionStartScan->isEnabled());
  EXPECT_EQ(w->windowTitle().toStdString(), Caption(file, false));
}

TEST_F(ProjectsTest, ADamagedOrHostileProjectOpensNothingAndSaysWhy) {
  auto w = Open();
  MakeResults(*w);
  const std::string before = State(*w);
  // A real project encoded from the current results; the truncated and huge-count cases are cut
  // from it.
  const std::string good = EncodeProjectFile(ComposeProjectDocument(*Finder, "Default"));
  // One file element with the given name; every other attribute is fixed.
  const auto file = [](const std::string& name) {
    return "<A FS=\"1\" FN=\"" + name +
           "\" C=\"0\" S=\"1\" FD64=\"0,0\" CFD64=\"0,0\" AFD64=\"0,0\" BR=\"0\" SR=\"0\" BPS=\"0\" "
           "CN=\"2\" L=\"1\" CRC=\"0\" AS=\"0\" ALS=\"0\" TS=\"0\" GS=\"0\" />";
  };
  // The given elements are wrapped in an XML header and a Project root and then encoded like a
  // real project.
  const auto document = [](const std::string& inside) {
    return EncodeProjectFile("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Project>" + inside + "</Project>");
  };
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Reason;
  } cases[] = {
      {"empty file", "", "byte count"},
      {"truncated", good.substr(0, good.size() / 2), "byte count"},
      {"foreign", "PK\x03\x04 not a project at all", "byte count"},
      {"huge count", std::string("\xFF\xFF\xFF\x7F", 4) + good.substr(4), "byte count"},
      {"cache name leaves the cache folder", document("<CacheName>../x</CacheName>"), "cache name"},
      {"one file under two spellings",
       document("<G ID=\"1\">" + file("/m/a.mp3") + file("/m/x/../a.mp3") + "</G>"), "twice"},
      {"written by a newer version", document("<CacheName></CacheName><Version>9</Version>"), "unexpected"},
  };
  // Each Reason is a piece of text the error message must contain.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case is written to its own file named after the case.
    const std::string file = (Dir / (std::string(c.Name) + ".vlpf")).string();
    WriteFile(file, c.Bytes);
    Prompts->Calls.clear();
    Prompts->FileAnswers = {file};
    w->MenuFileOpenProject->trigger();
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].rfind("Error while opening " + file, 0), 0u) << Errors()[0];
    EXPECT_NE(Errors()[0].find(c.Reason), std::string::npos) << Errors()[0];
    // The snapshot taken before the loop must match, so a failed open leaves results, folders,
    // title and grids as they were.
    EXPECT_EQ(State(*w), before);
    // Nothing was saved in this test, so a failed open must not add to the recent list.
    EXPECT_TRUE(w->MRU->FileList().empty());
  }
}

TEST_F(ProjectsTest, AProjectsMissingFilesAndFoldersAreShownAsMissing) {
  auto w = Open();
  MakeResults(*w);
  const std::string file = SaveAs(*w, "p.vlpf");
  // One file is deleted and then its folder renamed, so all four stored paths are gone, as the
  // status text counts.
  fs::remove(Dir / "music" / "f00.mp3");
  fs::rename(Dir / "music", Dir / "moved");
  // Opening succeeds even though the files and folder no longer exist.
  ASSERT_TRUE(w->OpenProject(file));
  EXPECT_EQ(Finder->Files.size(), 4u) << "the files stay, as the project has them";
  EXPECT_EQ(w->StatusBar->Panel(0).Text, QStringLiteral("4 file(s) of this project no longer exist."));
  // The tooltip of the first folder row, third column, ends with the missing-folder note.
  EXPECT_TRUE(
      w->FoldersGridModel->item(0, 2)->toolTip().endsWith(QStringLiteral("\nThis folder does not exist.")));
}

TEST_F(ProjectsTest, RecentProjectsOpenAndAMissingOneIsDroppedWithAMessage) {
  std::string kept;
  {
    auto w = Open();
    MakeResults(*w);
    kept = SaveAs(*w, "kept.vlpf");
    // gone.vlpf is saved last, so it becomes the first entry in the recent menu.
    SaveAs(*w, "gone.vlpf");
    fs::remove(Dir / "gone.vlpf");
    // With this off the next window starts empty and the recent entries are opened by hand.
    Settings->LoadLastProject = false;
    w->close();  // the settings and the recent list go to the registry
  }
  auto w = Open();
  EXPECT_TRUE(Finder->Folders.empty()) << "the last project is not loaded when the setting is off";
  ASSERT_EQ(w->MRU->FileList().size(), 2u);
  QList<QAction*> entries = w->MenuFileReopen->actions();
  // The first entry is gone.vlpf, which no longer exists.
  entries.at(0)->trigger();
  Settle();
  // The only error names the missing file, and it is dropped from the list.
  EXPECT_EQ(Errors(), std::vector<std::string>{"File " + (Dir / "gone.vlpf").string() + " doesn't exist!"});
  EXPECT_EQ(w->MRU->FileList(), std::vector<std::string>{kept});
  // With gone.vlpf dropped, the first entry is now kept.vlpf.
  w->MenuFileReopen->actions().at(0)->trigger();
  Settle();
  EXPECT_EQ(w->Project->FileName, kept);
  EXPECT_EQ(Finder->Groups.size(), 2u);
  EXPECT_EQ(w->FoldersGridModel->rowCount(), 1);
}

TEST_F(ProjectsTest, TheLastProjectIsLoadedAtStart) {
  std::string file;
  {
    auto w = Open();
    MakeResults(*w);
    // The window is destroyed at the end of this scope without close, and the next window still
    // loads last.vlpf.
    file = SaveAs(*w, "last.vlpf");
  }
  {
    auto w = Open();
    EXPECT_EQ(w->Project->FileName, file);
    EXPECT_EQ(Finder->Files.size(), 4u);
    EXPECT_EQ(w->DupGridRowCount(), 4);
  }
  // After deletion the start falls back to an untitled project and says so in the status bar
  // rather than as an error.
  fs::remove(file);
  auto w = Open();
  EXPECT_EQ(w->Project->FileName, "untitled.vlpf");
  EXPECT_EQ(w->StatusBar->Panel(0).Text,
            QStringLiteral("The last project %1 no longer exists.").arg(file.c_str()));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ProjectsTest, AProjectJustOpenedShowsNoUnsavedMarkUntilSomethingChanges) {
  std::string file;
  {
    auto w = Open();
    MakeResults(*w);
    file = SaveAs(*w, "opened.vlpf");
  }
  const struct {
    const char* Name;
    std::function<void(TMainForm&)> Open;
  } ways[] = {
      {"at start", [](TMainForm&) {}},
      {"Open",
       [&](TMainForm& w) {
         Prompts->FileAnswers = {file};
         w.MenuFileOpenProject->trigger();
       }},
      {"Reopen", [](TMainForm& w) { w.MenuFileReopen->actions().at(0)->trigger(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Name);
    // Each way gets a fresh window, which starts from the project saved above.
    auto w = Open();
    way.Open(*w);
    Settle();
    ASSERT_EQ(w->Project->FileName, file);
    EXPECT_EQ(w->windowTitle().toStdString(), Caption(file, false));
    EXPECT_FALSE(w->Project->Modified);
    // Any change after opening brings the unsaved star back.
    w->AddFolderToList(Dir.string());
    EXPECT_EQ(w->windowTitle().toStdString(), Caption(file, true));
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ProjectsTest, OpeningALargeProjectShowsItsProgressAndHoldsTheWindowStill) {
  const std::string file = (Dir / "large.vlpf").string();
  {
    auto w = Open();
    auto group = std::make_unique<TDGroup>();
    group->ID = 1;
    // 30000 files give the reader enough work to report progress more than once.
    for (int i = 0; i < 30000; ++i) {
      auto f =
          std::make_unique<TDImage>("/music/some artist/some album", "track " + std::to_string(i) + ".mp3", 1,
                                    FILETIME{}, FILETIME{}, FILETIME{});
      f->Group = group.get();
      group->Add(f.get());
      Finder->Files.push_back(std::move(f));
    }
    Finder->Groups.push_back(std::move(group));
    w->DoAutoSelect2(TAutoSelectMode::KeepChecks);
    SaveAs(*w, "large.vlpf");
    // With this off the next window starts empty, so the OpenProject call below is the one
    // watched.
    Settings->LoadLastProject = false;
  }
  auto w = Open();
  std::vector<int> shown;
  bool locked = true, closed = true;
  // Each bar change records its value and whether input is locked; at the second change the window
  // is asked to close.
  QObject::connect(w->ProgressBar, &QProgressBar::valueChanged, [&](int value) {
    shown.push_back(value);
    // The user's clicks and keys wait, and the window stays open, while the project comes in.
    locked = locked && !w->DupGrid->isEnabled() && !w->ActionOpenProject->isEnabled() &&
             !w->ActionStartScan->isEnabled();
    if (shown.size() == 2) closed = w->close();
  });
  // Every turn of the window until the rows are shown finds it waiting: no empty grid to click into,
  // no command, no unsaved mark on the new project.
  struct TTurn {
    int Rows;
    bool Enabled, Waiting;
    QString Title;
  };
  std::vector<TTurn> turns;
  QTimer turn;
  QObject::connect(&turn, &QTimer::timeout, [&] {
    const QCursor* cursor = QApplication::overrideCursor();
    turns.push_back({w->DupGridRowCount(), w->DupGrid->isEnabled() || w->ActionStartScan->isEnabled(),
                     cursor && cursor->shape() == Qt::WaitCursor, w->windowTitle()});
  });
  // A zero-interval timer ticks each time events are processed, which during OpenProject means
  // each time the reader yields.
  turn.start(0);
  ASSERT_TRUE(w->OpenProject(file));
  turn.stop();
  // More than two values means the bar changed during loading, not just at the start and end.
  ASSERT_GT(shown.size(), 2u);
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](int v) { return v > 0 && v < 100; }));
  EXPECT_TRUE(locked);
  ASSERT_FALSE(turns.empty());
  for (const TTurn& t : turns) {
    SCOPED_TRACE(::testing::Message() << t.Rows << " rows, title " << t.Title.toStdString());
    EXPECT_FALSE(t.Enabled);
    EXPECT_TRUE(t.Waiting);
    // No snapshot may show the new project with the unsaved star.
    EXPECT_NE(t.Title.toStdString(), Caption(file, true));
  }
  EXPECT_FALSE(closed);
  EXPECT_TRUE(w->isVisible() && w->centralWidget()->isEnabled() && w->ActionStartScan->isEnabled());
  // The bar is reset once loading ends.
  EXPECT_EQ(w->ProgressBar->value(), 0) << "the bar is free again for the next scan";
  EXPECT_EQ(w->DupGridRowCount(), 30000);
}

TEST_F(ProjectsTest, NewProjectEmptiesEverythingAsksNothingAndOffersTheFolderBrowser) {
  auto w = Open();
  MakeResults(*w);
  SaveAs(*w, "old.vlpf");
  bool browsed = false;
  // Cancelling the folder browser still leaves the new, empty project in place.
  WhenModal<TBrowseForFoldersForm>([&](TBrowseForFoldersForm* b) {
    browsed = true;
    b->CancelButton->click();
  });
  w->MenuFileNewScan->trigger();
  EXPECT_TRUE(browsed);
  EXPECT_TRUE(Finder->Folders.empty() && Finder->Files.empty() && Finder->Groups.empty());
  EXPECT_EQ(w->DupGridRowCount(), 0);
  EXPECT_EQ(w->FoldersGridModel->rowCount(), 0);
  EXPECT_EQ(w->windowTitle().toStdString(), Caption("untitled.vlpf", true));
  // The new project takes the cache currently chosen in the list.
  EXPECT_EQ(w->Project->CacheName, "Default") << "the cache chosen in the list";
  EXPECT_TRUE(Errors().empty());
  // No confirmation was asked at any point, including when the project was replaced.
  for (const auto& call : Prompts->Calls) EXPECT_NE(call.What, ScriptedPrompts::Kind::Confirm);
}

}  // namespace
