// The scan's folder list: each folder once, drops taken as copies, nothing added while a scan runs,
// removal, header hints, flag boxes and the last folder remembered.
#include <unistd.h>

#include <QAction>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QUrl>

#include "WindowTestSupport.h"
#include "engine/results/DFinder.h"
#include "engine/settings/SettingsUnit.h"
#include "ui/dialogs/BrowseForFolderUnit.h"
#include "ui/widgets/FolderTree.h"
#include "ui/widgets/PathText.h"

namespace fs = std::filesystem;
using namespace vltest;

namespace {

// Folders a to e fill the list, keep and keep2 test exact matching of names that share a start,
// and song.mp3 is a file for drops that are not folders.
class FolderListTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Dir = MakeTempDir("folders");
    for (const char* sub : {"a", "b", "c", "d", "e", "keep", "keep2"}) fs::create_directories(Dir / sub);
    WriteFile(Dir / "song.mp3", "x");
  }
  // Paths given to the window have no trailing slash; the engine stores each with one, hence the +
  // "/" in expectations.
  std::string Path(const std::string& sub) const { return (Dir / sub).string(); }
  static std::vector<std::string> Listed() {
    std::vector<std::string> paths;
    for (const auto& f : Finder->Folders) paths.push_back(f.Path);
    return paths;
  }
  // Reads the grid's third column back into paths, so tests can check the grid shows the engine's
  // list in the same order.
  static std::vector<std::string> Shown(TMainForm& w) {
    std::vector<std::string> paths;
    for (int row = 0; row < w.FoldersGridModel->rowCount(); ++row)
      paths.push_back(TextToPath(w.FoldersGridModel->item(row, 2)->text()));
    return paths;
  }
  static std::vector<int> SelectedRows(TMainForm& w) {
    std::vector<int> rows;
    for (const QModelIndex& i : w.FoldersGrid->selectionModel()->selectedRows()) rows.push_back(i.row());
    return rows;
  }
  void Drop(TMainForm& w, const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (const auto& p : paths) urls << QUrl::fromLocalFile(PathToText(p));
    DropUrls(w, urls);
  }
  // As a file manager drops, offering copy, move and link; Shift held proposes the move. Returns the
  // action the window took.
  Qt::DropAction DropUrls(TMainForm& w, const QList<QUrl>& urls, Qt::KeyboardModifiers keys = {}) {
    QMimeData data;
    data.setUrls(urls);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    // The enter event decides whether the window takes the drop at all; its acceptance is kept,
    // and the drop is sent either way so a refused drop can be seen to add nothing.
    QDragEnterEvent enter(QPoint(10, 10), offered, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(&w, &enter);
    LastDropAccepted = enter.isAccepted();
    QDropEvent drop(QPointF(10, 10), offered, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(&w, &drop);
    Settle();
    // The action the window set when it accepted, otherwise IgnoreAction.
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
  }

  fs::path Dir;
  bool LastDropAccepted = false;
};

TEST_F(FolderListTest, AFolderIsListedOnceAndComparedExactlyOnWholeComponents) {
  auto w = Open();
  // All cases run on one window with keep on row 0 and a on row 1.
  w->AddFolderToList(Path("keep"));
  w->AddFolderToList(Path("a"));
  const struct {
    const char* Name;
    std::string Added;
    int Row;  // the row it lands on
    bool IsNew;
  } cases[] = {
      {"same path", Path("keep"), 0, false},
      {"trailing slash and doubled slash", Dir.string() + "//keep/", 0, false},
      {"dot component", Dir.string() + "/./a", 1, false},
      {"other case", Path("KEEP"), 2, true},
      {"longer name", Path("keep2"), 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Cleared so the selection afterwards shows only what this add did: an existing row is
    // selected, a new one is not.
    w->FoldersGrid->clearSelection();
    const std::size_t before = Finder->Folders.size();
    // Trailing or doubled slashes and a . component name rows already there; KEEP differs in case
    // and keep2 only shares a start, so both are appended, at rows 2 and 3.
    EXPECT_EQ(w->AddFolderToList(c.Added), c.Row);
    EXPECT_EQ(Finder->Folders.size(), before + (c.IsNew ? 1 : 0));
    EXPECT_EQ(SelectedRows(*w), c.IsNew ? std::vector<int>{} : std::vector<int>{c.Row});
  }
  EXPECT_EQ(Shown(*w), Listed());
  EXPECT_EQ(Listed()[0], Path("keep") + "/");
  // The title's " *" marks the list as changed.
  EXPECT_TRUE(w->windowTitle().endsWith(" *"));
}

// A name with a line break showed only up to the break ("…/new"); the break shows as a mark, the
// whole path in one line, and the listed bytes stay as they are.
TEST_F(FolderListTest, ALineBreakInANameShowsAsAMarkAndTheBytesStay) {
  auto w = Open();
  for (const std::string name : {"new\nline", "cr\rhere"}) {
    fs::create_directories(Dir / name);
    w->AddFolderToList(Path(name));
  }
  ASSERT_EQ(Listed(), (std::vector<std::string>{Path("new\nline") + "/", Path("cr\rhere") + "/"}));
  const QStandardItem* lf = w->FoldersGridModel->item(0, 2);
  const QStandardItem* cr = w->FoldersGridModel->item(1, 2);
  // Line feed and carriage return both show as the same mark, and the path keeps its trailing
  // slash.
  EXPECT_EQ(lf->text(), PathToText(Dir.string()) + QStringLiteral("/new\u23CEline/"));
  EXPECT_EQ(cr->text(), PathToText(Dir.string()) + QStringLiteral("/cr\u23CEhere/"));
  EXPECT_TRUE(lf->toolTip().startsWith(PathToText(Path("new\nline"))))
      << "the tooltip holds the name as it is";
}

TEST_F(FolderListTest, DropsAddTheFoldersInOrderAndSayWhatWasNotAFolder) {
  auto w = Open();
  Settings->LastFolder = "/nowhere/";
  // The file and the second b are not added, and the order of the drop is kept.
  Drop(*w, {Path("b"), Path("song.mp3"), Path("a"), Path("b")});
  EXPECT_TRUE(LastDropAccepted);
  EXPECT_EQ(Listed(), (std::vector<std::string>{Path("b") + "/", Path("a") + "/"}));
  EXPECT_EQ(Shown(*w), Listed());
  // The one error names the file, after a CR LF line break.
  EXPECT_EQ(Errors(), std::vector<std::string>{"Only folders can be added to the list. Not added:\r\n" +
                                               Path("song.mp3")});
  // A drop does not change the remembered last folder.
  EXPECT_EQ(Settings->LastFolder, "/nowhere/");
}

TEST_F(FolderListTest, ADropIsTakenAsACopyEvenWhenTheFileManagerProposesAMove) {
  // A move accepted would let the file manager delete the folder the user only wanted listed.
  auto w = Open();
  const QList<QUrl> urls = {QUrl::fromLocalFile(PathToText(Path("a")))};
  {
    // This event is built only to confirm that Shift, with copy and move offered, makes Qt propose
    // a move, so the drop below really proposes one.
    QMimeData data;
    const QDropEvent proposal(QPointF(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::ShiftModifier);
    ASSERT_EQ(proposal.proposedAction(), Qt::MoveAction);
  }
  EXPECT_EQ(DropUrls(*w, urls, Qt::ShiftModifier), Qt::CopyAction);
  EXPECT_TRUE(LastDropAccepted);
  EXPECT_EQ(Listed(), std::vector<std::string>{Path("a") + "/"});
}

// A file manager names a dropped folder by its address: "file:///path", or "file://localhost/path",
// which is the same folder; a name that is not UTF-8 comes percent-encoded, byte for byte.
TEST_F(FolderListTest, ADroppedFolderIsTakenByItsAddressWithTheBytesOfItsName) {
  const std::string odd = Path("odd\xff\xfe name");
  fs::create_directories(odd);
  // The address is the encoded directory path with the name appended byte by byte, its space as
  // %20; the name's two high bytes are not valid UTF-8.
  const QByteArray path =
      QUrl::fromLocalFile(PathToText(Dir.string())).path(QUrl::FullyEncoded).toUtf8() + "/odd%FF%FE%20name";
  char host[256] = {};
  // The host name, in capitals, must count as this machine; the buffer is zero-filled and one byte
  // short so the name always ends in a null.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  const QByteArray elsewhere = "file://elsewhere" + path;
  const struct {
    const char* Name;
    QByteArray Address;
    bool Listed;
  } cases[] = {
      {"no host", "file://" + path, true},
      {"the local host", "file://localhost" + path, true},
      {"the local host in capitals", "file://LOCALHOST" + path, true},
      {"this machine by its name", "file://" + QByteArray(host).toUpper() + path, true},
      {"another machine", elsewhere, false},
  };
  auto w = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The engine list, the grid and the recorded boxes are reset so each case starts empty.
    Finder->Folders.clear();
    w->RebuildFoldersGrid();
    Prompts->Calls.clear();
    DropUrls(*w, {QUrl::fromEncoded(c.Address)});
    EXPECT_EQ(Listed(), c.Listed ? std::vector<std::string>{odd + "/"} : std::vector<std::string>{});
    // An error box appears exactly when the folder is not listed.
    EXPECT_EQ(Errors().empty(), c.Listed);
  }
  // Another machine's folder is a folder: the box says why it was not added, and which.
  ASSERT_EQ(Errors().size(), 1u);
  // Only the last case was refused, and the calls were cleared before it, so one error remains.
  EXPECT_EQ(Errors().front(), "Folders of another computer cannot be added to the list. Not added:\r\n" +
                                  QUrl::fromEncoded(elsewhere).toDisplayString().toStdString());
}

// No name holds a "/" or a null character: an address that encodes one names no file, and is
// refused with the reason rather than taken for the folder its decoded text would name.
TEST_F(FolderListTest, AnAddressWithAnEncodedSlashOrNullIsRefused) {
  // tree/files exists, so an address that took %2F for a slash would find a real folder; %00 tests
  // a null in the name.
  fs::create_directories(Dir / "tree" / "files");
  const QByteArray base =
      "file://" + QUrl::fromLocalFile(PathToText(Dir.string())).path(QUrl::FullyEncoded).toUtf8();
  const QByteArray cases[] = {base + "/tree%2Ffiles", base + "/tree%2ffiles", base + "/tree%00",
                              base + "/tree%00/files"};
  auto w = Open();
  for (const QByteArray& address : cases) {
    SCOPED_TRACE(address.toStdString());
    Finder->Folders.clear();
    w->RebuildFoldersGrid();
    Prompts->Calls.clear();
    const QUrl url = QUrl::fromEncoded(address);
    // A good folder dropped beside the refused address is still added, and the error names only
    // the refused one.
    DropUrls(*w, {url, QUrl::fromLocalFile(PathToText(Path("a")))});
    EXPECT_EQ(Listed(), std::vector<std::string>{Path("a") + "/"});
    EXPECT_EQ(Errors(), std::vector<std::string>{"These addresses name no file: a name cannot contain \"/\" "
                                                 "or a null character. Not added:\r\n" +
                                                 url.toDisplayString().toStdString()});
  }
}

// With "Scan subfolders" off a folder does not hold the folders inside it, so a nested folder added
// by any road stays listed on its own.
TEST_F(FolderListTest, NestedFoldersStayListedWhenSubfoldersAreNotScanned) {
  fs::create_directories(Dir / "a" / "inner");
  auto w = Open();
  for (const bool recurse : {false, true}) {
    SCOPED_TRACE(recurse);
    Finder->Folders.clear();
    w->RebuildFoldersGrid();
    Settings->Recurse = recurse;
    // The browser is answered when it opens: a/inner is ticked first, then a.
    WhenModal<TBrowseForFoldersForm>([&](TBrowseForFoldersForm* b) {
      b->Checks->SetChecked(Path("a/inner"), true);
      b->Checks->SetChecked(Path("a"), true);
      b->OKButton->click();
    });
    w->AddFolderButton->click();
    const std::vector<std::string> outer{Path("a") + "/"}, both{Path("a") + "/", Path("a/inner") + "/"};
    // With subfolders scanned, a/inner lies inside a and only a is added; without, both stay.
    EXPECT_EQ(Listed(), recurse ? outer : both);
    Drop(*w, {Path("a/inner")});
    // A drop of a/inner adds it in both settings, so with subfolders scanned the list holds a and
    // a/inner too.
    EXPECT_EQ(Listed(), both);
  }
}

TEST_F(FolderListTest, NothingIsAddedWhileAScanRuns) {
  auto w = Open();
  w->AddFolderToList(Path("a"));
  w->ActionStartScan->setEnabled(false);  // as while a scan runs
  Drop(*w, {Path("b")});
  // The window refuses the drop already at the enter event.
  EXPECT_FALSE(LastDropAccepted);
  w->AddFolderButton->click();  // no browser opens
  w->FoldersGrid->selectRow(0);
  w->RemoveFolderButton->click();
  // Neither Add nor Remove changed anything: a is still the only folder.
  EXPECT_EQ(Listed(), std::vector<std::string>{Path("a") + "/"});
  EXPECT_EQ(w->FoldersGridModel->rowCount(), 1);
  w->ActionStartScan->setEnabled(true);
}

TEST_F(FolderListTest, RemovingMarksTheRowThatTakesTheLowestPlace) {
  const struct {
    const char* Name;
    int Rows;
    std::vector<int> Removed;
    std::vector<int> Selected;
  } cases[] = {
      {"the only row", 1, {0}, {}},
      {"two in the middle", 5, {2, 3}, {2}},
      {"the last row", 5, {4}, {3}},
  };
  const char* const names[] = {"a", "b", "c", "d", "e"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh window per case, with the first Rows names listed in order.
    auto w = Open();
    for (int i = 0; i < c.Rows; ++i) w->AddFolderToList(Path(names[i]));
    w->FoldersGrid->clearSelection();
    for (int row : c.Removed)
      w->FoldersGrid->selectionModel()->select(w->FoldersGridModel->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->FoldersGrid->setFocus();
    // Delete removes every selected row at once.
    QTest::keyClick(w->FoldersGrid, Qt::Key_Delete);
    // Removing rows 2 and 3 of a to e leaves a, b, e, and e, which took row 2, is selected;
    // removing the last of five selects row 3, the new last; removing the only row selects
    // nothing.
    EXPECT_EQ(SelectedRows(*w), c.Selected);
    EXPECT_EQ(Finder->Folders.size(), static_cast<std::size_t>(c.Rows) - c.Removed.size());
    EXPECT_EQ(Shown(*w), Listed());
    if (c.Rows == 5 && c.Removed.size() == 2) {
      EXPECT_EQ(Listed()[2], Path("e") + "/");
    }
  }
}

TEST_F(FolderListTest, HeaderHintsShowTheirLinesAsLines) {
  auto w = Open();
  const auto hint = [&](int column) {
    return w->FoldersGridModel->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString();
  };
  // Hints split lines with \n alone, never \r, so they show as separate lines.
  EXPECT_EQ(hint(0),
            "Exclude from \"Auto-check\"\nItems in this folder will not be marked\nwhen \"Auto-check\" "
            "feature is used.");
  EXPECT_TRUE(hint(1).startsWith("Disable \"Self-scan\"\n"));
  EXPECT_FALSE(hint(1).contains('\r'));
  EXPECT_EQ(hint(2), "List of folders to be scanned.");
}

TEST_F(FolderListTest, FlagBoxesAndHeaderClicksSetTheFoldersBits) {
  auto w = Open();
  for (const char* sub : {"a", "b", "c"}) w->AddFolderToList(Path(sub));
  const auto flags = [] {
    std::vector<std::uint32_t> f;
    for (const auto& folder : Finder->Folders) f.push_back(folder.Flags);
    return f;
  };
  const auto tick = [&](int row, int column) {
    w->FoldersGrid->setFocus();
    w->FoldersGrid->setCurrentIndex(w->FoldersGridModel->index(row, column));
    QTest::keyClick(w->FoldersGrid, Qt::Key_Space);
  };
  tick(1, 1);
  // Space on a cell toggles its flag; column 0 sets bit 1 and column 1 sets bit 2, as the values
  // show.
  EXPECT_EQ(flags(), (std::vector<std::uint32_t>{0, 2, 0}));
  tick(0, 0);
  tick(2, 0);
  QHeaderView* header = w->FoldersGrid->horizontalHeader();
  ClickHeader(header, 0);  // ticked, unticked, ticked: all become ticked
  // Row 1 already held bit 2, so after the header click it holds 3.
  EXPECT_EQ(flags(), (std::vector<std::uint32_t>{1, 3, 1}));
  // The header click leaves no current cell.
  EXPECT_FALSE(w->FoldersGrid->currentIndex().isValid());
  ClickHeader(header, 0);  // all ticked: all cleared
  EXPECT_EQ(flags(), (std::vector<std::uint32_t>{0, 2, 0}));
  tick(2, 1);  // column 1 ticked on every row but the first
  ClickHeader(header, 1);
  // Column 1 was mixed, with rows 1 and 2 ticked, so the click ticks row 0 as well.
  EXPECT_EQ(flags(), (std::vector<std::uint32_t>{2, 2, 2}));
  ClickHeader(header, 2);  // the folder column does nothing
  EXPECT_EQ(flags(), (std::vector<std::uint32_t>{2, 2, 2}));
  // The grid's boxes in column 1 agree with the bits.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(w->FoldersGridModel->item(row, 1)->checkState(), Qt::Checked);
}

TEST_F(FolderListTest, AddStartsWhereTheUserLastWasAndRemembersTheLastFolder) {
  auto w = Open();
  const auto browseFrom = [&](const std::function<void(TBrowseForFoldersForm*)>& then) {
    std::string start;
    WhenModal<TBrowseForFoldersForm>([&](TBrowseForFoldersForm* b) {
      start = TextToPath(b->FolderEdit->text());
      then(b);
    });
    w->AddFolderButton->click();
    return start;
  };
  const auto cancel = [](TBrowseForFoldersForm* b) { b->CancelButton->click(); };
  Settings->LastFolder = Path("gone") + "/";
  // A remembered folder that no longer exists gives no start when nothing is listed, and
  // cancelling leaves it remembered.
  EXPECT_EQ(browseFrom(cancel), "");  // nothing listed, remembered folder gone: no start
  EXPECT_EQ(Settings->LastFolder, Path("gone") + "/");
  w->AddFolderToList(Path("c"));
  // With c listed and the remembered folder still gone, the browser starts at c.
  EXPECT_EQ(browseFrom(cancel), Path("c"));
  Settings->LastFolder = Path("a") + "/";
  // Once the remembered folder a exists it wins over the listed c.
  EXPECT_EQ(browseFrom([&](TBrowseForFoldersForm* b) {
              b->Checks->SetChecked(Path("d"), true);
              b->Checks->SetChecked(Path("b"), true);
              b->OKButton->click();
            }),
            Path("a"));
  // d and b are ticked in that order yet added as b then d, after c.
  EXPECT_EQ(Listed(), (std::vector<std::string>{Path("c") + "/", Path("b") + "/", Path("d") + "/"}));
  // The remembered folder becomes the last one added, d.
  EXPECT_EQ(Settings->LastFolder, Path("d") + "/");
}

}  // namespace
