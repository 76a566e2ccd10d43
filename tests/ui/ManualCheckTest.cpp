// Checking by hand: each command on a small grid, what it writes, when it asks first, the folder
// commands on whole path components, clicks, Space and the summary.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "DupGridTestSupport.h"

using dupgridtest::AddGroup;
using dupgridtest::TFileSpec;

namespace {

class ManualCheck : public dupgridtest::WindowTest {
 protected:
  // Two groups of three, in the folders named; states from the digits of Initial.
  TMainForm& Fill(const std::string& Initial) {
    TMainForm& w = Window ? *Window : Open();
    w.ClearDupGrid();
    Finder->ClearAll();
    Finder->Folders = {TFolderEntry{"/m/", 0}, TFolderEntry{"/x/", flExcludeFromAutoCheck}};
    const char* const folders[] = {"/m/A/", "/m/A/", "/m/A/B/", "/m/AB/", "/m/a/", "/x/"};
    std::vector<TFileSpec> specs;
    for (int i = 0; i < 6; ++i) {
      TFileSpec f;
      f.Folder = folders[i];
      f.Name = "f" + std::to_string(i) + ".mp3";
      f.CheckState = static_cast<std::uint8_t>(Initial[static_cast<std::size_t>(i)] - '0');
      specs.push_back(f);
    }
    AddGroup(*Finder, {specs.begin(), specs.begin() + 3});
    AddGroup(*Finder, {specs.begin() + 3, specs.end()});
    w.DoAutoSelect2(nullptr);
    Prompts->Calls.clear();
    return w;
  }
  void Select(const std::vector<int>& Rows) {
    Window->DupGrid->clearSelection();
    for (int row : Rows)
      Window->DupGrid->selectionModel()->select(Window->DupGridModel->index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (!Rows.empty())
      Window->DupGrid->selectionModel()->setCurrentIndex(
          Window->DupGridModel->index(Rows.front(), FileNameColumn), QItemSelectionModel::NoUpdate);
  }
};

}  // namespace

TEST_F(ManualCheck, CommandsWriteUserChecksAndAskBeforeUndoingThem) {
  const std::function<void(TMainForm&)> checkSelected = [](TMainForm& w) { w.CheckSelectedMenu->trigger(); };
  const std::function<void(TMainForm&)> checkAll = [](TMainForm& w) { w.CheckSelectedMenuClick(nullptr); };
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
      {"check all (no sender)", "012010", {}, checkAll, true, "222222", 0},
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
    w.DupGrid->selectionModel()->clear();
    if (c.Current >= 0) Select({c.Current});
    (c.WithSubfolders ? w.CheckAllInCurrentFolderandSubfoldersMenu : w.CheckAllInCurrentFolderMenu)
        ->trigger();
    EXPECT_EQ(States(), c.States) << c.Current << c.WithSubfolders;
  }
}

TEST_F(ManualCheck, ClicksAndSpaceToggleAndTheSummaryFollows) {
  TMainForm& w = Fill("010000");
  EXPECT_EQ(
      w.DupListPanel->text().toStdString(),
      "Check the files to be moved/deleted: 1 files checked (1000 bytes) / Duplicated files: 6 (5.85 KB)");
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
  QTest::keyClick(w.DupGrid, Qt::Key_Space);
  EXPECT_EQ(States(), "020200");
  w.DupGrid->setCurrentIndex(w.DupGridModel->index(3, CheckBoxColumn));
  QTest::keyClick(w.DupGrid, Qt::Key_Space);  // on the box column too, once
  EXPECT_EQ(States(), "020000");
  EXPECT_TRUE(w.DupListPanel->text().contains(QStringLiteral(": 1 files checked")));

  w.ClearDupGrid();
  Finder->ClearAll();
  w.DoAutoSelect2(nullptr);
  EXPECT_EQ(w.DupListPanel->text().toStdString(),
            "Check the files to be moved/deleted: 0 files checked (0 bytes) / Duplicated files: 0 (0 bytes)");
}
