// The filter dialog: Cancel and Esc, values kept across a reopen, the rule boxes and Reset (with a host
// of the test's own in place of the main window), and a scan that honours the filter it stored.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "DialogTestSupport.h"
#include "StubDialogHost.h"
#include "engine/fingerprint/AnalysisPools.h"
#include "engine/settings/Filter.h"
#include "platform/audio/AudioLib.h"
#include "ui/dialogs/DialogHost.h"
#include "ui/dialogs/FilterUnit.h"

namespace fs = std::filesystem;
using dlgtest::DialogTest;

namespace {

// Tests the filter form under the main window, under a host of its own, and finally through a size
// scan. Open builds the form with the main window as its host. SwitchOnAndShow enables the filter
// and checks the tool bar button with its signals blocked, then shows the dialog modally through
// ShowFilterDialog and works it with Act. TFilterOnlyHost gives the form its own TFilter and
// TSettings and counts saves and switch-offs, so FilterDialogOwnHostTest can check that the form
// touches nothing else. FilterScanTest adds the pool and audio setup a scan needs.
class FilterDialogTest : public DialogTest {
 protected:
  std::unique_ptr<TFilterForm> Open() {
    auto form = std::make_unique<TFilterForm>(*Main);
    form->show();
    return form;
  }
  // The filter switched on from the tool bar, then the dialog worked by Act.
  int SwitchOnAndShow(const std::function<void(TFilterForm&)>& Act) {
    Settings->Filter->EnableFilter = true;
    // The blocker lives until the function returns, so the button emits no signals while the
    // dialog runs either.
    const QSignalBlocker pressedAlready(Main->FilterToolButton);
    Main->FilterToolButton->setChecked(true);
    return dlgtest::WithModal<TFilterForm>([this] { return Main->ShowFilterDialog(); }, Act);
  }
};

// What the filter dialog reaches of its host, and nothing else: no main window, no global settings.
class TFilterOnlyHost : public dlgtest::TStubHost {
 public:
  // The form reads and writes this filter instead of any global one.
  TFilter& ScanFilter() override { return Filter; }
  void SaveSettings() override { ++Saves; }
  void SwitchFilterOff() override { ++SwitchesOff; }
  TSettings& ProgramSettings() override { return Values; }

  TFilter Filter;
  TSettings Values{false};
  // Counts SaveSettings calls; a form closed without OK is expected to leave it at 0.
  int Saves = 0;
  // Counts SwitchFilterOff calls made by the form.
  int SwitchesOff = 0;
};

class FilterDialogOwnHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both globals must be absent, so the form can reach nothing but Host.
    ASSERT_EQ(Settings, nullptr);
    ASSERT_EQ(DialogHost, nullptr);
  }
  TFilterOnlyHost Host;
};

}  // namespace

TEST_F(FilterDialogTest, CancelSwitchesTheFilterOffWhileEscKeepsItOn) {
  // The stored mask must survive every way out, because unticking row 0 happens only inside the
  // form.
  Settings->Filter->SetFiltExcludeExt("*.wav");
  const struct {
    const char* Name;
    std::function<void(TFilterForm&)> Leave;
    bool On;
  } cases[] = {
      {"Cancel", [](TFilterForm& f) { QTest::mouseClick(f.CancelButton, Qt::LeftButton); }, false},
      {"Esc", [](TFilterForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }, true},
      {"close button", [](TFilterForm& f) { f.close(); }, true},
  };
  for (const auto& c : cases) {
    const int result = SwitchOnAndShow([&c](TFilterForm& f) {
      // Row 0 holds the stored *.wav. It is unticked only in the form.
      f.ExtCheckListBox->item(0)->setCheckState(Qt::Unchecked);
      c.Leave(f);
    });
    EXPECT_EQ(result, QDialog::Rejected) << c.Name;
    // Only Cancel switches the filter off. Esc and the window's close button reject without
    // touching EnableFilter.
    EXPECT_EQ(Settings->Filter->EnableFilter, c.On) << c.Name;
    EXPECT_EQ(Main->FilterToolButton->isChecked(), c.On) << c.Name;
    EXPECT_EQ(Main->FilterToolButton->text(),
              c.On ? QStringLiteral("Filter is ON") : QStringLiteral("Filter is OFF"))
        << c.Name;
    EXPECT_EQ(Settings->Filter->FiltExcludeExt, "*.wav") << c.Name;
  }
}

TEST_F(FilterDialogTest, OkThenReopenGivesBackEveryValue) {
  TFilter& filter = *Settings->Filter;
  filter.FilterDateOlderType = fdtLastAccess;
  filter.FilterDateNewerType = fdtLastWrite;
  const fs::path keep = vltest::MakeTempDir("keep");
  const QDateTime older(QDate(1999, 12, 31), QTime(23, 59, 58), Qt::UTC);
  const QDateTime newer(QDate(2024, 2, 29), QTime(0, 0, 1), Qt::UTC);
  {
    auto form = Open();
    form->IncludeRadioButton->setChecked(true);
    form->ExtEdit->setText(QStringLiteral("*.wav"));
    QTest::mouseClick(form->AddButton, Qt::LeftButton);
    form->Smaller.Box->setChecked(true);
    // 2147483647 is the spin box's maximum, checked in another test, so this shows the top value
    // survives a save and a reload.
    form->Smaller.Limit->setValue(2147483647);
    // Unit index 1 is stored as suKilobytes and index 2 as suMegabytes, as the checks below show.
    form->Smaller.Unit->setCurrentIndex(1);
    form->Bigger.Box->setChecked(true);
    form->Bigger.Limit->setValue(7);
    form->Bigger.Unit->setCurrentIndex(2);
    form->Older.Box->setChecked(true);
    form->Older.Picker->setDateTime(older);
    form->Newer.Box->setChecked(true);
    form->Newer.Picker->setDateTime(newer);
    form->DoNotMarkFileNames->setChecked(true);
    // The spaces around the words are removed on OK, which gives the list mix* and live.
    form->ExcludeFileNameWords->setText(QStringLiteral(" mix*|live "));
    // The next browse answers with keep. The stored folder gains a trailing slash.
    PickerAnswers = {{keep.string()}};
    QTest::mouseClick(form->AddFolderButton, Qt::LeftButton);
    form->DoNotMarkFolderNames->setChecked(true);
    form->ExcludeFolderNameWords->setText(QStringLiteral("DSC*"));
    QTest::mouseClick(form->OKButton, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
  }
  // Stored as the engine reads them, and saved: a fresh load gives the same filter.
  TSettings loaded;
  for (const TFilter* f : {&filter, loaded.Filter.get()}) {
    EXPECT_EQ(f->FilterMode, ftmIncludeOnlyMatches);
    EXPECT_EQ(f->FiltExcludeExtList, std::vector<std::string>{"*.wav"});
    EXPECT_TRUE(f->FiltDoNotMarkSmallerFileSize);
    EXPECT_EQ(f->FiltSmallerFileSize, 2147483647);
    EXPECT_EQ(f->FiltSmallerFileSizeType, suKilobytes);
    EXPECT_EQ(f->FiltBiggerFileSize, 7);
    EXPECT_EQ(f->FiltBiggerFileSizeType, suMegabytes);
    EXPECT_EQ(DateTimeToQt(f->FiltOlderFilesDate64), older);
    EXPECT_EQ(DateTimeToQt(f->FiltNewerFilesDate64), newer);
    EXPECT_EQ(f->FiltExcludeFileNameWordsList, (std::vector<std::string>{"mix*", "live"}));
    EXPECT_EQ(f->FiltFolders, std::vector<std::string>{keep.string() + "/"});
    EXPECT_TRUE(f->FiltDoNotMarkFolderNames);
    EXPECT_EQ(f->FiltExcludeFolderNameWords, "DSC*");
    // The date types were set before the dialog opened and come through unchanged.
    EXPECT_EQ(f->FilterDateOlderType, fdtLastAccess);
    EXPECT_EQ(f->FilterDateNewerType, fdtLastWrite);
  }
  auto form = Open();
  EXPECT_TRUE(form->IncludeRadioButton->isChecked());
  EXPECT_EQ(form->ExtCheckListBox->count(), 1);
  EXPECT_EQ(form->Smaller.Limit->value(), 2147483647);
  EXPECT_EQ(form->Bigger.Unit->currentText(), QStringLiteral("MBytes"));
  EXPECT_TRUE(form->Newer.Picker->isEnabled());
  EXPECT_EQ(form->Older.Picker->dateTime(), older);
  EXPECT_EQ(form->ExcludeFileNameWords->text(), QStringLiteral("mix*|live"));
  EXPECT_EQ(form->FoldersListBox->count(), 1);
  EXPECT_TRUE(form->ExcludeFolderNameWords->isEnabled());
}

TEST_F(FilterDialogOwnHostTest, RuleBoxesEnableTheirControlsAndResetClearsOnlyTheControls) {
  Host.Filter.FiltDoNotMarkSmallerFileSize = true;
  Host.Filter.SetFiltExcludeExt("*.wav");
  TFilterForm form(Host);
  form.show();
  EXPECT_TRUE(form.Smaller.Limit->isEnabled());
  dlgtest::ClickBox(form.Smaller.Box);
  EXPECT_FALSE(form.Smaller.Limit->isEnabled());
  EXPECT_FALSE(form.Smaller.Unit->isEnabled());
  EXPECT_TRUE(Host.Filter.FiltDoNotMarkSmallerFileSize);  // only OK changes the filter
  EXPECT_FALSE(form.Older.Picker->isEnabled());
  dlgtest::ClickBox(form.Older.Box);
  EXPECT_TRUE(form.Older.Picker->isEnabled());
  EXPECT_EQ(form.Smaller.Limit->maximum(), 2147483647);

  // Reset returns the controls to their defaults: no masks, the older box off and exclude mode.
  // Esc afterwards shows the filter still holds *.wav and the host saw no save and no switch-off.
  QTest::mouseClick(form.ResetButton, Qt::LeftButton);
  EXPECT_EQ(form.ExtCheckListBox->count(), 0);
  EXPECT_FALSE(form.Older.Box->isChecked());
  EXPECT_TRUE(form.ExcludeRadioButton->isChecked());
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_EQ(Host.Filter.FiltExcludeExt, "*.wav");
  EXPECT_EQ(Host.Saves, 0);
  EXPECT_EQ(Host.SwitchesOff, 0);
}

// The dialog's "exclude matches" with "*.wav", then a scan with the filter it stored.
class FilterScanTest : public FilterDialogTest {
 protected:
  void SetUp() override {
    FilterDialogTest::SetUp();
    CreateGlobalPools();
    AudioInit(0, 44100, 0);
  }
  void TearDown() override {
    // The pools are freed before the base teardown, in the reverse order of SetUp.
    FreeGlobalPools();
    FilterDialogTest::TearDown();
  }
  // The extensions of the files a size scan of Folder keeps.
  std::multiset<std::string> ScanExtensions(const fs::path& Folder) {
    // ClearAll drops the files of any earlier scan, so each call reports only this folder.
    Finder->ClearAll();
    Finder->Folders = {TFolderEntry{Folder.string() + "/", 0}};
    dlgtest::RunSizeScan();
    std::multiset<std::string> exts;
    for (const auto& f : Finder->Files) exts.insert(f->Ext);
    return exts;
  }
};

TEST_F(FilterScanTest, ExcludeMatchesWithWavLeavesEveryWavFileOutOfTheScan) {
  VL_REQUIRE_FIXTURES();
  const fs::path dir = vltest::MakeTempDir("filtscan");
  for (const char* name : {"a.wav", "b.wav"})
    fs::copy_file(vltest::FixturesDir() / "formats/song.wav", dir / name);
  for (const char* name : {"a.mp3", "b.mp3"})
    fs::copy_file(vltest::FixturesDir() / "formats/song.mp3", dir / name);
  // Before the filter is set, all four copies are kept.
  EXPECT_EQ(ScanExtensions(dir), (std::multiset<std::string>{".mp3", ".mp3", ".wav", ".wav"}));

  SwitchOnAndShow([](TFilterForm& f) {
    dlgtest::ClickBox(f.ExcludeRadioButton);
    f.ExtEdit->setText(QStringLiteral("*.wav"));
    f.ExtEdit->setFocus();
    // With focus in the edit, Return puts *.wav into the list, since no Add click follows.
    QTest::keyClick(f.ExtEdit, Qt::Key_Return);
    QTest::mouseClick(f.OKButton, Qt::LeftButton);
  });
  ASSERT_TRUE(Settings->Filter->EnableFilter);
  // Only the two .mp3 copies remain once the stored filter excludes *.wav.
  EXPECT_EQ(ScanExtensions(dir), (std::multiset<std::string>{".mp3", ".mp3"}));
}

// "Add" starts from the folder the host's settings remember and leaves the chosen one there.
TEST_F(FilterDialogOwnHostTest, AddBrowsesFromTheHostsLastFolderAndKeepsTheChoiceThere) {
  const std::string last = vltest::MakeTempDir("last").string() + "/";
  Host.Values.LastFolder = last;
  TFilterForm form(Host);
  form.show();
  // The browser opens at Host.Values.LastFolder. The chosen /e comes back with a trailing slash,
  // becomes the new last folder and is listed in the form.
  EXPECT_EQ(dlgtest::AddThroughBrowser(form.AddFolderButton, {"/e"}), std::vector<std::string>{last});
  EXPECT_EQ(Host.Values.LastFolder, "/e/");
  EXPECT_EQ(ListPaths(form.FoldersListBox), std::vector<std::string>{"/e/"});
}
