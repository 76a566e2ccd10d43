// The after-scan countdown box on its own: its text, its clock, and the ways it cannot be closed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "engine/settings/SettingsUnit.h"
#include "platform/PowerControl.h"
#include "support/PlatformDoubles.h"
#include "ui/dialogs/ShutUnit.h"

namespace {

class AfterScanCountdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings is global: the fixture makes one only when none exists and deletes only the one it
    // made, so settings made elsewhere survive.
    OwnSettings = !Settings;
    if (OwnSettings) Settings = new TSettings(false);
    auto power = std::make_unique<RecordingPowerControl>();
    Power = power.get();
    InstallPowerControl(std::move(power));
  }
  void TearDown() override {
    InstallPowerControl(nullptr);
    if (OwnSettings) {
      delete Settings;
      Settings = nullptr;
    }
  }
  bool OwnSettings = false;
  RecordingPowerControl* Power = nullptr;
};

}  // namespace

TEST_F(AfterScanCountdownTest, TextNamesTheActionAndCountsDownFromThirty) {
  TShutForm box(asSaveAndShutdown, nullptr);
  EXPECT_EQ(box.windowTitle(), QStringLiteral("Warning"));
  EXPECT_EQ(box.Template.split(QStringLiteral("\r\n")),
            QStringList({QStringLiteral("You have set the 'After scan' option to "),
                         QStringLiteral("'Save project and Shutdown Computer'"), QString(),
                         QStringLiteral("System shut down after %d sec..."), QString(),
                         QStringLiteral("Press Cancel button to abort.")}));
  EXPECT_TRUE(box.ShutTimer->isActive());
  EXPECT_EQ(box.ShutTimer->interval(), 1000);
  // Index 3 is the fourth line of the label, the one holding the count, matching the fourth part
  // of Template.
  const auto countdownLine = [&] { return box.ShutLabel->text().split(QLatin1Char('\n')).at(3); };
  EXPECT_EQ(countdownLine(), QStringLiteral("System shut down after 30 sec..."));
  // With the real timer stopped, the test drives each tick itself by calling ShutTimerTimer, so no
  // second has to pass and no tick arrives on its own.
  box.ShutTimer->stop();
  box.ShutTimerTimer();
  EXPECT_EQ(countdownLine(), QStringLiteral("System shut down after 29 sec..."));
  // The count is 29 after the first tick; these 28 calls bring it to 1, so the next call reaches
  // zero.
  for (int tick = 2; tick < 30; ++tick) box.ShutTimerTimer();
  EXPECT_TRUE(Power->Requests.empty());  // 29 ticks: nothing yet
  box.ShutTimerTimer();
  // Reaching zero sends exactly one request, named after the action.
  EXPECT_EQ(Power->Requests, std::vector<std::string>{"PowerOff"});
  EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST_F(AfterScanCountdownTest, OtherActionsHaveTheirOwnLine) {
  const struct {
    TAfterScanAction Action;
    const char* Line;
  } cases[] = {
      {asSaveAndClose, "Program will close after 30 sec..."},
      {asSaveAndLogoff, "System log off after 30 sec..."},
      {asSaveAndStandBy, "System stand-by after 30 sec..."},
      {asSaveAndHibernate, "System hibernate after 30 sec..."},
  };
  for (const auto& c : cases) {
    TShutForm box(c.Action, nullptr);
    EXPECT_EQ(box.ShutLabel->text().split(QLatin1Char('\n')).at(3), QString::fromLatin1(c.Line));
  }
}

TEST_F(AfterScanCountdownTest, EscAndClosingDoNothingOnlyCancelEndsIt) {
  TShutForm box(asSaveAndLogoff, nullptr);
  // Without the close button hint, the title bar offers no way out.
  EXPECT_FALSE(box.windowFlags() & Qt::WindowCloseButtonHint);
  box.show();
  QTest::keyClick(&box, Qt::Key_Escape);
  EXPECT_TRUE(box.isVisible());
  // A close request is refused while the countdown runs, so the box stays visible.
  box.close();
  EXPECT_TRUE(box.isVisible());
  box.CancelButton->click();
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.result(), QDialog::Rejected);
  // Cancel stops the clock as well as closing the box, so no request can follow.
  EXPECT_FALSE(box.ShutTimer->isActive());
  EXPECT_TRUE(Power->Requests.empty());
}

TEST_F(AfterScanCountdownTest, RefusedRequestIsNotTakenAsDone) {
  Power->Accept = false;
  Settings->AfterScan = asSaveAndHibernate;
  TShutForm box(asSaveAndHibernate, nullptr);
  box.ShutTimer->stop();
  // Thirty calls count down from 30 to zero and send the one request; because it is refused, the
  // box ends Rejected and keeps its explanation in Refusal.
  for (int tick = 0; tick < 30; ++tick) box.ShutTimerTimer();
  EXPECT_EQ(Power->Requests, std::vector<std::string>{"Hibernate"});
  EXPECT_EQ(box.result(), QDialog::Rejected);
  EXPECT_EQ(box.Refusal, "The system refused to hibernate: the after-scan action was not performed.");
}
