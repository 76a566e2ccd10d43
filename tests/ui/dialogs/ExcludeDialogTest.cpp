// The exclusion dialog: ticked masks joined in list order, stored masks shown, what Cancel keeps, the
// name rule's boxes, and the button's caption.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "DialogTestSupport.h"
#include "engine/settings/RegistryValues.h"
#include "ui/dialogs/ExcludeUnit.h"

using dlgtest::DialogTest;

namespace {

// Opens the exclusion form directly, works its list and boxes, and checks what OK, Cancel and Esc
// leave in the settings and the registry. Open shows a fresh form owned by the test and parented
// to the main window. Tick finds a row by its text and sets its check state without any click, so
// the tick only matters once OK is pressed. The size, date and name-rule boxes write into the
// settings as they change, while the mask list and the words wait for OK. The last test ties the
// main window's caption to whether a sample file really is excluded.
class ExcludeDialogTest : public DialogTest {
 protected:
  std::unique_ptr<TExcludeForm> Open() {
    auto form = std::make_unique<TExcludeForm>(Main.get());
    form->show();
    return form;
  }
  static void Tick(QListWidget* list, const char* mask) {
    list->findItems(QString::fromLatin1(mask), Qt::MatchExactly).value(0)->setCheckState(Qt::Checked);
  }
};

}  // namespace

TEST_F(ExcludeDialogTest, OkJoinsTheTickedMasksInListOrderAndSaves) {
  auto form = Open();
  Tick(form->ExtCheckListBox, "*.wav");
  Tick(form->ExtCheckListBox, "*.mp3");
  QTest::mouseClick(form->OKButton, Qt::LeftButton);
  EXPECT_EQ(form->result(), QDialog::Accepted);
  // The masks were ticked wav first, then mp3, yet they are joined mp3 first. The join follows the
  // rows' order in the list, with | between masks.
  EXPECT_EQ(Settings->ExcludeExt, "*.mp3|*.wav");
  EXPECT_EQ(Settings->ExcludeExtList, (std::vector<std::string>{"*.mp3", "*.wav"}));
  EXPECT_EQ(ReadRegString("Settings", "ExcludeExt", ""), "*.mp3|*.wav");
}

TEST_F(ExcludeDialogTest, StoredMasksShowTickedAnUnknownOneIsDroppedAndUncheckAllEmpties) {
  // The stored *.MP3 matches the listed *.mp3 despite the case difference, and *.xyz matches no
  // row. So two rows show ticked, and OK writes back only the list's own spellings.
  Settings->SetExcludeExt("*.xyz|*.MP3|*.ogg");
  auto form = Open();
  int ticked = 0;
  for (int i = 0; i < form->ExtCheckListBox->count(); ++i)
    ticked += form->ExtCheckListBox->item(i)->checkState() == Qt::Checked;
  EXPECT_EQ(ticked, 2);
  QTest::mouseClick(form->OKButton, Qt::LeftButton);
  EXPECT_EQ(Settings->ExcludeExt, "*.mp3|*.ogg");

  auto again = Open();
  // Uncheck All followed by OK stores an empty string and an empty list.
  QTest::mouseClick(again->UncheckAllButton, Qt::LeftButton);
  QTest::mouseClick(again->OKButton, Qt::LeftButton);
  EXPECT_EQ(Settings->ExcludeExt, "");
  EXPECT_TRUE(Settings->ExcludeExtList.empty());
}

TEST_F(ExcludeDialogTest, RulesWrittenThroughStayAfterCancelWhileListAndWordsDoNot) {
  Settings->SetExcludeFileNameWords("old");
  auto form = Open();
  EXPECT_FALSE(form->Smaller.Limit->isEnabled());
  dlgtest::ClickBox(form->Smaller.Box);
  EXPECT_TRUE(form->Smaller.Limit->isEnabled());
  EXPECT_TRUE(form->Smaller.Unit->isEnabled());
  form->Smaller.Limit->setFocus();
  form->Smaller.Limit->selectAll();
  // All text is selected first so that "5" replaces the spin box's value instead of being added to
  // it.
  QTest::keyClicks(form->Smaller.Limit, QStringLiteral("5"));
  form->Smaller.Unit->setFocus();
  QTest::keyClick(form->Smaller.Unit, Qt::Key_End);  // "MBytes", as a user picks it
  const QDateTime older(QDate(2001, 2, 3), QTime(4, 5), Qt::UTC);
  dlgtest::ClickBox(form->Older.Box);
  form->Older.Picker->setDateTime(older);
  Tick(form->ExtCheckListBox, "*.mp3");
  form->ExcludeFileNameWords->setText(QStringLiteral("new"));
  // Esc rejects the dialog. The size and date rules set above survive it, while the list tick and
  // the new words do not.
  QTest::keyClick(form.get(), Qt::Key_Escape);

  EXPECT_EQ(form->result(), QDialog::Rejected);
  EXPECT_TRUE(Settings->DoNotMarkSmallerFileSize);
  EXPECT_EQ(Settings->SmallerFileSize, 5);
  // 2 is the unit index picked by End above.
  EXPECT_EQ(Settings->SmallerFileSizeType, 2);
  EXPECT_TRUE(Settings->DoNotMarkOlderFiles);
  EXPECT_EQ(DateTimeToQt(Settings->OlderFilesDate64), older);
  EXPECT_EQ(Settings->ExcludeExt, "");
  EXPECT_EQ(Settings->ExcludeFileNameWords, "old");
  // In effect for the next auto-check pass, though nothing was saved.
  const auto small = dlgtest::Record("/m/small.mp3", 1048575);
  EXPECT_TRUE(Settings->IsExcludedFromAutoCheck(*small));
  // The registry still holds false, because nothing was saved on the Esc path.
  EXPECT_FALSE(ReadRegBool("Settings", "DoNotMarkSmallerFileSize", false));
}

TEST_F(ExcludeDialogTest, NameRuleEnablesItsBoxesAndWordsAreTrimmedOnOk) {
  Settings->DoNotMarkFolders = true;
  auto form = Open();
  // With DoNotMarkFileNames off, both the words edit and the folders box start disabled, even
  // though DoNotMarkFolders is stored as true.
  EXPECT_FALSE(form->ExcludeFileNameWords->isEnabled());
  EXPECT_FALSE(form->DoNotMarkFolders->isEnabled());
  EXPECT_TRUE(form->DoNotMarkFolders->isChecked());
  dlgtest::ClickBox(form->DoNotMarkFileNames);
  // The name box writes into the settings at once, and the folders box does the same on the next
  // click.
  EXPECT_TRUE(Settings->DoNotMarkFileNames);
  EXPECT_TRUE(form->ExcludeFileNameWords->isEnabled());
  dlgtest::ClickBox(form->DoNotMarkFolders);
  EXPECT_FALSE(Settings->DoNotMarkFolders);
  form->ExcludeFileNameWords->setText(QStringLiteral("  live  set|demo "));
  QTest::mouseClick(form->OKButton, Qt::LeftButton);
  // Only the leading and trailing spaces of the whole text are removed. The double space inside
  // "live  set" stays.
  EXPECT_EQ(Settings->ExcludeFileNameWords, "live  set|demo");
  EXPECT_EQ(Settings->ExcludeFileNameWordsList, (std::vector<std::string>{"live  set", "demo"}));
}

TEST_F(ExcludeDialogTest, ButtonSaysOnExactlyWhileAFileCanStillBeExcluded) {
  // A file in a folder named after the word: whether the rules exclude it must match the caption.
  const auto file = dlgtest::Record("/music/live/track.mp3");
  const struct {
    const char* Name;
    std::function<void(TSettings&)> Set;
    bool On;
  } cases[] = {
      {"names and full path", [](TSettings& s) { s.DoNotMarkFileNames = s.DoNotMarkFolders = true; }, true},
      {"full path alone", [](TSettings& s) { s.DoNotMarkFolders = true; }, true},
      {"full path without words",
       [](TSettings& s) {
         s.DoNotMarkFolders = true;
         s.SetExcludeFileNameWords("");
       },
       false},
      {"words without a switch", [](TSettings&) {}, false},
      {"names ticked, only separators typed",
       [](TSettings& s) {
         s.DoNotMarkFileNames = s.DoNotMarkFolders = true;
         s.SetExcludeFileNameWords("||");
       },
       false},
      {"bigger than 0 bytes", [](TSettings& s) { s.DoNotMarkBiggerFileSize = true; }, false},
      {"bigger than 1 byte",
       [](TSettings& s) {
         s.DoNotMarkBiggerFileSize = true;
         s.BiggerFileSize = 1;
       },
       true},
      {"smaller than 0 bytes", [](TSettings& s) { s.DoNotMarkSmallerFileSize = true; }, false},
  };
  // Every case starts from the same base: all switches off, both sizes 0 and the word "live". Then
  // the case applies its own changes.
  for (const auto& c : cases) {
    Settings->DoNotMarkFileNames = Settings->DoNotMarkFolders = false;
    Settings->DoNotMarkSmallerFileSize = Settings->DoNotMarkBiggerFileSize = false;
    Settings->SmallerFileSize = Settings->BiggerFileSize = 0;
    Settings->SetExcludeFileNameWords("live");
    c.Set(*Settings);
    // Opening the dialog and leaving it with Esc recomputes the AutoAdvanced caption from the
    // current settings.
    dlgtest::WithModal<TExcludeForm>([this] { return Main->ShowExcludeDialog(); },
                                     [](TExcludeForm& f) { QTest::keyClick(&f, Qt::Key_Escape); });
    EXPECT_EQ(Main->AutoAdvanced->isChecked(), c.On) << c.Name;
    EXPECT_EQ(Main->AutoAdvanced->text(),
              c.On ? QStringLiteral("Exclude is ON") : QStringLiteral("Exclude is OFF"))
        << c.Name;
    // The caption must agree with the engine's own rule for the file under /music/live. For
    // example, a bigger-than limit of 0 switches nothing on, while a limit of 1 does.
    EXPECT_EQ(Settings->IsExcludedFromAutoCheck(*file), c.On) << c.Name;
  }
}
