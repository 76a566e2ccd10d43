// The options dialog: file types, the cache folder's checks and forms, the column boxes, and every
// control showing its setting and storing it on OK; and what it hands a host of the test's own in
// place of the main window.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <optional>

#include "DialogTestSupport.h"
#include "StubDialogHost.h"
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
    // The trailing slash is the form in which settings keep the folder. Each call makes a new
    // temporary folder, so every Open in a loop starts from its own existing folder.
    Settings->CacheFolder = vltest::MakeTempDir("cache").string() + "/";
    // The fixture's main window is the host, so OK acts on the global settings, file search and
    // cache list that the tests then read.
    auto form = std::make_unique<TOptionsForm>(*Main);
    form->show();
    return form;
  }
};

// What the options dialog reaches of its host, and nothing else: settings of its own, and every call
// in its order, with the settings as they stood at the save.
class TOptionsOnlyHost : public dlgtest::TStubHost {
 public:
  // The host hands over its own empty table, so nothing in the dialog can reach a real duplicate
  // grid.
  QAbstractItemView* DupGridView() override { return &View; }
  void ApplyColumnVisibility() override { Calls.emplace_back("ApplyColumnVisibility"); }
  TSettings& ProgramSettings() override { return Values; }
  // The snapshot is taken at the moment of the call. A test can therefore tell what was stored at
  // the save from anything that changed later.
  void SaveSettings() override {
    Calls.emplace_back("SaveSettings");
    Saved = TSaved{Values.FileTypes, Values.Columns, Values.Priority, Values.CacheFolder};
  }
  void SetSearchMasks(const std::vector<std::string>& Masks) override {
    Calls.emplace_back("SetSearchMasks");
    SearchMasks = Masks;
  }
  // The path is logged exactly as the dialog passes it. The answer comes from FolderUsable, so a
  // test can have the host refuse a folder that does exist.
  bool CheckCacheFolder(const std::string& Path) override {
    Calls.emplace_back("CheckCacheFolder " + Path);
    return FolderUsable;
  }
  void FillCacheList() override { Calls.emplace_back("FillCacheList"); }

  // The defaulted equality lets EXPECT_EQ compare the optional Saved with a TSaved built in the
  // test.
  struct TSaved {
    TFileTypes FileTypes = 0;
    std::int32_t Columns = 0;
    TThreadPriority Priority = 0;
    std::string CacheFolder;
    bool operator==(const TSaved&) const = default;
  };
  QTableView View;
  TSettings Values{false};
  bool FolderUsable = true;
  std::vector<std::string> Calls;
  std::vector<std::string> SearchMasks;
  // Saved stays empty until SaveSettings runs, so EXPECT_FALSE(Host.Saved) shows that nothing was
  // saved.
  std::optional<TSaved> Saved;
};

class OptionsOwnHostTest : public ::testing::Test {
 protected:
  // The globals must be null here. If the dialog reached past its host to the main window's
  // settings, search or host, it would find nothing.
  void SetUp() override {
    ASSERT_EQ(Settings, nullptr);
    ASSERT_EQ(FileSearch, nullptr);
    ASSERT_EQ(DialogHost, nullptr);
    auto prompts = std::make_unique<ScriptedPrompts>();
    Prompts = prompts.get();
    // Prompts are installed because the dialog may still show messages without a main window.
    // TearDown removes them again.
    InstallPrompts(std::move(prompts));
    Host.Values.CacheFolder = vltest::MakeTempDir("cache").string() + "/";
  }
  void TearDown() override { InstallPrompts(nullptr); }
  // The dialog with only WAV and FLAC ticked, "File Name" hidden, "Lowest" priority and Folder typed.
  static void Change(TOptionsForm& Form, const std::string& Folder) {
    // Row 9 is WAV (see FileTypeRowsStandForTheirOwnMembers) and row 4 is the other ticked type.
    // The masks that come out are expected as "*.wav" then "*.flac", not in row order.
    for (int row = 0; row < Form.FileTypesListBox->count(); ++row)
      Form.FileTypesListBox->item(row)->setCheckState(row == 4 || row == 9 ? Qt::Checked : Qt::Unchecked);
    // Box 0 is "File Name", which maps to bit 1 of Columns. From the default 2147483647, the
    // stored value becomes 2147483647 & ~(1 << 1).
    Form.VisibleColumns[0]->setChecked(false);
    // Combo index 1 is "Lowest", which is stored as Priority 1 (see the expected TSaved).
    Form.PriorityComboBox->setCurrentIndex(1);
    Form.CacheFolder->setText(QString::fromStdString(Folder));
  }
  TOptionsOnlyHost Host;
  ScriptedPrompts* Prompts = nullptr;
};

}  // namespace

TEST_F(OptionsDialogTest, NoFileTypeTickedSelectsMp3AloneWithItsMasksAndCloses) {
  auto form = Open();
  for (int row = 0; row < form->FileTypesListBox->count(); ++row)
    form->FileTypesListBox->item(row)->setCheckState(Qt::Unchecked);
  // With no type ticked, OK neither refuses nor stays open. It shows one message, ticks MP3 (row
  // 5) and goes on to accept.
  QTest::mouseClick(form->OKButton, Qt::LeftButton);

  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0],
            "At least one file type should be selected.\r\nMP3 format is now automatically selected.");
  // The message is owned by the options dialog, not by the main window.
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
  // Rows are not in the order of the type bits: AAC is row 0, WAV row 9 and WMA row 11. Each row
  // must map to its own member.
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
  // The folders really exist, so the message comes from the character itself and not from a
  // missing folder. The literal is split because a hex escape goes on eating hex digits, and
  // "\x1bb" would be one character.
  for (const char* name : {"a\tb", "a\nb",
                           "a\x1b"
                           "b"})
    fs::create_directories(root / name);
  // The expected text for a control character is the quoted full path, a blank line, then the
  // character's name.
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
    // Cleared for each case, since every case expects exactly its own single message.
    Prompts->Calls.clear();
    auto form = Open();
    const std::string before = Settings->CacheFolder;
    const std::int32_t columns = Settings->Columns;
    // Box 2 is Duration, which maps to bit 3. The check after Cancel therefore expects columns &
    // ~(1 << 3).
    form->VisibleColumns[2]->setChecked(false);  // Duration
    form->CacheFolder->setText(QString::fromStdString(c.Folder));
    // The last page is selected first, so the check at 172 can show that a refused folder brings
    // the dialog back to page 0.
    form->PageControl->setCurrentIndex(2);
    QTest::mouseClick(form->OKButton, Qt::LeftButton);

    EXPECT_TRUE(form->isVisible()) << c.Name;
    EXPECT_EQ(form->PageControl->currentIndex(), 0) << c.Name;
    EXPECT_EQ(Errors(), std::vector<std::string>{c.Said}) << c.Name;
    EXPECT_EQ(Settings->CacheFolder, before) << c.Name;
    // What OK had taken before the folder test stays in memory, also after Cancel.
    QTest::mouseClick(form->CancelButton, Qt::LeftButton);
    // Cancel does not undo what OK had already stored before it tested the folder.
    EXPECT_EQ(Settings->Columns, columns & ~(1 << 3)) << c.Name;
  }
  // The general message's length is pinned, so its text cannot change unnoticed.
  EXPECT_EQ(std::string(FolderNameMessage).size(), 76u);
}

TEST_F(OptionsDialogTest, TypedFolderCharactersThatCannotBeInANameAreDropped) {
  auto form = Open();
  form->CacheFolder->clear();
  form->CacheFolder->setFocus();
  // Six of the typed characters (* ? < > " |) are dropped as they arrive, and each one raises its
  // own message. That is why there are six errors.
  QTest::keyClicks(form->CacheFolder, QStringLiteral("/d*a?t<a>\"|x"));
  EXPECT_EQ(form->CacheFolder->text(), QStringLiteral("/datax"));
  EXPECT_EQ(Errors().size(), 6u);
}

TEST_F(OptionsDialogTest, FolderTypedWithoutSlashHoldsTheCachesInsideIt) {
  auto form = Open();
  const fs::path folder = vltest::MakeTempDir("typed") / "caches";
  fs::create_directories(folder);
  // An empty .idx/.dat pair stands for a cache named "Zed". The combo must not list it before OK,
  // and must list it after.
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
  // A path beneath a regular file can never be made a folder, so the main window's own check
  // refuses it.
  const fs::path file = vltest::MakeTempDir("enotdir") / "file";
  vltest::WriteFile(file, "x");
  const std::string blocked = (file / "caches").string();
  ASSERT_FALSE(Main->CheckCacheFolder(blocked));
  // Prompts are cleared after that direct check, so only the dialog's own single message is
  // counted.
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
    // Both masks start equal, so each expectation shows that the other box set left it alone.
    Settings->ColumnsAutoSize = c.Before;
    auto form = Open();
    // Box i maps to bit i + 1. For 0x80000801, (Before >> 1) & 1 is 0, so the box must show
    // unchecked.
    EXPECT_EQ(form->VisibleColumns[0]->isChecked(), (c.Before >> 1) & 1) << c.Name;
    form->VisibleColumns[0]->setChecked(false);  // "File Name", bit 1
    form->AutoSizeColumns[9]->setChecked(true);  // "Group", bit 10
    QTest::mouseClick(form->OKButton, Qt::LeftButton);
    EXPECT_EQ(Settings->Columns, c.Before & ~(1 << 1)) << c.Name;
    // For 0x80000801, setting bit 10 gives 0x80000C01. The sign bit and bit 0 come back as they
    // were.
    EXPECT_EQ(Settings->ColumnsAutoSize, c.Before | (1 << 10)) << c.Name;
  }
}

TEST_F(OptionsDialogTest, EveryControlShowsItsSettingAndOkStoresIt) {
  Settings->MinimizeToTray = true;
  Settings->LoadLastProject = false;
  Settings->ShowUserCheckedBold = true;
  Settings->ShowDelWholeGroupWarning = false;
  Settings->NotDuplicateEnabled = true;
  // Out-of-range values show clamped. The difference shows as 9999 and the priority as "Highest",
  // the last of the six entries. OK then stores those clamped values, 9999 and 5, not the
  // originals.
  Settings->NotDuplicateDiff = 20000;  // more than the spin edit offers
  Settings->Priority = 6;              // time critical: not offered
  Settings->PreserveGroupOrder = false;
  auto form = Open();
  EXPECT_TRUE(form->MinimizeToTray->isChecked());
  EXPECT_FALSE(form->LoadLastProject->isChecked());
  // The box shows ShowDelWholeGroupWarning directly. The registry value has the inverse sense, so
  // a shown warning is stored as "0" under HideDelWholeGroupWarningMsg.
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
  // Two scripted picks: a folder, then an empty answer, which the dialog treats as a cancel.
  Prompts->FolderAnswers = {"/chosen/", ""};
  QTest::mouseClick(form->CacheFolderBrowse, Qt::LeftButton);
  EXPECT_EQ(form->CacheFolder->text(), QStringLiteral("/chosen/"));
  // Cancelled: the box keeps its text; a folder that does not exist is no start folder.
  QTest::mouseClick(form->CacheFolderBrowse, Qt::LeftButton);
  EXPECT_EQ(form->CacheFolder->text(), QStringLiteral("/chosen/"));
  ASSERT_EQ(Prompts->Calls.size(), 2u);
  EXPECT_EQ(Prompts->Calls[0].Caption, "Select cache folder");
  // The first browse starts in the existing cache folder. The second starts nowhere, because
  // "/chosen/" does not exist.
  EXPECT_EQ(Prompts->Calls[0].Text, start);
  EXPECT_EQ(Prompts->Calls[1].Text, "");
}

TEST_F(OptionsOwnHostTest, OkHandsTheHostTheMasksAndTheFolderThenSavesTheNewSettings) {
  const fs::path folder = vltest::MakeTempDir("typed") / "caches";
  fs::create_directories(folder);
  TOptionsForm form(Host);
  form.show();
  // The dialog reads the host's settings, not any global ones.
  EXPECT_EQ(form.FileTypesListBox->item(0)->checkState(), Qt::Checked);
  Change(form, folder.string());
  QTest::mouseClick(form.OKButton, Qt::LeftButton);

  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(Host.SearchMasks, (std::vector<std::string>{"*.wav", "*.flac"}));
  // The host gets the folder exactly as typed, without a slash. Only the saved value gains one.
  // The order is fixed: masks, folder check, columns, cache list, then the save last.
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"SetSearchMasks", "CheckCacheFolder " + folder.string(),
                                                  "ApplyColumnVisibility", "FillCacheList", "SaveSettings"}));
  const TOptionsOnlyHost::TSaved saved{static_cast<TFileTypes>(FileTypeBit(itWAV) | FileTypeBit(itFLAC)),
                                       2147483647 & ~(1 << 1), 1, folder.string() + "/"};
  EXPECT_EQ(Host.Saved, saved);
  // With a usable folder, nothing is shown to the user.
  EXPECT_TRUE(Prompts->Calls.empty());
}

// The types, masks and columns are taken before the folder is tested, and stay; nothing is saved.
TEST_F(OptionsOwnHostTest, AFolderRefusedKeepsTheDialogOpenAndSavesNothing) {
  const std::string usable = vltest::MakeTempDir("usable").string();
  const struct {
    const char* Name;
    std::string Folder;
    bool HostTakesIt;
    std::vector<std::string> Calls;
  } cases[] = {
      {"bad character", "/tmp/a|b", true, {"SetSearchMasks"}},
      {"refused by the host", usable, false, {"SetSearchMasks", "CheckCacheFolder " + usable}},
  };
  for (const auto& c : cases) {
    Host.Calls.clear();
    Host.FolderUsable = c.HostTakesIt;
    const std::string before = Host.Values.CacheFolder;
    TOptionsForm form(Host);
    form.show();
    Change(form, c.Folder);
    QTest::mouseClick(form.OKButton, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible()) << c.Name;
    EXPECT_EQ(Host.Calls, c.Calls) << c.Name;
    EXPECT_EQ(Host.SearchMasks, (std::vector<std::string>{"*.wav", "*.flac"})) << c.Name;
    // In both cases the masks and the column change were already handed over, and they stay even
    // though OK failed.
    EXPECT_EQ(Host.Values.Columns, 2147483647 & ~(1 << 1)) << c.Name;
    EXPECT_EQ(Host.Values.CacheFolder, before) << c.Name;
    EXPECT_FALSE(Host.Saved) << c.Name;
  }
}
