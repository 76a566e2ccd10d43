// Checking by hand: each command on a small grid, what it writes, when it asks first, the folder
// commands on whole path components, clicks, Space and the summary; a command that fails.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <stdexcept>
#include <utility>

#include "DupGridTestSupport.h"

using dupgridtest::AddGroup;
using dupgridtest::TFileSpec;

namespace {

// This fixture fills a small grid of two three-file groups and selects rows in it for each case.
class ManualCheck : public dupgridtest::WindowTest {
 protected:
  // Two groups of three, in the folders named; states from the digits of Initial.
  TMainForm& Fill(const std::string& Initial) {
    // The fixture reuses the open window across cases, clearing the grid and the finder each time.
    TMainForm& w = Window ? *Window : Open();
    w.ClearDupGrid();
    Finder->ClearAll();
    // Files under /x/ belong to a folder flagged as excluded from auto-check.
    Finder->Folders = {TFolderEntry{"/m/", 0}, TFolderEntry{"/x/", flExcludeFromAutoCheck}};
    // /m/A/ differs from /m/AB/ by a whole path component and from /m/a/ only by case, while
    // /m/A/B/ is a subfolder of /m/A/.
    const char* const folders[] = {"/m/A/", "/m/A/", "/m/A/B/", "/m/AB/", "/m/a/", "/x/"};
    std::vector<TFileSpec> specs;
    for (int i = 0; i < 6; ++i) {
      TFileSpec f;
      f.Folder = folders[i];
      f.Name = "f" + std::to_string(i) + ".mp3";
      // Each digit minus '0' becomes a check state; for example, "012010" gives file 1 an auto
      // check and file 2 a user check. Initial needs at least six digits.
      f.CheckState = static_cast<TFileCheckState>(Initial[static_cast<std::size_t>(i)] - '0');
      specs.push_back(f);
    }
    // Files 0 to 2 form the first group, and files 3 to 5 form the second.
    AddGroup(*Finder, {specs.begin(), specs.begin() + 3});
    AddGroup(*Finder, {specs.begin() + 3, specs.end()});
    w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
    // The question log is cleared so that each case counts only the questions of its own command.
    Prompts->Calls.clear();
    return w;
  }
  void Select(const std::vector<int>& Rows) {
    Window->DupGrid->clearSelection();
    for (int row : Rows)
      Window->DupGrid->selectionModel()->select(Window->DupGridModel->index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The current index is set with NoUpdate so that it moves to the first selected row without
    // changing the selection.
    if (!Rows.empty())
      Window->DupGrid->selectionModel()->setCurrentIndex(
          Window->DupGridModel->index(Rows.front(), FileNameColumn), QItemSelectionModel::NoUpdate);
  }
};

// Prompts whose next question fails, as a box that cannot be shown would.
class FailingPrompts : public ScriptedPrompts {
 public:
  // std::exchange clears this before running it, so only one question fails and the following
  // Confirm answers as scripted.
  std::function<void()> FailNextQuestion;
  bool Confirm(const std::string& text, void* owner) override {
    if (const auto fail = std::exchange(FailNextQuestion, nullptr)) fail();
    return ScriptedPrompts::Confirm(text, owner);
  }
};

}  // namespace

TEST_F(ManualCheck, CommandsWriteUserChecksAndAskBeforeUndoingThem) {
  const std::function<void(TMainForm&)> checkSelected = [](TMainForm& w) { w.CheckSelectedMenu->trigger(); };
  const std::function<void(TMainForm&)> checkAll = [](TMainForm& w) {
    w.CheckSelectedMenuClick(TRowScope::All);
  };
  const std::function<void(TMainForm&)> uncheck = [](TMainForm& w) { w.UncheckSelectedMenu->trigger(); };
  const std::function<void(TMainForm&)> invert = [](TMainForm& w) { w.InvertSelectedMenu->trigger(); };
  const std::function<void(TMainForm&)> clear = [](TMainForm& w) { w.ClearButton->click(); };
  const std::function<void(TMainForm&)> allButExcluded = [](TMainForm& w) {
    w.CheckAllExceptExcludedMenu->trigger();
  };
  const struct {
    const char* What;
    const char* Initial;
    std::vector<int> Selected;
    std::function<void(TMainForm&)> Command;
    bool Answer;
    const char* States;
    std::size_t Questions;
  } cases[] = {
      {"check selected", "012010", {0, 1}, checkSelected, true, "222010", 0},
      {"check all", "012010", {}, checkAll, true, "222222", 0},
      {"uncheck auto checks", "012010", {0, 1}, uncheck, true, "002010", 0},
      {"uncheck a user check, no", "012010", {1, 2}, uncheck, false, "012010", 1},
      {"uncheck a user check, yes", "012010", {1, 2}, uncheck, true, "000010", 1},
      {"invert", "012010", {0, 1}, invert, true, "202010", 0},
      {"invert a user check, no", "012010", {1, 2}, invert, false, "012010", 1},
      {"invert a user check, yes", "012010", {1, 2}, invert, true, "000010", 1},
      {"uncheck all without user checks", "010010", {}, clear, true, "000000", 0},
      {"uncheck all, a user check in no selected row, no", "012010", {0}, clear, false, "012010", 1},
      {"uncheck all, yes", "012010", {0}, clear, true, "000000", 1},
      // Asks only about the selection, although it rewrites every row; the excluded folder stays 0.
      {"all except excluded", "012012", {0}, allButExcluded, true, "222220", 0},
      {"all except excluded, selected user check, no", "012010", {2}, allButExcluded, false, "012010", 1},
  };
  // Clearing or inverting an auto check asks nothing, but a user check touched by the command asks
  // once, and "no" leaves every row as it was. For example, invert on rows 0 and 1 of "012010"
  // gives "202010".
  for (const auto& c : cases) {
    TMainForm& w = Fill(c.Initial);
    Select(c.Selected);
    Prompts->ConfirmAnswers = {c.Answer};
    c.Command(w);
    EXPECT_EQ(States(), c.States) << c.What;
    EXPECT_EQ(Questions(), c.Questions) << c.What;
  }
  // The question of Uncheck All belongs to the window of the control that asked.
  EXPECT_EQ(Prompts->Calls.back().Owner, static_cast<void*>(Window.get()));
}

TEST_F(ManualCheck, FolderCommandsCompareWholeComponentsExactly) {
  const struct {
    int Current;
    bool WithSubfolders;
    const char* States;
  } cases[] = {
      {0, false, "220000"},  // /m/A/ only: not /m/A/B/, /m/AB/ or /m/a/
      {0, true, "222000"},   // and /m/A/B/, still not /m/AB/
      {4, false, "000020"},  // /m/a/ is not /m/A/
      {-1, true, "000000"},  // no current row: nothing
  };
  for (const auto& c : cases) {
    TMainForm& w = Fill("000000");
    // The selection is cleared first, so the case with -1 has no current row.
    w.DupGrid->selectionModel()->clear();
    if (c.Current >= 0) Select({c.Current});
    (c.WithSubfolders ? w.CheckAllInCurrentFolderandSubfoldersMenu : w.CheckAllInCurrentFolderMenu)
        ->trigger();
    EXPECT_EQ(States(), c.States) << c.Current << c.WithSubfolders;
  }
}

TEST_F(ManualCheck, ClicksAndSpaceToggleAndTheSummaryFollows) {
  TMainForm& w = Fill("010000");
  // Each file is 1000 bytes; the six come to 6000 bytes, and 6000 / 1024 = 5.859..., which shows
  // as 5.85 KB.
  EXPECT_EQ(
      w.DupListPanel->text().toStdString(),
      "Check the files to be moved/deleted: 1 files checked (1000 bytes) / Duplicated files: 6 (5.85 KB)");
  // The lambda clicks the centre of the row's check box cell.
  const auto click = [&w](int row) {
    const QRect cell = w.DupGrid->visualRect(w.DupGridModel->index(row, CheckBoxColumn));
    QTest::mouseClick(w.DupGrid->viewport(), Qt::LeftButton, {}, cell.center());
  };
  click(1);  // an auto check cleared by hand is unchecked
  EXPECT_EQ(States(), "000000");
  click(1);  // and ticked again is a user check
  EXPECT_EQ(States(), "020000");
  EXPECT_TRUE(w.DupListPanel->text().contains(QStringLiteral(": 1 files checked (1000 bytes)")));

  w.DupGrid->setFocus();
  w.DupGrid->setCurrentIndex(w.DupGridModel->index(3, FolderColumn));
  // Space toggles row 3 from any column, here the folder column, and gives it a user check.
  QTest::keyClick(w.DupGrid, Qt::Key_Space);
  EXPECT_EQ(States(), "020200");
  w.DupGrid->setCurrentIndex(w.DupGridModel->index(3, CheckBoxColumn));
  QTest::keyClick(w.DupGrid, Qt::Key_Space);  // on the box column too, once
  EXPECT_EQ(States(), "020000");
  EXPECT_TRUE(w.DupListPanel->text().contains(QStringLiteral(": 1 files checked")));

  // With no files, the summary shows zeros in both counts.
  w.ClearDupGrid();
  Finder->ClearAll();
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  EXPECT_EQ(w.DupListPanel->text().toStdString(),
            "Check the files to be moved/deleted: 0 files checked (0 bytes) / Duplicated files: 0 (0 bytes)");
}

TEST_F(ManualCheck, ACommandThatFailsIsShownOverTheWindowAndTheWindowGoesOn) {
  // The fixture's prompts are replaced, and Prompts is pointed at the new object so that the
  // helpers read its log.
  auto owned = std::make_unique<FailingPrompts>();
  FailingPrompts* prompts = owned.get();
  Prompts = prompts;
  InstallPrompts(std::move(owned));
  const struct {
    const char* What;
    std::function<void(TMainForm&)> Command;
    std::function<void()> Failure;
    const char* Shown;
    const char* StatesOnYes;
  } cases[] = {
      {"Uncheck All button", [](TMainForm& w) { w.ClearButton->click(); },
       [] { throw std::runtime_error("No box can be shown."); }, "No box can be shown.", "000000"},
      {"Uncheck Selected menu, an error without a message",
       [](TMainForm& w) { w.UncheckSelectedMenu->trigger(); }, [] { throw 42; }, "An unknown error occurred.",
       "000010"},
      {"Remove Group menu", [](TMainForm& w) { w.RemoveGroupMenu->trigger(); },
       [] { throw std::runtime_error("No box can be shown."); }, "No box can be shown.", "010"},
  };
  for (const auto& c : cases) {
    TMainForm& w = Fill("012010");
    Select({1, 2});
    // Only the first question of the command fails. A std::exception shows its message, and
    // anything else shows the unknown-error text.
    prompts->FailNextQuestion = c.Failure;
    c.Command(w);
    ASSERT_EQ(Prompts->Calls.size(), 1u) << c.What;
    EXPECT_EQ(Prompts->Calls[0].What, ScriptedPrompts::Kind::Error) << c.What;
    EXPECT_EQ(Prompts->Calls[0].Text, c.Shown) << c.What;
    EXPECT_EQ(Prompts->Calls[0].Owner, static_cast<void*>(&w)) << c.What;
    // The failed command changed no check.
    EXPECT_EQ(States(), "012010") << c.What;
    // The window goes on: the same command asks again and does its work.
    Prompts->Calls.clear();
    Prompts->ConfirmAnswers = {true};
    c.Command(w);
    EXPECT_EQ(Questions(), 1u) << c.What;
    // After a yes, Remove Group takes away the first group and leaves the three rows of the
    // second, "010".
    EXPECT_EQ(States(), c.StatesOnYes) << c.What;
  }
}
