// Files changed on disk between the scan and the action: the kept or the checked copy of a group
// deleted, replaced by another recording, made a link to one, or rewritten with the same size, then
// Perform, Delete from Disk and Save File. Every file the user did not choose stays byte for byte,
// and each refusal says why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <chrono>
#include <functional>
#include <map>

#include "FileCommandsTestSupport.h"
#include "WindowTestSupport.h"
#include "engine/base/FileTimes.h"
#include "platform/TagsLibrary.h"
#include "ui/player/PreviewPage.h"

using filetest::ListGroup;
namespace fs = std::filesystem;

namespace {

enum class TCommand { Perform, DeleteFromDisk, SaveFile };
enum class TChange { Deleted, Replaced, Rewritten, Linked };

const char* NameOf(TCommand Command) {
  static const char* const names[] = {"Perform", "Delete from Disk", "Save File"};
  return names[static_cast<int>(Command)];
}

// What each change leaves to be said about the file.
const char* ReasonOf(TChange Change) {
  static const char* const reasons[] = {"The file no longer exists", "Another file entry now has this name",
                                        "The file has changed after it was listed",
                                        "A symbolic link now has the file's name"};
  return reasons[static_cast<int>(Change)];
}

// One byte of the audio in the middle of File made another, in place.
void FlipMiddleByte(const fs::path& File) {
  const int fd = ::open(File.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const off_t middle = static_cast<off_t>(fs::file_size(File) / 2);
  char byte = 0;
  EXPECT_EQ(::pread(fd, &byte, 1, middle), 1);
  byte = static_cast<char>(~byte);
  EXPECT_EQ(::pwrite(fd, &byte, 1, middle), 1);
  ::close(fd);
}

class ChangedOnDisk : public filetest::FileCommandsTest {
 protected:
  void SetUp() override {
    FileCommandsTest::SetUp();
    VL_REQUIRE_FIXTURES();
  }

  // Two copies of one recording, a/song.flac kept and b/song.flac checked, and another recording.
  std::vector<TDImage*> ListCopies() {
    Root = vltest::MakeTempDir("changed");
    for (const char* copy : {"src/a/song.flac", "src/b/song.flac", "other.flac"}) {
      fs::create_directories((Root / copy).parent_path());
      fs::copy_file(vltest::FixturesDir() / "tags/tagged.flac", Root / copy);
    }
    TTagSave other;
    EXPECT_TRUE(SaveTagsToFile((Root / "other.flac").string(), {{"TITLE", "Another recording"}}, other));
    Window->ClearDupGrid();
    Finder->ClearResults();
    Finder->Folders = {TFolderEntry{(Root / "src").string() + "/", 0}};
    const auto listed = ListGroup(Root / "src", {{"a/song.flac"}, {"b/song.flac", true}});
    Window->DoAutoSelect2(TAutoSelectMode::KeepChecks);
    Settle();
    return listed;
  }

  // Listed is File's record: a link made in its place leads to a file born, as far as the record can
  // tell, in the same tick of the clock as the listed one.
  void Change(const fs::path& File, TChange How, TDImage& Listed) {
    switch (How) {
      case TChange::Deleted:
        fs::remove(File);
        break;
      case TChange::Replaced:
        fs::copy_file(Root / "other.flac", Root / "incoming.flac");
        fs::rename(Root / "incoming.flac", File);
        break;
      case TChange::Rewritten:
        // In place, the same size: one byte of the audio differs, and the time it was written.
        FlipMiddleByte(File);
        fs::last_write_time(File, fs::last_write_time(File) + std::chrono::seconds(3));
        break;
      case TChange::Linked: {
        const fs::path other = Root / "elsewhere.flac";
        fs::copy_file(File, other);
        FlipMiddleByte(other);
        fs::last_write_time(other, fs::last_write_time(File));
        fs::remove(File);
        fs::create_symlink(other, File);
        struct statx born {};
        if (::statx(AT_FDCWD, other.c_str(), 0, STATX_BTIME, &born) == 0 && (born.stx_mask & STATX_BTIME))
          Listed.CreationTime = UnixTimeToFileTime(born.stx_btime.tv_sec, born.stx_btime.tv_nsec);
        break;
      }
    }
  }

  // Every file below Root with its size and a hash of its bytes.
  std::map<std::string, std::string> Bytes() const {
    std::map<std::string, std::string> bytes;
    for (const auto& e : fs::recursive_directory_iterator(Root))
      if (e.is_regular_file()) {
        const std::string content = vltest::ReadFile(e.path());
        bytes[fs::relative(e.path(), Root).string()] = std::to_string(content.size()) + " bytes, hash " +
                                                       std::to_string(std::hash<std::string>()(content));
      }
    return bytes;
  }

  void SelectRow(int Row) {
    Window->DupGrid->setFocus();
    Window->DupGrid->SelectOnly(Row);
    Settle();
  }

  // The value of the first tag row edited, as a user types it; the row's tag name.
  std::string EditFirstTag(const QString& Text) {
    Window->BottomPageControl->setCurrentIndex(1);
    Settle();
    Window->PreviewPage->TagsGrid->edit(Window->PreviewPage->TagsGridModel->index(0, 1));
    auto* editor = Window->PreviewPage->TagsGrid->viewport()->findChild<QLineEdit*>();
    if (!editor) return {};
    editor->setText(Text);
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
    return Window->PreviewPage->TagsGridModel->item(0, 0)->text().toStdString();
  }

  fs::path Root;
};

// Who changed, how, and (for a kept copy gone) the answer to the whole-group question.
struct TCase {
  const char* Name;
  bool Kept;
  TChange How;
  bool Yes = false;
};

TEST_F(ChangedOnDisk, EveryFileTheUserDidNotChooseStaysByteForByte) {
  const TCase cases[] = {
      {"kept copy deleted", true, TChange::Deleted},
      {"kept copy replaced", true, TChange::Replaced},
      {"kept copy rewritten, same size", true, TChange::Rewritten},
      {"kept copy made a link to another recording", true, TChange::Linked},
      {"kept copy deleted, answered Yes", true, TChange::Deleted, true},
      {"checked copy deleted", false, TChange::Deleted},
      {"checked copy replaced", false, TChange::Replaced},
      {"checked copy rewritten, same size", false, TChange::Rewritten},
      {"checked copy made a link to another recording", false, TChange::Linked},
  };
  TMainForm& w = OpenActive();
  // Hidden for groups the user checked whole; a group whose kept copies went is asked about anyway.
  Settings->ShowDelWholeGroupWarning = false;
  for (const TCommand command : {TCommand::Perform, TCommand::DeleteFromDisk, TCommand::SaveFile}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << NameOf(command) << ", " << c.Name);
      const auto listed = ListCopies();
      const std::int64_t listedSize = listed[1]->Size;
      const std::uint64_t listedInode = listed[1]->Inode;
      Change(Root / (c.Kept ? "src/a/song.flac" : "src/b/song.flac"), c.How, *listed[c.Kept ? 0 : 1]);
      auto expected = Bytes();
      const std::string checked = "src/b/song.flac";
      Prompts->Calls.clear();
      std::string question, details, tag;
      // Only a Yes lets a group lose its last copy in place.
      const bool acts = command != TCommand::SaveFile;
      const bool goes = acts && c.Kept && c.Yes;
      {
        filetest::TModalScript script;
        if (acts && c.Kept) script.Warning(c.Yes, false, &question);
        // Perform always sums up; Delete from Disk only when a file stayed.
        if (acts && (!c.Kept || (goes && command == TCommand::Perform))) script.Summary(nullptr, &details);
        if (command == TCommand::Perform) {
          vltest::ChooseItem(w.PerformActionComboBox, paDelete);
          Prompts->ConfirmAnswers = {true};
          ASSERT_TRUE(w.PerformActionButton->isEnabled());
          QTest::mouseClick(w.PerformActionButton, Qt::LeftButton);
        } else if (command == TCommand::DeleteFromDisk) {
          SelectRow(1);
          Prompts->ConfirmAnswers = {true};
          QTest::keyClick(w.DupGrid, Qt::Key_Delete, Qt::ShiftModifier);
        } else {
          SelectRow(1);
          tag = EditFirstTag(QStringLiteral("Edited"));
          ASSERT_FALSE(tag.empty());
          ASSERT_TRUE(w.ActionSaveTags->isEnabled());
          w.ActionSaveTags->trigger();
        }
        EXPECT_TRUE(QTest::qWaitFor([&script] { return script.Done(); }, vltest::EventWaitMs));
      }
      if (goes) expected.erase(checked);
      auto now = Bytes();
      if (command == TCommand::SaveFile && c.Kept) {
        // The chosen file took the tag; nothing else changed.
        TTags tags;
        tags.LoadFromFile((Root / checked).string());
        EXPECT_EQ(tags.GetTag(tag), "Edited") << tag;
        EXPECT_NE(now[checked], expected[checked]);
        now.erase(checked);
        expected.erase(checked);
      }
      EXPECT_EQ(now, expected);
      EXPECT_EQ(w.DupGridRowCount(), goes ? 1 : 2);
      Reactivate();

      // Each refusal with its reason: the question names the group and its kept file, the summary or
      // the error box the checked file.
      if (c.Kept && command != TCommand::SaveFile) {
        EXPECT_NE(question.find("Group 1"), std::string::npos) << question;
        EXPECT_NE(question.find((Root / "src/a/song.flac").string()), std::string::npos) << question;
        EXPECT_NE(question.find(ReasonOf(c.How)), std::string::npos) << question;
      }
      if (!c.Kept) {
        const std::vector<std::string> errors = Errors();
        const std::string said =
            command == TCommand::SaveFile ? (errors.empty() ? "" : errors.back()) : details;
        EXPECT_NE(said.find(ReasonOf(c.How)), std::string::npos) << said;
        EXPECT_NE(said.find("song.flac"), std::string::npos) << said;
        // Only a file still the one listed is relisted after a save.
        EXPECT_EQ(listed[1]->Size, listedSize);
        EXPECT_EQ(listed[1]->Inode, listedInode);
      }
    }
  }
}

// The kept copy goes while a question is still open: the checked copy is looked at again right
// before it is acted on, and stays.
TEST_F(ChangedOnDisk, AKeptCopyGoneWhileTheQuestionIsOpenKeepsTheCheckedOne) {
  TMainForm& w = OpenActive();
  const auto listed = ListCopies();
  Settings->ShowMoveWarning = true;
  Settings->MoveToFolder = (Root / "out").string();
  vltest::ChooseItem(w.PerformActionComboBox, paMove);
  const auto before = Bytes();
  std::string details;
  {
    filetest::TModalScript script;
    script
        .Then([this](QWidget* Box) {
          fs::remove(Root / "src/a/song.flac");
          Box->findChild<QPushButton*>(QStringLiteral("Yes"))->click();
        })
        .Summary(nullptr, &details);
    QTest::mouseClick(w.PerformActionButton, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&script] { return script.Done(); }, vltest::EventWaitMs));
  }
  EXPECT_EQ(Bytes().at("src/b/song.flac"), before.at("src/b/song.flac"));
  EXPECT_FALSE(fs::exists(Root / "out"));
  EXPECT_NE(details.find("No other file of its group is still in its place"), std::string::npos) << details;
  EXPECT_EQ(listed[1]->CheckState, fcsUserChecked);
}

// Another recording of the same size and time put in the listed file's place, as a copy that keeps
// times, a sync or a restore tool puts it: written beside it, then renamed over it.
void SwapForAnotherRecording(const fs::path& File) {
  const fs::path incoming = File.parent_path() / ".incoming";
  fs::copy_file(File, incoming);
  FlipMiddleByte(incoming);
  fs::last_write_time(incoming, fs::last_write_time(File));
  fs::rename(incoming, File);
}

// Until a file changed now carries a later time than Earlier: the file system's clock moves in ticks.
void WaitForTheClockToPass(const fs::path& Earlier) {
  const fs::path probe = vltest::MakeTempDir("clock") / "probe";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        vltest::WriteFile(probe, "now");
        return fs::last_write_time(probe) > fs::last_write_time(Earlier);
      },
      vltest::EventWaitMs));
}

// A project saved and opened again knows its files as the scan did. Another recording of the same
// size and time in a listed file's place is not the listed file: Perform keeps the group's checked
// copy and says why, Save File writes nothing. So for a project that keeps its files' identities, and
// for one written before projects kept them, whose files found unchanged since it was written are
// known by their identity once it is opened. Files left alone since the save still count.
TEST_F(ChangedOnDisk, AProjectOpenedAgainKnowsItsFilesAsTheScanDid) {
  const struct {
    const char* Name;
    bool Identities, Swapped;
    TCommand Command;
    const char* Reason;
  } cases[] = {
      {"kept copy swapped, Perform", true, true, TCommand::Perform, "Another file entry now has this name"},
      {"checked copy swapped, Save File", true, true, TCommand::SaveFile,
       "Another file entry now has this name"},
      {"nothing swapped, Perform", true, false, TCommand::Perform, nullptr},
      {"older project, kept copy swapped, Perform", false, true, TCommand::Perform,
       "Another file entry now has this name"},
      {"older project, checked copy swapped, Save File", false, true, TCommand::SaveFile,
       "Another file entry now has this name"},
      {"older project, nothing swapped, Perform", false, false, TCommand::Perform, nullptr},
      {"older project, nothing swapped, Save File", false, false, TCommand::SaveFile, nullptr},
  };
  TMainForm& w = OpenActive();
  Settings->ShowDelWholeGroupWarning = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (TDImage* f : ListCopies()) {
      if (c.Identities) continue;
      // As a project written before projects kept identities has them.
      f->Device = f->Inode = 0;
      f->ChangeTime = FILETIME{};
    }
    const fs::path project = Root / "kept.vlpf";
    Prompts->FileAnswers = {project.string()};
    w.SaveProjectAs1->trigger();
    Settle();
    if (!c.Identities) WaitForTheClockToPass(project);
    ASSERT_TRUE(w.OpenProject(project.string()));
    ASSERT_EQ(w.DupGridRowCount(), 2);
    const fs::path changed = Root / (c.Command == TCommand::Perform ? "src/a/song.flac" : "src/b/song.flac");
    if (c.Swapped) SwapForAnotherRecording(changed);
    auto expected = Bytes();
    Prompts->Calls.clear();
    Reactivate();
    std::string question, tag;
    {
      filetest::TModalScript script;
      if (c.Command == TCommand::Perform) {
        if (c.Swapped)
          script.Warning(false, false, &question);
        else
          script.Summary(nullptr);
        vltest::ChooseItem(w.PerformActionComboBox, paDelete);
        Prompts->ConfirmAnswers = {true};
        QTest::mouseClick(w.PerformActionButton, Qt::LeftButton);
      } else {
        SelectRow(1);
        tag = EditFirstTag(QStringLiteral("Edited"));
        ASSERT_FALSE(tag.empty());
        w.ActionSaveTags->trigger();
      }
      EXPECT_TRUE(QTest::qWaitFor([&script] { return script.Done(); }, vltest::EventWaitMs));
    }
    const std::vector<std::string> errors = Errors();
    if (c.Swapped) {
      EXPECT_EQ(Bytes(), expected) << "both files as they were";
      const std::string said = c.Command == TCommand::Perform ? question
                               : errors.empty()               ? ""
                                                              : errors.back();
      EXPECT_NE(said.find(c.Reason), std::string::npos) << said;
      EXPECT_EQ(w.DupGridRowCount(), 2);
    } else if (c.Command == TCommand::Perform) {
      expected.erase("src/b/song.flac");
      EXPECT_EQ(Bytes(), expected) << "the checked copy deleted, the kept one as it was";
      EXPECT_TRUE(errors.empty()) << errors.front();
    } else {
      TTags tags;
      tags.LoadFromFile((Root / "src/b/song.flac").string());
      EXPECT_EQ(tags.GetTag(tag), "Edited") << tag;
      EXPECT_TRUE(errors.empty()) << errors.front();
    }
    Reactivate();
  }
}

}  // namespace
