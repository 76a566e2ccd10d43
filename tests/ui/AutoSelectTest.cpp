// Building the grid's rows with the auto-check rule: the question before user checks are lost, the
// folders that are all excluded, and one-file groups leaving the results.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "DupGridTestSupport.h"

using dupgridtest::AddGroup;
using dupgridtest::TFileSpec;

namespace {

TFileSpec Rate(int kbps, TFileCheckState State = fcsUnchecked, const char* Folder = "/m/") {
  TFileSpec f;
  f.BitRate = kbps;
  f.CheckState = State;
  f.Folder = Folder;
  return f;
}

class AutoSelect : public dupgridtest::WindowTest {};

}  // namespace

TEST_F(AutoSelect, AutocheckAsksBeforeItResetsUserChecks) {
  TMainForm& w = Open();
  Finder->Folders = {TFolderEntry{"/m/", 0}};
  AddGroup(*Finder, {Rate(128, fcsUserChecked), Rate(320), Rate(192)});
  w.AutoCheckCombo->setCurrentIndex(acLowerBitrate);
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);  // a rebuild keeps every state
  EXPECT_EQ(States(), "200");
  Prompts->ConfirmAnswers = {false};
  w.AutoCheckButton->click();
  EXPECT_EQ(States(), "200");
  EXPECT_EQ(Questions(), 1u);
  Prompts->ConfirmAnswers = {true};
  w.AutoCheckToolButton->click();
  EXPECT_EQ(States(), "101");
  EXPECT_EQ(Settings->AutoCheckType, acLowerBitrate);  // the rule the list shows
  w.AutoCheckButton->click();                          // no user check left: no question
  EXPECT_EQ(Questions(), 2u);
}

TEST_F(AutoSelect, EveryFolderExcludedStopsTheButtonsButNotTheEndOfAScan) {
  TMainForm& w = Open();
  Finder->Folders = {TFolderEntry{"/m/", flExcludeFromAutoCheck}, TFolderEntry{"/m/sub/", 0}};
  AddGroup(*Finder, {Rate(128, fcsAutoChecked), Rate(320)});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  w.AutoCheckButton->click();
  ASSERT_EQ(Prompts->Calls.size(), 1u);
  EXPECT_EQ(Prompts->Calls[0].What, ScriptedPrompts::Kind::Error);
  EXPECT_EQ(Prompts->Calls[0].Text,
            "There is nothing to select - you have disabled auto-check for all folders in the folders list.");
  EXPECT_EQ(States(), "10");
  w.DoAutoSelect2(TAutoSelectMode::RunRule);  // the end of a scan: rebuilt, nothing checked
  EXPECT_EQ(States(), "00");
  EXPECT_EQ(Prompts->Calls.size(), 1u);
}

TEST_F(AutoSelect, OneFileGroupsLeaveTheResultsWithTheirChecks) {
  TMainForm& w = Open();
  Settings->RemoveSingleFileGroups = true;
  AddGroup(*Finder, {Rate(128), Rate(320)});
  TDGroup* single = AddGroup(*Finder, {Rate(128, fcsUserChecked)});
  TDImage* alone = (*single)[0];
  AddGroup(*Finder, {Rate(128), Rate(320)});
  w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  ASSERT_EQ(w.DupGridRowCount(), 4);
  EXPECT_EQ(Finder->Groups.size(), 2u);
  EXPECT_EQ(alone->Group, nullptr);
  EXPECT_EQ(alone->CheckState, fcsUnchecked);
  EXPECT_FALSE(Finder->HasUserChecked());
  // Colours were given before the drop: the groups around it now share one.
  EXPECT_EQ(w.DupGridModel->Row(0).GroupColour, w.DupGridModel->Row(2).GroupColour);
  EXPECT_EQ(w.DupGridModel->Row(2).GroupID, 3);  // numbers are not given again
  EXPECT_TRUE(
      w.DupListPanel->text().contains(QStringLiteral(": 0 files checked (0 bytes) / Duplicated files: 4 ")));
}
