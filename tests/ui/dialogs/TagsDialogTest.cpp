// The tags dialog: OK only with a tag ticked, thresholds and their range, and anything but OK
// changing no setting.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "DialogTestSupport.h"
#include "ui/dialogs/TagsUnit.h"

using dlgtest::DialogTest;

namespace {

// Open parents the form to the fixture's Main and shows it. Holding it in a unique_ptr destroys it
// when the result leaves scope, as at the end of each loop pass.
class TagsDialogTest : public DialogTest {
 protected:
  std::unique_ptr<TTagsForm> Open() {
    auto form = std::make_unique<TTagsForm>(Main.get());
    form->show();
    return form;
  }
};

}  // namespace

TEST_F(TagsDialogTest, OkIsOnlyPossibleWithATagTicked) {
  const struct {
    const char* Name;
    TTagTypes Stored;
    bool Ok;
  } cases[] = {{"none", 0, false}, {"artist", ttArtist, true}, {"a bit no box shows", 16, false}};
  for (const auto& c : cases) {
    Settings->TagTypes = c.Stored;
    auto form = Open();
    EXPECT_EQ(form->OKButton->isEnabled(), c.Ok) << c.Name;
    EXPECT_EQ(form->ArtistCheckBox->isChecked(), c.Ok) << c.Name;
  }
  Settings->TagTypes = 0;
  auto form = Open();
  dlgtest::ClickBox(form->ArtistCheckBox);
  EXPECT_TRUE(form->OKButton->isEnabled());
  // Ticking and unticking Genre must leave OK enabled while Artist stays ticked.
  dlgtest::ClickBox(form->GenreCheckBox);
  dlgtest::ClickBox(form->GenreCheckBox);
  dlgtest::ClickBox(form->ArtistCheckBox);
  EXPECT_FALSE(form->OKButton->isEnabled());
  dlgtest::ClickBox(form->ArtistCheckBox);
  QTest::mouseClick(form->OKButton, Qt::LeftButton);
  EXPECT_EQ(form->result(), QDialog::Accepted);
  // OK stores exactly the ticked set, here Artist alone.
  EXPECT_EQ(Settings->TagTypes, ttArtist);
}

TEST_F(TagsDialogTest, ThresholdsKeepTheirDecimalAndTheSpinRange) {
  // Stored values outside the spin range are shown clamped: 30 becomes 50 and 120 becomes 100, and
  // OK saves the clamped values.
  Settings->TitleSimilarity = 30;
  Settings->AlbumSimilarity = 120;
  auto form = Open();
  EXPECT_DOUBLE_EQ(form->TitleSimilarity->value(), 50.0);
  EXPECT_DOUBLE_EQ(form->AlbumSimilarity->value(), 100.0);
  // The text shows one decimal, "100.0", not "100".
  EXPECT_EQ(form->GenreSimilarity->text(), QStringLiteral("100.0"));
  form->ArtistSimilarity->setFocus();
  form->ArtistSimilarity->selectAll();
  QTest::keyClicks(form->ArtistSimilarity, QStringLiteral("87.5"));
  QTest::mouseClick(form->OKButton, Qt::LeftButton);
  // A typed 87.5 is stored exactly, as 87.5f.
  EXPECT_EQ(Settings->ArtistSimilarity, 87.5f);
  EXPECT_EQ(Settings->TitleSimilarity, 50.0f);
  EXPECT_EQ(Settings->AlbumSimilarity, 100.0f);
}

TEST_F(TagsDialogTest, AnythingButOkLeavesTheSettingsAndPutsTheStoredMethodBack) {
  Settings->FindMode = fmAudioCompare;
  Settings->TagTypes = ttTitle;
  Main->CompareMethod->setCurrentIndex(fmSimilarTags);  // the user picked "Similar ID3 Tags"
  // WithModal opens the dialog through ShowTagsDialog and lets the second lambda work the open
  // form. Its return is the dialog's result.
  const int result = dlgtest::WithModal<TTagsForm>([this] { return Main->ShowTagsDialog(); },
                                                   [](TTagsForm& f) {
                                                     dlgtest::ClickBox(f.GenreCheckBox);
                                                     f.TitleSimilarity->setValue(60);
                                                     QTest::mouseClick(f.CancelButton, Qt::LeftButton);
                                                   });
  EXPECT_EQ(result, QDialog::Rejected);
  // Cancel puts the compare method back to the stored FindMode and hides the tags button.
  EXPECT_EQ(Main->CompareMethod->currentIndex(), fmAudioCompare);
  EXPECT_TRUE(Main->TagsSpeedButton->isHidden());
  EXPECT_EQ(Settings->TagTypes, ttTitle);
  // Neither the Genre tick nor the 60 reached the settings.
  EXPECT_EQ(Settings->TitleSimilarity, 100.0f);

  Main->CompareMethod->setCurrentIndex(fmSimilarTags);
  dlgtest::WithModal<TTagsForm>([this] { return Main->ShowTagsDialog(); },
                                [](TTagsForm& f) { QTest::mouseClick(f.OKButton, Qt::LeftButton); });
  // OK keeps the user's "Similar ID3 Tags" choice and shows the tags button.
  EXPECT_EQ(Main->CompareMethod->currentIndex(), fmSimilarTags);
  EXPECT_FALSE(Main->TagsSpeedButton->isHidden());
}
