// What assistive tools read from the window: names and check states of the grid's, the folder list's
// and the folder browser's cells and headers, Toggle on a check cell and on the buttons doing what a
// click does (answered before a dialog opens), check changes told as they happen, "focused" only
// where the focus is, and message texts without carriage returns.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DupGridTestSupport.h"
#include "FileCommandsTestSupport.h"
#include "WindowScanSupport.h"
#include "WindowTestSupport.h"
#include "engine/results/DFinder.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "ui/dialogs/BrowseForFolderUnit.h"
#include "ui/dialogs/CompareFoldersUnit.h"
#include "ui/dialogs/ExcludeUnit.h"
#include "ui/dialogs/FilterUnit.h"
#include "ui/dialogs/HelpAddresses.h"
#include "ui/dialogs/HelpUnit.h"
#include "ui/dialogs/OptionsFormUnit.h"
#include "ui/dialogs/QuickCheckUnit.h"
#include "ui/dialogs/ResultUnit.h"
#include "ui/dialogs/ShutUnit.h"
#include "ui/player/PreviewPage.h"
#include "ui/widgets/FlipPanel.h"
#include "ui/widgets/FolderTree.h"
#include "ui/widgets/KVStatusBar.h"
#include "ui/widgets/MsgDlg.h"
#include "ui/widgets/PathText.h"
#include "ui/widgets/QtPrompts.h"

#ifdef VORELANE_ACCESSIBILITY_SWITCH
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#endif

namespace {

using dupgridtest::TFileSpec;

QAccessibleInterface* Of(QObject* Object) { return QAccessible::queryAccessibleInterface(Object); }

QAccessibleInterface* Cell(QObject* View, int Row, int Column) {
  return Of(View)->tableInterface()->cellAt(Row, Column);
}

QStringList Actions(QAccessibleInterface* I) {
  return I->actionInterface() ? I->actionInterface()->actionNames() : QStringList();
}

// The notices sent to assistive tools while it lives, with the toolkit's accessibility switched on as
// a screen reader's arrival switches it on (without, the toolkit drops every notice).
class Notices {
 public:
  struct TNotice {
    QAccessible::Event Type;
    QAccessibleInterface* Target;
    QAccessible::State Changed;
    QString Name;              // the new name of a name change
    QPointer<QObject> Object;  // null once the object is gone
    QString Window;            // the object name of its window, when it was told
  };
  static bool Available() {
#ifdef VORELANE_ACCESSIBILITY_SWITCH
    return true;
#else
    return false;
#endif
  }
  Notices() : FPrevious(QAccessible::installUpdateHandler(&Record)) {
    Log().clear();
    Switch(true);
  }
  ~Notices() {
    Switch(false);
    QAccessible::installUpdateHandler(FPrevious);
  }
  static std::vector<TNotice> Of(QAccessible::Event Type, const QAccessibleInterface* Target = nullptr) {
    std::vector<TNotice> found;
    for (const TNotice& notice : Log())
      if (notice.Type == Type && (!Target || notice.Target == Target)) found.push_back(notice);
    return found;
  }
  static int Count(QAccessible::Event Type, const QAccessibleInterface* Target) {
    return static_cast<int>(Of(Type, Target).size());
  }

 private:
  static void Switch(bool On) {
#ifdef VORELANE_ACCESSIBILITY_SWITCH
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(On);
#else
    (void)On;
#endif
  }
  static std::vector<TNotice>& Log() {
    static std::vector<TNotice> log;
    return log;
  }
  static void Record(QAccessibleEvent* Event) {
    QAccessible::State changed;
    if (Event->type() == QAccessible::StateChanged)
      changed = static_cast<QAccessibleStateChangeEvent*>(Event)->changedStates();
    QString name;
    if (Event->type() == QAccessible::NameChanged && Event->accessibleInterface())
      name = Event->accessibleInterface()->text(QAccessible::Name);
    QObject* object = Event->accessibleInterface() ? Event->accessibleInterface()->object() : nullptr;
    const auto* widget = qobject_cast<QWidget*>(object);
    Log().push_back({Event->type(), Event->accessibleInterface(), changed, name, object,
                     widget ? widget->window()->objectName() : QString()});
  }
  QAccessible::UpdateHandler FPrevious;
};

#define NEEDS_NOTICES() \
  if (!Notices::Available()) GTEST_SKIP() << "built without the toolkit's accessibility switch"

// A cell of one of the window's tables.
struct CellCase {
  const char* What;
  QAbstractItemView* View;
  int Row, Column;
};

class AccessibilityTest : public vltest::WindowTest {
 protected:
  // The Options dialog up over the window, once that was the active window.
  static std::unique_ptr<TOptionsForm> ShowOptions(TMainForm& W) {
    EXPECT_TRUE(vltest::Activate(W));
    auto options = std::make_unique<TOptionsForm>(W);
    options->show();
    return options;
  }
  // Two groups, the second file user-checked; two folders, the second with both flags.
  std::unique_ptr<TMainForm> OpenWithResults() {
    auto w = Open();
    dupgridtest::AddGroup(*Finder, {TFileSpec{"/m/A/", "first.mp3"},
                                    TFileSpec{"/m/B/", "second.flac", 1000, 128, 200, fcsUserChecked}});
    dupgridtest::AddGroup(*Finder, {TFileSpec{"/m/A/", "third.ogg"}, TFileSpec{"/m/B/", "fourth.wav"}});
    w->DoAutoSelect2(TAutoSelectMode::KeepChecks);
    Finder->Folders = {{"/m/A/", 0}, {"/m/B/", flExcludeFromAutoCheck | flDisableSelfScan}};
    w->RebuildFoldersGrid();
    vltest::Settle();
    return w;
  }
};

}  // namespace

TEST_F(AccessibilityTest, CellsAndHeadersSayWhatTheyHoldAndWhetherTheyAreChecked) {
  auto w = OpenWithResults();
  const auto columnHeader = [](QObject* View, int Column) {
    return Cell(View, 0, Column)->tableCellInterface()->columnHeaderCells().value(0);
  };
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
    QString DescriptionStart = {};
  };
  const QStringList toggle{QAccessibleActionInterface::toggleAction()};
  TMainForm* m = w.get();
  const Case cases[] = {
      // A box is a check box by its role: the accessibility bus of Qt 6.4 passes no "checkable", so
      // an unchecked box in a plain cell would read as its name alone.
      // The focus stays in the box column (Left and Right jump between groups): the box tells the
      // rest of its row.
      {"unchecked box of the grid", [m] { return Cell(m->DupGrid, 0, CheckBoxColumn); },
       QAccessible::CheckBox, "first.mp3", true, false, toggle, "Folder: /m/A/, Similarity: 100%, Group: 1"},
      {"checked box of the grid", [m] { return Cell(m->DupGrid, 1, CheckBoxColumn); }, QAccessible::CheckBox,
       "second.flac", true, true, toggle, "Folder: /m/B/, Similarity: 100%, Group: 1"},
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
      // End in a row lands on the group cell: a bare number told nothing.
      {"group cell",
       [m] { return Cell(m->DupGrid, 2, GroupColumn); },
       QAccessible::Cell,
       "Group 2",
       false,
       false,
       {}},
      // The tag list hides its header, but a screen reader names the columns by it.
      {"tag name column",
       [m] { return Of(m->PreviewPage->TagsGrid)->child(1); },
       QAccessible::ColumnHeader,
       "Tag",
       false,
       false,
       {}},
      {"tag value column",
       [m] { return Of(m->PreviewPage->TagsGrid)->child(2); },
       QAccessible::ColumnHeader,
       "Value",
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
      // A flag tells the folder it belongs to: the focus moves along a column of flags.
      {"unticked exclusion flag", [m] { return Cell(m->FoldersGrid, 0, 0); }, QAccessible::CheckBox,
       "Exclude from auto-check", true, false, toggle, "Folder: /m/A/"},
      {"ticked self-scan flag", [m] { return Cell(m->FoldersGrid, 1, 1); }, QAccessible::CheckBox,
       "Do not compare within", true, true, toggle, "Folder: /m/B/"},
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    QAccessibleInterface* part = c.Part();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->role(), c.Role);
    EXPECT_EQ(part->text(QAccessible::Name), c.Name);
    EXPECT_EQ(part->state().checkable, c.Checkable);
    EXPECT_EQ(part->state().checked, c.Checked);
    EXPECT_EQ(Actions(part), c.Actions);
    EXPECT_TRUE(part->text(QAccessible::Description).startsWith(c.DescriptionStart))
        << part->text(QAccessible::Description).toStdString();
    // A walk over the children finds the same part where the table says it is.
    QAccessibleInterface* parent = part->parent();
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->child(parent->indexOfChild(part)), part);
  }
  EXPECT_EQ(Of(w->DupGrid)->tableInterface()->rowDescription(3), QStringLiteral("Group 2"));
  w->close();
}

TEST_F(AccessibilityTest, ToggleOnACheckCellTicksItAsAClickDoes) {
  auto w = OpenWithResults();
  QAccessibleInterface* box = Cell(w->DupGrid, 0, CheckBoxColumn);
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(w->DupGridImage(0)->CheckState, fcsUserChecked) << "a hand check, as a click makes";
  EXPECT_TRUE(box->state().checked);
  EXPECT_TRUE(w->DupListPanel->text().contains(QStringLiteral(": 2 files checked")))
      << w->DupListPanel->text().toStdString();
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(w->DupGridImage(0)->CheckState, fcsUnchecked);

  Cell(w->FoldersGrid, 0, 1)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(Finder->Folders[0].Flags, static_cast<std::uint32_t>(flDisableSelfScan));
  w->close();
}

TEST_F(AccessibilityTest, ToggleOnTheCheckButtonsRunsTheirCommand) {
  auto w = Open();
  // The toggle is answered first and clicks after: the click is the event waited for, and its clicked
  // comes once the command it runs has returned.
  const auto toggle = [](QAbstractButton* Button) {
    bool clicked = false;
    const auto watch = QObject::connect(Button, &QAbstractButton::clicked, [&clicked] { clicked = true; });
    Of(Button)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(QTest::qWaitFor([&clicked] { return clicked; }, vltest::EventWaitMs))
        << "the click did not come";
    QObject::disconnect(watch);
  };
  // Filter: the switch goes on and its dialog opens, as after a click.
  bool filterShown = false;
  vltest::WhenModal<TFilterForm>([&](TFilterForm* d) {
    filterShown = true;
    d->accept();
  });
  toggle(w->FilterToolButton);
  EXPECT_TRUE(filterShown);
  EXPECT_TRUE(Settings->Filter->EnableFilter);
  EXPECT_TRUE(w->FilterToolButton->isChecked());
  EXPECT_EQ(w->FilterToolButton->text(), QStringLiteral("Filter is ON"));
  toggle(w->FilterToolButton);
  EXPECT_FALSE(Settings->Filter->EnableFilter);
  EXPECT_EQ(w->FilterToolButton->text(), QStringLiteral("Filter is OFF"));

  // Exclusions: the dialog opens; with none set the button stays up.
  bool excludeShown = false;
  vltest::WhenModal<TExcludeForm>([&](TExcludeForm* d) {
    excludeShown = true;
    d->reject();
  });
  toggle(w->AutoAdvanced);
  EXPECT_TRUE(excludeShown);
  EXPECT_FALSE(w->AutoAdvanced->isChecked());
  EXPECT_EQ(w->AutoAdvanced->text(), QStringLiteral("Exclude is OFF"));
  w->close();
}

// A tool waits for the answer to its Press or Toggle; a command that opened its dialog inside the
// request held the answer until the dialog closed, and the tool gave up waiting.
TEST_F(AccessibilityTest, AButtonAnswersItsPressBeforeItsDialogOpens) {
  auto w = Open();
  const QString press = QAccessibleActionInterface::pressAction();
  const QString toggle = QAccessibleActionInterface::toggleAction();
  const struct {
    const char* What;
    QAbstractButton* Button;
    QString Action;
    const char* Dialog;
  } cases[] = {
      {"filter switch", w->FilterToolButton, toggle, "TFilterForm"},
      {"exclusions switch", w->AutoAdvanced, toggle, "TExcludeForm"},
      {"quick check", w->QuickCheckToolButton, press, "TQuickCheckForm"},
      {"options", w->OptionsToolButton, press, "TOptionsForm"},
      {"add folder", w->AddFolderToolButton, press, "TBrowseForFoldersForm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    QString opened;
    vltest::WhenModal<QDialog>([&](QDialog* d) {
      opened = QString::fromLatin1(d->metaObject()->className());
      d->reject();
    });
    ASSERT_TRUE(Actions(Of(c.Button)).contains(c.Action));
    Of(c.Button)->actionInterface()->doAction(c.Action);
    EXPECT_TRUE(opened.isEmpty()) << "the request was answered only after the dialog had closed";
    (void)QTest::qWaitFor([&] { return !opened.isEmpty(); }, vltest::EventWaitMs);
    EXPECT_EQ(opened, QString::fromLatin1(c.Dialog)) << "the command ran as after a click";
    vltest::Settle();
  }
  w->close();
}

TEST_F(AccessibilityTest, OnlyWhatHasTheFocusSaysFocused) {
  auto w = OpenWithResults();
  ASSERT_TRUE(vltest::Activate(*w));
  QTabBar* tabs = w->BottomPageControl->tabBar();
  QAbstractItemView* methods = w->CompareMethod->view();
  // The drop-down list has been open once: its current item stays current after it closes.
  w->CompareMethod->showPopup();
  vltest::Settle();
  w->CompareMethod->hidePopup();
  w->DupGrid->SelectOnly(1);
  w->MoveToFolder->setFocus();
  vltest::Settle();
  ASSERT_EQ(QApplication::focusWidget(), w->MoveToFolder);
  QAccessibleInterface* tab = Of(tabs)->child(tabs->currentIndex());
  QAccessibleInterface* method = Of(methods)->child(w->CompareMethod->currentIndex());
  QAccessibleInterface* row = Cell(w->DupGrid, 1, w->DupGrid->currentIndex().column());
  ASSERT_NE(method, nullptr);
  EXPECT_FALSE(tab->state().focused);
  EXPECT_TRUE(tab->state().selected);
  EXPECT_EQ(method->text(QAccessible::Name), w->CompareMethod->currentText());
  EXPECT_FALSE(method->state().focused);
  EXPECT_FALSE(row->state().focused);
  EXPECT_TRUE(row->state().selected);

  tabs->setFocus();
  vltest::Settle();
  EXPECT_TRUE(tab->state().focused);
  w->DupGrid->setFocus();
  vltest::Settle();
  EXPECT_TRUE(row->state().focused);
  EXPECT_EQ(Of(w->DupGrid)->focusChild(), row);
  w->close();
}

TEST_F(AccessibilityTest, ADialogListSaysFocusedOnlyWithTheFocusAndReadsItsBoxes) {
  auto w = Open();
  TExcludeForm dialog(w.get());
  dialog.show();
  ASSERT_TRUE(vltest::Activate(dialog));
  QListWidget* list = dialog.ExtCheckListBox;
  list->setCurrentRow(1);
  list->item(1)->setCheckState(Qt::Checked);
  dialog.DoNotMarkFileNames->setFocus();
  vltest::Settle();
  ASSERT_EQ(QApplication::focusWidget(), dialog.DoNotMarkFileNames);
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
        Case{"tag value", w->PreviewPage->TagsGrid, 3, 1}}) {
    SCOPED_TRACE(c.What);
    const int columns = c.View->model()->columnCount();
    const int number = (c.Row + 1) * (columns + 1) + c.Column + 1;
    QAccessibleInterface* table = Of(c.View);
    QAccessibleInterface* cell = Cell(c.View, c.Row, c.Column);
    EXPECT_EQ(table->childCount(), (c.View->model()->rowCount() + 1) * (columns + 1));
    EXPECT_EQ(table->child(number), cell)
        << (table->child(number) ? table->child(number)->text(QAccessible::Name).toStdString()
                                 : std::string("no child"));
    EXPECT_EQ(table->indexOfChild(cell), number);
  }
  w->close();
}

TEST_F(AccessibilityTest, MessageTextsHavePlainLineBreaks) {
  const std::string text = "Cannot do it.\r\nSecond line.\r\n\r\nLast line.";
  const QString plain = QStringLiteral("Cannot do it.\nSecond line.\n\nLast line.");
  QString shown;
  vltest::WhenModal<QMessageBox>([&](QMessageBox* box) {
    shown = Of(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))->text(QAccessible::Name);
    box->accept();
  });
  QtPrompts prompts;
  prompts.Error(text, nullptr);
  EXPECT_EQ(shown, plain);

  TMessageDlg dlg;
  dlg.SetMsg(QString::fromStdString(text));
  std::unique_ptr<TMessageForm> form(dlg.BuildForm());
  EXPECT_EQ(Of(form->MessageLabel)->text(QAccessible::Name), plain);
}

// A tool follows the focus by these notices: one naming a table's cell while another control has the
// focus takes the reader away from where the user types.
TEST_F(AccessibilityTest, ATableTellsOfItsCurrentCellOnlyWhileItHasTheFocus) {
  NEEDS_NOTICES();
  auto w = OpenWithResults();
  ASSERT_TRUE(vltest::Activate(*w));
  for (const CellCase& c :
       {CellCase{"grid", w->DupGrid, 0, FileNameColumn}, CellCase{"folder list", w->FoldersGrid, 0, 2}}) {
    SCOPED_TRACE(c.What);
    w->MoveToFolder->setFocus();
    vltest::Settle();
    Notices notices;
    c.View->setCurrentIndex(c.View->model()->index(c.Row, c.Column));
    EXPECT_TRUE(Notices::Of(QAccessible::Focus).empty());
    EXPECT_FALSE(Cell(c.View, c.Row, c.Column)->state().focused);

    c.View->setFocus();
    vltest::Settle();
    QTest::keyClick(c.View, Qt::Key_Down);
    QAccessibleInterface* below = Cell(c.View, c.Row + 1, c.Column);
    ASSERT_EQ(c.View->currentIndex().row(), c.Row + 1);
    EXPECT_EQ(Notices::Count(QAccessible::Focus, below), 1);
    EXPECT_TRUE(below->state().focused);
  }
  w->close();
}

// A screen reader says "checked" or "not checked" when it hears the box change; without a notice it
// stays silent until the user moves.
TEST_F(AccessibilityTest, ABoxTellsOfItsChangeAsItHappens) {
  NEEDS_NOTICES();
  auto w = OpenWithResults();
  ASSERT_TRUE(vltest::Activate(*w));
  for (const CellCase& c :
       {CellCase{"grid box", w->DupGrid, 0, CheckBoxColumn}, CellCase{"exclusion flag", w->FoldersGrid, 0, 0},
        CellCase{"self-scan flag", w->FoldersGrid, 1, 1}}) {
    SCOPED_TRACE(c.What);
    QAccessibleInterface* box = Cell(c.View, c.Row, c.Column);
    QAccessibleInterface* other = Cell(c.View, c.Row == 0 ? 1 : 0, c.Column);
    const bool before = box->state().checked;
    const QAccessible::Id id = QAccessible::uniqueId(box);
    c.View->setFocus();
    c.View->setCurrentIndex(c.View->model()->index(c.Row, c.Column));
    vltest::Settle();
    Notices notices;
    QTest::keyClick(c.View, Qt::Key_Space);
    ASSERT_EQ(QAccessible::accessibleInterface(id), box) << "the cell a tool is on lives on";
    EXPECT_NE(box->state().checked, before);
    const auto told = Notices::Of(QAccessible::StateChanged, box);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].Changed.checked);
    EXPECT_EQ(Notices::Count(QAccessible::StateChanged, other), 0);
    // The box set back by a tool's Toggle is told as well.
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(box->state().checked, before);
    EXPECT_EQ(Notices::Count(QAccessible::StateChanged, box), 2);
  }
  w->close();
}

TEST_F(AccessibilityTest, AWidgetThatHandsItsFocusToAChildLeavesFocusedToTheChild) {
  auto w = Open();
  TOptionsForm options(*w);
  options.show();
  ASSERT_TRUE(vltest::Activate(options));
  options.PageControl->tabBar()->setFocus();
  vltest::Settle();
  EXPECT_TRUE(Of(options.PageControl->tabBar())->state().focused);
  EXPECT_FALSE(Of(options.PageControl)->state().focused);
  options.reject();

  bool panelFocused = true, buttonFocused = false;
  vltest::WhenModal<QMessageBox>([&](QMessageBox* box) {
    auto* panel = box->findChild<QDialogButtonBox*>();
    panelFocused = Of(panel)->state().focused;
    buttonFocused = Of(box->button(QMessageBox::Ok))->state().focused;
    box->accept();
  });
  QtPrompts prompts;
  prompts.Error("Folder doesn't exist!", nullptr);
  EXPECT_TRUE(buttonFocused);
  EXPECT_FALSE(panelFocused);
  w->close();
}

// ---- the folder browser's tree

namespace {

class FolderTreeAccessibilityTest : public vltest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Dir = vltest::MakeTempDir("tree") / "music";
    for (const char* sub : {"a/one", "a/two", "b"}) std::filesystem::create_directories(Dir / sub);
    Browser = std::make_unique<TBrowseForFoldersForm>();
    Browser->SetStartFolder(Path("a"));
    Browser->VET->expand(Node("a"));
    Browser->show();
    ASSERT_TRUE(vltest::Activate(*Browser));
  }
  void TearDown() override {
    Browser.reset();
    WindowTest::TearDown();
  }
  std::string Path(const std::string& Sub) const { return Sub.empty() ? Dir.string() : (Dir / Sub).string(); }
  QModelIndex Node(const std::string& Sub) const {
    return Browser->Checks->mapFromSource(Browser->Roots->IndexOfPath(Path(Sub)));
  }
  Qt::CheckState Shown(const std::string& Sub) const {
    return Browser->Checks->data(Node(Sub), Qt::CheckStateRole).value<Qt::CheckState>();
  }
  // The folder where a tool finds it, by the place the tree draws it.
  QAccessibleInterface* Folder(const std::string& Sub) const {
    QTreeView* tree = Browser->VET;
    const QPoint at = tree->viewport()->mapToGlobal(tree->visualRect(Node(Sub)).center());
    return Of(tree)->childAt(at.x(), at.y());
  }

  std::filesystem::path Dir;
  std::unique_ptr<TBrowseForFoldersForm> Browser;
};

}  // namespace

TEST_F(FolderTreeAccessibilityTest, EveryFolderReadsAsACheckBoxWithItsTick) {
  Browser->Checks->SetChecked(Path("a/one"), true, Path(""));
  const QStringList toggle{QAccessibleActionInterface::toggleAction()};
  const struct {
    const char* Folder;
    const char* Name;
    bool Checked, Mixed;
  } cases[] = {{"", "music", false, true},
               {"a", "a", false, true},
               {"a/one", "one", true, false},
               {"a/two", "two", false, false},
               {"b", "b", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QAccessibleInterface* folder = Folder(c.Folder);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->role(), QAccessible::CheckBox);
    EXPECT_EQ(folder->text(QAccessible::Name), QString::fromLatin1(c.Name));
    EXPECT_TRUE(folder->state().checkable);
    EXPECT_EQ(folder->state().checked, c.Checked);
    EXPECT_EQ(folder->state().checkStateMixed, c.Mixed);
    EXPECT_EQ(Actions(folder), toggle);
    QAccessibleInterface* tree = folder->parent();
    ASSERT_EQ(tree, Of(Browser->VET));
    EXPECT_EQ(tree->child(tree->indexOfChild(folder)), folder);
  }
  // Numbered as the tree's own notices number them: a header, then the rows shown, an open
  // folder's ones among them.
  QAccessibleInterface* tree = Of(Browser->VET);
  EXPECT_EQ(tree->child(0)->role(), QAccessible::ColumnHeader);
  EXPECT_EQ(tree->child(0)->text(QAccessible::Name), QStringLiteral("Folder")) << "not its number";
  EXPECT_EQ(tree->child(1)->text(QAccessible::Name), QStringLiteral("Home"));
  EXPECT_EQ(tree->indexOfChild(Folder("b")) - tree->indexOfChild(Folder("a")), 3);
  Browser->VET->collapse(Node("a"));
  EXPECT_EQ(tree->indexOfChild(Folder("b")) - tree->indexOfChild(Folder("a")), 1);
}

TEST_F(FolderTreeAccessibilityTest, ToggleTicksAFolderAsAClickDoes) {
  Browser->Checks->SetChecked(Path("a/one"), true, Path(""));
  const QModelIndex current = Browser->VET->currentIndex();
  const QString toggle = QAccessibleActionInterface::toggleAction();
  Folder("a/two")->actionInterface()->doAction(toggle);
  EXPECT_EQ(Shown("a/two"), Qt::Checked);
  EXPECT_EQ(Shown("a"), Qt::Checked) << "every subfolder of it ticked";
  EXPECT_EQ(Browser->VET->currentIndex(), current) << "Toggle ticks; it does not select";
  // A click ticks a mixed box; the next one clears it.
  ASSERT_EQ(Shown(""), Qt::PartiallyChecked);
  Folder("")->actionInterface()->doAction(toggle);
  EXPECT_EQ(Shown(""), Qt::Checked);
  Folder("")->actionInterface()->doAction(toggle);
  EXPECT_EQ(Shown("b"), Qt::Unchecked);
  EXPECT_FALSE(Browser->Checks->HasChecked());
}

TEST_F(FolderTreeAccessibilityTest, GoToLeavesTheFocusAndItsNoticesInTheFolderBox) {
  NEEDS_NOTICES();
  Browser->FolderEdit->setFocus();
  vltest::Settle();
  Notices notices;
  Browser->FolderEdit->setText(PathToText(Path("b")));
  QTest::keyClick(Browser->FolderEdit, Qt::Key_Return);
  ASSERT_EQ(Browser->VET->currentIndex(), Node("b"));
  ASSERT_EQ(QApplication::focusWidget(), Browser->FolderEdit);
  EXPECT_FALSE(Folder("b")->state().focused);
  EXPECT_EQ(Of(Browser->VET)->focusChild(), nullptr);
  EXPECT_TRUE(Notices::Of(QAccessible::Focus).empty());

  Browser->VET->setFocus();
  vltest::Settle();
  QTest::keyClick(Browser->VET, Qt::Key_Up);
  ASSERT_EQ(Browser->VET->currentIndex(), Node("a/two"));
  EXPECT_TRUE(Folder("a/two")->state().focused);
  EXPECT_EQ(Notices::Count(QAccessible::Focus, Folder("a/two")), 1);
}

TEST_F(FolderTreeAccessibilityTest, ATickIsToldForEveryFolderItChanges) {
  NEEDS_NOTICES();
  QAccessibleInterface* one = Folder("a/one");
  QAccessibleInterface* a = Folder("a");
  QAccessibleInterface* b = Folder("b");
  Browser->VET->setFocus();
  Browser->VET->setCurrentIndex(Node("a/one"));
  vltest::Settle();
  Notices notices;
  QTest::keyClick(Browser->VET, Qt::Key_Space);
  ASSERT_EQ(Shown("a/one"), Qt::Checked);
  EXPECT_EQ(Notices::Count(QAccessible::StateChanged, one), 1);
  const auto toldA = Notices::Of(QAccessible::StateChanged, a);
  ASSERT_EQ(toldA.size(), 1u) << "the folder above, now mixed";
  EXPECT_TRUE(toldA[0].Changed.checkStateMixed);
  EXPECT_TRUE(a->state().checkStateMixed);
  EXPECT_EQ(Notices::Count(QAccessible::StateChanged, b), 0);
}

TEST_F(FolderTreeAccessibilityTest, EnteringTheTreeTellsOfItsCurrentFolder) {
  NEEDS_NOTICES();
  Browser->VET->setCurrentIndex(Node("a/two"));
  Browser->FolderEdit->setFocus();
  vltest::Settle();
  Notices notices;
  Browser->VET->setFocus(Qt::TabFocusReason);
  // Heard after the tree itself, so that a screen reader ends on the folder.
  ASSERT_TRUE(
      QTest::qWaitFor([] { return Notices::Count(QAccessible::Focus, nullptr) >= 2; }, vltest::EventWaitMs));
  EXPECT_EQ(Notices::Of(QAccessible::Focus).back().Target, Folder("a/two"));
}

// ---- what the window tells beyond its lists

TEST_F(AccessibilityTest, ABoxTellsTwoCopiesOfOneNameApart) {
  auto w = Open();
  dupgridtest::AddGroup(*Finder, {TFileSpec{"/m/Live/", "song.mp3"},
                                  TFileSpec{"/m/Backup/", "song.mp3", 1000, 128, 200, fcsUnchecked, 0.5f}});
  w->DoAutoSelect2(TAutoSelectMode::KeepChecks);
  EXPECT_EQ(Cell(w->DupGrid, 1, CheckBoxColumn)->text(QAccessible::Description),
            QStringLiteral("Folder: /m/Backup/, Similarity: 50%, Group: 1"));
  EXPECT_NE(Cell(w->DupGrid, 0, CheckBoxColumn)->text(QAccessible::Description),
            Cell(w->DupGrid, 1, CheckBoxColumn)->text(QAccessible::Description));
  w->close();
}

// Tabbing into a list, a screen reader heard the list alone ("table Duplicates"); the row the user is
// on came only with an arrow key.
TEST_F(AccessibilityTest, EnteringAListTellsOfItsCurrentItem) {
  NEEDS_NOTICES();
  auto w = OpenWithResults();
  ASSERT_TRUE(vltest::Activate(*w));
  w->DupGrid->SelectOnly(2);
  TOptionsForm options(*w);
  QListWidget* types = options.FileTypesListBox;
  for (int page = 0; page < options.PageControl->count(); ++page)
    if (options.PageControl->widget(page)->isAncestorOf(types)) options.PageControl->setCurrentIndex(page);
  types->setCurrentRow(3);
  options.show();
  ASSERT_TRUE(vltest::Activate(options));
  for (const CellCase& c :
       {CellCase{"grid", w->DupGrid, 2, CheckBoxColumn}, CellCase{"folder list", w->FoldersGrid, 0, 0},
        CellCase{"file types", types, 3, 0}}) {
    SCOPED_TRACE(c.What);
    QWidget* before =
        c.View == types ? static_cast<QWidget*>(options.PageControl->tabBar()) : w->MoveToFolder;
    ASSERT_TRUE(vltest::Activate(*before->window()));
    // The folder list has no current row yet: the toolkit makes its first one current as the focus
    // comes in, and it is told after the list, not before.
    if (c.View == w->FoldersGrid)
      c.View->selectionModel()->clearCurrentIndex();
    else
      c.View->setCurrentIndex(c.View->model()->index(c.Row, c.Column));
    before->setFocus();
    vltest::Settle();
    Notices notices;
    c.View->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([] { return Notices::Count(QAccessible::Focus, nullptr) >= 2; },
                                vltest::EventWaitMs));
    const auto told = Notices::Of(QAccessible::Focus);
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(told.front().Target, Of(c.View)) << "the list itself first";
    QAccessibleInterface* current = Of(c.View)->focusChild();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(told.back().Target, current);
    EXPECT_EQ(Of(c.View)->indexOfChild(current), Of(c.View)->indexOfChild(Cell(c.View, c.Row, c.Column)));
  }
  options.reject();
  w->close();
}

// A dialog's list had no current entry until the focus came in: the toolkit made the first one current
// then and told of it before the list, so a screen reader said "AAC Files" before where it was. A
// list filled while its dialog is up (a target folder added) is no different.
TEST_F(AccessibilityTest, ADialogListIsToldBeforeItsCurrentEntryAsTheFocusComesIn) {
  NEEDS_NOTICES();
  auto w = Open();
  struct Case {
    const char* What;
    std::function<QDialog*()> Make;
    std::function<QListWidget*(QDialog*)> List;
    std::function<QWidget*(QDialog*)> Before;
  };
  TMainForm& m = *w;
  const Case cases[] = {
      {"file types", [&m] { return new TOptionsForm(m); },
       [](QDialog* d) { return static_cast<TOptionsForm*>(d)->FileTypesListBox; },
       [](QDialog* d) {
         return static_cast<QWidget*>(static_cast<TOptionsForm*>(d)->PageControl->tabBar());
       }},
      {"excluded extensions", [&m] { return new TExcludeForm(&m); },
       [](QDialog* d) { return static_cast<TExcludeForm*>(d)->ExtCheckListBox; },
       [](QDialog* d) { return static_cast<QWidget*>(static_cast<TExcludeForm*>(d)->DoNotMarkFileNames); }},
      {"filter extensions", [&m] { return new TFilterForm(m); },
       [](QDialog* d) { return static_cast<TFilterForm*>(d)->ExtCheckListBox; },
       [](QDialog* d) { return static_cast<QWidget*>(static_cast<TFilterForm*>(d)->ExtEdit); }},
      {"filter folders", [&m] { return new TFilterForm(m); },
       [](QDialog* d) { return static_cast<TFilterForm*>(d)->FoldersListBox; },
       [](QDialog* d) { return static_cast<QWidget*>(static_cast<TFilterForm*>(d)->ExtEdit); }},
      {"quick-check folders", [&m] { return new TQuickCheckForm(m); },
       [](QDialog* d) { return static_cast<TQuickCheckForm*>(d)->FoldersListBox; },
       [](QDialog* d) { return static_cast<QWidget*>(static_cast<TQuickCheckForm*>(d)->ExtEdit); }},
      {"compared targets", [&m] { return new TCompareFoldersForm(m); },
       [](QDialog* d) { return static_cast<TCompareFoldersForm*>(d)->TargetFolders; },
       [](QDialog* d) { return static_cast<QWidget*>(static_cast<TCompareFoldersForm*>(d)->SourceFolder); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::unique_ptr<QDialog> dialog(c.Make());
    QListWidget* list = c.List(dialog.get());
    if (auto* pages = dialog->findChild<QTabWidget*>())
      for (int page = 0; page < pages->count(); ++page)
        if (pages->widget(page)->isAncestorOf(list)) pages->setCurrentIndex(page);
    dialog->show();
    ASSERT_TRUE(vltest::Activate(*dialog));
    if (list->count() == 0) {
      new QListWidgetItem(QStringLiteral("/m/A/"), list);
      new QListWidgetItem(QStringLiteral("/m/B/"), list);
    }
    c.Before(dialog.get())->setFocus();
    vltest::Settle();
    ASSERT_NE(QApplication::focusWidget(), list);
    Notices notices;
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([] { return Notices::Count(QAccessible::Focus, nullptr) >= 2; },
                                vltest::EventWaitMs));
    vltest::Settle();
    const auto told = Notices::Of(QAccessible::Focus);
    EXPECT_EQ(told.front().Target, Of(list)) << told.front().Target->text(QAccessible::Name).toStdString();
    EXPECT_EQ(told.size(), 2u) << "the entry told once";
    EXPECT_EQ(told.back().Target->text(QAccessible::Name), list->item(0)->text());
    EXPECT_TRUE(list->selectedItems().isEmpty()) << "current, not selected";
    dialog->reject();
  }
  w->close();
}

// A dialog's list was told as focused the moment it showed: opening the excluded extensions, a
// screen reader said "*.aac" before the dialog, and turning the options to the file types by arrow
// key it said "AAC Files" while the focus stayed on the page tabs.
TEST_F(AccessibilityTest, AListThatShowsIsToldOnlyOnceTheFocusIsInIt) {
  NEEDS_NOTICES();
  auto w = Open();
  ASSERT_TRUE(vltest::Activate(*w));
  struct Case {
    const char* What;
    std::function<QDialog*()> Make;
    std::function<QListWidget*(QDialog*)> List;
    // Shows the list or fills it, the focus elsewhere unless the list is the dialog's first control.
    std::function<void(QDialog*, QListWidget*)> Show;
  };
  TMainForm& m = *w;
  const Case cases[] = {
      {"excluded extensions, focused as the dialog opens", [&m] { return new TExcludeForm(&m); },
       [](QDialog* d) { return static_cast<TExcludeForm*>(d)->ExtCheckListBox; },
       [](QDialog* d, QListWidget*) {
         d->show();
         ASSERT_TRUE(vltest::Activate(*d));
       }},
      {"file types, on a page turned from its tab", [&m] { return new TOptionsForm(m); },
       [](QDialog* d) { return static_cast<TOptionsForm*>(d)->FileTypesListBox; },
       [](QDialog* d, QListWidget* list) {
         QTabWidget* pages = static_cast<TOptionsForm*>(d)->PageControl;
         pages->setCurrentIndex(0);
         d->show();
         ASSERT_TRUE(vltest::Activate(*d));
         ASSERT_FALSE(list->isVisible());
         pages->tabBar()->setFocus(Qt::TabFocusReason);
         ASSERT_TRUE(QTest::qWaitFor([pages] { return pages->tabBar()->hasFocus(); }, vltest::EventWaitMs));
         for (int page = 0; page < pages->count(); ++page)
           if (pages->widget(page)->isAncestorOf(list)) pages->tabBar()->setCurrentIndex(page);
       }},
      {"compared targets, filled while the focus is on Add", [&m] { return new TCompareFoldersForm(m); },
       [](QDialog* d) { return static_cast<TCompareFoldersForm*>(d)->TargetFolders; },
       [](QDialog* d, QListWidget* list) {
         d->show();
         ASSERT_TRUE(vltest::Activate(*d));
         ASSERT_EQ(list->count(), 0);
         QWidget* add = static_cast<TCompareFoldersForm*>(d)->BrowseTarget;
         add->setFocus(Qt::TabFocusReason);
         ASSERT_TRUE(QTest::qWaitFor([add] { return add->hasFocus(); }, vltest::EventWaitMs));
         new QListWidgetItem(QStringLiteral("/m/A/"), list);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::unique_ptr<QDialog> dialog(c.Make());
    QListWidget* list = c.List(dialog.get());
    Notices notices;
    c.Show(dialog.get(), list);
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, vltest::EventWaitMs));
    vltest::Settle();
    bool listTold = false;
    for (const auto& told : Notices::Of(QAccessible::Focus)) {
      if (told.Target == Of(list)) {
        listTold = true;
      } else if (told.Target->parent() == Of(list)) {
        EXPECT_TRUE(listTold) << "entry told as focused before its list: "
                              << told.Target->text(QAccessible::Name).toStdString();
      }
    }
    EXPECT_TRUE(list->currentIndex().isValid()) << "the list still keeps a current entry for the focus";
    dialog->reject();
  }
  w->close();
}

// Tabbing into page tabs (the options open on them), a screen reader heard "Option pages" and not
// which page was up; the page came only with an arrow key.
TEST_F(AccessibilityTest, EnteringPageTabsTellsTheCurrentPage) {
  NEEDS_NOTICES();
  auto w = Open();
  const auto options = ShowOptions(*w);
  ASSERT_TRUE(vltest::Activate(*options));
  struct Case {
    QTabWidget* Pages;
    QWidget* Before;  // where the focus comes from, in the same window
  };
  for (const Case& c :
       {Case{options->PageControl, options->OKButton}, Case{w->BottomPageControl, w->MoveToFolder}}) {
    QTabWidget* pages = c.Pages;
    SCOPED_TRACE(pages->objectName().toStdString());
    ASSERT_TRUE(vltest::Activate(*pages->window()));
    pages->setCurrentIndex(pages->count() - 1);
    c.Before->setFocus();
    vltest::Settle();
    QTabBar* bar = pages->tabBar();
    ASSERT_FALSE(bar->hasFocus());
    Notices notices;
    bar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([] { return Notices::Count(QAccessible::Focus, nullptr) >= 2; },
                                vltest::EventWaitMs));
    vltest::Settle();
    const auto told = Notices::Of(QAccessible::Focus);
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(told.front().Target, Of(bar)) << "the tabs first";
    EXPECT_EQ(told.back().Target, Of(bar)->child(bar->currentIndex()));
    EXPECT_EQ(told.back().Target->text(QAccessible::Name), bar->tabText(bar->currentIndex()).remove(u'&'));
    if (pages->window() == options.get()) options->reject();
  }
  w->close();
}

// Ctrl+Tab hid the page holding the focus before it showed the next one: the focus went on to OK in
// between, and a screen reader heard "OK" (no longer focused) before the page's first control. From
// the process priority list, Ctrl+Tab moved to the next control instead of the next page.
TEST_F(AccessibilityTest, CtrlTabTurnsTheOptionPagesStraightToTheirFirstControl) {
  NEEDS_NOTICES();
  auto w = Open();
  const auto options = ShowOptions(*w);
  ASSERT_TRUE(vltest::Activate(*options));
  const struct {
    const char* What;
    QWidget* From;
    Qt::KeyboardModifiers Keys;
    int Page;  // turned to
    QWidget* To;
  } cases[] = {
      {"forward from a box", options->MinimizeToTray, Qt::ControlModifier, 1, options->FileTypesListBox},
      {"forward from the priority list", options->PriorityComboBox, Qt::ControlModifier, 1,
       options->FileTypesListBox},
      // A page comes back with the control it was left on.
      {"back from the file types", options->FileTypesListBox, Qt::ControlModifier | Qt::ShiftModifier, 0,
       options->PriorityComboBox},
  };
  // The control itself, or a part of it (a list's current entry).
  const auto within = [](QAccessibleInterface* Told, QWidget* Control) {
    for (QAccessibleInterface* i = Told; i; i = i->parent())
      if (i == Of(Control)) return true;
    return false;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    options->PageControl->setCurrentIndex(c.Page == 1 ? 0 : 1);
    c.From->setFocus(Qt::TabFocusReason);
    vltest::Settle();
    ASSERT_EQ(QApplication::focusWidget(), c.From);
    Notices notices;
    QTest::keyClick(c.From, c.Keys & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, c.Keys);
    vltest::Settle();
    EXPECT_EQ(options->PageControl->currentIndex(), c.Page);
    EXPECT_EQ(QApplication::focusWidget(), c.To)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : "nothing");
    for (const auto& told : Notices::Of(QAccessible::Focus))
      EXPECT_TRUE(within(told.Target, c.To))
          << "told: " << told.Target->text(QAccessible::Name).toStdString();
  }
  options->reject();
  w->close();
}

// The scan's words ("Scan finished.") were only painted: a screen reader found an unnamed filler
// holding the progress bar.
TEST_F(AccessibilityTest, TheStatusBarReadsItsTextAndTellsOfEveryChange) {
  NEEDS_NOTICES();
  auto w = Open();
  QAccessibleInterface* bar = Of(w->StatusBar);
  EXPECT_EQ(bar->role(), QAccessible::StatusBar);
  QAccessibleInterface* status = bar->child(0);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->role(), QAccessible::StaticText);
  EXPECT_EQ(bar->indexOfChild(status), 0);
  EXPECT_GE(bar->indexOfChild(Of(w->ProgressBar)), 0) << "the progress bar is still found on the bar";
  Notices notices;
  const auto told = [status] {
    QStringList names;
    for (const auto& notice : Notices::Of(QAccessible::NameChanged, status)) names << notice.Name;
    return names;
  };
  // Told once the window has settled: the end of a scan empties the text and puts it back at once,
  // and a screen reader said "Scan finished." twice.
  const QString before = w->StatusBar->Panel(0).Text;
  w->StatusBar->SetPanelText(0, QStringLiteral("Scan finished."));
  w->StatusBar->SetPanelText(0, before);
  w->StatusBar->SetPanelText(0, QStringLiteral("Preprocessing files...(6%)"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !told().isEmpty(); }, vltest::EventWaitMs));
  EXPECT_EQ(told(), QStringList{QStringLiteral("Preprocessing files...(6%)")});
  // The progress changes ten times a second: a burst is told once, as its last text.
  w->StatusBar->SetPanelText(0, QStringLiteral("Preprocessing files...(9%)"));
  w->StatusBar->SetPanelText(0, QStringLiteral("Scan finished."));
  ASSERT_TRUE(QTest::qWaitFor([&] { return told().size() == 2; }, vltest::EventWaitMs));
  EXPECT_EQ(told().value(1), QStringLiteral("Scan finished."));
  EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Scan finished."));
  EXPECT_EQ(Of(w->StatusBar)->child(1)->text(QAccessible::Name), QStringLiteral("Progress:"));
  w->close();
}

// A drop-down list read as its value alone ("Lower, combo box"): its caption is its label.
TEST_F(AccessibilityTest, EveryDropDownListIsLabelledByItsCaption) {
  auto w = Open();
  TOptionsForm options(*w);
  const struct {
    QWidget* Box;
    QString Caption;
  } cases[] = {{w->CompareMethod, QStringLiteral("Method:")},
               {w->DBComboBox, QStringLiteral("Cache:")},
               {w->AfterScan, QStringLiteral("After scan:")},
               {w->SimilaritySpinEdit, QStringLiteral("Similarity:")},
               {w->AutoCheckCombo, QStringLiteral("Autocheck files with:")},
               {options.PriorityComboBox, QStringLiteral("Process priority:")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption.toStdString());
    QStringList labels;
    for (const auto& [label, relation] : Of(c.Box)->relations(QAccessible::Label))
      labels << label->text(QAccessible::Name).trimmed();
    EXPECT_TRUE(labels.contains(c.Caption)) << labels.join(QLatin1Char('|')).toStdString();
    // The first label is the one a screen reader reads with the box.
    EXPECT_EQ(labels.value(0), c.Caption);
  }
  w->close();
}

// A key that picks an entry of a closed drop-down list (a letter, Ctrl+Tab) told of the entry in its
// hidden list as focused: a screen reader left the box for a list nobody sees.
TEST_F(AccessibilityTest, AKeyOnAClosedDropDownListLeavesTheFocusOnTheBox) {
  NEEDS_NOTICES();
  auto w = Open();
  TOptionsForm options(*w);
  options.show();
  ASSERT_TRUE(vltest::Activate(options));
  QComboBox* box = options.PriorityComboBox;
  box->setFocus(Qt::TabFocusReason);
  vltest::Settle();
  const int before = box->currentIndex();
  Notices notices;
  QTest::keyClick(box, Qt::Key_N);
  vltest::Settle();
  ASSERT_NE(box->currentIndex(), before) << "the letter picks Normal";
  for (const auto& told : Notices::Of(QAccessible::Focus))
    EXPECT_EQ(told.Target, Of(box)) << told.Target->text(QAccessible::Name).toStdString();
  options.reject();
  w->close();
}

TEST_F(AccessibilityTest, APanelHeaderSaysWhetherItsPanelIsOpen) {
  NEEDS_NOTICES();
  auto w = Open();
  for (TFlipPanel* panel : {w->FoldersPanel, w->ScanPanel}) {
    QAccessibleInterface* header = Of(panel->Header());
    SCOPED_TRACE(header->text(QAccessible::Name).toStdString());
    EXPECT_TRUE(header->state().expandable);
    EXPECT_TRUE(header->state().expanded);
    EXPECT_FALSE(header->state().collapsed);
    // Pressed while open, as the desktop's expanders say: the bus carries a change of "checked".
    EXPECT_TRUE(header->state().checked);
    Notices notices;
    QTest::keyClick(panel->Header(), Qt::Key_Space);
    ASSERT_FALSE(panel->Expanded());
    EXPECT_FALSE(header->state().expanded);
    EXPECT_TRUE(header->state().collapsed);
    EXPECT_FALSE(header->state().checked);
    const auto told = Notices::Of(QAccessible::StateChanged, header);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].Changed.expanded && told[0].Changed.collapsed && told[0].Changed.checked);
    QTest::keyClick(panel->Header(), Qt::Key_Space);
    EXPECT_TRUE(header->state().expanded);
    EXPECT_EQ(Notices::Count(QAccessible::StateChanged, header), 2);
  }
  w->close();
}

// The help viewer read as a "filler", and Tab from link to link inside it told nothing.
TEST_F(AccessibilityTest, TheHelpViewerIsAWindowThatTellsOfItsLinksAndClosesOnEsc) {
  NEEDS_NOTICES();
  auto w = Open();
  THelpForm help(w.get());
  help.ShowPage(QUrl(QString::fromLatin1(HomePageUrl)));
  ASSERT_TRUE(vltest::Activate(help));
  EXPECT_EQ(Of(&help)->role(), QAccessible::Window);
  help.Browser->setFocus();
  vltest::Settle();
  QStringList links;
  for (int i = 0; i < 2; ++i) {
    Notices notices;
    QTest::keyClick(help.Browser, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), help.Browser) << "Tab goes from link to link inside the page";
    const auto told = Notices::Of(QAccessible::Focus);
    ASSERT_EQ(told.size(), 1u);
    QAccessibleInterface* link = told[0].Target;
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), help.Browser->textCursor().selectedText().trimmed());
    EXPECT_TRUE(link->state().focused);
    EXPECT_EQ(link->parent(), Of(help.Browser));
    links << link->text(QAccessible::Name);
  }
  EXPECT_NE(links.value(0), links.value(1));
  QTest::keyClick(help.Browser, Qt::Key_Escape);
  EXPECT_FALSE(help.isVisible());
  w->close();
}

// Enter on a link showed its page and told a screen reader nothing of it but a change of text.
TEST_F(AccessibilityTest, FollowingAHelpLinkTellsOfTheNewPage) {
  NEEDS_NOTICES();
  auto w = Open();
  THelpForm help(w.get());
  help.ShowPage(QUrl(QString::fromLatin1(HomePageUrl)));
  ASSERT_TRUE(vltest::Activate(help));
  help.Browser->setFocus();
  vltest::Settle();
  QTest::keyClick(help.Browser, Qt::Key_Tab);
  ASSERT_TRUE(help.Browser->textCursor().hasSelection()) << "on the first link";
  const QUrl contents = help.Browser->source();
  Notices notices;
  QTest::keyClick(help.Browser, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return help.Browser->source() != contents; }, vltest::EventWaitMs));
  vltest::Settle();
  QAccessibleInterface* page = Of(help.Browser);
  EXPECT_EQ(page->text(QAccessible::Name), help.Browser->documentTitle());
  EXPECT_FALSE(help.Browser->documentTitle().isEmpty());
  EXPECT_GE(Notices::Count(QAccessible::NameChanged, page), 1);
  const auto focus = Notices::Of(QAccessible::Focus);
  ASSERT_FALSE(focus.empty()) << "the new page is told as where the user is";
  EXPECT_EQ(focus.back().Target, page);
  EXPECT_TRUE(page->state().focused);
  help.close();
  w->close();
}

// Every button of the tool bar says what it does when a screen reader asks for more than its caption.
TEST_F(AccessibilityTest, EveryToolBarButtonHasADescription) {
  auto w = Open();
  for (QToolButton* button : w->ToolBar->findChildren<QToolButton*>()) {
    if (!button->objectName().endsWith(QStringLiteral("ToolButton"))) continue;  // not the bar's own
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_FALSE(Of(button)->text(QAccessible::Description).isEmpty());
  }
  w->close();
}

// ---- Perform

namespace {

class PerformAccessibilityTest : public filetest::FileCommandsTest {};

}  // namespace

// A run of Perform filled its progress box for every file, hidden or not: a screen reader heard a
// name change per file from a box gone by the time it asked. The focus stays where the run began.
TEST_F(PerformAccessibilityTest, ARunTellsItsProgressSparingly) {
  NEEDS_NOTICES();
  TMainForm& w = OpenActive();
  const struct {
    const char* What;
    int Delay;
    int MostNames;  // name changes of the progress box
  } cases[] = {{"a short run, its box never shown", 60000, 0}, {"a run with its box up", 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const auto root = vltest::MakeTempDir("perform-told");
    Finder->Folders = {TFolderEntry{(root / "src").string() + "/", 0}};
    for (int i = 0; i < 40; ++i)
      filetest::ListGroup(
          root / "src", {{"a/" + std::to_string(i) + ".mp3", true}, {"keep/" + std::to_string(i) + ".mp3"}});
    w.DoAutoSelect2(TAutoSelectMode::KeepChecks);
    const int rows = w.DupGridRowCount();
    w.PerformProgressDelay = c.Delay;
    ASSERT_EQ(w.PerformActionComboBox->currentIndex(), static_cast<int>(paRecycle));
    ASSERT_TRUE(vltest::Activate(w));
    w.PerformActionButton->setFocus(Qt::TabFocusReason);
    vltest::Settle();
    {
      Notices notices;
      const vltest::CancelDialogs summary;  // were anything left undone
      QTest::keyClick(w.PerformActionButton, Qt::Key_Space);
      vltest::Settle();
      ASSERT_EQ(w.DupGridRowCount(), rows - 40) << "the checked files went to the trash";
      int fromBox = 0;
      for (const auto& told : Notices::Of(QAccessible::NameChanged))
        fromBox += told.Window == QStringLiteral("PerformProgress");
      EXPECT_LE(fromBox, c.MostNames);
      // The lock over the run turned the button's panel off, which took the focus from it; given
      // back at the end, a screen reader heard "Perform" once more.
      EXPECT_EQ(w.focusWidget(), w.PerformActionButton);
      for (const auto& told : Notices::Of(QAccessible::Focus))
        if (told.Window == w.objectName())
          ADD_FAILURE() << "the focus was told to move to "
                        << (told.Object ? told.Object->objectName().toStdString() : "a control gone since")
                        << " in " << told.Window.toStdString();
    }
  }
}

// ---- the focus while a project is saved

// The lock around a save turned the window off whole: no control kept the focus (the next Tab began
// again at New Project), and a screen reader heard the old control again without its focused state.
TEST_F(AccessibilityTest, SavingAProjectLeavesTheFocusWhereItWas) {
  NEEDS_NOTICES();
  auto w = OpenWithResults();
  const std::filesystem::path dir = vltest::MakeTempDir("save-focus");
  const struct {
    const char* What;
    QWidget* Focus;
    std::function<void()> Save;
  } cases[] = {
      {"Ctrl+S in the grid", w->DupGrid,
       [&] { QTest::keyClick(w->DupGrid, Qt::Key_S, Qt::ControlModifier); }},
      {"Space on the tool bar's Save Project", w->SaveToolButton,
       [&] { QTest::keyClick(w->SaveToolButton, Qt::Key_Space); }},
      {"Save As from the grid", w->DupGrid, [&] { w->ActionSaveAsProject->trigger(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Prompts->FileAnswers.push_back((dir / "p.vlpf").string());  // the first save asks for a name
    ASSERT_TRUE(vltest::Activate(*w));
    c.Focus->setFocus(Qt::TabFocusReason);
    vltest::Settle();
    ASSERT_EQ(QApplication::focusWidget(), c.Focus);
    {
      Notices notices;
      c.Save();
      vltest::Settle();
      ASSERT_FALSE(w->Project->Modified) << "saved";
      EXPECT_EQ(QApplication::focusWidget(), c.Focus);
      EXPECT_EQ(w->focusWidget(), c.Focus);
      for (const auto& told : Notices::Of(QAccessible::Focus))
        ADD_FAILURE() << "the focus was told to move to "
                      << told.Target->text(QAccessible::Name).toStdString();
    }
    w->UpdateCaption(true);
  }
  w->close();
}

// A file dialog that closes leaves no window active until the desktop activates the main window
// again: the lock around the save or the open took the focus from the grid then, and the window came
// back with none (the next Tab began again at New Project).
TEST_F(AccessibilityTest, AProjectChosenInItsFileDialogGivesTheFocusBack) {
  auto w = OpenWithResults();
  InstallPrompts(std::make_unique<QtPrompts>());
  const std::filesystem::path dir = vltest::MakeTempDir("dialog-focus");
  const struct {
    const char* What;
    QWidget* Focus;
    QAction* Command;
    std::filesystem::path File;
  } cases[] = {
      {"Save As from the grid", w->DupGrid, w->ActionSaveAsProject, dir / "a.vlpf"},
      {"Save As from the folder list", w->FoldersGrid, w->ActionSaveAsProject, dir / "b.vlpf"},
      {"Open from the grid", w->DupGrid, w->ActionOpenProject, dir / "a.vlpf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(vltest::Activate(*w));
    c.Focus->setFocus(Qt::TabFocusReason);
    vltest::Settle();
    ASSERT_EQ(QApplication::focusWidget(), c.Focus);
    bool chosen = false;
    vltest::WhenModal<QFileDialog>([&](QFileDialog* d) {
      d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
          ->setText(QString::fromStdString(c.File.string()));
      static_cast<QDialog*>(d)->accept();
      chosen = true;
    });
    c.Command->trigger();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(w->Project->FileName, c.File.string());
    EXPECT_EQ(w->focusWidget(), c.Focus)
        << "the control the window gives the focus to when it is active again";
    ASSERT_TRUE(vltest::Activate(*w));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == c.Focus; }, vltest::EventWaitMs));
  }
  w->close();
}

// ---- the focus while a scan starts

namespace {

class ScanFocusAccessibilityTest : public vltest::ScanWindowTest {};

// Calls Seen with every box of type T that shows while it lives, however briefly.
template <typename T>
class TShown : public QObject {
 public:
  explicit TShown(std::function<void(T*)> Seen) : FSeen(std::move(Seen)) { qApp->installEventFilter(this); }
  ~TShown() override { qApp->removeEventFilter(this); }
  int Count = 0;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (auto* box = qobject_cast<T*>(Watched); box && Event->type() == QEvent::Show) {
      ++Count;
      FSeen(box);
    }
    return false;
  }

 private:
  std::function<void(T*)> FSeen;
};

}  // namespace

// A screen reader tells every control the focus passes. A control going off at the start of a scan
// handed the focus down the tab chain: New Project and Options, both going off too, and on to the
// Folders header, where it stayed for the whole scan.
TEST_F(ScanFocusAccessibilityTest, AScanStartedByKeyKeepsTheFocusOnStop) {
  NEEDS_NOTICES();
  auto w = Open();
  ListFolders(*w, {vltest::MakeTempDir("nothing-to-scan")});
  const struct {
    const char* What;
    QWidget* Focus;
    std::function<void()> Start;
    QToolButton* Stop;
  } cases[] = {
      {"Space on the scan button", w->ScanButton, [&] { QTest::keyClick(w->ScanButton, Qt::Key_Space); },
       w->ScanButton},
      {"Space on the tool bar's button", w->StartScanToolButton,
       [&] { QTest::keyClick(w->StartScanToolButton, Qt::Key_Space); }, w->StartScanToolButton},
      {"a click while the folder list has the focus", w->FoldersGrid,
       [&] { QTest::mouseClick(w->ScanButton, Qt::LeftButton); }, w->ScanButton},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(vltest::Activate(*w));
    c.Focus->setFocus(Qt::TabFocusReason);
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), c.Focus);
    auto results = OnModal<QDialog>([](QDialog* d) { d->accept(); });
    {
      Notices notices;
      c.Start();
      ASSERT_NE(w->ScanThread, nullptr);
      EXPECT_EQ(QApplication::focusWidget(), c.Stop);
      EXPECT_EQ(c.Stop->text(), QStringLiteral("Stop Scan"));
      for (const auto& told : Notices::Of(QAccessible::Focus))
        EXPECT_EQ(told.Target, Of(c.Stop)) << told.Target->text(QAccessible::Name).toStdString();
      // Its description, its tooltip, changes with it, and is told: a reader kept "Start Scan".
      EXPECT_EQ(Of(c.Stop)->text(QAccessible::Description), QStringLiteral("Stop Scan"));
      EXPECT_GE(Notices::Count(QAccessible::DescriptionChanged, Of(c.Stop)), 1);
    }
    ASSERT_TRUE(WaitForScanEnd(*w));
    Settle();
  }
  w->close();
}

// The results box gave the focus back to the scan button as it closed, still "Stop Scan", and the end
// of the scan moved it on to the grid: a screen reader told of a Stop button after the scan had ended.
// A cancelled after-scan countdown did the same.
TEST_F(ScanFocusAccessibilityTest, TheBoxAtTheEndOfAScanGivesTheFocusBackToTheGrid) {
  NEEDS_NOTICES();
  auto w = Open();
  ListFolders(*w, {vltest::MakeTempDir("nothing-to-scan")});
  const struct {
    const char* What;
    TAfterScanAction AfterScan;
  } cases[] = {{"the results box", asDisplayResults}, {"a cancelled countdown", asSaveAndClose}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Settings->AfterScan = c.AfterScan;
    ASSERT_TRUE(vltest::Activate(*w));
    w->ScanButton->setFocus(Qt::TabFocusReason);
    Settle();
    std::optional<Notices> notices;
    QWidget* givenBackTo = nullptr;
    auto box = OnModal<QDialog>([&](QDialog* d) {
      givenBackTo = w->focusWidget();
      notices.emplace();
      if (auto* countdown = qobject_cast<TShutForm*>(d))
        countdown->CancelButton->click();
      else
        d->accept();
    });
    QTest::keyClick(w->ScanButton, Qt::Key_Space);
    ASSERT_TRUE(WaitForScanEnd(*w));
    ASSERT_TRUE(w->isVisible()) << "the countdown was cancelled";
    EXPECT_EQ(givenBackTo, w->DupGrid)
        << "the window's focus while the box is up, which its closing gives back";
    ASSERT_TRUE(vltest::Activate(*w));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::focusWidget() == w->DupGrid; }, vltest::EventWaitMs));
    Settle();
    const auto told = Notices::Of(QAccessible::Focus);
    ASSERT_FALSE(told.empty());
    for (const auto& focus : told)
      EXPECT_TRUE(focus.Target == Of(w->DupGrid) || focus.Target->parent() == Of(w->DupGrid))
          << focus.Target->text(QAccessible::Name).toStdString();
    notices.reset();
  }
  w->close();
}

// Esc during a scan asks whether to stop it. A scan that ended before the answer opened its results
// box or its countdown over the question, and closing that gave the focus to the stale question's Yes.
TEST_F(ScanFocusAccessibilityTest, TheEndOfAScanWithdrawsTheQuestionAboutStoppingIt) {
  auto w = Open();
  ListFolders(*w, {vltest::MakeTempDir("nothing-to-scan")});
  // Scripted boxes, but the question is the window's own: open until it is answered or withdrawn.
  class TAskingPrompts : public ScriptedPrompts {
   public:
    bool Confirm(const std::string& Text, void* Owner) override { return Asking.Confirm(Text, Owner); }
    void WithdrawQuestion() override { Asking.WithdrawQuestion(); }

   private:
    QtPrompts Asking;
  };
  InstallPrompts(std::make_unique<TAskingPrompts>());
  for (const TAfterScanAction afterScan : {asDisplayResults, asSaveAndClose}) {
    SCOPED_TRACE(static_cast<int>(afterScan));
    Settings->AfterScan = afterScan;
    ASSERT_TRUE(vltest::Activate(*w));
    w->ScanButton->setFocus(Qt::TabFocusReason);
    Settle();
    // The question may be withdrawn before it is ever the active window.
    QPointer<QMessageBox> question;
    TShown<QMessageBox> asking([&](QMessageBox* m) { question = m; });
    bool overTheQuestion = false, ended = false;
    const auto atTheEnd = [&](QDialog* d) {
      ended = true;
      overTheQuestion = question && question->isVisible();
      if (auto* countdown = qobject_cast<TShutForm*>(d))
        countdown->CancelButton->click();
      else
        d->accept();
      if (question) question->reject();  // a stale question would hold the test
    };
    auto end = afterScan == asDisplayResults ? OnModal<TResultForm>(atTheEnd) : OnModal<TShutForm>(atTheEnd);
    QTest::keyClick(w->ScanButton, Qt::Key_Space);
    ASSERT_NE(w->ScanThread, nullptr);
    // The scan's end reaches the window only through its events, which the question serves.
    QTest::keyClick(w->ScanButton, Qt::Key_Escape);
    ASSERT_TRUE(WaitForScanEnd(*w));
    EXPECT_EQ(asking.Count, 1) << "Esc asked whether to stop the scan";
    EXPECT_TRUE(ended) << "the results box or the countdown came";
    EXPECT_FALSE(overTheQuestion) << "the question about stopping stayed open under the end of the scan";
    EXPECT_EQ(w->StatusBar->Panel(0).Text, QStringLiteral("Scan finished."));
    ASSERT_TRUE(vltest::Activate(*w));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QApplication::focusWidget() == w->DupGrid; }, vltest::EventWaitMs));
  }
  w->close();
}
