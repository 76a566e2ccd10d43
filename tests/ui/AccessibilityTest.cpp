// What assistive tools read from the window: names and check states of the grid's and the folder
// list's cells and headers, Toggle on a check cell and on the check-kind buttons doing what a click
// does, "focused" only where the focus is, and message texts without carriage returns.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <string>

#include "DupGridTestSupport.h"
#include "WindowTestSupport.h"
#include "engine/results/DFinder.h"
#include "engine/settings/SettingsUnit.h"
#include "ui/dialogs/ExcludeUnit.h"
#include "ui/dialogs/FilterUnit.h"
#include "ui/widgets/MsgDlg.h"
#include "ui/widgets/QtPrompts.h"

namespace {

using dupgridtest::TFileSpec;

// Every comparison of parts below compares these pointers, so the tests count on a second query
// for the same object or cell giving back the same interface.
QAccessibleInterface* Of(QObject* Object) { return QAccessible::queryAccessibleInterface(Object); }

// The cell as the view's own table interface reports it, the way a screen reader reaches it; View
// must be a view that has a table interface.
QAccessibleInterface* Cell(QObject* View, int Row, int Column) {
  return Of(View)->tableInterface()->cellAt(Row, Column);
}

// A part without an action interface yields an empty list, so a plain cell matches a case whose
// Actions is left empty.
QStringList Actions(QAccessibleInterface* I) {
  return I->actionInterface() ? I->actionInterface()->actionNames() : QStringList();
}

// Each test builds a fresh window through the shared window fixture and fills Finder's results by
// hand, with no scan.
class AccessibilityTest : public vltest::WindowTest {
 protected:
  // Two groups, the second file user-checked; two folders, the second with both flags.
  std::unique_ptr<TMainForm> OpenWithResults() {
    // Opens the window first, so the rows built below are the rows it shows.
    auto w = Open();
    // The second spec carries fcsUserChecked, so grid row 1 reads as checked while row 0 reads as
    // unchecked.
    dupgridtest::AddGroup(*Finder, {TFileSpec{"/m/A/", "first.mp3"},
                                    TFileSpec{"/m/B/", "second.flac", 1000, 128, 200, fcsUserChecked}});
    dupgridtest::AddGroup(*Finder, {TFileSpec{"/m/A/", "third.ogg"}, TFileSpec{"/m/B/", "fourth.wav"}});
    // Builds the grid from both groups: rows 0 to 3 are first.mp3, second.flac, third.ogg and
    // fourth.wav, and rows 2 and 3 belong to group 2.
    w->DoAutoSelect2(nullptr);
    // In the folders grid, column 0 holds the auto-check exclusion flag, column 1 the self-scan
    // flag and column 2 the path. Row 0 has neither flag set and row 1 has both.
    Finder->Folders = {{"/m/A/", 0}, {"/m/B/", flExcludeFromAutoCheck | flDisableSelfScan}};
    // Folders only reach the folders grid after a rebuild; without this call the grid would still
    // show the folders from before.
    w->RebuildFoldersGrid();
    // Lets queued events run, so the views and their accessible tables match the models before any
    // test reads them.
    vltest::Settle();
    return w;
  }
};

}  // namespace

TEST_F(AccessibilityTest, CellsAndHeadersSayWhatTheyHoldAndWhetherTheyAreChecked) {
  auto w = OpenWithResults();
  // Header cells are reached through a cell, as a screen reader finds them; row 0 is used because
  // every column has one.
  const auto columnHeader = [](QObject* View, int Column) {
    return Cell(View, 0, Column)->tableCellInterface()->columnHeaderCells().value(0);
  };
  // Row 2 has header "3" because the headers count from 1, and its description names the group,
  // "Group 2".
  const auto rowHeader = [](QObject* View, int Row) {
    return Cell(View, Row, 0)->tableCellInterface()->rowHeaderCells().value(0);
  };
  struct Case {
    const char* What;
    std::function<QAccessibleInterface*()> Part;
    QAccessible::Role Role;
    QString Name;
    bool Checkable, Checked;
    QStringList Actions;
    // The default is empty, and every description starts with an empty string, so cases without a
    // description check nothing on it.
    QString DescriptionStart = {};
  };
  const QStringList toggle{QAccessibleActionInterface::toggleAction()};
  // The lambdas run later, inside the loop, so they capture the raw window pointer instead of the
  // owning pointer.
  TMainForm* m = w.get();
  const Case cases[] = {
      // A box is a check box by its role: the accessibility bus of Qt 6.4 passes no "checkable", so
      // an unchecked box in a plain cell would read as its name alone.
      {"unchecked box of the grid", [m] { return Cell(m->DupGrid, 0, CheckBoxColumn); },
       QAccessible::CheckBox, "first.mp3", true, false, toggle},
      {"checked box of the grid", [m] { return Cell(m->DupGrid, 1, CheckBoxColumn); }, QAccessible::CheckBox,
       "second.flac", true, true, toggle},
      {"name cell",
       [m] { return Cell(m->DupGrid, 1, FileNameColumn); },
       QAccessible::Cell,
       "second.flac",
       false,
       false,
       {}},
      {"folder cell",
       [m] { return Cell(m->DupGrid, 1, FolderColumn); },
       QAccessible::Cell,
       "/m/B/",
       false,
       false,
       {}},
      {"row header",
       [&] { return rowHeader(m->DupGrid, 2); },
       QAccessible::RowHeader,
       "3",
       false,
       false,
       {},
       "Group 2"},
      {"grid column header",
       [&] { return columnHeader(m->DupGrid, ProgressColumn); },
       QAccessible::ColumnHeader,
       "Similarity",
       false,
       false,
       {}},
      {"unticked exclusion flag", [m] { return Cell(m->FoldersGrid, 0, 0); }, QAccessible::CheckBox,
       "Exclude from auto-check", true, false, toggle},
      {"ticked self-scan flag", [m] { return Cell(m->FoldersGrid, 1, 1); }, QAccessible::CheckBox,
       "Do not compare within", true, true, toggle},
      {"exclusion flag column",
       [&] { return columnHeader(m->FoldersGrid, 0); },
       QAccessible::ColumnHeader,
       "Exclude from auto-check",
       false,
       false,
       {},
       "Exclude from \"Auto-check\"\nItems in this folder"},
      {"self-scan flag column",
       [&] { return columnHeader(m->FoldersGrid, 1); },
       QAccessible::ColumnHeader,
       "Do not compare within",
       false,
       false,
       {},
       "Disable \"Self-scan\""},
      {"folder path cell",
       [m] { return Cell(m->FoldersGrid, 1, 2); },
       QAccessible::Cell,
       "/m/B/",
       false,
       false,
       {}},
  };
  // Each part is fetched only when its case runs, so a null part fails that case alone under its
  // SCOPED_TRACE name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    QAccessibleInterface* part = c.Part();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->role(), c.Role);
    EXPECT_EQ(part->text(QAccessible::Name), c.Name);
    // Checkable and checked are compared separately, so a plain cell that reads false for both
    // still fails if it claims to be checkable.
    EXPECT_EQ(part->state().checkable, c.Checkable);
    EXPECT_EQ(part->state().checked, c.Checked);
    EXPECT_EQ(Actions(part), c.Actions);
    EXPECT_TRUE(part->text(QAccessible::Description).startsWith(c.DescriptionStart))
        << part->text(QAccessible::Description).toStdString();
    // A walk over the children finds the same part where the table says it is.
    QAccessibleInterface* parent = part->parent();
    // Every part, headers included, must have a parent whose child list holds it at the index that
    // parent reports.
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->child(parent->indexOfChild(part)), part);
  }
  // Row 3, fourth.wav, is also in group 2, so its description matches row 2's.
  EXPECT_EQ(Of(w->DupGrid)->tableInterface()->rowDescription(3), QStringLiteral("Group 2"));
  w->close();
}

TEST_F(AccessibilityTest, ToggleOnACheckCellTicksItAsAClickDoes) {
  auto w = OpenWithResults();
  QAccessibleInterface* box = Cell(w->DupGrid, 0, CheckBoxColumn);
  // A toggle on the unchecked box of row 0 must act as a mouse click does.
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(w->DupGridImage(0)->CheckState, fcsUserChecked) << "a hand check, as a click makes";
  EXPECT_TRUE(box->state().checked);
  // Two files are checked: second.flac, checked by hand when the rows were built, and first.mp3,
  // just toggled.
  EXPECT_TRUE(w->DupListPanel->text().contains(QStringLiteral(": 2 files checked")))
      << w->DupListPanel->text().toStdString();
  // A second toggle clears the hand check, so the action works both ways.
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(w->DupGridImage(0)->CheckState, fcsUnchecked);

  // Row 0, column 1 is the self-scan flag of a folder with no flags, so after the toggle the flags
  // hold exactly flDisableSelfScan.
  Cell(w->FoldersGrid, 0, 1)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(Finder->Folders[0].Flags, static_cast<std::uint32_t>(flDisableSelfScan));
  w->close();
}

TEST_F(AccessibilityTest, ToggleOnTheCheckButtonsRunsTheirCommand) {
  auto w = Open();
  // Filter: the switch goes on and its dialog opens, as after a click.
  bool filterShown = false;
  // The handler is registered before the toggle because the dialog opens during it; accepting the
  // dialog keeps the filter switched on.
  vltest::WhenModal<TFilterForm>([&](TFilterForm* d) {
    filterShown = true;
    d->accept();
  });
  Of(w->FilterToolButton)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(filterShown);
  EXPECT_TRUE(Settings->Filter->EnableFilter);
  EXPECT_TRUE(w->FilterToolButton->isChecked());
  EXPECT_EQ(w->FilterToolButton->text(), QStringLiteral("Filter is ON"));
  // A second toggle switches the filter off; no handler is registered, as switching off must open
  // nothing.
  Of(w->FilterToolButton)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(Settings->Filter->EnableFilter);
  EXPECT_EQ(w->FilterToolButton->text(), QStringLiteral("Filter is OFF"));

  // Exclusions: the dialog opens; with none set the button stays up.
  bool excludeShown = false;
  vltest::WhenModal<TExcludeForm>([&](TExcludeForm* d) {
    excludeShown = true;
    d->reject();
  });
  // The exclusions dialog is rejected, so the button reflects the unchanged settings, which set no
  // exclusion.
  Of(w->AutoAdvanced)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(excludeShown);
  EXPECT_FALSE(w->AutoAdvanced->isChecked());
  EXPECT_EQ(w->AutoAdvanced->text(), QStringLiteral("Exclude is OFF"));
  w->close();
}

TEST_F(AccessibilityTest, OnlyWhatHasTheFocusSaysFocused) {
  auto w = OpenWithResults();
  // Qt gives no widget the focus in an inactive window, so the window is activated and the test
  // waits for it.
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QTabBar* tabs = w->BottomPageControl->tabBar();
  QAbstractItemView* methods = w->CompareMethod->view();
  // The drop-down list has been open once: its current item stays current after it closes.
  w->CompareMethod->showPopup();
  vltest::Settle();
  w->CompareMethod->hidePopup();
  w->DupGrid->SelectOnly(1);
  // The focus goes to a widget that is none of the three parts, so each of them must report not
  // focused while still current or selected.
  w->MoveToFolder->setFocus();
  vltest::Settle();
  ASSERT_EQ(QApplication::focusWidget(), w->MoveToFolder);
  QAccessibleInterface* tab = Of(tabs)->child(tabs->currentIndex());
  QAccessibleInterface* method = Of(methods)->child(w->CompareMethod->currentIndex());
  // The cell in row 1, in the column of the grid's current index, stands for the selected row.
  QAccessibleInterface* row = Cell(w->DupGrid, 1, w->DupGrid->currentIndex().column());
  ASSERT_NE(method, nullptr);
  EXPECT_FALSE(tab->state().focused);
  EXPECT_TRUE(tab->state().selected);
  EXPECT_EQ(method->text(QAccessible::Name), w->CompareMethod->currentText());
  EXPECT_FALSE(method->state().focused);
  EXPECT_FALSE(row->state().focused);
  EXPECT_TRUE(row->state().selected);

  // The same interfaces are read again after the focus moves, so their state must follow the focus
  // as it changes.
  tabs->setFocus();
  vltest::Settle();
  EXPECT_TRUE(tab->state().focused);
  w->DupGrid->setFocus();
  vltest::Settle();
  EXPECT_TRUE(row->state().focused);
  // The grid reports the focused cell as its focus child, the same interface the test fetched
  // earlier.
  EXPECT_EQ(Of(w->DupGrid)->focusChild(), row);
  w->close();
}

TEST_F(AccessibilityTest, ADialogListSaysFocusedOnlyWithTheFocusAndReadsItsBoxes) {
  auto w = Open();
  // The dialog is built directly on the window instead of through a command, so the test sets its
  // list's state itself.
  TExcludeForm dialog(w.get());
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  QListWidget* list = dialog.ExtCheckListBox;
  // Item 1 is made current and ticked, and item 2 stays unticked, so each box state gets checked.
  list->setCurrentRow(1);
  list->item(1)->setCheckState(Qt::Checked);
  // The focus goes to another control of the dialog, so the current list item has no focus.
  dialog.DoNotMarkFileNames->setFocus();
  vltest::Settle();
  ASSERT_EQ(QApplication::focusWidget(), dialog.DoNotMarkFileNames);
  // For this list, child numbers match row numbers.
  QAccessibleInterface* ticked = Of(list)->child(1);
  QAccessibleInterface* unticked = Of(list)->child(2);
  ASSERT_NE(ticked, nullptr);
  ASSERT_NE(unticked, nullptr);
  EXPECT_FALSE(ticked->state().focused) << "the current item of a list without the focus";
  EXPECT_EQ(ticked->role(), QAccessible::CheckBox);
  EXPECT_EQ(ticked->text(QAccessible::Name), list->item(1)->text());
  EXPECT_TRUE(ticked->state().checked);
  EXPECT_EQ(unticked->role(), QAccessible::CheckBox);
  EXPECT_FALSE(unticked->state().checked);
  list->setFocus();
  vltest::Settle();
  EXPECT_TRUE(ticked->state().focused);
  EXPECT_EQ(Of(list)->focusChild(), ticked);
  dialog.reject();
  w->close();
}

// What a screen reader hears when the current cell moves: a table view's focus and selection events
// name the cell by a child number of the toolkit's own counting, a corner and a header per column on
// top and a header before every row, whether the headers are drawn or not. The tables must count
// their children so, or the reader is sent to another cell of the row, or to none.
TEST_F(AccessibilityTest, ATableCountsItsChildrenAsItsEventsNumberThem) {
  auto w = OpenWithResults();
  struct Case {
    const char* What;
    QAbstractItemView* View;
    int Row, Column;
  };
  for (const Case& c :
       {Case{"grid box", w->DupGrid, 2, CheckBoxColumn}, Case{"grid name", w->DupGrid, 1, FileNameColumn},
        Case{"self-scan flag", w->FoldersGrid, 1, 1}, Case{"folder path", w->FoldersGrid, 0, 2},
        Case{"tag value", w->TagsGrid, 3, 1}}) {
    SCOPED_TRACE(c.What);
    const int columns = c.View->model()->columnCount();
    // A worked case for a table of 3 columns: children 0 to 3 are the corner and three column
    // headers, 4 to 7 are row 0, and row 1 starts with its header at 8, so row 1, column 1 is
    // (1+1)*(3+1)+1+1 = 10.
    const int number = (c.Row + 1) * (columns + 1) + c.Column + 1;
    QAccessibleInterface* table = Of(c.View);
    QAccessibleInterface* cell = Cell(c.View, c.Row, c.Column);
    // One extra row for the column headers and one extra column for the row headers, counted even
    // when headers are not drawn.
    EXPECT_EQ(table->childCount(), (c.View->model()->rowCount() + 1) * (columns + 1));
    // On a mismatch, the name of the child the number leads to is shown, to tell which cell a
    // reader would land on.
    EXPECT_EQ(table->child(number), cell)
        << (table->child(number) ? table->child(number)->text(QAccessible::Name).toStdString()
                                 : std::string("no child"));
    // The count must also hold in reverse, from the cell back to its number.
    EXPECT_EQ(table->indexOfChild(cell), number);
  }
  w->close();
}

TEST_F(AccessibilityTest, MessageTextsHavePlainLineBreaks) {
  // The source uses CRLF line ends, including an empty line, and each must become a single line
  // feed.
  const std::string text = "Cannot do it.\r\nSecond line.\r\n\r\nLast line.";
  const QString plain = QStringLiteral("Cannot do it.\nSecond line.\n\nLast line.");
  QString shown;
  // "qt_msgbox_label" is the object name QMessageBox gives its text label; the handler reads that
  // label's accessible name before it closes the box.
  vltest::WhenModal<QMessageBox>([&](QMessageBox* box) {
    shown = Of(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))->text(QAccessible::Name);
    box->accept();
  });
  QtPrompts prompts;
  // Error runs the box modally with no parent; the handler registered above answers it.
  prompts.Error(text, nullptr);
  EXPECT_EQ(shown, plain);

  // The form is only built and never shown, since reading its label's accessible name needs no
  // window.
  TMessageDlg dlg;
  dlg.SetMsg(QString::fromStdString(text));
  std::unique_ptr<TMessageForm> form(dlg.BuildForm());
  EXPECT_EQ(Of(form->MessageLabel)->text(QAccessible::Name), plain);
}
