// A user works every dialog of the shown window with the mouse and the keyboard. The window's buttons
// that open them are wired by another part; until then the test opens them through the routines
// those buttons call.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "DialogTestSupport.h"
#include "engine/base/Text.h"
#include "engine/settings/RegistryValues.h"
#include "ui/dialogs/CompareFoldersUnit.h"
#include "ui/dialogs/ExcludeUnit.h"
#include "ui/dialogs/FilterUnit.h"
#include "ui/dialogs/OptionsFormUnit.h"
#include "ui/dialogs/QuickCheckUnit.h"
#include "ui/dialogs/TagsUnit.h"

namespace fs = std::filesystem;

namespace {

// Drives each dialog through the main window's Show routines with simulated clicks and keys, and
// checks what each one leaves in the settings, the registry and the main window's controls. As
// used here, dlgtest::WithModal runs the show routine, hands the open dialog to the second
// callable and returns the dialog's result. Type replaces an edit's whole text the way a user
// would, and ClickTab clicks a tab on its bar. The first test chains the dialogs in one session,
// so values written by one step are still in place for the next. The second test checks which
// button Enter presses.
class DialogsEndToEnd : public dlgtest::DialogTest {
 protected:
  // Focus goes to the edit first so the key events reach it. Ctrl+A then selects the existing
  // text, so the typed keys replace it instead of being inserted at the cursor.
  static void Type(QLineEdit* Edit, const QString& Text) {
    Edit->setFocus();
    QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Edit, Text);
  }
  // Clicks the centre of the tab's rectangle on the bar, so the page changes through the tab bar's
  // own click handling rather than through a direct index change.
  static void ClickTab(QTabWidget* Pages, int Index) {
    QTabBar* bar = Pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(Index).center());
  }
};

}  // namespace

TEST_F(DialogsEndToEnd, AUserWorksEveryDialogWithMouseAndKeys) {
  // Empty music and backup folders serve as the source and target of the compare step. The caches
  // folder is created so that the typed cache folder names a real folder.
  const fs::path root = vltest::MakeTempDir("e2e");
  const fs::path caches = root / "caches";
  fs::create_directories(caches);
  for (const char* sub : {"music", "backup"}) fs::create_directories(root / sub);

  // Options: hide the file names, set the cache folder, Enter for OK.
  int result =
      dlgtest::WithModal<TOptionsForm>([this] { return Main->ShowOptionsDialog(); },
                                       [&](TOptionsForm& f) {
                                         // Page 2 holds the column boxes. Toggling
                                         // VisibleColumns[0] is expected to clear bit 1 of
                                         // Settings->Columns.
                                         ClickTab(f.PageControl, 2);
                                         dlgtest::ClickBox(f.VisibleColumns[0]);
                                         ClickTab(f.PageControl, 0);
                                         Type(f.CacheFolder, QString::fromStdString(caches.string()));
                                         // Return in the edit goes to the default button and
                                         // accepts the dialog. The stored folder gains a trailing
                                         // slash, as the check below shows.
                                         QTest::keyClick(f.CacheFolder, Qt::Key_Return);
                                       });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_FALSE(IsBitSet(Settings->Columns, 1));
  EXPECT_EQ(Settings->CacheFolder, caches.string() + "/");

  // Exclusions: Space ticks "*.mp3", Enter for OK; the button shows the exclusion.
  result = dlgtest::WithModal<TExcludeForm>([this] { return Main->ShowExcludeDialog(); },
                                            [](TExcludeForm& f) {
                                              f.ExtCheckListBox->setFocus();
                                              // Row 11 is expected to hold "*.mp3", as the stored
                                              // mask below shows. Space toggles the tick of the
                                              // current row.
                                              f.ExtCheckListBox->setCurrentRow(11);
                                              QTest::keyClick(f.ExtCheckListBox, Qt::Key_Space);
                                              QTest::keyClick(f.ExtCheckListBox, Qt::Key_Return);
                                            });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(Settings->ExcludeExt, "*.mp3");
  // The AutoAdvanced caption follows whether any exclusion is in effect after the dialog closes.
  EXPECT_EQ(Main->AutoAdvanced->text(), QStringLiteral("Exclude is ON"));

  // Quick check: a mask typed with Enter (which closes nothing), Check, then Esc.
  AddGroups({{"/m/a.wav", "/m/b.mp3"}, {"/n/c.mp3", "/n/d.wav"}});
  // There are two groups of two files, so RowStates gives one character per row. "2002" means the
  // two .wav rows (first and fourth) get state 2 and both .mp3 rows stay at 0.
  result = dlgtest::WithModal<TQuickCheckForm>([this] { return Main->ShowQuickCheckDialog(); },
                                               [this](TQuickCheckForm& f) {
                                                 Type(f.ExtEdit, QStringLiteral("*.wav"));
                                                 // Enter in the mask edit must not close the dialog,
                                                 // or the Check click below would reach a hidden
                                                 // form.
                                                 QTest::keyClick(f.ExtEdit, Qt::Key_Return);
                                                 QTest::mouseClick(f.CheckButton, Qt::LeftButton);
                                                 EXPECT_EQ(RowStates(), "2002");
                                                 QTest::keyClick(&f, Qt::Key_Escape);
                                               });
  // Esc rejects the dialog, yet the mask typed earlier has already been written under
  // QuickCheckExt.
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(ReadRegString("Settings", "QuickCheckExt", ""), "*.wav");

  // Filter, switched on from the tool bar: Cancel switches it off again.
  Settings->Filter->EnableFilter = true;
  // The tool bar button is checked to match the enabled filter before the dialog opens. Cancel is
  // then expected to switch both off.
  Main->FilterToolButton->setChecked(true);
  result = dlgtest::WithModal<TFilterForm>(
      [this] { return Main->ShowFilterDialog(); },
      [](TFilterForm& f) { QTest::mouseClick(f.CancelButton, Qt::LeftButton); });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(Main->FilterToolButton->text(), QStringLiteral("Filter is OFF"));

  // Compare folders: a typed source, a target from the browser, Enter for OK, and the scan starts.
  int scans = 0;
  // The test's folder picker gives this queued answer to the next browse, here the BrowseTarget
  // click.
  PickerAnswers = {{(root / "backup").string()}};
  result = dlgtest::WithModal<TCompareFoldersForm>(
      [&] { return Main->ShowCompareFoldersDialog([&] { ++scans; }); },
      [&](TCompareFoldersForm& f) {
        Type(f.SourceFolder, QString::fromStdString((root / "music").string()));
        QTest::mouseClick(f.BrowseTarget, Qt::LeftButton);
        // Return is sent to the source edit only after browsing, so the default button accepts
        // with both folders already set.
        QTest::keyClick(f.SourceFolder, Qt::Key_Return);
      });
  EXPECT_EQ(result, QDialog::Accepted);
  // The callable passed to ShowCompareFoldersDialog runs once when the dialog is accepted, which
  // counts as the scan starting.
  EXPECT_EQ(scans, 1);
  ASSERT_EQ(Main->FoldersGridModel->rowCount(), 2);
  // Row 1, column 2 holds the backup folder with a trailing slash.
  EXPECT_EQ(Main->FoldersGridModel->item(1, 2)->text().toStdString(), (root / "backup").string() + "/");

  // Similar tags, picked in the method list: Genre ticked, OK keeps the method.
  Settings->TagTypes = ttTitle;
  // The method is chosen in the combo box before the dialog opens, and OK is expected to leave
  // this index selected.
  Main->CompareMethod->setCurrentIndex(fmSimilarTags);
  result = dlgtest::WithModal<TTagsForm>([this] { return Main->ShowTagsDialog(); },
                                         [](TTagsForm& f) {
                                           dlgtest::ClickBox(f.GenreCheckBox);
                                           QTest::mouseClick(f.OKButton, Qt::LeftButton);
                                         });
  EXPECT_EQ(result, QDialog::Accepted);
  // ttGenre is added to the ttTitle bit already stored; it does not replace it.
  EXPECT_EQ(Settings->TagTypes, ttTitle | ttGenre);
  EXPECT_EQ(Main->CompareMethod->currentIndex(), fmSimilarTags);
  // No error prompt appeared anywhere in the session.
  EXPECT_TRUE(Errors().empty());
}

// Enter on a focused button presses that button; the dialog's default button takes Enter only from
// the other controls.
TEST_F(DialogsEndToEnd, EnterPressesTheFocusedButtonNotTheDefaultOne) {
  // Focus is set on the button first, so the Return key event goes to that button and not to the
  // dialog's default button.
  const auto enterOn = [](QPushButton* Button) {
    Button->setFocus();
    QTest::keyClick(Button, Qt::Key_Return);
  };
  Settings->CacheFolder = vltest::MakeTempDir("caches").string() + "/";
  Settings->MinimizeToTray = false;
  int result = dlgtest::WithModal<TOptionsForm>([this] { return Main->ShowOptionsDialog(); },
                                                [&](TOptionsForm& f) {
                                                  // The tray box is toggled, but Enter presses Cancel,
                                                  // so MinimizeToTray stays false.
                                                  dlgtest::ClickBox(f.MinimizeToTray);
                                                  enterOn(f.CancelButton);
                                                });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_FALSE(Settings->MinimizeToTray);

  Settings->Filter->EnableFilter = true;
  Settings->Filter->SetFiltExcludeExt("*.wav");
  result = dlgtest::WithModal<TFilterForm>([this] { return Main->ShowFilterDialog(); },
                                           [&](TFilterForm& f) {
                                             // Reset empties the mask list only in the form. The
                                             // form stays visible, which shows Enter pressed Reset
                                             // and not OK or Cancel.
                                             enterOn(f.ResetButton);
                                             EXPECT_TRUE(f.isVisible());
                                             EXPECT_EQ(f.ExtCheckListBox->count(), 0);
                                             enterOn(f.CancelButton);
                                           });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_FALSE(Settings->Filter->EnableFilter);
  // Cancel switches the filter off but keeps the stored "*.wav".
  EXPECT_EQ(Settings->Filter->FiltExcludeExt, "*.wav");

  const fs::path root = vltest::MakeTempDir("enter");
  AddGroups({{(root / "a.wav").string(), (root / "b.mp3").string()}});
  Settings->SetQuickCheckExt("*.wav");
  Settings->QuickCheckFileNamesBool = true;
  dlgtest::WithModal<TQuickCheckForm>([this] { return Main->ShowQuickCheckDialog(); },
                                      [&](TQuickCheckForm& f) {
                                        f.ExcludeFileNameWords->setFocus();
                                        // Enter in the word edit presses neither Check nor Close:
                                        // the form stays open and no row changes.
                                        QTest::keyClick(f.ExcludeFileNameWords, Qt::Key_Return);
                                        EXPECT_TRUE(f.isVisible());
                                        EXPECT_EQ(RowStates(), "00");
                                        enterOn(f.CheckButton);
                                        // Only Check, pressed here by Enter on the button itself,
                                        // marks a.wav in the first row.
                                        EXPECT_EQ(RowStates(), "20");
                                        enterOn(f.CloseButton);
                                      });
}
