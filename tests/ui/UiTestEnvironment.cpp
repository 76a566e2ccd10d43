// The window tests need one QApplication; the shared test main does not make one for this program,
// so an environment makes it once the main has set up the private HOME and XDG folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace {

class QApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QApplication::instance()) return;
    App = std::make_unique<QApplication>(Argc, Argv);
  }
  void TearDown() override { App.reset(); }

 private:
  int Argc = 1;
  char Name[32] = "vorelane_ui_tests";
  char* Argv[2] = {Name, nullptr};
  std::unique_ptr<QApplication> App;
};

const auto* const Registered = ::testing::AddGlobalTestEnvironment(new QApplicationEnvironment);

}  // namespace
