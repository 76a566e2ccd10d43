// Perform and Delete from Disk from the window: each action with and without the folder structure and
// the removal of emptied folders, over names with spaces, "&" and bytes that are not UTF-8; trashed
// files that can be restored; a clash; the warnings; and bad input that leaves rows and files alone.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstdlib>

#include "FileCommandsTestSupport.h"
#include "WindowTestSupport.h"
#include "ui/widgets/KVStatusBar.h"

using filetest::ListGroup;
using filetest::ListTree;
using filetest::Tree;
namespace fs = std::filesystem;

namespace {

// The file name's bytes are not valid UTF-8, and its folder c/ holds nothing else, so c/ is one of
// the folders a run can leave empty.
const std::string kOdd = "c/\xff\xfe name.mp3";  // not UTF-8
// These are the three files that start checked, one per group, and index i pairs each with
// keep/k<i>.mp3. "a b/deep" puts one of them two levels down, so removing emptied folders removes
// "a b/deep", "a b" and "c": three folders.
const std::vector<std::string> kChecked = {"a b/one & two.mp3", "a b/deep/x.wav", kOdd};

// Each test starts from a fresh temporary Root. The tests that loop over cases replace Root for
// every case, so one case's files never meet the next.
class Perform : public filetest::FileCommandsTest {
 protected:
  void SetUp() override {
    FileCommandsTest::SetUp();
    Root = vltest::MakeTempDir("perform");
  }
  // Three groups below Root/src, each a checked file and a kept one in src/keep/.
  std::vector<TDImage*> ListThreeGroups() {
    // This makes Root/src, with a trailing "/", the scanned folder. The bad-input test relies on
    // it: a destination below it is refused.
    Finder->Folders = {TFolderEntry{(Root / "src").string() + "/", 0}};
    // ListGroup lists the checked file first, so element [0] of each returned group is the checked
    // one; those are collected in kChecked order.
    std::vector<TDImage*> checked;
    for (std::size_t i = 0; i < kChecked.size(); ++i)
      checked.push_back(
          ListGroup(Root / "src", {{kChecked[i], true}, {"keep/k" + std::to_string(i) + ".mp3"}})[0]);
    // With KeepChecks the checks given to ListGroup stay. The later tests see them as
    // fcsUserChecked.
    Window->DoAutoSelect2(TAutoSelectMode::KeepChecks);
    Settle();
    return checked;
  }
  // The user's choices below the grid, made with the mouse and the keyboard.
  void Choose(TPerformAction Action, const std::string& Destination, bool Keep, bool DeleteEmpty) {
    // The combo box is set first, then the box is emptied with Ctrl+A and Backspace before typing.
    // Without that, a case's destination would be appended to the previous case's text.
    vltest::ChooseItem(Window->PerformActionComboBox, Action);
    Window->MoveToFolder->setFocus();
    QTest::keyClick(Window->MoveToFolder, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Window->MoveToFolder, Qt::Key_Backspace);
    QTest::keyClicks(Window->MoveToFolder, QString::fromStdString(Destination));
    // A click toggles a box, so each is clicked only when its state differs from the wanted one.
    // The point (6, mid-height) lands on the indicator at the box's left edge.
    for (auto [box, on] :
         {std::pair{Window->KeepFolderStructure, Keep}, std::pair{Window->DeleteEmptyFolders, DeleteEmpty}})
      if (box->isChecked() != on) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }
  void ClickPerform() {
    ASSERT_TRUE(Window->PerformActionButton->isEnabled());
    QTest::mouseClick(Window->PerformActionButton, Qt::LeftButton);
    Settle();
  }
  // This gives paths relative to src in grid order: each group as listed, the checked file before
  // the kept one.
  std::vector<std::string> Rows() const { return filetest::RowPaths(*Window, Root / "src"); }
  // Every recorded prompt is scanned and only Confirm calls are counted; the bool adds 0 or 1.
  std::size_t Confirms() const {
    std::size_t n = 0;
    for (const auto& call : Prompts->Calls) n += call.What == ScriptedPrompts::Kind::Confirm;
    return n;
  }
  fs::path Root;
};

// This reads the trash below XDG_DATA_HOME. Each entry gives the original Path, the File inside
// the trash and its Info record; the restore loop below uses all three.
std::vector<vltest::TrashEntry> HomeTrash() {
  return vltest::ReadTrash(fs::path(std::getenv("XDG_DATA_HOME")) / "Trash");
}

TEST_F(Perform, EachActionWithAndWithoutStructureAndEmptyFolders) {
  const Tree srcFull = {"a b/", "a b/deep/", "a b/deep/x.wav", "a b/one & two.mp3", "c/",
                        kOdd,   "keep/",     "keep/k0.mp3",    "keep/k1.mp3",       "keep/k2.mp3"};
  // The checked files are gone but their folders stay, because removing emptied folders is off.
  const Tree srcEmptied = {"a b/", "a b/deep/", "c/", "keep/", "keep/k0.mp3", "keep/k1.mp3", "keep/k2.mp3"};
  // Only keep/ survives, since it still holds the kept files; the three emptied folders are
  // removed.
  const Tree srcPruned = {"keep/", "keep/k0.mp3", "keep/k1.mp3", "keep/k2.mp3"};
  // Without the folder structure only the base names arrive, all side by side.
  const Tree destFlat = {"one & two.mp3", "x.wav", "\xff\xfe name.mp3"};
  // With the folder structure, each file's path relative to src is rebuilt below the destination,
  // folders included.
  const Tree destTree = {"a b/", "a b/deep/", "a b/deep/x.wav", "a b/one & two.mp3", "c/", kOdd};
  struct Case {
    TPerformAction Action;
    bool Keep, DeleteEmpty;
    Tree Src, Dest;
    const char* Headline;
  };
  // Recycle and Delete never fill a destination, whatever Keep says. Copy leaves the sources in
  // place, so DeleteEmpty changes nothing for it: the tree stays srcFull and no removal line
  // appears in the headline.
  const Case cases[] = {
      {paRecycle, true, false, srcEmptied, {}, "3 files were moved to the trash."},
      {paRecycle,
       false,
       true,
       srcPruned,
       {},
       "3 files were moved to the trash.\n3 empty folders were removed."},
      {paDelete, false, false, srcEmptied, {}, "3 files were deleted for good."},
      {paDelete, true, true, srcPruned, {}, "3 files were deleted for good.\n3 empty folders were removed."},
      {paMove, false, false, srcEmptied, destFlat, "3 files were moved to \"DEST\"."},
      {paMove, true, false, srcEmptied, destTree, "3 files were moved to \"DEST\"."},
      {paMove, false, true, srcPruned, destFlat,
       "3 files were moved to \"DEST\".\n3 empty folders were removed."},
      {paMove, true, true, srcPruned, destTree,
       "3 files were moved to \"DEST\".\n3 empty folders were removed."},
      {paCopy, false, false, srcFull, destFlat, "3 files were copied to \"DEST\"."},
      {paCopy, true, false, srcFull, destTree, "3 files were copied to \"DEST\"."},
      {paCopy, false, true, srcFull, destFlat, "3 files were copied to \"DEST\"."},
      {paCopy, true, true, srcFull, destTree, "3 files were copied to \"DEST\"."},
  };
  TMainForm& w = OpenActive();
  // With the move warning off, the only modal dialog a run opens is the summary, which the script
  // below answers.
  Settings->ShowMoveWarning = false;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "action " << int(c.Action) << " keep " << c.Keep << " empty " << c.DeleteEmpty);
    // The grid and the finder are cleared as well, so a case sees only its own three groups.
    Root = vltest::MakeTempDir("perform");
    w.ClearDupGrid();
    Finder->ClearResults();
    const std::vector<TDImage*> checked = ListThreeGroups();
    const std::string dest = (Root / ("dest " + std::to_string(++n))).string();
    Choose(c.Action, dest, c.Keep, c.DeleteEmpty);
    // Deleting for good asks through Prompts, not through the modal script, so a Yes is queued for
    // it.
    if (c.Action == paDelete) Prompts->ConfirmAnswers = {true};
    std::string headline, details;
    {
      // The script acts only while it is in scope. It answers the summary opened by the click and
      // keeps the summary's two texts.
      filetest::TModalScript script;
      script.Summary(&headline, &details);
      ClickPerform();
    }
    std::string expected = c.Headline;
    // The placeholder becomes the real path. For example, "3 files were moved to \"DEST\"." turns
    // into the same text with Root/dest 1 (or the case's own number) in the quotes.
    if (const auto at = expected.find("DEST"); at != std::string::npos) expected.replace(at, 4, dest);
    EXPECT_EQ(headline, expected);
    EXPECT_EQ(details, "");
    EXPECT_EQ(ListTree(Root / "src"), c.Src) << filetest::Show(ListTree(Root / "src"));
    EXPECT_EQ(ListTree(dest), c.Dest) << filetest::Show(ListTree(dest));
    // The files that left their place leave the grid and their groups; copied ones stay as they were.
    const bool copy = c.Action == paCopy;
    const std::vector<std::string> kept = {"keep/k0.mp3", "keep/k1.mp3", "keep/k2.mp3"};
    // This is the grid order before the run: group by group, each checked file followed by its
    // kept partner.
    const std::vector<std::string> all = {kChecked[0], kept[0], kChecked[1], kept[1], kChecked[2], kept[2]};
    EXPECT_EQ(Rows(), copy ? all : kept);
    for (std::size_t i = 0; i < checked.size(); ++i) {
      // A moved, trashed or deleted file leaves its group, so its Group becomes null. Only copied
      // files still belong to one.
      EXPECT_EQ(checked[i]->Group != nullptr, copy);
      EXPECT_EQ(checked[i]->CheckState, copy ? fcsUserChecked : fcsUnchecked);
      // A moved file's record names where it is now.
      if (c.Action == paMove) {
        // GetFullName now resolves to the destination, and the bytes there are the ones ListGroup
        // wrote for that file.
        EXPECT_EQ(vltest::ReadFile(checked[i]->GetFullName()), "bytes of " + kChecked[i]);
      }
    }
    // The choices made below the grid are written to Settings by the run.
    EXPECT_EQ(Settings->PerformAction, c.Action);
    EXPECT_EQ(Settings->MoveToFolder, dest);
    EXPECT_EQ(Settings->KeepFolderStructure, c.Keep);
    EXPECT_EQ(Settings->DeleteEmptyFolders, c.DeleteEmpty);
    // Only trashed files can be checked for a way back, so the other actions end here.
    if (c.Action != paRecycle) continue;
    // Each trashed file is listed with its origin and can be put back whole.
    for (const std::string& rel : kChecked) {
      const std::string origin = (Root / "src" / rel).string();
      const auto trash = HomeTrash();
      const auto entry =
          std::find_if(trash.begin(), trash.end(), [&](const auto& e) { return e.Path == origin; });
      ASSERT_NE(entry, trash.end()) << origin;
      // The parent folder may have been removed as emptied, so it is created again before the file
      // is renamed back from the trash.
      fs::create_directories(fs::path(origin).parent_path());
      fs::rename(entry->File, origin);
      fs::remove(entry->Info);
      EXPECT_EQ(vltest::ReadFile(origin), "bytes of " + rel);
    }
    // With all three files restored, the tree matches the untouched one. This shows the trash kept
    // every file whole and the run touched nothing else.
    EXPECT_EQ(ListTree(Root / "src"), srcFull);
  }
}

TEST_F(Perform, AClashAtTheDestinationLosesNothing) {
  TMainForm& w = OpenActive();
  Settings->ShowMoveWarning = false;
  // Both checked files are named song.mp3, and the destination already holds a song.mp3.
  Finder->Folders = {TFolderEntry{(Root / "src").string() + "/", 0}};
  vltest::WriteFile(Root / "dest/song.mp3", "already there");
  const auto a = ListGroup(Root / "src", {{"a/song.mp3", true}, {"keep/one.mp3"}});
  const auto b = ListGroup(Root / "src", {{"b/song.mp3", true}, {"keep/two.mp3"}});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  // Flattening puts both checked files on the existing song.mp3. a takes "song (2)", b takes "song
  // (3)", and the file already there keeps its bytes.
  Choose(paMove, (Root / "dest").string(), false, false);
  std::string headline, details;
  {
    filetest::TModalScript script;
    script.Summary(&headline, &details);
    ClickPerform();
  }
  EXPECT_EQ(ListTree(Root / "dest"), (Tree{"song.mp3", "song (2).mp3", "song (3).mp3"}));
  EXPECT_EQ(vltest::ReadFile(Root / "dest/song.mp3"), "already there");
  EXPECT_EQ(vltest::ReadFile(a[0]->GetFullName()), "bytes of a/song.mp3");
  EXPECT_EQ(vltest::ReadFile(b[0]->GetFullName()), "bytes of b/song.mp3");
  // The record of the moved file carries the free name it took.
  EXPECT_EQ(a[0]->Name, "song (2).mp3");
  EXPECT_NE(headline.find("2 files took a free name"), std::string::npos) << headline;
  EXPECT_NE(
      details.find((Root / "src/a/song.mp3").string() + "\n    -> " + (Root / "dest/song (2).mp3").string()),
      std::string::npos)
      << details;
}

TEST_F(Perform, TheWarningsStopTheRunUntilTheUserAgrees) {
  TMainForm& w = OpenActive();
  Finder->Folders = {TFolderEntry{(Root / "src").string() + "/", 0}};
  // Every file of the first group is checked.
  ListGroup(Root / "src", {{"a/one.mp3", true}, {"b/one.mp3", true}});
  ListGroup(Root / "src", {{"a/two.mp3", true}, {"b/two.mp3"}});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  const Tree all = ListTree(Root / "src");
  const std::string dest = (Root / "dest").string();

  // Copying leaves every file in place: no warning, and the rows and checks stay for what comes next.
  Choose(paCopy, dest, true, false);
  {
    filetest::TModalScript script;
    script.Summary(nullptr);
    ClickPerform();
  }
  EXPECT_EQ(Rows().size(), 4u);
  EXPECT_EQ(ListTree(dest), (Tree{"a/", "a/one.mp3", "a/two.mp3", "b/", "b/one.mp3"}));
  fs::remove_all(dest);

  // Moving: the whole-group warning, then the move warning; No to either changes nothing.
  Choose(paMove, dest, true, false);
  std::string groupText, moveText;
  {
    filetest::TModalScript script;
    // No is given with "don't show again" ticked, yet the setting stays on (see below). Only the
    // whole-group warning appears before the run stops.
    script.Warning(false, true, &groupText);
    ClickPerform();
  }
  {
    filetest::TModalScript script;
    // Yes passes the group warning; No on the move warning then stops the run.
    script.Warning(true).Warning(false, true, &moveText);
    ClickPerform();
  }
  EXPECT_NE(groupText.find("All files of one group are checked"), std::string::npos) << groupText;
  EXPECT_NE(moveText.find("The 3 checked files will be moved to"), std::string::npos) << moveText;
  EXPECT_EQ(ListTree(Root / "src"), all);
  EXPECT_EQ(Rows().size(), 4u);
  EXPECT_TRUE(Settings->ShowDelWholeGroupWarning);
  EXPECT_TRUE(Settings->ShowMoveWarning);

  // Yes with "don't show again" goes on and stops the warnings from then on.
  {
    filetest::TModalScript script;
    // Yes with the box ticked on both warnings lets the move go on to the summary and turns both
    // settings off.
    script.Warning(true, true).Warning(true, true).Summary(nullptr);
    ClickPerform();
  }
  EXPECT_EQ(ListTree(dest), (Tree{"a/", "a/one.mp3", "a/two.mp3", "b/", "b/one.mp3"}));
  // Both files of the first group moved, and a/two moved from the second, so only b/two keeps a
  // row.
  EXPECT_EQ(Rows(), std::vector<std::string>{"b/two.mp3"});
  EXPECT_FALSE(Settings->ShowDelWholeGroupWarning);
  EXPECT_FALSE(Settings->ShowMoveWarning);

  // Deleting for good always asks, naming how many files; No deletes nothing.
  ListGroup(Root / "src", {{"c/three.mp3", true}, {"d/three.mp3"}});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  vltest::ChooseItem(w.PerformActionComboBox, paDelete);
  Prompts->ConfirmAnswers = {false};
  ClickPerform();
  // The earlier warnings went through the modal script, so this delete's question is the only
  // Confirm call in the test.
  ASSERT_EQ(Confirms(), 1u);
  EXPECT_NE(Prompts->Calls.back().Text.find("delete the 1 checked file for good"), std::string::npos);
  EXPECT_TRUE(fs::exists(Root / "src/c/three.mp3"));
}

TEST_F(Perform, BadInputLeavesRowsAndFilesAsTheyWere) {
  TMainForm& w = OpenActive();
  Settings->ShowMoveWarning = false;
  Finder->Folders = {TFolderEntry{(Root / "src").string() + "/", 0}};
  const auto g1 = ListGroup(Root / "src", {{"a/gone.mp3", true}, {"keep/1.mp3"}});
  const auto g2 = ListGroup(Root / "src", {{"a/grown.mp3", true}, {"keep/2.mp3"}});
  const auto g3 = ListGroup(Root / "src", {{"a/fine.mp3", true}, {"keep/3.mp3"}});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  // Root/plain is a regular file, so a destination below it cannot be made and fails with ENOTDIR.
  vltest::WriteFile(Root / "plain", "a file, not a folder");
  const auto before = Rows();

  // No destination, a relative one, one under a file (ENOTDIR), one inside the scanned folder
  // (answered No), one inside the trash: a message each, and nothing moves.
  const std::string underFile = (Root / "plain/dest").string();
  struct Case {
    std::string Destination;
    bool Summary;
    const char* Says;
  };
  // Only the ENOTDIR case reaches a summary. The others are stopped by a single Prompts message or
  // question before any file is touched.
  const Case cases[] = {
      {"", false, "Choose the folder"},
      {"music/out", false, "must be a whole path"},
      {(Root / "src/dups").string(), false, "lies inside the scanned folder"},
      {underFile, true, "Cannot make the destination folder: Not a directory"},
      {(fs::path(std::getenv("XDG_DATA_HOME")) / "Trash/files/dups").string(), false,
       "lies inside the trash folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Destination);
    Choose(paMove, c.Destination, true, true);
    // A No is queued for every case; only the scanned-folder case asks a question that uses it.
    Prompts->ConfirmAnswers = {false};
    std::string details;
    // A message case must add exactly one Prompts call, and the summary case adds none; this count
    // checks both.
    const std::size_t calls = Prompts->Calls.size();
    {
      filetest::TModalScript script;
      if (c.Summary) script.Summary(nullptr, &details);
      ClickPerform();
    }
    const std::string said = c.Summary ? details : Prompts->Calls.back().Text;
    EXPECT_NE(said.find(c.Says), std::string::npos) << said;
    EXPECT_EQ(Prompts->Calls.size(), calls + (c.Summary ? 0 : 1));
    EXPECT_EQ(Rows(), before);
  }
  EXPECT_EQ(ListTree(Root / "src"), (Tree{"a/", "a/fine.mp3", "a/gone.mp3", "a/grown.mp3", "keep/",
                                          "keep/1.mp3", "keep/2.mp3", "keep/3.mp3"}));

  // Files deleted or rewritten behind the program's back are not acted on; the others are.
  fs::remove(Root / "src/a/gone.mp3");
  vltest::WriteFile(Root / "src/a/grown.mp3", "rewritten by another program");
  Choose(paMove, (Root / "out").string(), false, false);
  std::string headline, details;
  {
    filetest::TModalScript script;
    script.Summary(&headline, &details);
    ClickPerform();
  }
  EXPECT_EQ(headline, "1 file was moved to \"" + (Root / "out").string() +
                          "\".\n2 files could not be moved: they stay where they were and keep their rows.");
  EXPECT_NE(details.find("gone.mp3\n    The file no longer exists"), std::string::npos) << details;
  EXPECT_NE(details.find("grown.mp3\n    The file has changed"), std::string::npos) << details;
  EXPECT_EQ(ListTree(Root / "out"), Tree{"fine.mp3"});
  // The two refused files keep their rows. fine.mp3's row leaves, and keep/3.mp3 stays listed.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a/gone.mp3", "keep/1.mp3", "a/grown.mp3", "keep/2.mp3",
                                              "keep/3.mp3"}));
  // The refused file stays checked, so another Perform can try it again.
  EXPECT_EQ(g1[0]->CheckState, fcsUserChecked);
  EXPECT_EQ(vltest::ReadFile(g2[0]->GetFullName()), "rewritten by another program");
  EXPECT_EQ(g3[0]->Group, nullptr);
}

// A project, or a link made after the scan, can list one file under two names: acting on the
// checked name would take the file that the other, kept, row lists.
TEST_F(Perform, AFileAlsoListedUnderAKeptNameStays) {
  TMainForm& w = OpenActive();
  Settings->ShowMoveWarning = false;
  struct Case {
    const char* Name;
    std::string Kept, Checked;
  };
  const Case cases[] = {
      {"through a folder link", "a.mp3", "l/a.mp3"},
      {"through a file link", "alias.mp3", "a.mp3"},
  };
  for (TPerformAction action : {paRecycle, paDelete, paMove}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.Name << ", action " << int(action));
      Root = vltest::MakeTempDir("alias");
      vltest::WriteFile(Root / "src/a.mp3", "the only copy");
      // src/l is a link to src itself, so l/a.mp3 names the same file as a.mp3.
      fs::create_directory_symlink(Root / "src", Root / "src/l");
      // alias.mp3 is a relative link to a.mp3 in the same folder, so in the file-link case the
      // checked real file is what the kept alias points at.
      fs::create_symlink("a.mp3", Root / "src/alias.mp3");
      w.ClearDupGrid();
      Finder->ClearResults();
      Finder->Folders = {TFolderEntry{(Root / "src").string() + "/", 0}};
      // The kept name is listed unchecked and the other name checked, so every action aims at the
      // one copy.
      ListGroup(Root / "src", {{c.Kept}, {c.Checked, true}});
      w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
      Choose(action, (Root / "out").string(), false, true);
      if (action == paDelete) Prompts->ConfirmAnswers = {true};
      std::string details;
      {
        filetest::TModalScript script;
        script.Summary(nullptr, &details);
        ClickPerform();
      }
      EXPECT_EQ(vltest::ReadFile(Root / "src/a.mp3"), "the only copy");
      EXPECT_NE(details.find("which is kept: it stays where it is"), std::string::npos) << details;
      EXPECT_EQ(w.DupGridRowCount(), 2);
      EXPECT_EQ(ListTree(Root / "out"), Tree{});
    }
  }
}

// A listed name that is a link is not acted on: the summary says where it leads, and the link and
// its file stay.
TEST_F(Perform, ALinkedFileIsRefusedAndTheSummarySaysWhereItLeads) {
  TMainForm& w = OpenActive();
  Finder->Folders = {TFolderEntry{(Root / "src").string() + "/", 0}};
  vltest::WriteFile(Root / "elsewhere/song.mp3", "the audio");
  fs::create_directories(Root / "src/b");
  // The relative target climbs from src/b back to Root, so the link leads to elsewhere/song.mp3.
  fs::create_symlink("../../elsewhere/song.mp3", Root / "src/b/song.mp3");
  ListGroup(Root / "src", {{"a/song.mp3"}, {"b/song.mp3", true}});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  // A destination is left empty because trashing does not need one.
  Choose(paRecycle, "", true, true);
  std::string headline, details;
  {
    filetest::TModalScript script;
    script.Summary(&headline, &details);
    ClickPerform();
  }
  // canonical resolves the path, so the summary is expected to name the real absolute file rather
  // than the link's relative text.
  EXPECT_NE(details.find("This is a link to \"" + fs::canonical(Root / "elsewhere/song.mp3").string() + "\""),
            std::string::npos)
      << details;
  EXPECT_EQ(fs::read_symlink(Root / "src/b/song.mp3"), "../../elsewhere/song.mp3");
  EXPECT_EQ(vltest::ReadFile(Root / "elsewhere/song.mp3"), "the audio");
  ASSERT_EQ(w.DupGridRowCount(), 2);
  EXPECT_EQ(w.DupGridImage(1)->GetFullName(), (Root / "src/b/song.mp3").string());
}

// Cancel in the progress box while the first file is being copied: the box is there, also within
// the first file; the partial copy goes, the sources stay and keep their rows and checks.
TEST_F(Perform, CancelDuringTheFirstCopyRemovesThePartialCopyAndKeepsEverySource) {
  TMainForm& w = OpenActive();
  // The delay is set to 0 because the progress box must be on screen while the first file is still
  // being copied.
  w.PerformProgressDelay = 0;
  Finder->Folders = {TFolderEntry{(Root / "src").string() + "/", 0}};
  // 4 << 20 is 4 MiB of 'b', enough for the copy to take several blocks.
  const std::string big(4 << 20, 'b');  // copied in several blocks
  vltest::WriteFile(Root / "src/a/big.mp3", big);
  const auto g1 = ListGroup(Root / "src", {{"a/big.mp3", true}, {"keep/1.mp3"}});
  const auto g2 = ListGroup(Root / "src", {{"a/two.mp3", true}, {"keep/2.mp3"}});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  const fs::path dest = Root / "dest";
  Choose(paCopy, dest.string(), false, false);
  // Cancel once part of the copy is written; then the summary, answered with OK.
  bool cancelled = false;
  std::string headline;
  QTimer poll;
  // A zero-interval timer fires whenever the event loop is idle, including inside the modal loops
  // run by the click. It first answers the summary if that is the active modal; otherwise it
  // cancels once.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* summary = qobject_cast<TPerformSummaryForm*>(QApplication::activeModalWidget())) {
      headline = summary->HeadlineLabel->text().toStdString();
      summary->OKButton->click();
      return;
    }
    auto* box = w.findChild<QProgressDialog*>(QStringLiteral("PerformProgress"));
    std::error_code ec;
    // The !ec test is needed because file_size with an error code returns (uintmax_t)-1 for a
    // missing file, which is also > 0.
    if (!cancelled && box && box->isVisible() && fs::file_size(dest / "big.mp3", ec) > 0 && !ec) {
      box->cancel();
      cancelled = true;
    }
  });
  poll.start(0);
  ClickPerform();
  poll.stop();
  EXPECT_TRUE(cancelled);
  // Neither file was copied: the partial big.mp3 was removed, and two.mp3 was never reached.
  EXPECT_EQ(headline, "No file was copied to \"" + dest.string() +
                          "\".\nCancelled: 2 files were left as they were and keep their rows.");
  EXPECT_EQ(ListTree(dest), Tree{});
  EXPECT_EQ(vltest::ReadFile(Root / "src/a/big.mp3"), big);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a/big.mp3", "keep/1.mp3", "a/two.mp3", "keep/2.mp3"}));
  EXPECT_EQ(g1[0]->CheckState, fcsUserChecked);
  EXPECT_EQ(g2[0]->CheckState, fcsUserChecked);
}

TEST_F(Perform, DeleteFromDiskTrashesTheSelectedRowsAndKeepsTheRowOfAFileThatStays) {
  TMainForm& w = OpenActive();
  Finder->Folders = {TFolderEntry{(Root / "src").string() + "/", 0}};
  ListGroup(Root / "src", {{"a/one.mp3"}, {"b/one.mp3"}, {"c/one.mp3"}});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  w.DupGrid->setFocus();
  // Rows 0 and 1 are selected, a/one and b/one. b/one.mp3 is then removed from disk, so trashing
  // it fails.
  w.DupGrid->SelectOnly(0);
  w.DupGrid->selectionModel()->select(w.DupGridModel->index(1, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  fs::remove(Root / "src/b/one.mp3");
  // The option belongs to Perform: the folders left empty here stay.
  w.DeleteEmptyFolders->setChecked(true);

  // Answered No: nothing goes.
  Prompts->ConfirmAnswers = {false};
  QTest::keyClick(w.DupGrid, Qt::Key_Delete, Qt::ShiftModifier);
  // The question counts the selected rows, including the one whose file is already gone.
  EXPECT_NE(Prompts->Calls.back().Text.find("move the 2 selected files to the trash"), std::string::npos);
  EXPECT_EQ(Rows().size(), 3u);

  Prompts->ConfirmAnswers = {true};
  std::string headline;
  {
    filetest::TModalScript script;
    script.Summary(&headline);
    QTest::keyClick(w.DupGrid, Qt::Key_Delete, Qt::ShiftModifier);
  }
  EXPECT_EQ(headline,
            "1 file was moved to the trash.\n1 file could not be moved to the trash: it stays where it "
            "was and keeps its row.");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"b/one.mp3", "c/one.mp3"}));
  EXPECT_EQ(ListTree(Root / "src"), (Tree{"a/", "b/", "c/", "c/one.mp3"}));
  std::vector<std::string> trashed;
  // The home trash is shared with the other tests, so only entries below this Root are kept.
  for (const auto& e : HomeTrash())
    if (e.Path.rfind(Root.string(), 0) == 0) trashed.push_back(e.Path);
  EXPECT_EQ(trashed, std::vector<std::string>{(Root / "src/a/one.mp3").string()});
  // The row at the old place is selected.
  EXPECT_EQ(w.DupGrid->SelectedRows(), std::vector<int>{0});
}

// The destination box keeps what is typed ("/" stays "/"); the browse button starts at the typed
// folder only when it exists, takes a chosen folder's bytes whole, and a cancel changes nothing.
TEST_F(Perform, TheDestinationControlsStoreWhatTheUserChooses) {
  TMainForm& w = OpenActive();
  // The double slash is typed on purpose; the box and the setting must keep it as it is.
  const std::string typed = (Root / "Music//Out").string();
  Choose(paMove, typed, true, false);
  w.KeepFolderStructure->setFocus();  // focus leaves the box
  EXPECT_EQ(Settings->MoveToFolder, typed);
  EXPECT_EQ(w.MoveToFolder->text().toStdString(), typed);

  // The trailing "/" is part of the chosen answer and must be stored with it.
  const std::string chosen = (Root / "caf\xe9 dups").string() + "/";  // not UTF-8
  fs::create_directories(Root / "Music");
  struct Case {
    std::string Typed, Answer;
    const char* Start;  // the folder the picker starts at
    std::string Stored;
  };
  // An empty answer stands for a cancel, which leaves the typed text stored. The picker starts at
  // the typed folder only when it exists: Root/missing gives an empty start, Root/Music one
  // containing "/Music".
  const Case cases[] = {
      {(Root / "missing").string(), "", "", (Root / "missing").string()},
      {(Root / "Music").string(), "", "/Music", (Root / "Music").string()},
      {(Root / "Music").string(), chosen, "/Music", chosen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed + " -> " + c.Answer);
    Choose(paMove, c.Typed, true, false);
    Prompts->FolderAnswers = {c.Answer};
    QTest::mouseClick(w.MoveToFolderBrowse, Qt::LeftButton);
    ASSERT_EQ(Prompts->Calls.back().What, ScriptedPrompts::Kind::BrowseFolder);
    EXPECT_EQ(Prompts->Calls.back().Caption, "Select target folder");
    const std::string start = Prompts->Calls.back().Text;
    // An empty Start means the picker must receive no starting folder at all.
    if (*c.Start) {
      EXPECT_NE(start.find(c.Start), std::string::npos) << start;
    } else {
      EXPECT_EQ(start, "");
    }
    EXPECT_EQ(Settings->MoveToFolder, c.Stored);
  }
}

}  // namespace
