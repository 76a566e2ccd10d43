// The quick-check dialog: masks, checking and unchecking by the criteria, selection, checking all but
// the first, stored criteria and the folder list; and what it hands a host of the test's own in place
// of the main window.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include "DialogTestSupport.h"
#include "StubDialogHost.h"
#include "engine/settings/RegistryValues.h"
#include "ui/dialogs/QuickCheckUnit.h"
#include "ui/widgets/PathText.h"

namespace fs = std::filesystem;
using dlgtest::DialogTest;

namespace {

class QuickCheckDialogTest : public DialogTest {
 protected:
  std::unique_ptr<TQuickCheckForm> Open() {
    auto form = std::make_unique<TQuickCheckForm>(*Main);
    form->show();
    return form;
  }
  // Return in the edit adds the mask. The test on masks also checks that it does not close the
  // dialog.
  static void AddMask(TQuickCheckForm& form, const QString& text) {
    form.ExtEdit->setText(text);
    form.ExtEdit->setFocus();
    QTest::keyClick(form.ExtEdit, Qt::Key_Return);
  }
  static std::vector<std::string> Texts(const QListWidget* list) { return ListPaths(list); }
  // Rows are sorted, so the comparison does not depend on the order in which the selection model
  // reports its ranges.
  std::vector<int> SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : Main->DupGrid->selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

// What the quick-check dialog reaches of its host, and nothing else: rows of its own, groups told by
// their sizes, settings of its own; every change handed over is kept.
class TQuickCheckOnlyHost : public dlgtest::TStubHost {
 public:
  // The model is set on the view so that Select can mark rows in the host's own view.
  TQuickCheckOnlyHost() { View.setModel(&Items); }
  QAbstractItemView* DupGridView() override { return &View; }
  QAbstractItemModel* DupGridItems() override { return &Items; }
  // The count comes from Rows, not from Items. SetRows keeps the two the same length.
  int DupGridRowCount() const override { return static_cast<int>(Rows.size()); }
  TDImage* DupGridImage(int Row) const override { return Rows[static_cast<std::size_t>(Row)].get(); }
  // Changes are only recorded, never applied, so a test sees exactly which rows the dialog handed
  // over and with what state.
  void SetDupGridCheckState(int Row, TFileCheckState State) override { RowChecks.push_back({Row, State}); }
  void UpdateCaption(bool Modified) override { Captions.push_back(Modified); }
  void UpdateCheckedSummary() override { ++Summaries; }
  std::vector<std::size_t> DupGroupSizes() const override { return GroupSizes; }
  // Groups are known only by their sizes, and every change the dialog hands over is kept as a
  // whole list per call.
  void SetGroupCheckStates(const std::vector<std::vector<TFileCheckState>>& States) override {
    GroupChecks.push_back(States);
  }
  TSettings& ProgramSettings() override { return Values; }
  void SaveSettings() override { SavedExt.push_back(Values.QuickCheckExt); }

  // The rows' files, one per path.
  void SetRows(const std::vector<std::string>& Paths) {
    // The model gets one row per path, so the view has rows to select. Each path also gets its own
    // record for DupGridImage.
    Items.setRowCount(static_cast<int>(Paths.size()));
    Items.setColumnCount(3);
    for (const auto& path : Paths) Rows.push_back(dlgtest::Record(path));
  }

  QStandardItemModel Items;
  QTableView View;
  std::vector<std::unique_ptr<TDImage>> Rows;
  std::vector<std::size_t> GroupSizes;
  TSettings Values{false};
  std::vector<std::pair<int, TFileCheckState>> RowChecks;
  std::vector<bool> Captions;
  int Summaries = 0;
  std::vector<std::vector<std::vector<TFileCheckState>>> GroupChecks;
  // QuickCheckExt at each save.
  std::vector<std::string> SavedExt;
};

class QuickCheckOwnHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No global settings, finder or host exist, so the dialog can reach only Host.
    ASSERT_EQ(Settings, nullptr);
    ASSERT_EQ(Finder, nullptr);
    ASSERT_EQ(DialogHost, nullptr);
  }
  TQuickCheckOnlyHost Host;
};

}  // namespace

TEST_F(QuickCheckDialogTest, AddingAnExtensionTakesOnlyNewMasks) {
  auto form = Open();
  const struct {
    const char* Typed;
    std::vector<std::string> After;
  } cases[] = {
      {"mp3", {}},
      {"*.", {}},
      {" *.mp3 ", {"*.mp3"}},
      {"*.MP3", {"*.mp3"}},
      {".wav", {"*.mp3"}},
      {"*.a|*.b", {"*.mp3"}},
      {"*.ogg", {"*.mp3", "*.ogg"}},
  };
  for (const auto& c : cases) {
    AddMask(*form, QString::fromLatin1(c.Typed));
    EXPECT_EQ(Texts(form->ExtCheckListBox), c.After) << c.Typed;
    // The edit keeps what was typed, whether the mask was taken or not.
    EXPECT_EQ(form->ExtEdit->text(), QString::fromLatin1(c.Typed)) << c.Typed;
    EXPECT_TRUE(form->isVisible()) << "Enter closed the dialog at " << c.Typed;
  }
  // Row 1 is "*.ogg": each newly added mask starts ticked.
  EXPECT_EQ(form->ExtCheckListBox->item(1)->checkState(), Qt::Checked);
  EXPECT_TRUE(Prompts->Calls.empty());
  // The Add button does the same; Del deletes the current mask.
  form->ExtEdit->setText(QStringLiteral("*.wv"));
  QTest::mouseClick(form->AddButton, Qt::LeftButton);
  form->ExtCheckListBox->setCurrentRow(0);
  // Delete removes the current row, "*.mp3", leaving the later masks in their order.
  QTest::keyClick(form->ExtCheckListBox, Qt::Key_Delete);
  EXPECT_EQ(Texts(form->ExtCheckListBox), (std::vector<std::string>{"*.ogg", "*.wv"}));
}

TEST_F(QuickCheckDialogTest, CheckAndUncheckChangeExactlyTheMatchingRowsWithoutAsking) {
  // Rows 0 to 2 form the first group, and rows 3 and 4 the second. In RowStates, '2' is the
  // hand-checked state set on rows 1, 3 and 4.
  const auto rows = AddGroups({{"/m/a.wav", "/m/b.mp3", "/m2/c.wav"}, {"/m/sub/d.wav", "/other/e.wav"}});
  rows[1]->CheckState = fcsUserChecked;  // a hand check the criteria do not touch
  rows[4]->CheckState = fcsUserChecked;
  rows[3]->CheckState = fcsUserChecked;  // a hand check the criteria do touch
  Main->DoAutoSelect2(TAutoSelectMode::KeepChecks);
  auto form = Open();
  AddMask(*form, QStringLiteral("*.wav"));
  // One pick of "/m", stored as "/m/". It covers "/m/sub/" but not "/m2/", so only rows 0 and 3
  // match "*.wav".
  PickerAnswers = {{"/m"}};
  QTest::mouseClick(form->AddFolderButton, Qt::LeftButton);

  QTest::mouseClick(form->UncheckButton, Qt::LeftButton);
  // Uncheck clears only rows 0 and 3, giving "02002". Check then ticks them, giving "22022". Rows
  // 1, 2 and 4 keep their states.
  EXPECT_EQ(RowStates(), "02002");
  QTest::mouseClick(form->CheckButton, Qt::LeftButton);
  EXPECT_EQ(RowStates(), "22022");
  // The grid's checkbox column must agree with each record's state after every change.
  for (int row = 0; row < Main->DupGridRowCount(); ++row)
    EXPECT_EQ(Main->DupGridModel->data(Main->DupGridModel->index(row, CheckBoxColumn), Qt::CheckStateRole) ==
                  Qt::Checked,
              Main->DupGridImage(row)->CheckState != 0)
        << row;
  EXPECT_FALSE(AskedAnything());
  EXPECT_EQ(Settings->QuickCheckExt, "*.wav");
  EXPECT_EQ(Settings->QuickCheckFolders, std::vector<std::string>{"/m/"});
  EXPECT_TRUE(Main->windowTitle().endsWith(QStringLiteral(" *")));
  EXPECT_TRUE(Main->DupListPanel->text().contains(QStringLiteral("4 files checked")));
}

TEST_F(QuickCheckDialogTest, SelectChangesOnlyTheSelection) {
  AddGroups({{"/m/a.wav", "/m/b.mp3"}, {"/m/c.wav", "/m/d.mp3"}});
  Main->SetDupGridCheckState(1, fcsUserChecked);
  Main->DupGrid->selectRow(1);
  auto form = Open();
  // There is no folder criterion, so both WAV rows, 0 and 2, match. The selection replaces row 1,
  // and row 1's check stays.
  AddMask(*form, QStringLiteral("*.wav"));
  QTest::mouseClick(form->SelectButton, Qt::LeftButton);
  EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 2}));
  EXPECT_EQ(RowStates(), "0200");
}

TEST_F(QuickCheckDialogTest, CheckAllExceptFirstOverwritesHandChecksGroupByGroup) {
  const auto rows = AddGroups({{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}, {"/n/d.mp3", "/n/e.mp3"}});
  rows[0]->CheckState = fcsUserChecked;
  rows[4]->CheckState = fcsUnchecked;
  Main->DoAutoSelect2(TAutoSelectMode::KeepChecks);
  auto form = Open();
  QTest::mouseClick(form->CheckAllExceptFirstButton, Qt::LeftButton);
  // In each group the first row is unchecked and the rest are ticked, overriding hand checks: row
  // 0 loses its tick and row 4 gains one.
  EXPECT_EQ(RowStates(), "02202");
  EXPECT_FALSE(AskedAnything());
}

TEST_F(QuickCheckDialogTest, CheckAllAndUncheckAllActOnEveryRowRegardlessOfTheCriteria) {
  AddGroups({{"/m/a.wav", "/m/b.mp3"}, {"/n/c.mp3", "/n/d.wav"}});
  auto form = Open();
  AddMask(*form, QStringLiteral("*.wav"));
  QTest::mouseClick(form->CheckAllButton, Qt::LeftButton);
  EXPECT_EQ(RowStates(), "2222");
  // A yes is scripted for any confirmation. Any confirmation that is shown must belong to the
  // dialog, not to the main window.
  Prompts->ConfirmAnswers = {true};
  QTest::mouseClick(form->UncheckAllButton, Qt::LeftButton);
  EXPECT_EQ(RowStates(), "0000");
  for (const auto& c : Prompts->Calls) {
    if (c.What == ScriptedPrompts::Kind::Confirm) {
      EXPECT_EQ(c.Owner, form.get());
    }
  }
}

TEST_F(QuickCheckDialogTest, AnUncheckedMaskIsDroppedWhenTheCriteriaAreApplied) {
  // The stored "|" list loads as two masks, both ticked.
  Settings->SetQuickCheckExt("*.mp3|*.wav");
  auto form = Open();
  ASSERT_EQ(form->ExtCheckListBox->count(), 2);
  EXPECT_EQ(form->ExtCheckListBox->item(1)->checkState(), Qt::Checked);
  form->ExtCheckListBox->item(0)->setCheckState(Qt::Unchecked);
  QTest::mouseClick(form->CheckButton, Qt::LeftButton);
  // Applying the criteria drops the unticked mask from the stored list, and the next opening shows
  // only "*.wav".
  EXPECT_EQ(Settings->QuickCheckExt, "*.wav");
  form->close();
  EXPECT_EQ(Texts(Open()->ExtCheckListBox), std::vector<std::string>{"*.wav"});
}

TEST_F(QuickCheckDialogTest, EscStoresTheCriteriaAndSavesThem) {
  Settings->QuickMatchFullPath = true;
  auto form = Open();
  // The box starts unchecked and disabled even though the setting is true. It becomes usable after
  // the file-name box is clicked.
  EXPECT_FALSE(form->QuickMatchFullPath->isChecked());
  EXPECT_FALSE(form->QuickMatchFullPath->isEnabled());
  AddMask(*form, QStringLiteral("*.flac"));
  const fs::path folder = vltest::MakeTempDir("qc");
  PickerAnswers = {{folder.string()}};
  QTest::mouseClick(form->AddFolderButton, Qt::LeftButton);
  dlgtest::ClickBox(form->QuickCheckFileNamesBool);
  form->ExcludeFileNameWords->setText(QStringLiteral(" live|demo  "));
  dlgtest::ClickBox(form->QuickMatchFullPath);
  // Esc closes the dialog and stores the criteria. The words come back trimmed, and each folder
  // gains a slash.
  QTest::keyClick(form.get(), Qt::Key_Escape);

  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(Settings->QuickCheckExt, "*.flac");
  EXPECT_EQ(Settings->QuickCheckFileNameWords, "live|demo");
  EXPECT_TRUE(Settings->QuickMatchFullPath);
  EXPECT_TRUE(Settings->QuickCheckFileNamesBool);
  EXPECT_EQ(Settings->QuickCheckFolders, std::vector<std::string>{folder.string() + "/"});
  EXPECT_EQ(Settings->LastFolder, folder.string() + "/");
  // A fresh TSettings reads what Esc saved, which shows the values reached storage.
  TSettings saved;
  EXPECT_EQ(saved.QuickCheckExt, "*.flac");
  EXPECT_EQ(saved.QuickCheckFolders, std::vector<std::string>{folder.string() + "/"});
  EXPECT_TRUE(saved.QuickMatchFullPath);
  // Even after true was saved, a new dialog starts with the box unchecked.
  EXPECT_FALSE(Open()->QuickMatchFullPath->isChecked());
}

TEST_F(QuickCheckDialogTest, FolderListAddsFromTheLastFolderAndRemovesTheSelection) {
  const fs::path last = vltest::MakeTempDir("last");
  auto form = Open();
  // Two picks of three folders each. In the second, "/a" is already listed and is dropped, while
  // "/A" differs in case and is added.
  PickerAnswers = {{"/a", "/b/", "/c"}, {"/A", "/a", "/d"}};
  QTest::mouseClick(form->AddFolderButton, Qt::LeftButton);
  form->FoldersListBox->setCurrentRow(1);
  Settings->LastFolder = last.string() + "/";
  QTest::mouseClick(form->AddFolderButton, Qt::LeftButton);
  // Exact comparison: "/A/" is another folder than "/a/".
  EXPECT_EQ(Texts(form->FoldersListBox), (std::vector<std::string>{"/a/", "/b/", "/c/", "/A/", "/d/"}));
  ASSERT_EQ(PickerCalls.size(), 2u);
  // The first browse has no last folder to start from. The second starts from the LastFolder set
  // just before, and the last folder picked, "/d/", becomes the new LastFolder.
  EXPECT_EQ(PickerCalls[0].Start, "");
  EXPECT_EQ(PickerCalls[1].Start, last.string() + "/");
  EXPECT_EQ(PickerCalls[1].Owner, form.get());
  EXPECT_EQ(Settings->LastFolder, "/d/");

  const struct {
    const char* Name;
    std::vector<int> Selected;
    std::vector<std::string> After;
    int Current;
  } cases[] = {
      {"middle", {1, 2}, {"/a/", "/A/", "/d/"}, 1},
      {"last", {2}, {"/a/", "/A/"}, 1},
  };
  for (const auto& c : cases) {
    // ClearAndSelect drops the previous case's selection before the rows of this case are
    // selected.
    form->FoldersListBox->setCurrentRow(c.Selected[0], QItemSelectionModel::ClearAndSelect);
    for (int row : c.Selected) form->FoldersListBox->item(row)->setSelected(true);
    QTest::mouseClick(form->RemoveFolderButton, Qt::LeftButton);
    EXPECT_EQ(Texts(form->FoldersListBox), c.After) << c.Name;
    EXPECT_EQ(form->FoldersListBox->currentRow(), c.Current) << c.Name;
  }
}

TEST_F(QuickCheckOwnHostTest, CheckUncheckAndSelectHandTheHostTheRowsThatMeetItsCriteria) {
  Host.Values.SetQuickCheckExt("*.wav");
  Host.Values.QuickCheckFolders = {"/m/"};
  // Rows 0 and 3 match "*.wav" under "/m/". "/m2/c.wav" lies outside that folder.
  Host.SetRows({"/m/a.wav", "/m/b.mp3", "/m2/c.wav", "/m/sub/d.wav"});
  TQuickCheckForm form(Host);
  form.show();
  ASSERT_EQ(form.ExtCheckListBox->count(), 1);
  EXPECT_EQ(form.FoldersListBox->count(), 1);

  const struct {
    const char* Name;
    QPushButton* Button;
    std::vector<std::pair<int, TFileCheckState>> Checks;
  } cases[] = {
      {"Check", form.CheckButton, {{0, fcsUserChecked}, {3, fcsUserChecked}}},
      {"Uncheck", form.UncheckButton, {{0, fcsUnchecked}, {3, fcsUnchecked}}},
  };
  for (const auto& c : cases) {
    Host.RowChecks.clear();
    Host.Captions.clear();
    Host.Summaries = 0;
    QTest::mouseClick(c.Button, Qt::LeftButton);
    EXPECT_EQ(Host.RowChecks, c.Checks) << c.Name;
    // Each click updates the caption once, marked as modified, and the summary once.
    EXPECT_EQ(Host.Captions, std::vector<bool>{true}) << c.Name;
    EXPECT_EQ(Host.Summaries, 1) << c.Name;
  }
  // Each of the two clicks saved once, with the masks then in force.
  EXPECT_EQ(Host.SavedExt, (std::vector<std::string>{"*.wav", "*.wav"}));

  Host.RowChecks.clear();
  QTest::mouseClick(form.SelectButton, Qt::LeftButton);
  std::vector<int> selected;
  for (const QModelIndex& i : Host.View.selectionModel()->selectedRows()) selected.push_back(i.row());
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<int>{0, 3}));
  // Select only selects. It hands the host no check state, for single rows or for groups.
  EXPECT_TRUE(Host.RowChecks.empty());
  EXPECT_TRUE(Host.GroupChecks.empty());
}

TEST_F(QuickCheckOwnHostTest, CheckAllExceptFirstHandsTheHostEveryGroupWithItsFirstFileUnchecked) {
  // The empty group still gets its own empty list. All groups go to the host in a single call.
  Host.GroupSizes = {3, 1, 0, 2};
  TQuickCheckForm form(Host);
  form.show();
  QTest::mouseClick(form.CheckAllExceptFirstButton, Qt::LeftButton);
  using S = std::vector<TFileCheckState>;
  ASSERT_EQ(Host.GroupChecks.size(), 1u);
  EXPECT_EQ(Host.GroupChecks[0], (std::vector<S>{S{fcsUnchecked, fcsUserChecked, fcsUserChecked},
                                                 S{fcsUnchecked}, S{}, S{fcsUnchecked, fcsUserChecked}}));
  EXPECT_TRUE(Host.RowChecks.empty());
}

TEST_F(QuickCheckOwnHostTest, TheRulesWriteThroughToTheHostsSettingsAndClosingHasThemSaved) {
  TQuickCheckForm form(Host);
  form.show();
  dlgtest::ClickBox(form.Smaller.Box);
  form.Smaller.Limit->setValue(5);
  dlgtest::ClickBox(form.QuickCheckFileNamesBool);
  EXPECT_TRUE(Host.Values.QuickCheckSmallerFiles);
  EXPECT_EQ(Host.Values.QuickCheckSmallerFileSize, 5);
  EXPECT_TRUE(Host.Values.QuickCheckFileNamesBool);
  // Ticking rule boxes writes to the host's settings at once, but nothing is saved until the
  // dialog closes.
  EXPECT_TRUE(Host.SavedExt.empty());

  form.ExtEdit->setText(QStringLiteral("*.flac"));
  QTest::mouseClick(form.AddButton, Qt::LeftButton);
  form.ExcludeFileNameWords->setText(QStringLiteral(" live "));
  QTest::keyClick(&form, Qt::Key_Escape);
  // Esc saved once, with the mask just added. The words were trimmed first.
  EXPECT_EQ(Host.SavedExt, std::vector<std::string>{"*.flac"});
  EXPECT_EQ(Host.Values.QuickCheckFileNameWords, "live");
}

// "Add" starts from the folder the host's settings remember and leaves the chosen one there.
TEST_F(QuickCheckOwnHostTest, AddBrowsesFromTheHostsLastFolderAndKeepsTheChoiceThere) {
  const std::string last = vltest::MakeTempDir("last").string() + "/";
  Host.Values.LastFolder = last;
  TQuickCheckForm form(Host);
  form.show();
  EXPECT_EQ(dlgtest::AddThroughBrowser(form.AddFolderButton, {"/e"}), std::vector<std::string>{last});
  // The browser started from the host's LastFolder, and the pick "/e" is stored there with a
  // slash.
  EXPECT_EQ(Host.Values.LastFolder, "/e/");
  EXPECT_EQ(ListPaths(form.FoldersListBox), std::vector<std::string>{"/e/"});
}
