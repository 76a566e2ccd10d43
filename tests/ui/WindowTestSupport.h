#pragma once
// Driving the main window offscreen as a user would: a private registry and scripted message boxes per
// test, modal dialogs answered once they are up, lists and headers clicked where they are drawn.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/Prompts.h"
#include "platform/RegistryHive.h"
#include "support/TestSupport.h"
#include "ui/MainUnit.h"

namespace vltest {

inline void Settle(int rounds = 3) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
}

// Whether a user could work Dialog now: shown and the active window. Its keyboard focus settles with
// the activation, which a slow or emulated run sees well after the dialog has become modal.
inline bool Workable(const QWidget* Dialog) {
  return Dialog && Dialog->isVisible() && Dialog->isActiveWindow();
}

// Activates Window and waits until it is the active window.
inline bool Activate(QWidget& Window) {
  Window.activateWindow();
  return QTest::qWaitForWindowActive(&Window, EventWaitMs);
}

// Runs Script on the next modal dialog of type T once a user could work it (polled, so that it works
// whether the dialog opens at once or after other events). The script must close the dialog. A
// dialog that never becomes active is handed over at the bound as it is, so that the script's own
// checks speak and the dialog closes.
template <typename T>
void WhenModal(std::function<void(T*)> Script) {
  auto* timer = new QTimer;
  const QDeadlineTimer bound(EventWaitMs);
  QObject::connect(timer, &QTimer::timeout, [timer, bound, Script] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!bound.hasExpired() && !Workable(dialog)) return;
    timer->stop();
    timer->deleteLater();
    if (dialog)
      Script(dialog);
    else
      ADD_FAILURE() << "the expected dialog did not open";
  });
  timer->start(5);
}

// While it lives, every modal dialog that opens is cancelled: for commands that open a dialog built
// elsewhere, whose answer the test does not depend on.
class CancelDialogs {
 public:
  CancelDialogs() {
    QObject::connect(&Timer, &QTimer::timeout, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    Timer.start(5);
  }

 private:
  QTimer Timer;
};

// Picks an item of a drop-down list with the mouse, through its open list.
inline void ChooseItem(QComboBox* Combo, int Index) {
  Combo->showPopup();
  QAbstractItemView* view = Combo->view();
  const QRect cell = view->visualRect(view->model()->index(Index, Combo->modelColumn()));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  Settle();
}

inline void ClickHeader(QHeaderView* Header, int Section) {
  const int x = Header->sectionViewportPosition(Section) + Header->sectionSize(Section) / 2;
  QTest::mouseClick(Header->viewport(), Qt::LeftButton, {}, QPoint(x, Header->height() / 2));
  Settle();
}

// Each test gets its own registry file and scripted message boxes.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HiveFile = MakeTempDir("window") / "registry.sqlite";
    RegistryHive::Install(std::make_unique<RegistryHive>(HiveFile));
    auto prompts = std::make_unique<ScriptedPrompts>();
    Prompts = prompts.get();
    InstallPrompts(std::move(prompts));
  }
  void TearDown() override {
    InstallPrompts(nullptr);
    RegistryHive::Install(nullptr);
  }
  static std::unique_ptr<TMainForm> Open() {
    auto w = std::make_unique<TMainForm>();
    w->show();
    Settle();
    return w;
  }
  // The texts of the error boxes shown so far.
  std::vector<std::string> Errors() const {
    std::vector<std::string> texts;
    for (const auto& call : Prompts->Calls)
      if (call.What == ScriptedPrompts::Kind::Error) texts.push_back(call.Text);
    return texts;
  }

  std::filesystem::path HiveFile;
  ScriptedPrompts* Prompts = nullptr;
};

}  // namespace vltest
