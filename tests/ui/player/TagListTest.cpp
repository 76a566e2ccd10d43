// The tag list beside the grid: a row's tags, paste and save into the file, edits and failed saves,
// and rows still followed after the grid's rows are built again.
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>

#include "PreviewTestSupport.h"
#include "engine/scan/CreateAudioStream.h"
#include "platform/TagsLibrary.h"
#include "ui/player/PreviewPage.h"
#include "ui/player/PreviewPlayer.h"

namespace fs = std::filesystem;
using previewtest::PreviewTest;
using Rows = std::vector<std::pair<std::string, std::string>>;

namespace {

// Runs each test over copies in a fresh temporary folder, so saves and deletions never touch the
// shared fixture files, and compares what the page lists with what a separate reader finds on
// disk.
class TagListTest : public PreviewTest {
 protected:
  void SetUp() override {
    PreviewTest::SetUp();
    VL_REQUIRE_FIXTURES();
    Dir = vltest::MakeTempDir("tags");
  }
  // Copies a fixture into Dir under its bare file name, so "tags/tagged.flac" becomes
  // Dir/"tagged.flac"; std::filesystem::copy_file throws if that name already exists, so one test
  // cannot copy two fixtures that share a file name.
  fs::path Fixture(const std::string& Rel) {
    const fs::path to = Dir / fs::path(Rel).filename();
    fs::copy_file(vltest::FixturesDir() / Rel, to);
    return to;
  }
  // Reads the tag model in display order, column 0 as the name and column 1 as the value, so
  // comparing it with InFile also checks the order of the rows.
  Rows Listed() const {
    Rows rows;
    for (int r = 0; r < Window->PreviewPage->TagsGridModel->rowCount(); ++r)
      rows.emplace_back(Window->PreviewPage->TagsGridModel->item(r, 0)->text().toStdString(),
                        Window->PreviewPage->TagsGridModel->item(r, 1)->text().toStdString());
    return rows;
  }
  // Reads the tags straight from disk with a new TTags, independent of the page; a name with
  // several values gives one row per value.
  static Rows InFile(const fs::path& File) {
    TTags reader;
    reader.LoadFromFile(File.string());
    Rows rows;
    for (const auto& t : reader.List()) rows.emplace_back(t.Name, t.Value);
    return rows;
  }
  static std::vector<std::string> Names(const Rows& rows) {
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.first);
    return names;
  }
  // Returns the first value for the name; "(none)" keeps a missing tag apart from one whose value
  // is the empty string.
  static std::string Value(const Rows& rows, const std::string& name) {
    for (const auto& r : rows)
      if (r.first == name) return r.second;
    return "(none)";
  }
  // A click on a disabled button does nothing, so the assertion makes a disabled button fail the
  // test instead of passing quietly.
  void Press(QPushButton* Button) {
    ASSERT_TRUE(Button->isEnabled()) << Button->objectName().toStdString();
    QTest::mouseClick(Button, Qt::LeftButton);
    Settle();
  }
  // Types Text into the value cell of Row, as a user edits it.
  void EditValue(int Row, const QString& Text) {
    // Opens the delegate's editor on the value cell; the line edit it creates is the only
    // QLineEdit under the viewport, and Return commits it to the model.
    Window->PreviewPage->TagsGrid->edit(Window->PreviewPage->TagsGridModel->index(Row, 1));
    auto* editor = Window->PreviewPage->TagsGrid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(Text);
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
  }

  // Each test counts the entries here to check that a save leaves no side file behind.
  fs::path Dir;
};

TEST_F(TagListTest, ARowListsItsFileTagsAndAFileWithoutTagsKeepsTheNames) {
  const fs::path tagged = Fixture("tags/tagged.flac");
  const fs::path untagged = Dir / "untagged.wav";
  previewtest::WriteWav(untagged, 3);
  const fs::path damaged = Fixture("broken/random.flac");
  const auto images = ShowGroup({tagged, untagged, damaged});
  // No row has been clicked yet, so there is nothing to copy.
  EXPECT_FALSE(Window->ActionCopyTags->isEnabled());

  ClickRow(images[0]);
  const Rows listed = Listed();
  EXPECT_EQ(listed, InFile(tagged));  // one row per value, in the reader's order
  EXPECT_EQ(Value(listed, "TITLE"), "Morning Light");
  EXPECT_EQ(Value(listed, "ARTIST"), "The Fixtures");
  EXPECT_TRUE(Window->ActionCopyTags->isEnabled());
  EXPECT_TRUE(Window->ActionPasteTags->isEnabled());  // a row holds a file, even with nothing copied
  EXPECT_FALSE(Window->ActionSaveTags->isEnabled());

  for (const fs::path& file : {untagged, damaged}) {
    SCOPED_TRACE(file.filename().string());
    ClickRow(images[file == untagged ? 1 : 2]);
    // A file with no tags keeps the tag names of the row shown before it, each with an empty
    // value.
    EXPECT_EQ(Names(Listed()), Names(listed));
    for (const auto& row : Listed()) EXPECT_EQ(row.second, "");
    // Copy after a file without tags does nothing.
    Press(Window->PreviewPage->CopyTagsButton);
    EXPECT_TRUE(Window->PreviewPage->TagClipboard->empty());
  }
  // The damaged file was the last row clicked, so its failed preview left this message in the
  // status bar.
  EXPECT_EQ(Status(),
            QStringLiteral("Cannot play file. Either the file is corrupt or the decoder library not found."));
  EXPECT_TRUE(Prompts->Calls.empty());
}

TEST_F(TagListTest, PasteAndSaveMergeIntoTheFileTagsAndStopItsPreview) {
  const fs::path source = Dir / "source.wav";
  previewtest::WriteWav(source, 3);
  const fs::path target = Fixture("tags/tagged.flac");
  TTagSave save;
  ASSERT_TRUE(SaveTagsToFile(source.string(),
                             {{"TITLE", "Pasted Title"}, {"COMMENT", "first"}, {"COMMENT", "second"}}, save))
      << save.Error;
  const Rows before = InFile(target);
  // Records the decoded length before the save; the same length afterwards shows that only the
  // tags changed, not the audio.
  const AudioHandle probe = CreateAudioStream(target.string(), AUDIO_STREAM_DECODE);
  const std::uint64_t length = AudioChannelGetLength(probe, AUDIO_POS_BYTE);
  AudioStreamFree(probe);
  const auto images = ShowGroup({source, target});

  ClickRow(images[0]);
  EXPECT_EQ(Listed(), (Rows{{"COMMENT", "first"}, {"COMMENT", "second"}, {"TITLE", "Pasted Title"}}));
  Press(Window->PreviewPage->CopyTagsButton);
  // The clipboard is a map with one value per name: the three listed rows become two entries, and
  // COMMENT keeps "first", the first of its values.
  EXPECT_EQ(*Window->PreviewPage->TagClipboard,
            (std::map<std::string, std::string>{{"COMMENT", "first"}, {"TITLE", "Pasted Title"}}));

  ClickRow(images[1]);
  QTest::mouseClick(Window->PreviewPage->PlayButton, Qt::LeftButton);
  // The target is playing when the paste happens; the save must stop it, which is checked by the
  // zero stream below.
  ASSERT_NE(Window->PreviewPage->Preview->Stream(), 0u);
  Press(Window->PreviewPage->PasteTagsButton);
  EXPECT_EQ(Listed(), (Rows{{"COMMENT", "first"}, {"TITLE", "Pasted Title"}}));
  Press(Window->PreviewPage->SaveTagsButton);

  EXPECT_EQ(Window->PreviewPage->Preview->Stream(), 0u);
  EXPECT_EQ(Status(), QStringLiteral("Tags saved: tagged.flac"));
  EXPECT_FALSE(Window->ActionSaveTags->isEnabled());
  const Rows after = InFile(target);
  EXPECT_EQ(Listed(), after);
  EXPECT_EQ(Value(after, "TITLE"), "Pasted Title");
  EXPECT_EQ(Value(after, "COMMENT"), "first");
  for (const auto& [name, value] : before)  // every tag the clipboard did not name is kept
    if (name != "TITLE") {
      EXPECT_EQ(Value(after, name), value) << name;
    }
  // The grid's record takes the new size of the file, which changes when tags are rewritten.
  EXPECT_EQ(images[1]->Size, static_cast<std::int64_t>(fs::file_size(target)));
  const AudioHandle again = CreateAudioStream(target.string(), AUDIO_STREAM_DECODE);
  EXPECT_EQ(AudioChannelGetLength(again, AUDIO_POS_BYTE), length);
  AudioStreamFree(again);
  // Only source.wav and tagged.flac remain in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 2);  // no side file left
}

// Nothing copied yet: Paste empties the list and offers Save File, and saving that names no tag, so
// the file keeps every tag it has.
TEST_F(TagListTest, PasteWithAnEmptyClipboardEmptiesTheListAndSavingItKeepsTheFileTags) {
  const fs::path target = Fixture("tags/tagged.flac");
  const Rows before = InFile(target);
  // A second file is added so that the grid shows a group with more than one row.
  const auto images = ShowGroup({target, Fixture("tags/tagged.mp3")});
  ASSERT_TRUE(Window->PreviewPage->TagClipboard->empty());
  ClickRow(images[0]);
  ASSERT_FALSE(Listed().empty());
  Press(Window->PreviewPage->PasteTagsButton);
  EXPECT_TRUE(Listed().empty());
  EXPECT_TRUE(Window->PreviewPage->TagClipboard->empty());
  Press(Window->PreviewPage->SaveTagsButton);
  EXPECT_EQ(Status(), QStringLiteral("Tags saved: tagged.flac"));
  EXPECT_EQ(InFile(target), before);
  EXPECT_EQ(Listed(), before);
}

// Pasted into a file whose format cannot hold some of the names: the others are written, and the
// user learns which were left out.
TEST_F(TagListTest, PastedNamesTheFormatCannotHoldAreListedAndTheRestSaved) {
  const fs::path target = Fixture("tags/tagged.m4a");
  const auto images = ShowGroup({target, Fixture("tags/tagged.flac")});
  *Window->PreviewPage->TagClipboard = {{"MYCUSTOM", "kept elsewhere"}, {"TITLE", "Pasted Title"}};
  ClickRow(images[0]);
  Press(Window->PreviewPage->PasteTagsButton);
  Press(Window->PreviewPage->SaveTagsButton);
  EXPECT_EQ(Value(InFile(target), "TITLE"), "Pasted Title");
  EXPECT_EQ(Status(), QStringLiteral("Tags saved: tagged.m4a"));
  // Exactly one Information prompt tells the user which names were left out.
  ASSERT_EQ(Prompts->Calls.size(), 1u);
  EXPECT_EQ(Prompts->Calls[0].What, ScriptedPrompts::Kind::Information);
  EXPECT_NE(Prompts->Calls[0].Text.find("MYCUSTOM"), std::string::npos) << Prompts->Calls[0].Text;
}

TEST_F(TagListTest, AnEditEnablesSaveAndAFailedSaveKeepsTheFileWhole) {
  // The truncated FLAC fails to save because of its content; the MP3 fails because it is removed
  // after the edit and before the save.
  const fs::path cut = Fixture("broken/header.flac");
  const fs::path gone = Fixture("tags/tagged.mp3");
  const std::string cutBytes = vltest::ReadFile(cut);
  const auto images = ShowGroup({cut, gone});
  struct Case {
    TDImage* Image;
    bool RemoveFirst;
  };
  for (const Case& c : {Case{images[0], false}, Case{images[1], true}}) {
    SCOPED_TRACE(c.Image->Name);
    ClickRow(c.Image);
    EXPECT_FALSE(Window->ActionSaveTags->isEnabled());
    EditValue(0, QStringLiteral("Edited"));
    EXPECT_TRUE(Window->ActionSaveTags->isEnabled());
    if (c.RemoveFirst) fs::remove(gone);  // deleted behind the program's back
    // Cleared for each case, so the count of one below refers to this save only.
    Prompts->Calls.clear();
    Press(Window->PreviewPage->SaveTagsButton);
    ASSERT_EQ(Prompts->Calls.size(), 1u);
    EXPECT_EQ(Prompts->Calls[0].What, ScriptedPrompts::Kind::Error);
    EXPECT_NE(Prompts->Calls[0].Text.find(c.Image->Name), std::string::npos) << Prompts->Calls[0].Text;
    EXPECT_EQ(Status(), QStringLiteral("Tags not saved: ") + QString::fromStdString(c.Image->Name));
    // Save stays enabled after a failure, so the edit can be saved again.
    EXPECT_TRUE(Window->ActionSaveTags->isEnabled());
  }
  // The failed save leaves the truncated file byte for byte as it was.
  EXPECT_EQ(vltest::ReadFile(cut), cutBytes);
  EXPECT_FALSE(fs::exists(gone));
  // Only header.flac is left: tagged.mp3 was removed, and neither save left a file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);  // no side file left
}

TEST_F(TagListTest, RowChangesStillArriveAfterTheRowsAreBuiltAgain) {
  const fs::path first = Fixture("tags/tagged.mp3");
  const fs::path second = Fixture("tags/other.mp3");
  const auto images = ShowGroup({first, second});
  ClickRow(images[0]);
  QTest::mouseClick(Window->PreviewPage->PlayButton, Qt::LeftButton);
  EditValue(0, QStringLiteral("Edited while playing"));

  // As a sort that keeps the groups together, or the Autocheck button, builds them.
  Window->DoAutoSelect2(TAutoSelectMode::KeepChecks);
  Settle();
  ClickRow(images[0]);
  // The row of the file that plays changes nothing, not even the tag list.
  EXPECT_EQ(Listed()[0].second, "Edited while playing");
  EXPECT_EQ(Window->PreviewPage->Preview->FileName(), first.string());

  // Clicking a different row loads its tags and moves the preview on to that file.
  ClickRow(images[1]);
  EXPECT_EQ(Value(Listed(), "TITLE"), "Evening Rain");
  EXPECT_EQ(Window->PreviewPage->Preview->FileName(), second.string());  // continues with the new row
}

}  // namespace
