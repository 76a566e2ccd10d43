// The cache list and the method panel: listing, choosing and deleting caches, the method's controls
// and rule guards, and the buttons that follow the settings.
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "WindowTestSupport.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"

namespace fs = std::filesystem;
using namespace vltest;

namespace {

// Each test writes its settings before it opens the window, so the window starts up reading them
// as it would after an earlier run.
class CacheListTest : public WindowTest {
 protected:
  // Settings stored before the window starts, as a previous run would have left them.
  void Store(const std::function<void(TSettings&)>& change) {
    TSettings s(false);
    // The stored cache folder path ends with a separator and contains a space, from CacheDir's
    // last part.
    s.CacheFolder = CacheDir.string() + "/";
    change(s);
    // Saved before Open, since the window reads the settings once at startup.
    s.Save();
  }
  // The files are left empty: being listed depends only on their names.
  void MakeCaches(const std::vector<std::string>& files) {
    fs::create_directories(CacheDir);
    for (const auto& f : files) WriteFile(CacheDir / f, "");
  }
  static std::vector<std::string> Items(const QComboBox* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
    return items;
  }

  // Each test gets its own new folder under the test root; the folder itself is created only by
  // MakeCaches.
  fs::path CacheDir = MakeTempDir("caches") / "cache folder";
};

TEST_F(CacheListTest, TheListHasItsShapeAndTheProjectTakesTheListedCache) {
  // These two items always come first, ahead of any cache found on disk.
  const std::vector<std::string> fixed = {"< No Cache >", "< New Cache >"};
  const struct {
    const char* Name;
    std::vector<std::string> Files;
    std::string Setting;
    std::vector<std::string> Caches;  // items after the two fixed ones
    std::string Selected, Project;
  } cases[] = {
      {"empty folder", {}, "Default", {"Default"}, "Default", "Default"},
      {"a cache needs both files", {"A.idx", "A.dat", "B.idx", "C.dat"}, "A", {"A", "Default"}, "A", "A"},
      {"Default listed once",
       {"Default.idx", "Default.dat", "a.idx", "a.dat"},
       "a",
       {"a", "Default"},
       "a",
       "a"},
      {"a stale name falls back to Default",
       {"A.idx", "A.dat"},
       "Gone",
       {"A", "Default"},
       "Default",
       "Default"},
      {"the new-cache item is no name", {}, "< New Cache >", {"Default"}, "Default", "Default"},
      {"a name that leaves the folder", {}, "../x", {"Default"}, "Default", "Default"},
      {"no cache", {"A.idx", "A.dat"}, "", {"A", "Default"}, "< No Cache >", ""},
      // The file's spelling counts, as the file is what a scan opens.
      {"the item's own spelling",
       {"default.idx", "default.dat"},
       "Default",
       {"default"},
       "default",
       "default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The folder is emptied for each case, so files from one case never affect the next.
    fs::remove_all(CacheDir);
    MakeCaches(c.Files);
    Store([&](TSettings& s) { s.CacheName = c.Setting; });
    // A new window for each case, since the list is filled when the window opens.
    auto w = Open();
    std::vector<std::string> expected = fixed;
    expected.insert(expected.end(), c.Caches.begin(), c.Caches.end());
    EXPECT_EQ(Items(w->DBComboBox), expected);
    EXPECT_EQ(w->DBComboBox->currentText().toStdString(), c.Selected);
    EXPECT_EQ(w->Project->CacheName, c.Project);
    EXPECT_EQ(Settings->CacheName, c.Setting) << "filling the list rewrites no setting";
    // The "../x" case must not create a cache one level above the cache folder.
    EXPECT_FALSE(fs::exists(CacheDir.parent_path() / "x.idx"));
  }
  // No case, including the stale name and the name that climbs out of the folder, may show an
  // error.
  EXPECT_TRUE(Errors().empty());
}

TEST_F(CacheListTest, ACacheFolderThatCannotBeListedIsReported) {
  // A regular file sits where the cache folder should be, so nothing below it can be listed.
  WriteFile(CacheDir, "a file where the folder should be");
  // The stored folder ends with a separator, so parent_path yields CacheDir itself, and the folder
  // set here is CacheDir/sub/.
  Store([](TSettings& s) { s.CacheFolder = (fs::path(s.CacheFolder).parent_path() / "sub").string() + "/"; });
  auto w = Open();
  ASSERT_EQ(Errors().size(), 1u);
  // The rfind(..., 0) == 0 check tests that the error begins with this text.
  EXPECT_EQ(Errors()[0].rfind("Cannot list the cache folder " + (CacheDir / "sub").string() + "/", 0), 0u);
  // The list still shows its fixed items and Default when the folder cannot be read.
  EXPECT_EQ(Items(w->DBComboBox), (std::vector<std::string>{"< No Cache >", "< New Cache >", "Default"}));
}

TEST_F(CacheListTest, ChoosingACacheSetsTheProjectAndTheSetting) {
  MakeCaches({"A.idx", "A.dat"});
  Store([](TSettings& s) { s.CacheName = "Default"; });
  auto w = Open();
  // Index 2 is "A", after the two fixed items; "Default" comes after it.
  ChooseItem(w->DBComboBox, 2);
  EXPECT_EQ(w->Project->CacheName, "A");
  EXPECT_EQ(Settings->CacheName, "A");
  // The title's trailing " *" shows the project has changed since it was last saved.
  EXPECT_TRUE(w->windowTitle().endsWith(" *"));
  // Choosing "< New Cache >" leaves both the project's and the setting's cache name empty.
  ChooseItem(w->DBComboBox, 1);
  EXPECT_EQ(w->Project->CacheName, "");
  EXPECT_EQ(Settings->CacheName, "");
}

TEST_F(CacheListTest, DeletingRemovesExactlyTheCachesTwoFiles) {
  // The .bak file and the "Ab" cache share A's prefix, so only exact names must match when
  // deleting.
  MakeCaches({"A.idx", "A.dat", "A.idx.bak", "Ab.idx", "Ab.dat", "Default.idx", "Default.dat"});
  Store([](TSettings& s) { s.CacheName = "A"; });
  auto w = Open();
  // Declining the question must leave every file where it is.
  Prompts->ConfirmAnswers = {false};
  w->DeleteCacheButton->click();
  EXPECT_TRUE(fs::exists(CacheDir / "A.idx"));
  EXPECT_EQ(Prompts->Calls.back().Text, "Do you want to delete cache A?");

  Prompts->ConfirmAnswers = {true};
  w->DeleteCacheButton->click();
  for (const char* gone : {"A.idx", "A.dat"}) EXPECT_FALSE(fs::exists(CacheDir / gone)) << gone;
  for (const char* kept : {"A.idx.bak", "Ab.idx", "Ab.dat", "Default.idx"})
    EXPECT_TRUE(fs::exists(CacheDir / kept)) << kept;
  EXPECT_EQ(Items(w->DBComboBox),
            (std::vector<std::string>{"< No Cache >", "< New Cache >", "Ab", "Default"}));
  // With A gone, the selection falls to Default, and the project follows the list.
  EXPECT_EQ(w->DBComboBox->currentText(), QStringLiteral("Default"));
  EXPECT_EQ(w->Project->CacheName, "Default");
  EXPECT_EQ(Settings->CacheName, "A") << "deleting does not touch the setting";

  // A cache whose files cannot be removed stays listed, and the user is told.
  fs::remove(CacheDir / "Ab.dat");
  // Ab.dat is now a non-empty folder, so removing it fails.
  fs::create_directories(CacheDir / "Ab.dat" / "x");
  ChooseItem(w->DBComboBox, 2);
  Prompts->ConfirmAnswers = {true};
  w->DeleteCacheButton->click();
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].rfind("Cannot delete cache Ab", 0), 0u);
  // The list keeps all four items, including Ab, after the failed delete.
  EXPECT_EQ(w->DBComboBox->count(), 4);

  // The last cache gone: "< New Cache >" and no cache for the project.
  w->DBComboBox->removeItem(2);
  ChooseItem(w->DBComboBox, 2);
  Prompts->ConfirmAnswers = {true};
  w->DeleteCacheButton->click();
  EXPECT_EQ(w->DBComboBox->count(), 2);
  // With no cache left, "< New Cache >" at index 1 becomes current.
  EXPECT_EQ(w->DBComboBox->currentIndex(), 1);
  EXPECT_EQ(w->Project->CacheName, "");
  // The fixed items cannot be deleted.
  const std::size_t calls = Prompts->Calls.size();
  // With a fixed item current, the button asks nothing and removes nothing.
  w->DeleteCacheButton->click();
  EXPECT_EQ(Prompts->Calls.size(), calls);
}

TEST_F(CacheListTest, TheMethodShowsItsControlsAndGuardsTheRules) {
  // The stored rule, lower bitrate, does not apply to identical files, so switching to that method
  // must replace it.
  Store([](TSettings& s) { s.AutoCheckType = acLowerBitrate; });
  auto w = Open();
  ASSERT_EQ(w->CompareMethod->currentIndex(), 0);
  EXPECT_TRUE(w->DBComboBox->isVisible());
  EXPECT_TRUE(w->SimilaritySpinEdit->isVisible());
  EXPECT_FALSE(w->TagsSpeedButton->isVisible());

  // Identical files uses no cache and no similarity, so all their controls are hidden.
  ChooseItem(w->CompareMethod, fmIdenticalFiles);
  EXPECT_EQ(Settings->FindMode, fmIdenticalFiles);
  for (QWidget* hidden : std::initializer_list<QWidget*>{w->DBComboBox, w->SimilaritySpinEdit, w->SimLabel,
                                                         w->CacheLabel, w->PerLabel, w->DeleteCacheButton})
    EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
  EXPECT_EQ(Settings->AutoCheckType, acOlderDate) << "a rule identical files cannot use becomes older dates";
  EXPECT_EQ(w->AutoCheckCombo->toolTip(), QStringLiteral("Older file dates"));

  // Smaller size is refused: the setting and the list both return to older dates, and the user is
  // told why.
  ChooseItem(w->AutoCheckCombo, acSmallerSize);
  EXPECT_EQ(Settings->AutoCheckType, acOlderDate);
  EXPECT_EQ(w->AutoCheckCombo->currentIndex(), acOlderDate);
  EXPECT_EQ(Errors(), std::vector<std::string>{
                          "The selected auto-check action is not applicable in equal files scan mode."});
  // The rule is checked only when the method is applied, so a manual apply afterwards falls back
  // to older dates.
  ChooseItem(w->AutoCheckCombo, acShorterPath);  // accepted until the method is applied again
  EXPECT_EQ(Settings->AutoCheckType, acShorterPath);
  w->ApplyCompareMethod(false);
  EXPECT_EQ(Settings->AutoCheckType, acOlderDate);
  // Shorter name survives switching the method away and back, which means identical files can use
  // it.
  ChooseItem(w->AutoCheckCombo, acShorterName);
  ChooseItem(w->CompareMethod, fmAudioCompare);
  ChooseItem(w->CompareMethod, fmIdenticalFiles);
  EXPECT_EQ(Settings->AutoCheckType, acShorterName);

  // The tags dialog cancelled: the method goes back, and so does the tags button.
  {
    // While the guard exists, the tags dialog is cancelled, which restores the previous method.
    const CancelDialogs cancel;
    ChooseItem(w->CompareMethod, fmSimilarTags);
  }
  EXPECT_EQ(w->CompareMethod->currentIndex(), fmIdenticalFiles);
  EXPECT_EQ(Settings->FindMode, fmIdenticalFiles);
  EXPECT_FALSE(w->TagsSpeedButton->isVisible());
}

TEST_F(CacheListTest, SimilarityFilterAndExclusionButtonsFollowTheSettings) {
  // Only the full-path matching option is set, and it excludes no file by itself.
  Store([](TSettings& s) { s.DoNotMarkFolders = true; });
  auto w = Open();
  EXPECT_EQ(w->AutoAdvanced->text(), QStringLiteral("Exclude is OFF"))
      << "match full path alone excludes nothing";
  // This is set on the settings directly, so the button shows it only after the exclusions dialog
  // closes.
  Settings->DoNotMarkOlderFiles = true;
  {
    const CancelDialogs cancel;
    w->AutoAdvanced->click();  // the exclusions dialog opens and is closed; the button shows the state
  }
  EXPECT_TRUE(w->AutoAdvanced->isChecked());
  EXPECT_EQ(w->AutoAdvanced->text(), QStringLiteral("Exclude is ON"));

  // The filter is read first, since a click flips it whatever its starting state; cancelling the
  // dialog does not undo that.
  const bool wasOn = Settings->Filter->EnableFilter;
  {
    const CancelDialogs cancel;
    w->FilterToolButton->click();
  }
  EXPECT_EQ(Settings->Filter->EnableFilter, !wasOn);
  EXPECT_EQ(w->FilterToolButton->isChecked(), !wasOn);
  EXPECT_EQ(w->FilterToolButton->text(),
            wasOn ? QStringLiteral("Filter is OFF") : QStringLiteral("Filter is ON"));

  w->SimilaritySpinEdit->setFocus();
  w->SimilaritySpinEdit->selectAll();
  // The text typed replaces the selected spin box contents, and the value reaches the settings
  // without any further step.
  QTest::keyClicks(w->SimilaritySpinEdit, QStringLiteral("85.5"));
  EXPECT_FLOAT_EQ(Settings->Similarity, 85.5f);
}

TEST_F(CacheListTest, CommandsOpenTheirDialogs) {
  auto w = Open();
  // The filter starts off, so the click in the filter case switches it on and opens its dialog.
  Settings->Filter->EnableFilter = false;
  const struct {
    const char* Name;
    std::function<void()> Command;
    const char* Dialog;
  } cases[] = {
      {"Options", [&] { w->MenuFileOptions->trigger(); }, "TOptionsForm"},
      {"Exclusions", [&] { QTest::mouseClick(w->AutoAdvanced, Qt::LeftButton); }, "TExcludeForm"},
      {"Filter switched on", [&] { QTest::mouseClick(w->FilterToolButton, Qt::LeftButton); }, "TFilterForm"},
      {"Quick check", [&] { QTest::mouseClick(w->QuickCheckToolButton, Qt::LeftButton); }, "TQuickCheckForm"},
      {"Compare folders", [&] { w->CompareFolders1->trigger(); }, "TCompareFoldersForm"},
      {"Tags method", [&] { ChooseItem(w->CompareMethod, fmSimilarTags); }, "TTagsForm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string opened;
    WhenModal<QDialog>([&](QDialog* d) {
      // The class name of the dialog that actually opened is compared, which shows which command
      // opened which dialog.
      opened = d->metaObject()->className();
      d->reject();
    });
    c.Command();
    Settle();
    EXPECT_EQ(opened, c.Dialog);
  }
  // Switching the filter off opens nothing.
  const std::size_t calls = Prompts->Calls.size();
  QTest::mouseClick(w->FilterToolButton, Qt::LeftButton);
  EXPECT_FALSE(Settings->Filter->EnableFilter);
  EXPECT_EQ(w->FilterToolButton->text(), QStringLiteral("Filter is OFF"));
  EXPECT_EQ(Prompts->Calls.size(), calls);
  // The tags dialog was rejected, which put the method back to the audio compare.
  EXPECT_EQ(w->CompareMethod->currentIndex(), fmAudioCompare);
}

}  // namespace
