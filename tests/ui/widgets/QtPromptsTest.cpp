// The message boxes behind the prompts: Confirm's answers, the window an error box belongs to, and
// window placement round trips.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include "engine/base/KVGlobals.h"
#include "engine/settings/RegistryValues.h"
#include "ui/widgets/QtPrompts.h"
#include "ui/widgets/WindowPlacement.h"

namespace {

// Records the title, icon and parent of the box that was answered, so they can be checked after
// the blocking prompt call returns.
struct SeenBox {
  QString Title;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QWidget* Parent = nullptr;
};

// Answers the next message box with the given button once it is up, noting what it looked like.
void AnswerNextBox(QMessageBox::StandardButton button, SeenBox& seen) {
  // A zero-delay single shot runs once the prompt's modal loop is spinning, so it has to be queued
  // before the prompt is called; activeModalWidget is then the box. A failed ASSERT returns only
  // from this lambda.
  QTimer::singleShot(0, [button, &seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = {box->windowTitle(), box->icon(), box->parentWidget()};
    box->button(button)->click();
  });
}

// Confirm shows a Warning box titled "Confirm" and returns true for Yes and false for No.
TEST(QtPromptsTest, ConfirmAnswersYesOnlyForYes) {
  QtPrompts prompts;
  SeenBox seen;
  AnswerNextBox(QMessageBox::Yes, seen);
  EXPECT_TRUE(prompts.Confirm("Do you want to continue?", nullptr));
  EXPECT_EQ(seen.Title, "Confirm");
  EXPECT_EQ(seen.Icon, QMessageBox::Warning);
  AnswerNextBox(QMessageBox::No, seen);
  EXPECT_FALSE(prompts.Confirm("Do you want to continue?", nullptr));
}

// An error box (Critical, "Error") is parented to the widget it is given; BoxOwner(nullptr) falls
// back to the active main window.
TEST(QtPromptsTest, ErrorBoxBelongsToTheGivenWindowElseTheMainWindow) {
  QtPrompts prompts;
  QMainWindow main;
  main.show();
  QWidget dialog;
  SeenBox seen;
  AnswerNextBox(QMessageBox::Ok, seen);
  prompts.Error("Cache name cannot be empty string.", &dialog);
  EXPECT_EQ(seen.Title, "Error");
  EXPECT_EQ(seen.Icon, QMessageBox::Critical);
  EXPECT_EQ(seen.Parent, &dialog);
  main.activateWindow();
  QApplication::setActiveWindow(&main);
  EXPECT_EQ(QtPrompts::BoxOwner(nullptr), &main);
}

// Saves the placement of one real widget and loads it into a second one of a different size,
// inside a temporary in-memory hive; Install returns the old hive, which is put back at the end.
TEST(QtPromptsTest, PlacementOfARealWindowRoundTrips) {
  auto previous = RegistryHive::Install(std::make_unique<RegistryHive>(":memory:"));
  QWidget saved;
  saved.move(40, 30);
  saved.resize(640, 480);
  SaveFormPlacement(QtPlacementForm(&saved, "BrowseForm"), RegistryRoot + "BrowseForm");
  QWidget restored;
  restored.resize(100, 100);
  QtPlacementForm form(&restored, "BrowseForm");
  LoadFormPlacement(form, RegistryRoot + "BrowseForm");
  EXPECT_EQ(restored.pos(), QPoint(40, 30));
  EXPECT_EQ(restored.size(), QSize(640, 480));
  RegistryHive::Install(std::move(previous));
}

}  // namespace
