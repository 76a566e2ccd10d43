// The grid's row commands as a user gives them: group jumps by key, the context menu's state, Remove
// from List and Remove Group with the selection they leave, Rename through its box, and Open, Locate
// and Properties through the shell layer.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <functional>

#include "FileCommandsTestSupport.h"
#include "engine/results/FileActions.h"
#include "platform/ShellVerbs.h"
#include "ui/dialogs/RenameFileUnit.h"

using dupgridtest::AddGroup;
using dupgridtest::TFileSpec;
using filetest::ListGroup;
using filetest::Tree;
namespace fs = std::filesystem;

namespace {

TFileSpec NamedFile(const char* Name) {
  TFileSpec f;
  f.Name = Name;
  return f;
}

class RowCommands : public filetest::FileCommandsTest {
 protected:
  // Groups of in-memory records named a, b, c... with these sizes, shown in the grid.
  void ShowGroups(const std::vector<int>& Sizes) {
    char name = 'a';
    for (int size : Sizes) {
      std::vector<TFileSpec> files;
      for (int i = 0; i < size; ++i, ++name)
        files.push_back(NamedFile(std::string(1, name).append(".mp3").c_str()));
      AddGroup(*Finder, files);
    }
    Window->DoAutoSelect2(TAutoSelectMode::KeepChecks);
    Settle();
  }
  void Select(const std::vector<int>& Rows, int Current) {
    Window->DupGrid->SelectOnly(Current);
    for (int row : Rows)
      Window->DupGrid->selectionModel()->select(Window->DupGridModel->index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  std::string RowNames() const {
    std::string s;
    for (int row = 0; row < Window->DupGridRowCount(); ++row)
      s += Window->DupGridImage(row)->Name.substr(0, 1);
    return s;
  }
  std::string SelectedNames() const {
    std::string s;
    for (int row : Window->DupGrid->SelectedRows()) s += Window->DupGridImage(row)->Name.substr(0, 1);
    return s;
  }
  TDImage* Record(const char* Name) const {
    for (const auto& f : Finder->Files)
      if (f->Name == Name) return f.get();
    return nullptr;
  }
  // The names of each group's files, groups apart.
  static std::string GroupNames() {
    std::string s;
    for (const auto& g : Finder->Groups) {
      if (g != Finder->Groups.front()) s += '|';
      for (const TDImage* f : *g) s += f->Name.substr(0, 1);
    }
    return s;
  }
};

TEST_F(RowCommands, GroupJumpsGoToTheFirstRowOfTheNextOrPreviousGroupAndStopAtTheEnds) {
  OpenActive();
  ShowGroups({3, 2, 2});  // rows abc de fg
  struct Case {
    int From;
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    int To;
  };
  const Case cases[] = {
      {0, Qt::Key_Right, {}, 3},
      {3, Qt::Key_F, {}, 5},
      {5, Qt::Key_Right, {}, 6},
      {6, Qt::Key_F, Qt::ShiftModifier, 6},
      {4, Qt::Key_Left, {}, 0},
      {5, Qt::Key_B, {}, 3},
      {6, Qt::Key_B, Qt::ShiftModifier, 3},
      {1, Qt::Key_Left, {}, 0},
      {0, Qt::Key_Left, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "from row " << c.From << " key " << QTest::toString(QKeySequence(c.Key)));
    Select({c.From, 1}, c.From);
    QTest::keyClick(Window->DupGrid, c.Key, c.Mods);
    EXPECT_EQ(Window->DupGrid->CurrentRow(), c.To);
    // A jump leaves only the row reached selected; a key that goes nowhere changes nothing.
    if (c.To != c.From) {
      EXPECT_EQ(Window->DupGrid->SelectedRows(), std::vector<int>{c.To});
    }
  }
  QTest::keyClick(Window->DupGrid, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Window->DupGrid->SelectedRows().size(), 7u);
}

TEST_F(RowCommands, TheMenuOffersItsCommandsOnlyOnARow) {
  TMainForm& w = OpenActive();
  const auto enabledItems = [&w] {
    std::string s;
    for (QAction* a : w.DupGridPopupMenu->actions())
      if (!a->isSeparator()) s += a->isEnabled() ? '1' : '0';
    return s;
  };
  // No rows: the menu opens with every item disabled.
  w.DupGridPopupMenu->popup(w.DupGrid->mapToGlobal(QPoint(20, 40)));
  ASSERT_TRUE(QTest::qWaitFor([&w] { return w.DupGridPopupMenu->isVisible(); }, vltest::EventWaitMs));
  EXPECT_EQ(enabledItems(), "00000000000000");
  w.DupGridPopupMenu->hide();
  Settle();

  // On a row: everything but Save File (nothing pasted or edited).
  ShowGroups({2});
  QTest::mouseClick(w.DupGrid->viewport(), Qt::LeftButton, {},
                    w.DupGrid->visualRect(w.DupGridModel->index(1, FolderColumn)).center());
  w.DupGridPopupMenu->popup(w.DupGrid->mapToGlobal(QPoint(20, 40)));
  ASSERT_TRUE(QTest::qWaitFor([&w] { return w.DupGridPopupMenu->isVisible(); }, vltest::EventWaitMs));
  // Play, Open, Rename, Remove, Remove Group, Delete, Copy, Paste, Save, Locate, Check, Uncheck, Invert,
  // Properties.
  EXPECT_EQ(enabledItems(), "11111111011111");
  w.DupGridPopupMenu->hide();
  Settle();
  // Once it is closed the items' keys work again.
  EXPECT_TRUE(w.RemoveFromListMenu->isEnabled());
}

TEST_F(RowCommands, RemovingRowsAndGroupsLeavesTheRowAtTheOldPlaceSelected) {
  struct Case {
    const char* Name;
    std::vector<int> Selected;
    int Current;
    bool Group, DropSingles;
    const char *Rows, *Selection, *Groups;
    std::size_t Records;
  };
  // Rows abcd ef gh in three groups.
  const Case cases[] = {
      {"three of a group of four", {1, 2, 3}, 3, false, false, "aefgh", "g", "a|ef|gh", 8},
      {"the last file of a group goes too", {1, 2, 3}, 3, false, true, "efgh", "h", "ef|gh", 8},
      {"past the end: the last row", {6, 7}, 7, false, false, "abcdef", "f", "abcd|ef|", 8},
      {"every row: nothing selected", {0, 1, 2, 3, 4, 5, 6, 7}, 0, false, false, "", "", "||", 8},
      {"two groups", {1, 4}, 4, true, false, "gh", "h", "gh", 2},
      {"one group from two of its rows", {4, 5}, 4, true, false, "abcdgh", "g", "abcd|gh", 6},
  };
  TMainForm& w = OpenActive();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    w.ClearDupGrid();
    Finder->ClearResults();
    Settings->RemoveSingleFileGroups = c.DropSingles;
    ShowGroups({4, 2, 2});
    w.DupGrid->setFocus();
    Select(c.Selected, c.Current);
    Prompts->ConfirmAnswers = {true};
    if (c.Group)
      w.RemoveGroupMenu->trigger();
    else
      QTest::keyClick(w.DupGrid, Qt::Key_Delete);
    Settle();
    EXPECT_EQ(RowNames(), c.Rows);
    EXPECT_EQ(SelectedNames(), c.Selection);
    EXPECT_EQ(w.DupGrid->CurrentRow(), w.DupGridRowCount() ? w.DupGrid->SelectedRows().front() : -1);
    EXPECT_EQ(GroupNames(), c.Groups);
    EXPECT_EQ(Finder->Files.size(), c.Records);
    // A record that stays outside the list keeps no group and no check.
    for (const auto& f : Finder->Files)
      if (c.Rows && std::string(c.Rows).find(f->Name[0]) == std::string::npos) {
        EXPECT_EQ(f->Group, nullptr) << f->Name;
        EXPECT_EQ(f->CheckState, fcsUnchecked) << f->Name;
      }
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("*")));
    EXPECT_EQ(w.PerformActionButton->isEnabled(), w.DupGridRowCount() > 0);
  }
}

TEST_F(RowCommands, RemoveAnsweredNoKeepsEverythingAndRemoveGroupLeavesNoLinkToAFreedGroup) {
  TMainForm& w = OpenActive();
  ShowGroups({3, 2});  // abc de
  Select({1}, 1);
  Prompts->ConfirmAnswers = {false, false};
  QTest::keyClick(w.DupGrid, Qt::Key_Delete);
  w.RemoveGroupMenu->trigger();
  EXPECT_EQ(RowNames(), "abcde");
  EXPECT_EQ(Prompts->Calls.size(), 2u);

  // b leaves the list (its record stays); c is a record an older removal left linked to the group.
  Prompts->ConfirmAnswers = {true, true};
  QTest::keyClick(w.DupGrid, Qt::Key_Delete);
  TDImage* b = Record("b.mp3");
  TDImage* c = Record("c.mp3");
  c->Group->Remove(c);
  w.DupGridModel->RemoveRowsIf([c](const TDupGridRow& r) { return r.Image == c; });
  Select({0}, 0);
  w.RemoveGroupMenu->trigger();
  EXPECT_EQ(RowNames(), "de");
  EXPECT_EQ(b->Group, nullptr);
  EXPECT_EQ(c->Group, nullptr);
  EXPECT_EQ(GroupNames(), "de");
}

class FileRowCommands : public RowCommands {
 protected:
  void SetUp() override {
    RowCommands::SetUp();
    Root = vltest::MakeTempDir("rows");
    auto verbs = std::make_unique<RecordingShellVerbs>();
    Verbs = verbs.get();
    InstallShellVerbs(std::move(verbs));
  }
  void TearDown() override {
    InstallShellVerbs(nullptr);
    RowCommands::TearDown();
  }
  void ClickRow(int Row, Qt::KeyboardModifiers Keys = {}) {
    QTest::mouseClick(Window->DupGrid->viewport(), Qt::LeftButton, Keys,
                      Window->DupGrid->visualRect(Window->DupGridModel->index(Row, FolderColumn)).center());
  }
  fs::path Root;
  RecordingShellVerbs* Verbs = nullptr;
};

TEST_F(FileRowCommands, RenameGivesTheFileAndItsRowTheNewNameAndNeverReplacesAFile) {
  TMainForm& w = OpenActive();
  const auto files = ListGroup(Root, {{"a b/song & co.mp3"}, {"a b/taken.flac"}, {"c/other.mp3"}});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  w.UpdateCaption(false);
  filetest::TModalScript script;

  // Two rows selected: no box.
  ClickRow(0);
  ClickRow(2, Qt::ControlModifier);
  QTest::keyClick(w.DupGrid, Qt::Key_F2);

  // Cancelled: nothing changes.
  ClickRow(0);
  std::string fields;
  script.Then([&fields](QWidget* Box) {
    auto* box = qobject_cast<TRenameFileForm*>(Box);
    ASSERT_NE(box, nullptr);
    for (const QLineEdit* e : {box->OldFileName, box->OldExt, box->NewFileName, box->NewExt})
      fields += e->text().toStdString() + "|";
    box->CancelButton->click();
  });
  QTest::keyClick(w.DupGrid, Qt::Key_F2);
  EXPECT_EQ(fields, "song & co|.mp3|song & co|.mp3|");
  EXPECT_EQ(files[0]->Name, "song & co.mp3");
  Reactivate();

  // A name that is taken: the box says so and stays; then a free one.
  script.Then([](QWidget* Box) {
    auto* box = qobject_cast<TRenameFileForm*>(Box);
    ASSERT_NE(box, nullptr);
    box->NewFileName->setText(QStringLiteral("taken"));
    box->NewExt->setText(QStringLiteral(".flac"));
    box->OKButton->click();
    EXPECT_TRUE(box->isVisible());
    box->NewFileName->setText(QStringLiteral("new name"));
    QTest::keyClick(box->NewExt, Qt::Key_Return);
  });
  QTest::keyClick(w.DupGrid, Qt::Key_F2);
  EXPECT_TRUE(script.Done());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("already in the folder"), std::string::npos) << Errors()[0];
  EXPECT_EQ(files[0]->GetFullName(), (Root / "a b/new name.flac").string());
  EXPECT_EQ(ListedFileChange(*files[0]), "") << "renamed by the program, it is still the file listed";
  EXPECT_EQ(files[0]->Ext, ".flac");
  EXPECT_EQ(w.DupGridModel->data(w.DupGridModel->index(0, FileNameColumn), Qt::DisplayRole).toString(),
            QStringLiteral("new name.flac"));
  EXPECT_EQ(filetest::ListTree(Root),
            (Tree{"a b/", "a b/new name.flac", "a b/taken.flac", "c/", "c/other.mp3"}));
  EXPECT_EQ(vltest::ReadFile(Root / "a b/new name.flac"), "bytes of a b/song & co.mp3");
  EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("*")));

  // A file renamed behind the program's back: a message, no box, the row as it was.
  fs::rename(Root / "c/other.mp3", Root / "c/moved.mp3");
  Reactivate();
  ClickRow(2);
  QTest::keyClick(w.DupGrid, Qt::Key_F2);
  ASSERT_EQ(Errors().size(), 2u);
  EXPECT_NE(Errors()[1].find("no longer exists"), std::string::npos);
  EXPECT_EQ(files[2]->Name, "other.mp3");
  EXPECT_EQ(w.DupGridRowCount(), 3);
}

// The old name's fields only show the file: an accessibility client can change their text, which a
// keyboard cannot, and the file the box was opened for is still the one renamed.
TEST_F(FileRowCommands, RenameRenamesTheRowsFileWhateverTheOldNameFieldsSay) {
  TMainForm& w = OpenActive();
  const auto files = ListGroup(Root, {{"battle-epic.128.mp3"}, {"battle-epic.flac"}});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  filetest::TModalScript script;
  script.Then([](QWidget* Box) {
    auto* box = qobject_cast<TRenameFileForm*>(Box);
    ASSERT_NE(box, nullptr);
    const std::pair<QLineEdit*, const char*> fields[] = {{box->OldFileName, "battle-epic"},
                                                         {box->OldExt, ".flac"}};
    for (const auto& [field, text] : fields) {
      QAccessibleInterface* client = QAccessible::queryAccessibleInterface(field);
      ASSERT_NE(client, nullptr);
      client->setText(QAccessible::Value, QString::fromLatin1(text));
      ASSERT_EQ(field->text(), QString::fromLatin1(text));
    }
    box->NewFileName->setText(QStringLiteral("zz-bus"));
    box->OKButton->click();
  });
  ClickRow(0);
  QTest::keyClick(w.DupGrid, Qt::Key_F2);
  EXPECT_TRUE(script.Done());
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(filetest::ListTree(Root), (Tree{"battle-epic.flac", "zz-bus.mp3"}));
  EXPECT_EQ(vltest::ReadFile(Root / "zz-bus.mp3"), "bytes of battle-epic.128.mp3");
  EXPECT_EQ(vltest::ReadFile(Root / "battle-epic.flac"), "bytes of battle-epic.flac");
  EXPECT_EQ(files[0]->GetFullName(), (Root / "zz-bus.mp3").string());
  EXPECT_EQ(files[1]->GetFullName(), (Root / "battle-epic.flac").string());
}

// Rename acts only on the file that was listed: another recording under its name, or the file
// written since, is neither renamed nor taken into the record, when the box would open and when OK
// is pressed.
TEST_F(FileRowCommands, RenameRefusesAFileThatIsNoLongerTheListedOne) {
  TMainForm& w = OpenActive();
  const auto files =
      ListGroup(Root, {{"a/replaced.mp3"}, {"a/grown.mp3"}, {"a/rewritten.mp3"}, {"a/late.mp3"}});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  // Each change leaves Bytes under the listed name.
  const auto rewrite = [](const fs::path& File, const std::string& Bytes) {
    const auto written = fs::last_write_time(File);
    vltest::WriteFile(File, Bytes);
    fs::last_write_time(File, written + std::chrono::seconds(3));
  };
  const auto replace = [this](const fs::path& File, const std::string& Bytes) {
    vltest::WriteFile(Root / "other.mp3", Bytes);
    fs::rename(Root / "other.mp3", File);
  };
  struct Case {
    int Row;
    std::function<void(const fs::path&, const std::string&)> Change;
    std::string Bytes, Says;
    bool WhileOpen;
  };
  const Case cases[] = {
      {0, replace, "another recording", "Another file entry now has this name", false},
      {1, rewrite, "bytes of a/grown.mp3, and more", "has changed", false},
      {2, rewrite, "other bytes, same size!!", "written again", false},
      {3, replace, "another recording", "Another file entry now has this name", true},
  };
  for (const Case& c : cases) {
    TDImage* file = files[static_cast<std::size_t>(c.Row)];
    const fs::path path = file->GetFullName();
    SCOPED_TRACE(path.filename().string());
    filetest::TModalScript script;
    Prompts->Calls.clear();
    Reactivate();
    ClickRow(c.Row);
    if (c.WhileOpen)
      script.Then([&](QWidget* Box) {
        auto* box = qobject_cast<TRenameFileForm*>(Box);
        ASSERT_NE(box, nullptr);
        c.Change(path, c.Bytes);
        box->NewFileName->setText(QStringLiteral("renamed"));
        box->OKButton->click();
      });
    else
      c.Change(path, c.Bytes);
    QTest::keyClick(w.DupGrid, Qt::Key_F2);
    EXPECT_TRUE(script.Done());
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find(c.Says), std::string::npos) << Errors()[0];
    EXPECT_EQ(file->GetFullName(), path.string());
    EXPECT_EQ(vltest::ReadFile(path), c.Bytes);
    EXPECT_FALSE(fs::exists(Root / "a/renamed.mp3"));
  }
  EXPECT_EQ(filetest::ListTree(Root / "a").size(), 4u);
}

TEST_F(FileRowCommands, OpenLocateAndPropertiesHandTheWholePathToTheShell) {
  TMainForm& w = OpenActive();
  // A folder name far past the old 260-character limit.
  const std::string deep = "long " + std::string(200, 'x') + "/" + std::string(200, 'y') + " & more";
  const auto files = ListGroup(Root, {{deep + "/a.mp3"}, {"b/gone.mp3"}});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  const std::string a = files[0]->GetFullName(), folder = files[0]->Folder;
  struct Case {
    QAction* Item;
    bool Answer;
    std::vector<std::string> Calls;
    bool Error;
  };
  const Case cases[] = {
      {w.OpenShellMenu, true, {"open " + a}, false},
      {w.OpenShellMenu, false, {"open " + a}, true},
      {w.ExploreFolderMenu, true, {"locate " + a}, false},
      {w.ExploreFolderMenu, false, {"locate " + a, "open " + folder}, true},
      {w.PropertiesPopupMenu, true, {"properties " + a}, false},
      {w.PropertiesPopupMenu, false, {"properties " + a}, true},
  };
  ClickRow(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Item->text().toStdString() + (c.Answer ? "" : " unanswered"));
    Verbs->Calls.clear();
    Verbs->Result = c.Answer;
    const std::size_t errors = Errors().size();
    c.Item->trigger();
    EXPECT_EQ(Verbs->Calls, c.Calls);
    EXPECT_EQ(Errors().size(), errors + (c.Error ? 1 : 0));
  }
  // Alt+Enter reaches Properties.
  Verbs->Calls.clear();
  QTest::keyClick(w.DupGrid, Qt::Key_Return, Qt::AltModifier);
  EXPECT_EQ(Verbs->Calls, std::vector<std::string>{"properties " + a});

  // A file deleted behind the program's back: a message, and nothing is handed on.
  fs::remove(Root / "b/gone.mp3");
  ClickRow(1);
  Verbs->Calls.clear();
  for (QAction* item : {w.OpenShellMenu, w.ExploreFolderMenu, w.PropertiesPopupMenu}) item->trigger();
  EXPECT_TRUE(Verbs->Calls.empty());
  EXPECT_NE(Errors().back().find("no longer exists"), std::string::npos);
  EXPECT_EQ(w.DupGridRowCount(), 2);
}

}  // namespace
