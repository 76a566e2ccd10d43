// The folder browser: ticked or selected folders given on OK, ticks through the tree, typed paths,
// the roots offered, and its remembered size.
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include "WindowTestSupport.h"
#include "ui/dialogs/BrowseForFolderUnit.h"
#include "ui/widgets/FolderTree.h"
#include "ui/widgets/PathText.h"
#include "ui/widgets/SizeGrip.h"

namespace fs = std::filesystem;
using namespace vltest;

namespace {

// Each test builds the browser alone, without the main window; Checks is the view's model over
// Roots, so a folder is found in Roots by path and mapped into Checks before it is ticked or read.
class FolderBrowserTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Dir = MakeTempDir("browse");
    // The folders are made as c, a, B with one capital name, and the first test expects a, B, c
    // back, an order plain byte comparison would not give.
    for (const char* sub : {"c", "a", "B", "a/one", "a/two", ".hidden"}) fs::create_directories(Dir / sub);
    // A file under a, so typing its path can be checked to be refused as a folder.
    WriteFile(Dir / "a" / "song.mp3", "x");
  }
  // An empty name stands for the temporary root, the parent of a, whose mixed state the tick test
  // reads.
  std::string Path(const std::string& sub) const { return sub.empty() ? Dir.string() : (Dir / sub).string(); }
  QModelIndex Node(TBrowseForFoldersForm& b, const std::string& sub) const {
    return b.Checks->mapFromSource(b.Roots->IndexOfPath(PathToText(Path(sub))));
  }
  static void Tick(TBrowseForFoldersForm& b, const QModelIndex& node, bool on) {
    ASSERT_TRUE(node.isValid());
    // Ticking goes through the model's CheckStateRole, so the propagation to parents and children
    // under test is the model's own.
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
    std::vector<std::string> Ticked;    // in the order they are ticked
    std::vector<std::string> Unticked;  // afterwards
    std::vector<std::string> Expected;
  } cases[] = {
      {"three siblings", {"c", "a", "B"}, {}, {"a", "B", "c"}},
      {"folder and its subfolder", {"a/one", "a"}, {}, {"a"}},
      {"subfolder under a ticked folder", {"a", "a/two"}, {}, {"a"}},
      // Every subfolder ticked, the folder itself not: the subfolders stay the choice.
      {"every child ticked", {"a/one", "a/two"}, {}, {"a/one", "a/two"}},
      {"one child unticked below a ticked folder", {"a"}, {"a/one"}, {"a/two"}},
      {"nothing ticked: the selected folder", {}, {}, {"c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBrowseForFoldersForm browser;
    // The start folder c is also the selected one, which only the case with no ticks returns.
    browser.SetStartFolder(Path("c"));
    for (const auto& sub : c.Ticked) Tick(browser, Node(browser, sub), true);
    // Unticking runs after all ticks: ticking a ticks a/one and a/two, and unticking a/one then
    // leaves only a/two as a choice.
    for (const auto& sub : c.Unticked) Tick(browser, Node(browser, sub), false);
    browser.show();
    browser.OKButton->click();
    EXPECT_EQ(browser.result(), QDialog::Accepted);
    std::vector<std::string> expected;
    for (const auto& sub : c.Expected) expected.push_back(Path(sub));
    EXPECT_EQ(browser.GetFolders(), expected);
  }
}

TEST_F(FolderBrowserTest, TicksFollowTheTreeUpAndDown) {
  TBrowseForFoldersForm browser;
  browser.SetStartFolder(Path("a"));
  Tick(browser, Node(browser, "a"), true);
  EXPECT_EQ(Shown(browser, Node(browser, "a/one")), Qt::Checked);
  // The root is only partly ticked, since c and B beside a stay unticked.
  EXPECT_EQ(Shown(browser, Node(browser, "")), Qt::PartiallyChecked);
  Tick(browser, Node(browser, "a/one"), false);
  EXPECT_EQ(Shown(browser, Node(browser, "a")), Qt::PartiallyChecked);
  EXPECT_EQ(Shown(browser, Node(browser, "a/two")), Qt::Checked);
  Tick(browser, Node(browser, "a/two"), false);
  EXPECT_EQ(Shown(browser, Node(browser, "a")), Qt::Unchecked);
  // Once the last ticked child is cleared, a falls back to unticked and nothing in the tree is
  // ticked.
  EXPECT_FALSE(browser.Checks->HasChecked());
}

TEST_F(FolderBrowserTest, NothingTickedOrSelectedKeepsTheDialogOpen) {
  TBrowseForFoldersForm browser;
  browser.show();
  browser.OKButton->click();
  // No start folder and no tick: OK shows the error and leaves the dialog open.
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
  // The test expects this refused as a system folder: the chain of .. leaves the tree, stays at /
  // and ends at /sys.
  typeAndEnter(Path("a") + "/../../../../../../../../../sys");
  EXPECT_TRUE(browser.isVisible());
  const std::string system = "The system folders /proc, /sys and /dev cannot be scanned.";
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{"Folder doesn't exist!", "Folder doesn't exist!", system, system}));
  // None of the failed entries moved the tree: its current folder is still B.
  EXPECT_EQ(browser.Roots->FilePath(browser.Checks->mapToSource(browser.VET->currentIndex())), Path("B"));
  // A path through a system folder that leads out of it is an ordinary path.
  Prompts->Calls.clear();
  // The path climbs out of /sys at once and ends at a/one; the . component is dropped as well.
  typeAndEnter("/sys/.." + Path("a/./one"));
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(browser.Roots->FilePath(browser.Checks->mapToSource(browser.VET->currentIndex())), Path("a/one"));
  // Enter in the tree, like Enter in the path box, does not accept; only Escape closes, and as a
  // rejection.
  QTest::keyClick(browser.VET, Qt::Key_Return);
  EXPECT_TRUE(browser.isVisible());
  QTest::keyClick(browser.FolderEdit, Qt::Key_Escape);
  EXPECT_FALSE(browser.isVisible());
  EXPECT_EQ(browser.result(), QDialog::Rejected);
}

TEST_F(FolderBrowserTest, RootsAreHomeTheFileSystemAndVolumesWithoutTheKernelFolders) {
  TBrowseForFoldersForm browser;
  ASSERT_GE(browser.Roots->RootCount(), 2);
  EXPECT_EQ(browser.Roots->RootPath(0), QDir::homePath());
  EXPECT_EQ(browser.Roots->RootPath(1), QStringLiteral("/"));
  for (int r = 2; r < browser.Roots->RootCount(); ++r)
    EXPECT_TRUE(IsOfferedFolder(TextToPath(browser.Roots->RootPath(r))))
        << browser.Roots->RootPath(r).toStdString();
  // The folders under "/" arrive while the dialog runs; the kernel's are never shown.
  const QModelIndex root = browser.Checks->index(1, 0);
  browser.VET->expand(root);
  // Children of / load while the dialog runs, so this waits up to 400 polls of 5 ms for the first
  // rows.
  for (int i = 0; i < 400 && browser.Checks->rowCount(root) == 0; ++i) QTest::qWait(5);
  bool sawProc = false;
  for (int row = 0; row < browser.Checks->rowCount(root); ++row) {
    const std::string path =
        browser.Roots->FilePath(browser.Checks->mapToSource(browser.Checks->index(row, 0, root)));
    if (path == "/proc") sawProc = true;
    // Each child of / is hidden exactly when IsOfferedFolder refuses it.
    EXPECT_EQ(browser.VET->isRowHidden(row, root), !IsOfferedFolder(path)) << path;
  }
  // Seeing /proc makes sure a refused folder was actually met where the system has one.
  EXPECT_TRUE(sawProc || !fs::exists("/proc"));
  // Hidden folders are offered.
  EXPECT_TRUE(Node(browser, ".hidden").isValid());
}

TEST_F(FolderBrowserTest, TheDialogReopensAtItsLastSize) {
  {
    TBrowseForFoldersForm browser;
    // The first dialog opens at the default size; its scope ends before the second is built, so
    // the second's size comes from what the first left.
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
  // The size grip sits flush in the dialog's bottom-right corner after the resize.
  EXPECT_EQ(browser.SizeGrip->geometry().bottomRight(), browser.rect().bottomRight());
}

}  // namespace
