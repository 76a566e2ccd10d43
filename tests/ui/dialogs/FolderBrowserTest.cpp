// The folder browser: ticked or selected folders given on OK, ticks through the tree, typed paths,
// the roots offered, and its remembered size.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <cstring>

#include "WindowTestSupport.h"
#include "engine/base/Desktop.h"
#include "engine/base/KVGlobals.h"
#include "platform/KnownFolders.h"
#include "platform/RegistryHive.h"
#include "ui/dialogs/BrowseForFolderUnit.h"
#include "ui/widgets/FolderTree.h"
#include "ui/widgets/PathText.h"
#include "ui/widgets/QtPrompts.h"
#include "ui/widgets/SizeGrip.h"
#include "ui/widgets/WindowPlacement.h"

namespace fs = std::filesystem;
using namespace vltest;

namespace {

class FolderBrowserTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A folder beside the tree, so that ticking the whole tree never ticks the folder above it.
    const fs::path base = MakeTempDir("browse");
    fs::create_directories(base / "beside");
    Dir = base / "tree";
    for (const char* sub : {"c", "a", "B", "a/one", "a/two", ".hidden", "caf\xE9"})
      fs::create_directories(Dir / sub);
    fs::create_directory_symlink(Dir / "a", Dir / "a-link");
    WriteFile(Dir / "a" / "song.mp3", "x");
  }
  std::string Path(const std::string& sub) const { return sub.empty() ? Dir.string() : (Dir / sub).string(); }
  QModelIndex Node(TBrowseForFoldersForm& b, const std::string& sub) const {
    return b.Checks->mapFromSource(b.Roots->IndexOfPath(Path(sub)));
  }
  static void Tick(TBrowseForFoldersForm& b, const QModelIndex& node, bool on) {
    ASSERT_TRUE(node.isValid());
    b.Checks->setData(node, on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
  }
  static Qt::CheckState Shown(TBrowseForFoldersForm& b, const QModelIndex& node) {
    return b.Checks->data(node, Qt::CheckStateRole).value<Qt::CheckState>();
  }

  fs::path Dir;
};

TEST_F(FolderBrowserTest, OkGivesTheOuterTickedFoldersSortedOrTheSelectedOne) {
  const struct {
    const char* Name;
    std::vector<std::pair<std::string, bool>> Ticks;  // in order: folder, ticked or unticked
    std::vector<std::string> Expected;
  } cases[] = {
      {"three siblings", {{"c", true}, {"a", true}, {"B", true}}, {"a", "B", "c"}},
      {"folder and its subfolder", {{"a/one", true}, {"a", true}}, {"a"}},
      {"subfolder under a ticked folder", {{"a", true}, {"a/two", true}}, {"a"}},
      // The folder shows ticked, but its own files (a/song.mp3) were never chosen.
      {"every subfolder ticked", {{"a/one", true}, {"a/two", true}}, {"a/one", "a/two"}},
      {"one subfolder unticked below a ticked folder", {{"a", true}, {"a/one", false}}, {"a/two"}},
      // A folder ticked again is ticked as before: the folders above it that the first tick chose
      // give their own files again.
      {"a subfolder unticked and ticked again", {{"a", true}, {"a/one", false}, {"a/one", true}}, {"a"}},
      {"a deeper folder unticked and ticked again", {{"", true}, {"a/one", false}, {"a/one", true}}, {""}},
      {"a sibling unticked and ticked again", {{"", true}, {"c", false}, {"c", true}}, {""}},
      {"the folder between ticked over the unticked one", {{"", true}, {"a/one", false}, {"a", true}}, {""}},
      {"two folders unticked, one ticked again",
       {{"", true}, {"a/one", false}, {"B", false}, {"a/one", true}},
       {".hidden", "a", "c", "caf\xE9"}},
      {"two folders unticked, both ticked again",
       {{"", true}, {"a/one", false}, {"B", false}, {"a/one", true}, {"B", true}},
       {""}},
      {"two sibling folders unticked, one ticked again",
       {{"", true}, {"a/one", false}, {"a/two", false}, {"a/one", true}},
       {".hidden", "a/one", "B", "c", "caf\xE9"}},
      // The unticked folder itself is not ticked again, only what lies in it: its files stay out,
      // and so do those of the folder above it.
      {"a folder unticked and its subfolders ticked",
       {{"", true}, {"a", false}, {"a/one", true}, {"a/two", true}},
       {".hidden", "a/one", "a/two", "B", "c", "caf\xE9"}},
      {"a ticked link's folder unticked and ticked again",
       {{"a-link", true}, {"a/one", false}, {"a/one", true}},
       {"a-link"}},
      {"unticked through a link, ticked again by the folder's own path",
       {{"", true}, {"a-link/one", false}, {"a/one", true}},
       {""}},
      {"a folder and a link to it", {{"a", true}, {"a-link", true}}, {"a"}},
      {"a link and the folder it leads to", {{"a-link", true}, {"a", true}}, {"a-link"}},
      {"a folder inside a link that is ticked", {{"a-link", true}, {"a/one", true}}, {"a-link"}},
      {"a ticked link's folder unticked by its own path", {{"a-link", true}, {"a/one", false}}, {"a/two"}},
      {"a name that is not UTF-8", {{"caf\xE9", true}}, {"caf\xE9"}},
      {"nothing ticked: the selected folder", {}, {"c"}},
  };
  // Ticked on the open tree, or by path with the folders never opened.
  for (const bool open : {true, false})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (open ? ", tree open" : ", tree closed"));
      TBrowseForFoldersForm browser;
      browser.SetStartFolder(Path("c"));
      for (const auto& [sub, on] : c.Ticks)
        if (open)
          Tick(browser, Node(browser, sub), on);
        else
          browser.Checks->SetChecked(Path(sub), on);
      browser.show();
      browser.OKButton->click();
      EXPECT_EQ(browser.result(), QDialog::Accepted);
      std::vector<std::string> expected;
      for (const auto& sub : c.Expected) expected.push_back(Path(sub));
      EXPECT_EQ(browser.GetFolders(), expected);
    }
}

// Unticking a folder reached through a link elsewhere in a ticked tree leaves the folder it leads to
// out, and keeps everything beside it chosen: the folder holding it gives its other subfolders (its
// own files go, as with any untick below a tick). A link that leads back up does not walk the tree
// again and again.
TEST_F(FolderBrowserTest, UntickingAFolderThroughALinkKeepsWhatLiesBesideIt) {
  const fs::path top = MakeTempDir("browse-links") / "top";
  for (const char* sub : {"a/one", "a/two", "c"}) fs::create_directories(top / sub);
  fs::create_directory_symlink(top / "a" / "two", top / "two-link");
  fs::create_directory_symlink(top, top / "a" / "back");
  const struct {
    const char* Name;
    const char* Unticked;
    std::vector<std::string> Expected;
  } cases[] = {
      {"a link to a folder deeper in the tree", "two-link", {"a/one", "c"}},
      {"the folder itself, with a link back up beside it", "a/two", {"a/one", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFolderRootsModel roots;
    roots.AddRoot(top.string(), QStringLiteral("top"));
    TFolderCheckModel checks;
    checks.setSourceModel(&roots);
    checks.SetChecked(top.string(), true, top.string());
    checks.SetChecked((top / c.Unticked).string(), false, top.string());
    std::vector<std::string> expected;
    for (const std::string& sub : c.Expected) expected.push_back((top / sub).string());
    EXPECT_EQ(checks.CheckedFolders(), expected);
    EXPECT_EQ(checks.State((top / "a/two").string()), Qt::Unchecked);
    EXPECT_EQ(checks.State((top / "a/one").string()), Qt::Checked);
  }
}

// A folder unticked through a link inside a ticked folder, and ticked again where it lies outside
// that folder, is the same folder ticked again: the ticked folder is whole again, its own files too.
TEST_F(FolderBrowserTest, AFolderTickedAgainWhereALinkLeadsIsTickedAgain) {
  const fs::path base = MakeTempDir("browse-out");
  for (const char* sub : {"top/a", "elsewhere/deep"}) fs::create_directories(base / sub);
  fs::create_directory_symlink(base / "elsewhere", base / "top" / "out-link");
  const struct {
    const char* Unticked;
    const char* TickedAgain;
    std::vector<std::string> Expected;
  } cases[] = {
      {"top/out-link", "elsewhere", {"elsewhere", "top"}},
      {"top/out-link/deep", "elsewhere/deep", {"elsewhere/deep", "top"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Unticked);
    TFolderRootsModel roots;
    roots.AddRoot(base.string(), QStringLiteral("base"));
    TFolderCheckModel checks;
    checks.setSourceModel(&roots);
    const auto path = [&base](const std::string& sub) { return (base / sub).string(); };
    checks.SetChecked(path("top"), true, base.string());
    checks.SetChecked(path(c.Unticked), false, base.string());
    EXPECT_EQ(checks.State(path("top")), Qt::PartiallyChecked);
    checks.SetChecked(path(c.TickedAgain), true, base.string());
    std::vector<std::string> expected;
    for (const std::string& sub : c.Expected) expected.push_back(path(sub));
    EXPECT_EQ(checks.CheckedFolders(), expected);
    EXPECT_EQ(checks.State(path("top")), Qt::Checked);
    EXPECT_EQ(checks.State(path(c.Unticked)), Qt::Checked);
  }
}

TEST_F(FolderBrowserTest, TicksFollowTheTreeUpAndDown) {
  TBrowseForFoldersForm browser;
  browser.SetStartFolder(Path("a"));
  Tick(browser, Node(browser, "a"), true);
  EXPECT_EQ(Shown(browser, Node(browser, "a/one")), Qt::Checked);
  EXPECT_EQ(Shown(browser, Node(browser, "")), Qt::PartiallyChecked);
  // The same folder reached through a link is ticked with it, and so is what lies inside it.
  EXPECT_EQ(Shown(browser, Node(browser, "a-link")), Qt::Checked);
  EXPECT_EQ(Shown(browser, Node(browser, "a-link/two")), Qt::Checked);
  Tick(browser, Node(browser, "a/one"), false);
  EXPECT_EQ(Shown(browser, Node(browser, "a")), Qt::PartiallyChecked);
  EXPECT_EQ(Shown(browser, Node(browser, "a-link")), Qt::PartiallyChecked);
  EXPECT_EQ(Shown(browser, Node(browser, "a-link/one")), Qt::Unchecked);
  EXPECT_EQ(Shown(browser, Node(browser, "a/two")), Qt::Checked);
  Tick(browser, Node(browser, "a/one"), true);
  EXPECT_EQ(Shown(browser, Node(browser, "a")), Qt::Checked);
  Tick(browser, Node(browser, "a-link/two"), false);
  EXPECT_EQ(Shown(browser, Node(browser, "a/two")), Qt::Unchecked);
  Tick(browser, Node(browser, "a/one"), false);
  EXPECT_EQ(Shown(browser, Node(browser, "a")), Qt::Unchecked);
  EXPECT_FALSE(browser.Checks->HasChecked());
  // A folder ticked again leaves the folders above it as they were before its untick.
  const auto beside = [&](const std::string& sub) {
    return browser.Checks->mapFromSource(browser.Roots->IndexOfPath((Dir.parent_path() / sub).string()));
  };
  const QModelIndex base = beside("");
  Tick(browser, beside("beside"), true);
  Tick(browser, Node(browser, ""), true);
  EXPECT_EQ(Shown(browser, base), Qt::Checked);
  Tick(browser, Node(browser, "a/one"), false);
  EXPECT_EQ(Shown(browser, base), Qt::PartiallyChecked);
  Tick(browser, Node(browser, "a/one"), true);
  EXPECT_EQ(Shown(browser, base), Qt::Checked);
  EXPECT_EQ(Shown(browser, Node(browser, "")), Qt::Checked);
}

// The tree lists folders by their bytes: one whose name is not UTF-8 is shown, can be opened, and is
// given back as it is on disk, whether ticked, selected or browsed to.
TEST_F(FolderBrowserTest, AFolderWhoseNameIsNotUtf8IsOfferedByteForByte) {
  fs::create_directories(Dir / "caf\xE9" / "sub\xE9");
  TBrowseForFoldersForm browser;
  browser.SetStartFolder(Path("caf\xE9/sub\xE9"));
  const QModelIndex node = browser.VET->currentIndex();
  ASSERT_TRUE(node.isValid());
  EXPECT_EQ(browser.Roots->FilePath(browser.Checks->mapToSource(node)), Path("caf\xE9/sub\xE9"));
  EXPECT_EQ(node.parent().data().toString(), QStringLiteral("caf\uFFFD"));
  browser.show();
  // Go To on the shown path goes nowhere else.
  QTest::keyClick(browser.FolderEdit, Qt::Key_Return);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(browser.VET->currentIndex(), node);
  browser.OKButton->click();
  EXPECT_EQ(browser.GetFolders(), std::vector<std::string>{Path("caf\xE9/sub\xE9")});
}

// Several folders of one parent can be selected together; Space ticks them all, and with nothing
// ticked OK gives the selected ones.
TEST_F(FolderBrowserTest, SiblingFoldersAreSelectedTogetherAndTickedWithSpace) {
  TBrowseForFoldersForm browser;
  browser.show();
  browser.SetStartFolder(Path("a/one"));
  Settle();
  const auto click = [&](const std::string& sub, Qt::KeyboardModifiers keys) {
    const QModelIndex node = Node(browser, sub);
    browser.VET->scrollTo(node);
    QTest::mouseClick(browser.VET->viewport(), Qt::LeftButton, keys, browser.VET->visualRect(node).center());
  };
  const auto selected = [&] {
    std::vector<std::string> paths;
    for (const QModelIndex& i : browser.VET->selectionModel()->selectedIndexes())
      paths.push_back(browser.Roots->FilePath(browser.Checks->mapToSource(i)));
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  click("c", {});
  click("a", Qt::ControlModifier);
  EXPECT_EQ(selected(), (std::vector<std::string>{Path("a"), Path("c")}));
  // A folder of another parent starts a new selection.
  click("a/one", Qt::ControlModifier);
  EXPECT_EQ(selected(), std::vector<std::string>{Path("a/one")});
  click("a/two", Qt::ShiftModifier);
  EXPECT_EQ(selected(), (std::vector<std::string>{Path("a/one"), Path("a/two")}));
  QTest::keyClick(browser.VET, Qt::Key_Space);
  EXPECT_EQ(Shown(browser, Node(browser, "a")), Qt::Checked);
  QTest::keyClick(browser.VET, Qt::Key_Space);
  EXPECT_FALSE(browser.Checks->HasChecked());
  browser.OKButton->click();
  EXPECT_EQ(browser.result(), QDialog::Accepted);
  EXPECT_EQ(browser.GetFolders(), (std::vector<std::string>{Path("a/one"), Path("a/two")}));
}

// The one-folder picker of the cache, source and destination folders is the same tree without boxes:
// it offers every folder and gives the chosen one byte for byte.
TEST_F(FolderBrowserTest, PickingOneFolderOffersTheTreeWithoutBoxes) {
  QtPrompts::SetFolderChooser(BrowseForOneFolder);
  InstallPrompts(std::make_unique<QtPrompts>());
  WhenModal<TBrowseForFoldersForm>([this](TBrowseForFoldersForm* b) {
    EXPECT_EQ(b->TopLabel->text(), QStringLiteral("Select source folder"));
    EXPECT_FALSE(b->Checks->flags(b->VET->currentIndex()) & Qt::ItemIsUserCheckable);
    QTest::keyClick(b->VET, Qt::Key_Space);
    EXPECT_FALSE(b->Checks->HasChecked());
    EXPECT_EQ(b->VET->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(b->Roots->FilePath(b->Checks->mapToSource(b->VET->currentIndex())), Path("caf\xE9"));
    b->OKButton->click();
  });
  EXPECT_EQ(BrowseForFolder("Select source folder", 0, Path("caf\xE9")), Path("caf\xE9") + "/");
  QtPrompts::SetFolderChooser({});
}

TEST_F(FolderBrowserTest, AFolderOpenedAgainShowsTheFoldersMadeOrRemovedMeanwhile) {
  TBrowseForFoldersForm browser;
  browser.show();
  browser.SetStartFolder(Path("c"));
  Settle();
  const QModelIndex dir = Node(browser, "");
  const auto names = [&] {
    std::vector<std::string> shown;
    for (int row = 0; row < browser.Checks->rowCount(dir); ++row)
      shown.push_back(browser.Checks->index(row, 0, dir).data().toString().toStdString());
    return shown;
  };
  const std::vector<std::string> before = names();
  fs::remove(Dir / "B");
  fs::remove(Dir / "c");
  for (const char* sub : {"b2", "d", "0"}) fs::create_directories(Dir / sub);
  EXPECT_EQ(names(), before);
  browser.VET->collapse(dir);
  browser.VET->expand(dir);
  EXPECT_EQ(names(), (std::vector<std::string>{".hidden", "0", "a", "a-link", "b2", "caf\uFFFD", "d"}));
  for (int row = 0; row < browser.Checks->rowCount(dir); ++row) {
    const QModelIndex node = browser.Checks->index(row, 0, dir);
    EXPECT_EQ(node.row(), row);
    EXPECT_EQ(node.parent(), dir);
  }
  EXPECT_EQ(browser.Roots->FilePath(browser.Checks->mapToSource(Node(browser, "d"))), Path("d"));
}

TEST_F(FolderBrowserTest, NothingTickedOrSelectedKeepsTheDialogOpen) {
  TBrowseForFoldersForm browser;
  browser.show();
  browser.OKButton->click();
  EXPECT_TRUE(browser.isVisible());
  EXPECT_EQ(Errors(),
            std::vector<std::string>{"Please check or select at least one folder that you want to add."});
}

TEST_F(FolderBrowserTest, EnterGoesToTheTypedFolderAndNeverPressesOk) {
  TBrowseForFoldersForm browser;
  browser.show();
  Settle();
  const auto typeAndEnter = [&](const std::string& text) {
    browser.FolderEdit->setText(PathToText(text));
    QTest::keyClick(browser.FolderEdit, Qt::Key_Return);
  };
  typeAndEnter(Path("B"));
  EXPECT_TRUE(browser.isVisible());
  EXPECT_EQ(browser.Roots->FilePath(browser.Checks->mapToSource(browser.VET->currentIndex())), Path("B"));
  typeAndEnter(Path("no-such-folder"));
  typeAndEnter(Path("a/song.mp3"));
  typeAndEnter("/proc");
  typeAndEnter(Path("a") + "/../../../../../../../../../sys");
  EXPECT_TRUE(browser.isVisible());
  const std::string system = "The system folders /proc, /sys and /dev cannot be scanned.";
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{"Folder doesn't exist!", "Folder doesn't exist!", system, system}));
  EXPECT_EQ(browser.Roots->FilePath(browser.Checks->mapToSource(browser.VET->currentIndex())), Path("B"));
  // A path through a system folder that leads out of it is an ordinary path.
  Prompts->Calls.clear();
  typeAndEnter("/sys/.." + Path("a/./one"));
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(browser.Roots->FilePath(browser.Checks->mapToSource(browser.VET->currentIndex())), Path("a/one"));
  QTest::keyClick(browser.VET, Qt::Key_Return);
  EXPECT_TRUE(browser.isVisible());
  QTest::keyClick(browser.FolderEdit, Qt::Key_Escape);
  EXPECT_FALSE(browser.isVisible());
  EXPECT_EQ(browser.result(), QDialog::Rejected);
}

TEST_F(FolderBrowserTest, RootsAreHomeTheFileSystemAndVolumesWithoutTheKernelFolders) {
  TBrowseForFoldersForm browser;
  ASSERT_GE(browser.Roots->RootCount(), 2);
  EXPECT_EQ(browser.Roots->RootPath(0) + "/", KnownFolders::Home());
  EXPECT_EQ(browser.Roots->RootPath(1), "/");
  for (int r = 2; r < browser.Roots->RootCount(); ++r)
    EXPECT_TRUE(IsOfferedFolder(browser.Roots->RootPath(r))) << browser.Roots->RootPath(r);
  // The kernel's folders are never listed.
  const QModelIndex root = browser.Checks->index(1, 0);
  browser.show();
  browser.VET->expand(root);
  Settle();
  EXPECT_FALSE(browser.Roots->IndexOfPath("/proc").isValid());
  ASSERT_GT(browser.Checks->rowCount(root), 0);
  for (int row = 0; row < browser.Checks->rowCount(root); ++row) {
    const std::string path =
        browser.Roots->FilePath(browser.Checks->mapToSource(browser.Checks->index(row, 0, root)));
    EXPECT_TRUE(IsOfferedFolder(path)) << path;
  }
  // Hidden folders are offered.
  EXPECT_TRUE(Node(browser, ".hidden").isValid());
}

TEST_F(FolderBrowserTest, TheDialogReopensAtItsLastSize) {
  {
    TBrowseForFoldersForm browser;
    EXPECT_EQ(browser.size(), QSize(458, 441));
    browser.show();
    Settle();
    browser.resize(600, 350);
    Settle();
    browser.reject();
  }
  TBrowseForFoldersForm browser;
  EXPECT_EQ(browser.size(), QSize(600, 350));
  EXPECT_EQ(browser.minimumSize(), QSize(280, 150));
  browser.show();
  Settle();
  EXPECT_EQ(browser.SizeGrip->geometry().bottomRight(), browser.rect().bottomRight());
}

// A place stored on a screen that is gone (a monitor unplugged since) would open the dialog, which
// holds the window until it closes, where nobody sees it: it opens on a screen, at its stored size.
TEST_F(FolderBrowserTest, AStoredPlaceOnNoScreenOpensTheDialogOnOne) {
  std::vector<std::uint8_t> bytes(16);
  const std::int32_t parts[4] = {-5000, 100, -4400, 500};
  std::memcpy(bytes.data(), parts, 16);
  RegistryHive::Current().WriteValue(RegistryRoot + "BrowseForm", "BrowseForm", RegKind::Binary, bytes);
  TBrowseForFoldersForm browser;
  browser.show();
  Settle();
  EXPECT_EQ(browser.size(), QSize(458, 400));
  EXPECT_TRUE(IsOnAnyScreen(&browser)) << browser.geometry().x();
}

}  // namespace
