#pragma once
// What the dialog tests share: a shown main window with its own registry file and scripted message
// boxes and folder browser, a way to work a modal dialog while it is up, and engine groups behind
// the grid's rows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/scan/DFinderThread.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/Prompts.h"
#include "platform/RegistryHive.h"
#include "support/TestSupport.h"
#include "ui/MainUnit.h"
#include "ui/dialogs/DialogParts.h"

namespace dlgtest {

inline void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Runs Act on the first modal dialog of type T once Show has put it up and a user could work it (see
// vltest::Workable), and returns what Show returns. A dialog still open at the bound is closed, so
// that a failing test cannot hang.
template <class T>
int WithModal(const std::function<int()>& Show, const std::function<void(T&)>& Act) {
  bool acted = false;
  QTimer poll;
  const QDeadlineTimer bound(vltest::EventWaitMs / 2);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (acted || !dialog || !dialog->isVisible() || (!vltest::Workable(dialog) && !bound.hasExpired()))
      return;
    acted = true;
    Act(*dialog);
  });
  poll.start(5);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->done(-99);
  });
  guard.start(vltest::EventWaitMs);
  const int result = Show();
  EXPECT_TRUE(acted) << "the dialog never came up";
  return result;
}

// A click on a check box or radio button where its box is (its middle may lie beside its text).
inline void ClickBox(QAbstractButton* Box) {
  QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(4, Box->height() / 2));
}

// A file record at Path (folder and name), of Size bytes.
inline std::unique_ptr<TDImage> Record(const std::string& Path, std::int64_t Size = 100) {
  const std::size_t slash = Path.rfind('/');
  return std::make_unique<TDImage>(Path.substr(0, slash + 1), Path.substr(slash + 1), Size, FILETIME{},
                                   FILETIME{}, FILETIME{});
}

// A size scan of the engine's folder list with the settings as they stand, run to its end (the analysis
// pools and the audio library made by the caller).
// Clicks a folder list's "Add" with a browser that answers Chosen; gives the folders it started from.
inline std::vector<std::string> AddThroughBrowser(QAbstractButton* Add,
                                                  const std::vector<std::string>& Chosen) {
  std::vector<std::string> starts;
  const TFolderPicker old =
      InstallFolderPicker([&](QWidget*, const std::string& Start, std::vector<std::string>& Answer) {
        starts.push_back(Start);
        Answer = Chosen;
        return true;
      });
  QTest::mouseClick(Add, Qt::LeftButton);
  InstallFolderPicker(old);
  return starts;
}

inline void RunSizeScan() {
  Settings->FindMode = fmFileSize;
  AbortScan = false;
  TDFinderThread thread(nullptr, {});
  thread.Start();
  thread.WaitFor();
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegistryHive::Install(std::make_unique<RegistryHive>(vltest::MakeTempDir("dialogs") / "registry.sqlite"));
    auto prompts = std::make_unique<ScriptedPrompts>();
    Prompts = prompts.get();
    InstallPrompts(std::move(prompts));
    InstallFolderPicker([this](QWidget* Owner, const std::string& Start, std::vector<std::string>& Chosen) {
      PickerCalls.push_back({Owner, Start});
      if (PickerAnswers.empty()) return false;
      Chosen = PickerAnswers.front();
      PickerAnswers.pop_front();
      return true;
    });
    Main = std::make_unique<TMainForm>();
    Main->show();
    Settle();
  }
  void TearDown() override {
    if (Main) Main->close();
    Main.reset();
    InstallFolderPicker({});
    InstallPrompts(nullptr);
    RegistryHive::Install(nullptr);
  }

  // Groups of files in the engine, and the grid's rows built from them; the records in row order.
  std::vector<TDImage*> AddGroups(const std::vector<std::vector<std::string>>& Groups) {
    std::vector<TDImage*> rows;
    for (const auto& paths : Groups) {
      auto group = std::make_unique<TDGroup>();
      group->ID = static_cast<std::int32_t>(Finder->Groups.size()) + 1;
      for (const auto& path : paths) {
        Finder->Files.push_back(Record(path));
        TDImage* image = Finder->Files.back().get();
        image->Group = group.get();
        group->Add(image);
        rows.push_back(image);
      }
      Finder->Groups.push_back(std::move(group));
    }
    Main->DoAutoSelect2(TAutoSelectMode::KeepChecks);
    return rows;
  }

  // The check state of every row, as digits.
  std::string RowStates() const {
    std::string states;
    for (int row = 0; row < Main->DupGridRowCount(); ++row)
      states += std::to_string(Main->DupGridImage(row) ? Main->DupGridImage(row)->CheckState : 9);
    return states;
  }

  std::vector<std::string> Errors() const {
    std::vector<std::string> texts;
    for (const auto& c : Prompts->Calls)
      if (c.What == ScriptedPrompts::Kind::Error) texts.push_back(c.Text);
    return texts;
  }
  bool AskedAnything() const {
    for (const auto& c : Prompts->Calls)
      if (c.What == ScriptedPrompts::Kind::Confirm) return true;
    return false;
  }

  std::unique_ptr<TMainForm> Main;
  ScriptedPrompts* Prompts = nullptr;
  struct TPickerCall {
    QWidget* Owner;
    std::string Start;
  };
  std::vector<TPickerCall> PickerCalls;
  std::deque<std::vector<std::string>> PickerAnswers;
};

}  // namespace dlgtest
