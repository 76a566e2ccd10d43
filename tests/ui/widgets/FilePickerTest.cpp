// The window's file pickers: the project filter as the dialog shows it, the default extension, and
// cancelling.
#include <QFileDialog>
#include <QLineEdit>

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
        QTest::qWaitFor([&] { return d->selectedFiles().value(0).startsWith(PathToText(file.string())); }));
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

}  // namespace
