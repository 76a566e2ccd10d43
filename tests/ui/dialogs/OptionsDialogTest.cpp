// The options dialog: file types, the cache folder's checks and forms, the column boxes, and every
// control showing its setting and storing it on OK.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "DialogTestSupport.h"
#include "engine/base/KVGlobals.h"
#include "engine/collect/FindFile.h"
#include "engine/settings/RegistryValues.h"
#include "engine/store/Storage.h"
#include "ui/dialogs/OptionsFormUnit.h"

namespace fs = std::filesystem;
using dlgtest::DialogTest;

namespace {

class OptionsDialogTest : public DialogTest {
 protected:
  // A dialog on an existing cache folder, so that OK can pass the folder check.
  std::unique_ptr<TOptionsForm> Open() {
    Settings->CacheFolder = vltest::MakeTempDir("cache").string() + "/";
    auto form = std::make_unique<TOptionsForm>(*Main);
    form->show();
    return form;
  }
};

}  // namespace

TEST_F(OptionsDialogTest, NoFileTypeTickedSelectsMp3AloneWithItsMasksAndCloses) {
  auto form = Open();
  for (int row = 0; row < form->FileTypesListBox->count(); ++row)
    form->FileTypesListBox->item(row)->setCheckState(Qt::Unchecked);
  QTest::mouseClick(form->OKButton, Qt::LeftButton);

  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0],
            "At least one file type should be selected.\r\nMP3 format is now automatically selected.");
  EXPECT_EQ(Prompts->Calls[0].Owner, form.get());
  EXPECT_EQ(form->FileTypesListBox->item(5)->checkState(), Qt::Checked);
  EXPECT_EQ(Settings->FileTypes, FileTypeBit(itMP3));
  EXPECT_EQ(std::vector<std::string>(FileSearch->Filters.begin(), FileSearch->Filters.end()),
            (std::vector<std::string>{"*.mp1", "*.mp2", "*.mp3", "*.mpa"}));
  EXPECT_EQ(form->result(), QDialog::Accepted);
  // Saved: a fresh load gives the same types.
  EXPECT_FALSE(ReadRegBool("Settings", "itWAV", true));
  EXPECT_TRUE(ReadRegBool("Settings", "itMP3", false));
}

TEST_F(OptionsDialogTest, FileTypeRowsStandForTheirOwnMembers) {
  Settings->FileTypes = FileTypeBit(itWAV) | FileTypeBit(itAAC);
  auto form = Open();
  EXPECT_EQ(form->FileTypesListBox->item(0)->checkState(), Qt::Checked);  // AAC
  EXPECT_EQ(form->FileTypesListBox->item(9)->checkState(), Qt::Checked);  // WAV
  form->FileTypesListBox->item(9)->setCheckState(Qt::Unchecked);
  form->FileTypesListBox->item(11)->setCheckState(Qt::Checked);  // WMA
  QTest::mouseClick(form->OKButton, Qt::LeftButton);
  EXPECT_EQ(Settings->FileTypes, FileTypeBit(itAAC) | FileTypeBit(itWMA));
}

// A character the message's list cannot show is named, even where a folder of that name is there.
TEST_F(OptionsDialogTest, BadCharacterInTheCacheFolderKeepsTheDialogOpenOnItsFirstPage) {
  const fs::path root = vltest::MakeTempDir("bad");
  for (const char* name : {"a\tb", "a\nb",
                           "a\x1b"
                           "b"})
    fs::create_directories(root / name);
  const auto named = [&root](const char* Name, const char* Said) {
    return "\"" + (root / Name).string() + "\"\r\n\r\nA folder name can't contain " + Said + ".";
  };
  const struct {
    const char* Name;
    std::string Folder, Said;
  } cases[] = {
      {"bar", "/tmp/a|b", FolderNameMessage},
      {"less", "/tmp/a<b", FolderNameMessage},
      {"quote", "/tmp/a\"b", FolderNameMessage},
      {"tab", (root / "a\tb").string(), named("a\tb", "a tab")},
      {"line break", (root / "a\nb").string(), named("a\nb", "a line break")},
      {"escape",
       (root / "a\x1b"
               "b")
           .string(),
       named("a\x1b"
             "b",
             "the control character 27")},
  };
  for (const auto& c : cases) {
    Prompts->Calls.clear();
    auto form = Open();
    const std::string before = Settings->CacheFolder;
    const std::int32_t columns = Settings->Columns;
    form->VisibleColumns[2]->setChecked(false);  // Duration
    form->CacheFolder->setText(QString::fromStdString(c.Folder));
    form->PageControl->setCurrentIndex(2);
    QTest::mouseClick(form->OKButton, Qt::LeftButton);

    EXPECT_TRUE(form->isVisible()) << c.Name;
    EXPECT_EQ(form->PageControl->currentIndex(), 0) << c.Name;
    EXPECT_EQ(Errors(), std::vector<std::string>{c.Said}) << c.Name;
    EXPECT_EQ(Settings->CacheFolder, before) << c.Name;
    // What OK had taken before the folder test stays in memory, also after Cancel.
    QTest::mouseClick(form->CancelButton, Qt::LeftButton);
    EXPECT_EQ(Settings->Columns, columns & ~(1 << 3)) << c.Name;
  }
  EXPECT_EQ(std::string(FolderNameMessage).size(), 76u);
}

TEST_F(OptionsDialogTest, TypedFolderCharactersThatCannotBeInANameAreDropped) {
  auto form = Open();
  form->CacheFolder->clear();
  form->CacheFolder->setFocus();
  QTest::keyClicks(form->CacheFolder, QStringLiteral("/d*a?t<a>\"|x"));
  EXPECT_EQ(form->CacheFolder->text(), QStringLiteral("/datax"));
  EXPECT_EQ(Errors().size(), 6u);
}

TEST_F(OptionsDialogTest, FolderTypedWithoutSlashHoldsTheCachesInsideIt) {
  auto form = Open();
  const fs::path folder = vltest::MakeTempDir("typed") / "caches";
  fs::create_directories(folder);
  vltest::WriteFile(folder / "Zed.idx", "");
  vltest::WriteFile(folder / "Zed.dat", "");
  form->CacheFolder->setText(QString::fromStdString(folder.string()));
  ASSERT_LT(Main->DBComboBox->findText(QStringLiteral("Zed")), 0);
  QTest::mouseClick(form->OKButton, Qt::LeftButton);
  ASSERT_EQ(form->result(), QDialog::Accepted);

  EXPECT_EQ(Settings->CacheFolder, folder.string() + "/");
  EXPECT_EQ(ReadRegString("Settings", "CacheFolder", ""), folder.string() + "/");
  // The next scan's cache check makes the index inside the folder, never beside it.
  ASSERT_TRUE(CheckCacheFile("Default"));
  EXPECT_TRUE(fs::exists(folder / "Default.idx"));
  EXPECT_FALSE(fs::exists(folder.string() + "Default.idx"));
  // OK fills the cache list anew: it lists the caches of the new folder.
  EXPECT_GE(Main->DBComboBox->findText(QStringLiteral("Zed")), 0);
}

TEST_F(OptionsDialogTest, FolderThatCannotBeMadeKeepsTheDialogOpenAndTheSettingAsItWas) {
  const fs::path file = vltest::MakeTempDir("enotdir") / "file";
  vltest::WriteFile(file, "x");
  const std::string blocked = (file / "caches").string();
  ASSERT_FALSE(Main->CheckCacheFolder(blocked));
  Prompts->Calls.clear();
  auto form = Open();
  const std::string before = Settings->CacheFolder;
  form->CacheFolder->setText(QString::fromStdString(blocked));
  QTest::mouseClick(form->OKButton, Qt::LeftButton);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Settings->CacheFolder, before);
  EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(OptionsDialogTest, ColumnBoxesChangeOnlyTheirOwnBits) {
  const struct {
    const char* Name;
    std::int32_t Before;
  } cases[] = {{"default mask", 2147483647}, {"sign and high bits", static_cast<std::int32_t>(0x80000801u)}};
  for (const auto& c : cases) {
    Settings->Columns = c.Before;
    Settings->ColumnsAutoSize = c.Before;
    auto form = Open();
    EXPECT_EQ(form->VisibleColumns[0]->isChecked(), (c.Before >> 1) & 1) << c.Name;
    form->VisibleColumns[0]->setChecked(false);  // "File Name", bit 1
    form->AutoSizeColumns[9]->setChecked(true);  // "Group", bit 10
    QTest::mouseClick(form->OKButton, Qt::LeftButton);
    EXPECT_EQ(Settings->Columns, c.Before & ~(1 << 1)) << c.Name;
    EXPECT_EQ(Settings->ColumnsAutoSize, c.Before | (1 << 10)) << c.Name;
  }
}

TEST_F(OptionsDialogTest, EveryControlShowsItsSettingAndOkStoresIt) {
  Settings->MinimizeToTray = true;
  Settings->LoadLastProject = false;
  Settings->ShowUserCheckedBold = true;
  Settings->ShowDelWholeGroupWarning = false;
  Settings->NotDuplicateEnabled = true;
  Settings->NotDuplicateDiff = 20000;  // more than the spin edit offers
  Settings->Priority = 6;              // time critical: not offered
  Settings->PreserveGroupOrder = false;
  auto form = Open();
  EXPECT_TRUE(form->MinimizeToTray->isChecked());
  EXPECT_FALSE(form->LoadLastProject->isChecked());
  EXPECT_FALSE(form->DelWholeGroupWarning->isChecked());
  EXPECT_EQ(form->NotDuplicateDiff->value(), 9999);
  EXPECT_EQ(form->PriorityComboBox->count(), 6);
  EXPECT_EQ(form->PriorityComboBox->currentText(), QStringLiteral("Highest"));
  EXPECT_FALSE(form->PreserveGroupOrder->isChecked());

  form->EnableLog->setChecked(true);
  form->DelWholeGroupWarning->setChecked(true);
  form->PreserveGroupOrder->setChecked(true);
  QTest::mouseClick(form->OKButton, Qt::LeftButton);
  EXPECT_EQ(Settings->Priority, 5);
  EXPECT_EQ(Settings->NotDuplicateDiff, 9999);
  EXPECT_TRUE(Settings->EnableLog);
  EXPECT_TRUE(Settings->ShowDelWholeGroupWarning);
  EXPECT_TRUE(Settings->PreserveGroupOrder);
  EXPECT_EQ(ReadRegString("Settings", "HideDelWholeGroupWarningMsg", ""), "0");
  EXPECT_EQ(ReadRegInteger("Settings", "Priority", 0), 5);
}

TEST_F(OptionsDialogTest, BrowseStartsInAnExistingFolderAndTakesTheChosenOne) {
  auto form = Open();
  const std::string start = Settings->CacheFolder;
  Prompts->FolderAnswers = {"/chosen/", ""};
  QTest::mouseClick(form->CacheFolderBrowse, Qt::LeftButton);
  EXPECT_EQ(form->CacheFolder->text(), QStringLiteral("/chosen/"));
  // Cancelled: the box keeps its text; a folder that does not exist is no start folder.
  QTest::mouseClick(form->CacheFolderBrowse, Qt::LeftButton);
  EXPECT_EQ(form->CacheFolder->text(), QStringLiteral("/chosen/"));
  ASSERT_EQ(Prompts->Calls.size(), 2u);
  EXPECT_EQ(Prompts->Calls[0].Caption, "Select cache folder");
  EXPECT_EQ(Prompts->Calls[0].Text, start);
  EXPECT_EQ(Prompts->Calls[1].Text, "");
}
