// A user builds a scan by hand, keeps it as a project and finds it again: through the folder browser,
// the flag boxes, the method and cache lists, the tool bar and the recent-projects menu; and a real
// scan of names that are not UTF-8 comes back whole in a new window.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <sstream>

#include "WindowScanSupport.h"
#include "WindowTestSupport.h"
#include "engine/base/KVGlobals.h"
#include "engine/results/DFinder.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "ui/dialogs/BrowseForFolderUnit.h"
#include "ui/dialogs/ResultUnit.h"
#include "ui/widgets/FolderTree.h"
#include "ui/widgets/MruUnit.h"
#include "ui/widgets/PathText.h"

namespace fs = std::filesystem;
using namespace vltest;

namespace {

// Everything a project keeps, as text, from the engine's own records.
std::string Kept(const TMainForm& w) {
  std::ostringstream s;
  s << "cache " << w.Project->CacheName << "\n";
  for (const auto& f : Finder->Folders) s << "folder " << f.Path << " " << f.Flags << "\n";
  for (const auto& g : Finder->Groups) {
    s << "group " << g->ID << "\n";
    for (const TDImage* f : *g)
      s << "  " << f->GetFullName() << " " << int(f->CheckState) << " " << f->Similarity << "\n";
  }
  return s.str();
}

void TypeAndGo(TBrowseForFoldersForm* b, const std::string& path) {
  b->FolderEdit->setFocus();
  b->FolderEdit->selectAll();
  QTest::keyClicks(b->FolderEdit, PathToText(path));
  QTest::keyClick(b->FolderEdit, Qt::Key_Return);
}

class ProjectWorkflowTest : public WindowTest {};

TEST_F(ProjectWorkflowTest, AProjectKeepsFoldersFlagsCacheAndGroupsThroughSaveNewOpenAndRestart) {
  const fs::path dir = MakeTempDir("workflow");
  const fs::path caches = dir / "caches";
  for (const char* sub : {"music/a", "music/b", "music/c"}) fs::create_directories(dir / sub);
  for (const char* f : {"Rock.idx", "Rock.dat"}) WriteFile(caches / f, "");
  {
    TSettings s(false);
    s.CacheFolder = caches.string() + "/";
    s.FindMode = fmFileSize;
    s.Save();
  }
  auto w = Open();

  // Two folders ticked in the browser, typed into its path box and ticked with the space bar.
  WhenModal<TBrowseForFoldersForm>([&](TBrowseForFoldersForm* b) {
    for (const char* sub : {"music/b", "music/a"}) {
      TypeAndGo(b, (dir / sub).string());
      b->VET->setFocus();
      QTest::keyClick(b->VET, Qt::Key_Space);
    }
    QTest::mouseClick(b->OKButton, Qt::LeftButton);
  });
  QTest::mouseClick(w->AddFolderButton, Qt::LeftButton);
  Settle();
  ASSERT_EQ(Finder->Folders.size(), 2u);
  EXPECT_EQ(Finder->Folders[0].Path, (dir / "music/a").string() + "/");

  // Flags: the first folder kept from auto-check, both kept from comparing among themselves.
  w->FoldersGrid->setFocus();
  w->FoldersGrid->setCurrentIndex(w->FoldersGridModel->index(0, 0));
  QTest::keyClick(w->FoldersGrid, Qt::Key_Space);
  ClickHeader(w->FoldersGrid->horizontalHeader(), 1);

  ChooseItem(w->CompareMethod, fmAudioCompare);
  ASSERT_TRUE(w->DBComboBox->isVisible());
  ChooseItem(w->DBComboBox, w->DBComboBox->findText(QStringLiteral("Rock")));
  EXPECT_EQ(Settings->FindMode, fmAudioCompare);

  // The groups a scan would leave (scanning belongs to the scan controls): two groups, checks set.
  for (int g = 0; g < 2; ++g) {
    auto group = std::make_unique<TDGroup>();
    group->ID = g + 1;
    for (const char* sub : {"music/a", "music/b"}) {
      const std::string name = "song" + std::to_string(g) + ".mp3";
      WriteFile(dir / sub / name, "x");
      auto file =
          std::make_unique<TDImage>((dir / sub).string(), name, 1, FILETIME{}, FILETIME{}, FILETIME{});
      file->Group = group.get();
      file->Similarity = 0.875f;
      file->CheckState = group->Items.empty() ? fcsUnchecked : fcsUserChecked;
      group->Add(file.get());
      Finder->Files.push_back(std::move(file));
    }
    Finder->Groups.push_back(std::move(group));
  }
  w->DoAutoSelect2(TAutoSelectMode::KeepChecks);
  const std::string kept = Kept(*w);
  EXPECT_NE(kept.find("folder " + (dir / "music/a").string() + "/ 3\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("folder " + (dir / "music/b").string() + "/ 2\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("cache Rock\n"), std::string::npos) << kept;

  const std::string project = (dir / "kept.vlpf").string();
  Prompts->FileAnswers = {project};
  QTest::mouseClick(w->SaveToolButton, Qt::LeftButton);
  EXPECT_EQ(w->windowTitle().toStdString(), AppTitle + " - [" + project + "]");

  const auto startNew = [&] {
    WhenModal<TBrowseForFoldersForm>(
        [](TBrowseForFoldersForm* b) { QTest::mouseClick(b->CancelButton, Qt::LeftButton); });
    QTest::mouseClick(w->NewScanToolButton, Qt::LeftButton);
    Settle();
    EXPECT_EQ(Kept(*w), "cache Rock\n");
    EXPECT_EQ(w->FoldersGridModel->rowCount(), 0);
  };
  startNew();
  Prompts->FileAnswers = {project};
  QTest::mouseClick(w->OpenToolButton, Qt::LeftButton);
  EXPECT_EQ(Kept(*w), kept);
  EXPECT_EQ(w->DBComboBox->currentText(), QStringLiteral("Rock"));
  EXPECT_EQ(w->FoldersGridModel->item(0, 0)->checkState(), Qt::Checked);
  EXPECT_EQ(w->DupGridRowCount(), 4);

  startNew();
  w->MenuFileReopen->actions().at(0)->trigger();
  Settle();
  EXPECT_EQ(Kept(*w), kept);

  // After a restart the last project comes back by itself.
  w->close();
  w.reset();
  w = Open();
  EXPECT_EQ(w->Project->FileName, project);
  EXPECT_EQ(Kept(*w), kept);
  EXPECT_EQ(w->MRU->FileList(), std::vector<std::string>{project});
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// A real scan on the scan thread, for names as the file system gives them.
class ProjectScanTest : public vltest::ScanWindowTest {};

TEST_F(ProjectScanTest, AScanOfNamesThatAreNotUtf8ComesBackWholeAfterARestart) {
  VL_REQUIRE_FIXTURES();
  const fs::path root = vltest::MakeTempDir("latin1");
  const fs::path latin = root / "caf\xE9", plain = root / "plain";
  fs::create_directories(latin);
  fs::create_directories(plain);
  // Three copies of each piece, so that every group holds a name that is not UTF-8 and its keeper
  // (the last equal copy) is one of them in some groups and not in others.
  const char* pieces[] = {"chord1", "melody2", "speech3"};
  for (const char* piece : pieces) {
    const fs::path source = vltest::FixturesDir() / "pieces" / (std::string(piece) + ".mp3");
    fs::copy_file(source, plain / (std::string(piece) + ".mp3"));
    fs::copy_file(source, latin / (std::string(piece) + " \xE9t\xE9.mp3"));
    fs::copy_file(source, latin / (std::string(piece) + " \xFF\xC0\xAF.mp3"));
  }

  std::string before;
  std::string project = (root / "scan.vlpf").string();
  {
    auto w = Open();
    ListFolders(*w, {plain, latin});
    Finder->Folders[1].Flags = flDisableSelfScan;
    w->RebuildFoldersGrid();
    Choose(w->DBComboBox, 0);  // "< No Cache >"
    Choose(w->CompareMethod, fmIdenticalFiles);
    auto watch = OnModal<TResultForm>([](TResultForm* r) { r->OKButton->click(); });
    QTest::mouseClick(w->ScanButton, Qt::LeftButton);
    ASSERT_TRUE(WaitForScanEnd(*w));
    ASSERT_EQ(Finder->Groups.size(), 3u);
    // A hand check beside the rule's, on a name that is not UTF-8.
    Finder->Groups[1]->Items[0]->CheckState = fcsUserChecked;
    Finder->Groups[1]->Items[1]->CheckState = fcsUnchecked;
    w->DoAutoSelect2(TAutoSelectMode::KeepChecks);
    before = Kept(*w);
    ASSERT_EQ(w->DupGridRowCount(), 9);
    ASSERT_NE(before.find("\xFF\xC0\xAF"), std::string::npos) << before;

    Prompts->FileAnswers = {project};
    w->SaveProjectAs1->trigger();
    EXPECT_TRUE(Prompts->Calls.size() == 1) << "saved without a word: " << Prompts->Calls.back().Text;
    w->close();
  }
  auto w = Open();
  Settle();
  ASSERT_EQ(w->Project->FileName, project) << "the last project, opened at start";
  EXPECT_EQ(Kept(*w), before);
  EXPECT_EQ(w->DupGridRowCount(), 9);
  EXPECT_EQ(w->FoldersGridModel->rowCount(), 2);
  EXPECT_EQ(w->FoldersGridModel->item(1, 1)->checkState(), Qt::Checked);
  for (const auto& g : Finder->Groups) {
    std::size_t checked = 0;
    for (const TDImage* f : *g) checked += f->CheckState != fcsUnchecked;
    EXPECT_LT(checked, g->Items.size()) << "group " << g->ID;
    EXPECT_GT(g->Items.size(), 1u);
  }
  w->close();
}

}  // namespace
