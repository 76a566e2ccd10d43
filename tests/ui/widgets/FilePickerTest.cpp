// The window's file pickers: the project filter as the dialog shows it, the default extension, and
// cancelling.
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "WindowTestSupport.h"
#include "ui/widgets/PathText.h"
#include "ui/widgets/QtPrompts.h"

namespace fs = std::filesystem;
using namespace vltest;

namespace {

const std::string Filter = "Vorelane Project Files (*.vlpf)|*.vlpf|All Files (*.*)|*.*";

TEST(FilePickerTest, FilterPairsBecomeTheDialogsNameFilters) {
  EXPECT_EQ(QtPrompts::NameFilters(Filter), (QStringList{QStringLiteral("Vorelane Project Files (*.vlpf)"),
                                                         QStringLiteral("All Files (*)")}));
  EXPECT_EQ(QtPrompts::NameFilters("Lists|*.txt;*.m3u"), QStringList{QStringLiteral("Lists (*.txt *.m3u)")});
  EXPECT_TRUE(QtPrompts::NameFilters("").isEmpty());
}

TEST(FilePickerTest, SavingAddsTheExtensionAndCancellingGivesNothing) {
  const fs::path dir = MakeTempDir("picker");
  WriteFile(dir / "old.vlpf", "x");
  QtPrompts prompts;
  // A dialog the script did not close (its OK refused a selection it had not taken in yet) is closed
  // here, so that a failing test ends.
  const auto answer = [](const std::function<void(QFileDialog*)>& script) {
    WhenModal<QFileDialog>([script](QFileDialog* d) {
      script(d);
      if (d->isVisible()) {
        ADD_FAILURE() << "the file dialog is still open";
        d->reject();
      }
    });
  };
  // Chooses a file as the user's typing does: its folder, then its name in the name box. (A
  // selectFile() leaves the box alone while it has the focus and waits for the folder's listing,
  // which comes late or not at all after other windows have run.)
  const auto choose = [](QFileDialog* d, const fs::path& file) {
    d->setDirectory(PathToText(file.parent_path().string()));
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(PathToText(file.filename().string()));
    // (A name without extension is given the default one.)
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return d->selectedFiles().value(0).startsWith(PathToText(file.string())); },
                        vltest::EventWaitMs));
  };

  QString preset;
  answer([&](QFileDialog* d) {
    preset = d->selectedFiles().value(0);
    choose(d, dir / "mine");
    static_cast<QDialog*>(d)->accept();  // as the dialog's own button does
  });
  EXPECT_EQ(prompts.SaveFileName("Save Project As", (dir / "untitled.vlpf").string(), Filter, "vlpf"),
            (dir / "mine.vlpf").string());
  EXPECT_EQ(TextToPath(preset), (dir / "untitled.vlpf").string());

  answer([](QFileDialog* d) { d->reject(); });
  EXPECT_EQ(prompts.SaveFileName("Save Project As", "", Filter, "vlpf"), "");

  answer([&](QFileDialog* d) {
    choose(d, dir / "old.vlpf");
    static_cast<QDialog*>(d)->accept();  // as the dialog's own button does
  });
  EXPECT_EQ(prompts.OpenFileName("Open Project", Filter, "vlpf"), (dir / "old.vlpf").string());
}

// A name that is not UTF-8 reaches the dialog as text with replacement characters; what the dialog
// gives back is looked up on disk, so the project lands in the folder that was shown.
TEST(FilePickerTest, ANameThatIsNotUtf8ComesBackAsItsBytes) {
  const fs::path dir = MakeTempDir("picker-bytes");
  const std::string cafe = "caf\xE9", other = "caf\xE8", home = "Kl\xE4nge";
  fs::create_directories(dir / cafe);
  fs::create_directories(dir / other / "x");
  fs::create_directories(dir / home);
  fs::create_directories(dir / "plain");
  WriteFile(dir / home / "old.vlpf", "x");
  const auto text = [&](const std::string& Sub) { return PathToText((dir / Sub).string()); };
  const struct {
    const char* What;
    QString Shown;
    std::string Expected;
  } cases[] = {
      {"a UTF-8 path as typed", text("plain/new.vlpf"), (dir / "plain/new.vlpf").string()},
      {"a folder found by its shown name", text(home + "/old.vlpf"), (dir / home / "old.vlpf").string()},
      {"a new file in such a folder", text(home + "/new.vlpf"), (dir / home / "new.vlpf").string()},
      // Two names shown alike: neither is guessed.
      {"two names shown alike", text(cafe + "/x"), TextToPath(text(cafe + "/x"))},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownPathOnDisk(c.Shown), c.Expected) << c.What;

  WhenModal<QFileDialog>([](QFileDialog* d) { static_cast<QDialog*>(d)->accept(); });
  QtPrompts prompts;
  EXPECT_EQ(prompts.SaveFileName("Save Project As", (dir / home / "songs.vlpf").string(), Filter, "vlpf"),
            (dir / home / "songs.vlpf").string());
}

// Saving over a file asks first, once, about the file that will be written: also where the dialog
// shows its folder by a name that is not UTF-8 and so finds nothing under the name it shows. No takes
// the user back to the dialog, at the name refused; the old file stays as it was.
TEST(FilePickerTest, SavingOverAFileAsksAboutThePathThatWillBeWritten) {
  const fs::path dir = MakeTempDir("picker-replace");
  const std::string home = "Kl\xE4nge";
  for (const std::string& folder : {home, std::string("plain")}) {
    fs::create_directories(dir / folder);
    WriteFile(dir / folder / "old.vlpf", "old project");
  }
  const struct {
    const char* What;
    fs::path File;
    bool Yes;
  } cases[] = {
      {"a folder that is not UTF-8, No", dir / home / "old.vlpf", false},
      {"a folder that is not UTF-8, Yes", dir / home / "old.vlpf", true},
      {"a UTF-8 folder, Yes", dir / "plain/old.vlpf", true},
  };
  QtPrompts prompts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    int questions = 0;
    QString asked, presetAgain;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      WhenModal<QMessageBox>([&](QMessageBox* box) {
        ++questions;
        asked = box->text();
        if (!c.Yes)
          WhenModal<QFileDialog>([&](QFileDialog* again) {
            presetAgain = again->selectedFiles().value(0);
            again->reject();
          });
        box->button(c.Yes ? QMessageBox::Yes : QMessageBox::No)->click();
      });
      static_cast<QDialog*>(d)->accept();  // as the dialog's own button does
    });
    const std::string chosen = prompts.SaveFileName("Save Project As", c.File.string(), Filter, "vlpf");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, vltest::EventWaitMs));
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(asked.contains(QStringLiteral("already exists"))) << asked.toStdString();
    EXPECT_EQ(chosen, c.Yes ? c.File.string() : std::string());
    if (!c.Yes) {
      EXPECT_EQ(ShownPathOnDisk(presetAgain), c.File.string());
    }
    EXPECT_EQ(ReadFile(c.File), "old project");
  }
}

// A name the dialog shows as more than one name on disk, or with a replacement character no name on
// disk is shown with, is never written: the program would write into a look-alike, or make one. The
// dialog comes back after saying why. A preset left as it stands is the file it names, even where a
// look-alike folder beside it is shown the same.
TEST(FilePickerTest, SavingNeverWritesIntoOrMakesALookAlikeName) {
  const fs::path dir = MakeTempDir("picker-alike");
  const std::string shownAlike = "K\xE4", literal = "K\xEF\xBF\xBD";
  for (const std::string& folder : {shownAlike, literal}) {
    fs::create_directories(dir / folder);
    WriteFile(dir / folder / "old.vlpf", "old project in " + folder);
  }
  fs::create_directories(dir / "u");
  WriteFile(dir / "u" / "a\xE4.vlpf", "one");
  WriteFile(dir / "u" / "a\xE8.vlpf", "two");
  QtPrompts prompts;

  // The preset, unchanged: the question names it, and Yes gives it byte for byte.
  QString asked;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      asked = box->text();
      box->button(QMessageBox::Yes)->click();
    });
    static_cast<QDialog*>(d)->accept();
  });
  const fs::path preset = dir / shownAlike / "old.vlpf";
  EXPECT_EQ(prompts.SaveFileName("Save Project As", preset.string(), Filter, "vlpf"), preset.string());
  EXPECT_TRUE(asked.contains(QStringLiteral("already exists"))) << asked.toStdString();

  // A name typed as shown for two names: said why, and the dialog again.
  QString said;
  bool again = false;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    d->setDirectory(PathToText((dir / "u").string()));
    d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(PathToText("a\xE4.vlpf"));
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      said = box->text();
      WhenModal<QFileDialog>([&](QFileDialog* next) {
        again = true;
        next->reject();
      });
      box->button(QMessageBox::Ok)->click();
    });
    static_cast<QDialog*>(d)->accept();
  });
  EXPECT_EQ(prompts.SaveFileName("Save Project As", (dir / "u/new.vlpf").string(), Filter, "vlpf"), "");
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, vltest::EventWaitMs));
  EXPECT_TRUE(said.contains(QStringLiteral("cannot tell which one"))) << said.toStdString();
  EXPECT_TRUE(again);
  EXPECT_EQ(ReadFile(dir / "u" / "a\xE4.vlpf"), "one");
  EXPECT_EQ(ReadFile(dir / "u" / "a\xE8.vlpf"), "two");
  EXPECT_EQ(ReadFile(dir / literal / "old.vlpf"), "old project in " + literal);
}

}  // namespace
