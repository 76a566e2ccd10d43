// The scan results, Perform summary, rename and about boxes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <filesystem>
#include <memory>

#include "WindowScanSupport.h"
#include "engine/base/KVGlobals.h"
#include "engine/base/ProgramInfo.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/Prompts.h"
#include "support/TestSupport.h"
#include "ui/dialogs/AboutUnit.h"
#include "ui/dialogs/HelpUnit.h"
#include "ui/dialogs/OptionsFormUnit.h"
#include "ui/dialogs/PerformSummaryUnit.h"
#include "ui/dialogs/RenameFileUnit.h"
#include "ui/dialogs/ResultUnit.h"
#include "ui/dialogs/ShutUnit.h"

namespace fs = std::filesystem;

// The box opens 566 pixels wide with a read-only memo. At widths 566, 900 and 400, OK's left edge
// must lie within a pixel of (box width − OK width) / 2. Asking for 200×50 must give 400×100, the
// smallest size. Escape closes the box.
TEST(ResultBoxTest, OkStaysInTheMiddleAndTheBoxKeepsItsSmallestSize) {
  TResultForm box(nullptr);
  box.show();
  EXPECT_EQ(box.width(), 566);
  EXPECT_TRUE(box.ResultMemo->isReadOnly());
  for (int width : {566, 900, 400}) {
    box.resize(width, 300);
    // Letting the layout run after each resize moves OK before its position is read; without it OK
    // would still sit where the previous width put it.
    QCoreApplication::processEvents();
    // mapTo gives OK's left edge in the box's own coordinates, whatever widgets lie between them.
    const int left = box.OKButton->mapTo(&box, QPoint(0, 0)).x();
    EXPECT_NEAR(left, (box.width() - box.OKButton->width()) / 2, 1) << width;
  }
  box.resize(200, 50);
  EXPECT_EQ(box.size(), QSize(400, 100));
  QTest::keyClick(&box, Qt::Key_Escape);
  EXPECT_FALSE(box.isVisible());
}

// The focus opens on OK, so a screen reader told only "Scan Finished, OK": the results are the
// box's description, read as it opens.
TEST(ResultBoxTest, AScreenReaderHearsTheResultsAsTheBoxOpens) {
  const QString text = QStringLiteral("Scan finished.\n\n6 duplicate groups found.");
  TResultForm box(nullptr);
  box.ResultMemo->setPlainText(text);
  box.show();
  // The Description must equal the memo text exactly, blank line included.
  QAccessibleInterface* told = QAccessible::queryAccessibleInterface(&box);
  ASSERT_NE(told, nullptr);
  EXPECT_EQ(told->text(QAccessible::Description), text);
}

// The box opens as tall as its text: a few lines need no scrolling and leave no empty memo below
// them; a long text fills half the screen and scrolls.
TEST(ResultBoxTest, OpensAsTallAsItsText) {
  const QString few =
      QStringLiteral("Scan finished.\n\n6 duplicate groups found.\n12 duplicate files found.");
  // The long text is the heading plus 200 numbered lines, 201 lines in all.
  QStringList many{QStringLiteral("Scan finished.")};
  for (int i = 0; i < 200; ++i) many << QStringLiteral("line %1").arg(i);
  for (const QString& text : {few, many.join(QLatin1Char('\n'))}) {
    // long_ is true only for the joined 201-line text, so the loop checks the short case first.
    const bool long_ = text != few;
    TResultForm box(nullptr);
    box.ResultMemo->setPlainText(text);
    box.show();
    QCoreApplication::processEvents();
    QPlainTextEdit* memo = box.ResultMemo;
    // A scroll bar range above 0 means the text does not fit. This must happen for the long text
    // and never for the four-line one.
    EXPECT_EQ(memo->verticalScrollBar()->maximum() > 0, long_) << long_;
    // The expected text height is line spacing times the line count: 4 for the short text
    // (heading, blank line, two counts) and 201 for the long one.
    const int textHeight = QFontMetrics(memo->font()).lineSpacing() * (long_ ? 201 : 4);
    if (!long_) {
      // The viewport may exceed the four lines by less than three line spacings, so a memo much
      // taller than its text fails.
      EXPECT_LT(memo->viewport()->height(), textHeight + 3 * QFontMetrics(memo->font()).lineSpacing())
          << "an empty memo below the lines";
      EXPECT_LT(box.height(), 238);
    } else {
      // The long text caps the box at half the screen's available height, with one pixel allowed
      // for rounding.
      EXPECT_LE(box.height(), box.screen()->availableGeometry().height() / 2 + 1);
    }
  }
}

// What Perform did: without files to list the box is its sentences and OK, with no empty list below
// them; with files it lists them and is larger.
TEST(PerformSummaryBoxTest, TheListShowsOnlyWhenThereAreFilesToList) {
  // done has 6 files done and no failures. failed is a copy with one failed file and its reason,
  // so the two summaries differ only in the Failed list.
  TPerformSummary done;
  done.Done = 6;
  TPerformSummary failed = done;
  failed.Failed = {{"/m/a.mp3", "Permission denied"}};
  for (const TPerformSummary& summary : {done, failed}) {
    const bool listed = !summary.Failed.empty();
    TPerformSummaryForm box(nullptr, summary);
    box.show();
    QCoreApplication::processEvents();
    // The details memo shows exactly when Failed is non-empty.
    EXPECT_EQ(box.DetailsMemo->isVisible(), listed);
    if (listed) {
      // With files to list, the box takes the fixed size 640×360.
      EXPECT_EQ(box.size(), QSize(640, 360));
    } else {
      // Without files, the box must stay under headline plus OK plus 40 pixels, so a hidden list
      // may not keep its space.
      const int content = box.HeadlineLabel->height() + box.OKButton->height();
      EXPECT_LT(box.height(), content + 40) << "room left for the empty list";
      // The headline may be at most 2 pixels taller than its text needs at its current width.
      EXPECT_LE(box.HeadlineLabel->height(),
                box.HeadlineLabel->heightForWidth(box.HeadlineLabel->width()) + 2)
          << "blank lines around the sentences";
    }
  }
}

namespace {

// Each test installs ScriptedPrompts, so the rename box's messages land in Calls instead of on
// screen. Dir is a fresh temporary folder.
class RenameBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto prompts = std::make_unique<ScriptedPrompts>();
    // The raw pointer is taken before the move, since afterwards prompts is empty and
    // InstallPrompts holds the object.
    Prompts = prompts.get();
    InstallPrompts(std::move(prompts));
    Dir = vltest::MakeTempDir("rename");
  }
  void TearDown() override { InstallPrompts(nullptr); }
  ScriptedPrompts* Prompts = nullptr;
  fs::path Dir;
};

}  // namespace

TEST_F(RenameBoxTest, RenamesOnlyToOneFreeFileNameAndSaysWhyNot) {
  // Existing puts a b.mp3 with other content in place before the rename. Renamed tells whether the
  // box must accept. For example "same name" renames a.mp3 to a.mp3 and is accepted, while "clash"
  // meets the existing b.mp3 and is refused.
  const struct {
    const char* Name;
    const char* NewName;
    const char* NewExt;
    bool Existing;  // a file of the new name is there already
    bool Renamed;
  } cases[] = {
      {"new name", "b", ".mp3", false, true},  {"new extension", "a", ".flac", false, true},
      {"same name", "a", ".mp3", false, true}, {"clash", "b", ".mp3", true, false},
      {"slash", "x/b", ".mp3", false, false},  {"parent", "..", "", false, false},
      {"dot", ".", "", false, false},          {"empty", "", "", false, false},
  };
  for (const auto& c : cases) {
    // Every case starts from the same folder: a.mp3 holding "old" and an empty subfolder x.
    // Because x exists, "x/b.mp3" names a reachable path, and the slash case must be refused even
    // so.
    fs::remove_all(Dir);
    fs::create_directories(Dir / "x");
    vltest::WriteFile(Dir / "a.mp3", "old");
    if (c.Existing) vltest::WriteFile(Dir / "b.mp3", "other");
    // Clearing the recorded prompts makes the count below cover only this case.
    Prompts->Calls.clear();
    TRenameFileForm box(nullptr);
    box.SetFile((Dir / "a.mp3").string());
    // SetFile splits the path into Folder (with a trailing slash), the stem "a" and the extension
    // with its dot.
    EXPECT_EQ(box.Folder, Dir.string() + "/");
    EXPECT_EQ(box.OldFileName->text(), QStringLiteral("a"));
    EXPECT_EQ(box.OldExt->text(), QStringLiteral(".mp3"));
    box.NewFileName->setText(QString::fromLatin1(c.NewName));
    box.NewExt->setText(QString::fromLatin1(c.NewExt));
    box.show();
    QTest::keyClick(box.NewExt, Qt::Key_Return);  // Enter anywhere acts like OK
    const fs::path target = Dir / (std::string(c.NewName) + c.NewExt);
    // An accepted box closes itself. A refused one stays open and shows exactly one prompt saying
    // why.
    EXPECT_EQ(box.result() == QDialog::Accepted, c.Renamed) << c.Name;
    EXPECT_EQ(box.isVisible(), !c.Renamed) << c.Name;
    EXPECT_EQ(Prompts->Calls.size(), c.Renamed ? 0u : 1u) << c.Name;
    if (c.Renamed) {
      EXPECT_EQ(vltest::ReadFile(target), "old") << c.Name;
      EXPECT_EQ(box.NewFullName(), target.string()) << c.Name;
      // For "same name" the target is the old path itself, so only the other renames must have
      // removed a.mp3.
      if (target != Dir / "a.mp3") {
        EXPECT_FALSE(fs::exists(Dir / "a.mp3")) << c.Name;
      }
    } else {
      EXPECT_EQ(vltest::ReadFile(Dir / "a.mp3"), "old") << c.Name;  // both files kept as they were
      if (c.Existing) {
        EXPECT_EQ(vltest::ReadFile(Dir / "b.mp3"), "other") << c.Name;
      }
    }
  }
}

// The name's bytes must pass through the Qt fields and back unchanged: OldFullName equals the path
// on disk, and renaming only the extension finds the file. OKButtonClick is called directly,
// without showing the box.
TEST(RenameBoxNames, NamesThatAreNotUtf8SurviveTheFields) {
  const fs::path dir = vltest::MakeTempDir("rename-bytes");
  const std::string name = "caf\xe9";  // Latin-1, not UTF-8
  vltest::WriteFile(dir / (name + ".mp3"), "x");
  TRenameFileForm box(nullptr);
  box.SetFile((dir / (name + ".mp3")).string());
  EXPECT_EQ(box.OldFullName(), (dir / (name + ".mp3")).string());
  box.NewExt->setText(QStringLiteral(".ogg"));
  box.OKButtonClick();
  EXPECT_EQ(box.result(), QDialog::Accepted);
  EXPECT_TRUE(fs::exists(dir / (name + ".ogg")));
}

// The info memo has exactly five lines. The title equals AppTitle and ends in " (64-bit)" exactly
// when the build is not 32-bit, then "For Linux", then a blank line. The image must be a 128×128
// pixmap, and Escape closes the box.
TEST(AboutBoxTest, ShowsTitleLinuxLineAndNotice) {
  TAboutForm box(nullptr);
  box.show();
  const QStringList lines = box.InfoMemo->toPlainText().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0], QString::fromStdString(AppTitle));
  EXPECT_EQ(lines[0].endsWith(QStringLiteral(" (64-bit)")), !Is32BitBuild());
  EXPECT_EQ(lines[1], QStringLiteral("For Linux"));
  EXPECT_TRUE(lines[2].isEmpty());
  EXPECT_FALSE(box.Image1->pixmap().isNull());
  EXPECT_EQ(box.Image1->pixmap().size(), QSize(128, 128));
  QTest::keyClick(&box, Qt::Key_Escape);
  EXPECT_FALSE(box.isVisible());
}

namespace {

// The controls of Root a user works with (Qt's own parts, such as scroll bars, aside) that assistive
// tools and scripted drivers cannot name.
std::vector<std::string> UnnamedControls(QWidget& Root) {
  std::vector<std::string> unnamed;
  // findChildren searches every level below Root, so controls inside nested widgets count too.
  for (QWidget* w : Root.findChildren<QWidget*>()) {
    // A tab widget's own bar is what the user picks its pages with.
    const bool tabs = qobject_cast<QTabBar*>(w) && w->parentWidget();
    // Widgets with an empty or "qt_" object name are skipped, except tab bars, which are checked
    // whatever their name.
    if (!tabs && (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))) continue;
    // Only these kinds count as controls: labels and plain containers are never reported.
    const bool control = tabs || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                         qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                         qobject_cast<QAbstractItemView*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                         qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
                         qobject_cast<QProgressBar*>(w);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    // A control is unnamed when it has no accessible interface or its Name is empty or only
    // whitespace. A tab bar is reported as its parent's name plus " tabs".
    if (control && (!a || a->text(QAccessible::Name).trimmed().isEmpty()))
      unnamed.push_back((tabs ? w->parentWidget() : w)->objectName().toStdString() + (tabs ? " tabs" : ""));
  }
  return unnamed;
}

// Reuses the scan-window fixture, whose Open gives a main window to parent the boxes.
class AccessibleNamesTest : public vltest::ScanWindowTest {};

}  // namespace

TEST_F(AccessibleNamesTest, EveryControlOfTheWindowAndItsBoxesHasOne) {
  auto window = Open();
  TResultForm results(window.get());
  TRenameFileForm rename(window.get());
  TAboutForm about(window.get());
  TShutForm countdown(asSaveAndShutdown, window.get());
  // Stopping the timer keeps the countdown box from acting while its names are checked.
  countdown.ShutTimer->stop();
  THelpForm help(window.get());
  TOptionsForm options(*window);
  const struct {
    const char* Name;
    QWidget* Root;
  } roots[] = {{"main window", window.get()}, {"results", &results}, {"rename", &rename},  {"about", &about},
               {"countdown", &countdown},     {"help", &help},       {"options", &options}};
  // Each root must give an empty list, and the root's name in the failure message says which box
  // has the unnamed control.
  for (const auto& r : roots) EXPECT_EQ(UnnamedControls(*r.Root), std::vector<std::string>{}) << r.Name;
  window->close();
}
