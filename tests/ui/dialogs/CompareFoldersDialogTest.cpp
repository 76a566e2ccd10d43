// The compare-folders dialog: its source and target checks, the folder list it makes, and a scan of
// that list comparing the source with the targets only.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

#include "DialogTestSupport.h"
#include "engine/fingerprint/AnalysisPools.h"
#include "platform/audio/AudioLib.h"
#include "ui/dialogs/CompareFoldersUnit.h"
#include "ui/widgets/PathText.h"

namespace fs = std::filesystem;
using dlgtest::DialogTest;

namespace {

class CompareFoldersDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    Root = vltest::MakeTempDir("compare");
    // music2 shares the first letters of music but lies beside it, and music/inner lies inside it.
    for (const char* sub : {"music", "music2", "music/inner", "other"}) fs::create_directories(Root / sub);
    // Folders that lead into the source by another name.
    fs::create_directory_symlink(Root / "music/inner", Root / "inner-link");
    fs::create_directory_symlink(Root / "music", Root / "music-link");
    // One earlier folder with its own grid row, so that each failed check can show that the list
    // and the grid are left exactly as they were.
    Finder->Folders = {TFolderEntry{"/earlier/", 1}};
    Main->RebuildFoldersGrid();
  }
  // P joins Sub onto the temporary root.
  std::string P(const std::string& Sub) const { return (Root / Sub).string(); }

  // Shows the dialog through the window, fills it, presses OK and leaves with Cancel when it is still
  // open; returns the modal result.
  int Run(const std::string& Source, const std::vector<std::string>& Targets) {
    // WithModal gives back what ShowCompareFoldersDialog returns; the callback passed to it counts
    // the scans the dialog starts.
    return dlgtest::WithModal<TCompareFoldersForm>(
        [this] { return Main->ShowCompareFoldersDialog([this] { ++ScansStarted; }); },
        [&](TCompareFoldersForm& f) {
          f.SourceFolder->setText(QString::fromStdString(Source));
          for (const auto& t : Targets) f.TargetFolders->addItem(QString::fromStdString(t));
          QTest::mouseClick(f.OKButton, Qt::LeftButton);
          // A failed check leaves the dialog open after its error box; pressing Cancel then closes
          // it, so the result is Rejected.
          if (f.isVisible()) QTest::mouseClick(f.CancelButton, Qt::LeftButton);
        });
  }
  // Each row becomes two marks and the path: the first is x when column 0 is checked and the
  // second when column 1 is; a source row reads "xx /path/".
  std::vector<std::string> GridPaths() const {
    std::vector<std::string> paths;
    for (int row = 0; row < Main->FoldersGridModel->rowCount(); ++row) {
      const auto* exclude = Main->FoldersGridModel->item(row, 0);
      const auto* noSelf = Main->FoldersGridModel->item(row, 1);
      paths.push_back(std::string(exclude->checkState() == Qt::Checked ? "x" : "-") +
                      (noSelf->checkState() == Qt::Checked ? "x " : "- ") +
                      Main->FoldersGridModel->item(row, 2)->text().toStdString());
    }
    return paths;
  }

  fs::path Root;
  int ScansStarted = 0;
};

}  // namespace

TEST_F(CompareFoldersDialogTest, AFailedCheckSaysWhyAndReplacesNothing) {
  // A path under the root that is never created.
  const std::string missing = P("gone");
  const struct {
    const char* Name;
    std::string Source;
    std::vector<std::string> Targets;
    std::string Message;
  } cases[] = {
      {"blank source", "   ", {P("other")}, "Please select source and target folders."},
      {"no target", P("music"), {}, "Please select source and target folders."},
      {"missing source", missing, {P("other")}, "Source folder doesn't exist."},
      {"missing target",
       P("music"),
       {P("other") + "/", missing},
       "Target folder " + missing + "/ doesn't exist."},
      {"target inside source",
       P("music"),
       {P("music/inner/")},
       "Source and target folders cannot be subfolders of each other."},
      {"source inside target",
       P("music/inner"),
       {P("music")},
       "Source and target folders cannot be subfolders of each other."},
      {"equal",
       P("music") + "/",
       {P("music")},
       "Source and target folders cannot be subfolders of each other."},
      {"target linked inside source",
       P("music"),
       {P("inner-link")},
       "Source and target folders cannot be subfolders of each other."},
      {"source linked to a target's parent",
       P("music-link"),
       {P("music/inner")},
       "Source and target folders cannot be subfolders of each other."},
      {"source typed with ..",
       P("other/../music"),
       {P("music/inner")},
       "Source and target folders cannot be subfolders of each other."},
  };
  for (const auto& c : cases) {
    // The recorded boxes are cleared for each case, so Errors holds only that case's message.
    Prompts->Calls.clear();
    EXPECT_EQ(Run(c.Source, c.Targets), QDialog::Rejected) << c.Name;
    EXPECT_EQ(Errors(), std::vector<std::string>{c.Message}) << c.Name;
    ASSERT_EQ(Finder->Folders.size(), 1u) << c.Name;
    EXPECT_EQ(Finder->Folders[0].Path, "/earlier/") << c.Name;
    EXPECT_EQ(GridPaths(), std::vector<std::string>{"x- /earlier/"}) << c.Name;
  }
  // No failed check starts a scan.
  EXPECT_EQ(ScansStarted, 0);
}

TEST_F(CompareFoldersDialogTest, OkListsTheSourceThenTheTargetsAndStartsTheScan) {
  // A sibling whose name only begins with the source's is no subfolder of it.
  EXPECT_EQ(Run(P("music"), {P("music2"), P("other") + "/", P("music2") + "/"}), QDialog::Accepted);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(ScansStarted, 1);
  ASSERT_EQ(Finder->Folders.size(), 3u);
  EXPECT_EQ(Finder->Folders[0].Path, P("music") + "/");
  // Only the source carries both flags; the targets are listed with no flags.
  EXPECT_EQ(Finder->Folders[0].Flags, flExcludeFromAutoCheck | flDisableSelfScan);
  EXPECT_EQ(Finder->Folders[1].Path, P("music2") + "/");
  EXPECT_EQ(Finder->Folders[1].Flags, 0u);
  EXPECT_EQ(Finder->Folders[2].Path, P("other") + "/");
  EXPECT_EQ(GridPaths(), (std::vector<std::string>{"xx " + P("music") + "/", "-- " + P("music2") + "/",
                                                   "-- " + P("other") + "/"}));
}

TEST_F(CompareFoldersDialogTest, AddNeedsAValidSourceAndRefusesFoldersInsideIt) {
  dlgtest::WithModal<TCompareFoldersForm>(
      [this] { return Main->ShowCompareFoldersDialog([] {}); },
      [&](TCompareFoldersForm& f) {
        // Adding a target before the source is set shows an error box owned by the dialog and
        // never opens the folder picker.
        QTest::mouseClick(f.BrowseTarget, Qt::LeftButton);
        EXPECT_EQ(Errors(), std::vector<std::string>{"Select valid source folder first."});
        EXPECT_EQ(Prompts->Calls[0].Owner, &f);
        EXPECT_TRUE(PickerCalls.empty());

        f.SourceFolder->setText(QString::fromStdString(P("music")));
        // The first answer holds four folders, and only music2 and other are kept: music/inner
        // lies inside the source and inner-link leads there. The second answer repeats music2,
        // which is not added again.
        PickerAnswers = {{P("music/inner"), P("inner-link"), P("music2"), P("other")}, {P("music2")}};
        QTest::mouseClick(f.BrowseTarget, Qt::LeftButton);
        QTest::mouseClick(f.BrowseTarget, Qt::LeftButton);
        EXPECT_EQ(ListPaths(f.TargetFolders),
                  (std::vector<std::string>{P("music2") + "/", P("other") + "/"}));
        f.TargetFolders->setCurrentRow(0);
        QTest::mouseClick(f.RemoveButton, Qt::LeftButton);
        EXPECT_EQ(ListPaths(f.TargetFolders), std::vector<std::string>{P("other") + "/"});
        QTest::mouseClick(f.ClearButton, Qt::LeftButton);
        EXPECT_EQ(f.TargetFolders->count(), 0);

        // Browsing for the source goes through the scripted boxes' folder answers, not the folder
        // picker; the chosen text is used as given.
        Prompts->FolderAnswers = {P("music2") + "/"};
        QTest::mouseClick(f.BrowseSource, Qt::LeftButton);
        EXPECT_EQ(f.SourceFolder->text().toStdString(), P("music2") + "/");
        // Esc leaves the dialog without OK, so the engine's folder list keeps only its earlier
        // entry.
        QTest::keyClick(&f, Qt::Key_Escape);
      });
  EXPECT_EQ(Finder->Folders.size(), 1u);
}

// The folder list the dialog makes, scanned: the source's files are never compared with each other.
class CompareFoldersScanTest : public CompareFoldersDialogTest {
 protected:
  void SetUp() override {
    CompareFoldersDialogTest::SetUp();
    // A scan needs the analysis pools and the audio library; TearDown frees the pools before the
    // base class closes the window.
    CreateGlobalPools();
    AudioInit(0, 44100, 0);
  }
  void TearDown() override {
    FreeGlobalPools();
    CompareFoldersDialogTest::TearDown();
  }
  // Each group becomes a set of paths relative to the root, so neither the order of files inside a
  // group nor the order of groups affects the comparison.
  std::set<std::set<std::string>> ScanGroups() {
    dlgtest::RunSizeScan();
    std::set<std::set<std::string>> groups;
    for (const auto& g : Finder->Groups) {
      std::set<std::string> names;
      for (const TDImage* f : *g) names.insert(fs::relative(f->GetDisplayFullName(), Root).string());
      groups.insert(names);
    }
    return groups;
  }
};

TEST_F(CompareFoldersScanTest, TheSourceIsComparedOnlyWithTheTargets) {
  VL_REQUIRE_FIXTURES();
  const fs::path wav = vltest::FixturesDir() / "formats/song.wav";
  const fs::path mp3 = vltest::FixturesDir() / "formats/song.mp3";
  fs::copy_file(wav, Root / "music/a.wav");
  fs::copy_file(wav, Root / "music/b.wav");
  fs::copy_file(mp3, Root / "music/c.mp3");
  fs::copy_file(mp3, Root / "other/c.mp3");
  ASSERT_EQ(Run(P("music"), {P("other")}), QDialog::Accepted);
  // a.wav and b.wav are copies of one file but both lie in the source, so they form no group.
  // c.mp3 is grouped only with its copy in the target.
  EXPECT_EQ(ScanGroups(), (std::set<std::set<std::string>>{{"music/c.mp3", "other/c.mp3"}}));
}
