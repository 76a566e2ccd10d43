#pragma once
// What the tests of scanning from the window share: a window with a private registry, scripted boxes
// and recording stand-ins for power, taskbar, desktop and window alerts; folders of fixture audio; and
// waiting for boxes and for the scan's end the way a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "engine/fingerprint/AnalysisPools.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "platform/PowerControl.h"
#include "platform/Prompts.h"
#include "platform/RegistryHive.h"
#include "platform/ShellVerbs.h"
#include "platform/TaskbarProgress.h"
#include "platform/audio/AudioLib.h"
#include "support/TestSupport.h"
#include "ui/MainUnit.h"

namespace vltest {

// A private registry, scripted boxes and recording stand-ins, for as long as it lives.
struct TWindowServices {
  TWindowServices() {
    RegistryHive::Install(std::make_unique<RegistryHive>(MakeTempDir("hive") / "registry.sqlite"));
    auto prompts = std::make_unique<ScriptedPrompts>();
    Prompts = prompts.get();
    InstallPrompts(std::move(prompts));
    auto power = std::make_unique<RecordingPowerControl>();
    Power = power.get();
    InstallPowerControl(std::move(power));
    auto taskbar = std::make_unique<RecordingTaskbarProgress>();
    Taskbar = taskbar.get();
    InstallTaskbarProgress(std::move(taskbar));
    auto verbs = std::make_unique<RecordingShellVerbs>();
    Verbs = verbs.get();
    InstallShellVerbs(std::move(verbs));
    auto alert = std::make_unique<RecordingWindowAlert>();
    Alert = alert.get();
    InstallWindowAlert(std::move(alert));
  }
  ~TWindowServices() {
    InstallWindowAlert(nullptr);
    InstallShellVerbs(nullptr);
    InstallTaskbarProgress(nullptr);
    InstallPowerControl(nullptr);
    InstallPrompts(nullptr);
    RegistryHive::Install(nullptr);
  }
  TWindowServices(const TWindowServices&) = delete;
  TWindowServices& operator=(const TWindowServices&) = delete;

  ScriptedPrompts* Prompts = nullptr;
  RecordingPowerControl* Power = nullptr;
  RecordingTaskbarProgress* Taskbar = nullptr;
  RecordingShellVerbs* Verbs = nullptr;
  RecordingWindowAlert* Alert = nullptr;
};

class ScanWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Services = std::make_unique<TWindowServices>();
    Prompts = Services->Prompts;
    Power = Services->Power;
    Taskbar = Services->Taskbar;
    Verbs = Services->Verbs;
    Alert = Services->Alert;
  }
  void TearDown() override { Services.reset(); }

 public:
  static void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  static std::unique_ptr<TMainForm> Open() {
    // As the program does before it makes the window (without a sound device); the window's close
    // releases the audio library again, the pools stay for the run.
    static const bool pools = (CreateGlobalPools(), true);
    (void)pools;
    AudioInit(0, 44100, 0);
    auto w = std::make_unique<TMainForm>();
    w->show();
    Settle();
    return w;
  }

  // Rows first: they point at the records.
  static void ClearResults(TMainForm& w) {
    w.ClearDupGrid();
    Finder->ClearResults();
  }

  // Groups of two files each, as a scan leaves them in the engine.
  static void FakeGroups(int Groups) {
    for (int g = 0; g < Groups; ++g) {
      auto group = std::make_unique<TDGroup>();
      group->ID = g + 1;
      for (int k = 0; k < 2; ++k) {
        Finder->Files.push_back(std::make_unique<TDImage>("/music/g" + std::to_string(g),
                                                          "f" + std::to_string(k) + ".mp3", 1000 + k,
                                                          FILETIME{}, FILETIME{}, FILETIME{}));
        TDImage* file = Finder->Files.back().get();
        file->Group = group.get();
        group->Add(file);
      }
      Finder->Groups.push_back(std::move(group));
    }
  }

  // Lists Folders in the engine and the folder list, as adding them in the window does.
  static void ListFolders(TMainForm& w, const std::vector<std::filesystem::path>& Folders) {
    for (const auto& f : Folders) Finder->Folders.push_back({f.string() + "/", 0});
    w.RebuildFoldersGrid();
  }

  // A folder holding copies of fixture files (each Rel under the fixtures; a copy is another file).
  static std::filesystem::path FolderOf(const std::string& Stem, const std::vector<std::string>& Rels) {
    const std::filesystem::path dir = MakeTempDir(Stem);
    for (const std::string& rel : Rels)
      std::filesystem::copy_file(FixturesDir() / rel, dir / std::filesystem::path(rel).filename());
    return dir;
  }

  // Runs Action on the first modal box of type T once a user could work it (the window's code waits
  // in it; see Workable). The watch stops looking when it goes.
  using TModalWatch = std::unique_ptr<QTimer>;
  template <typename T>
  [[nodiscard]] static TModalWatch OnModal(std::function<void(T*)> Action) {
    auto watch = std::make_unique<QTimer>();
    QTimer* poll = watch.get();
    poll->setInterval(5);
    const QDeadlineTimer bound(EventWaitMs);
    QObject::connect(poll, &QTimer::timeout, [poll, bound, Action] {
      auto* box = qobject_cast<T*>(QApplication::activeModalWidget());
      if (box && (Workable(box) || bound.hasExpired())) {
        poll->stop();
        Action(box);
      }
    });
    poll->start();
    return watch;
  }

  // Picks an item of a list as a user does: its handler runs (a tags settings box that comes is confirmed).
  static void Choose(QComboBox* Combo, int Index) {
    auto watch = OnModal<QDialog>([](QDialog* d) { d->accept(); });
    Combo->setCurrentIndex(Index);
    emit Combo->activated(Index);
    Settle();
  }

  // Serves the window's events until the scan and its end have run.
  static bool WaitForScanEnd(TMainForm& w) {
    return QTest::qWaitFor(
        [&] { return !w.ScanThread && !w.FinishingScan && w.ActionStartScan->isEnabled(); }, EventWaitMs);
  }

 protected:
  bool ErrorShown(const std::string& Part) const {
    for (const auto& c : Prompts->Calls)
      if (c.What == ScriptedPrompts::Kind::Error && c.Text.find(Part) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<TWindowServices> Services;
  ScriptedPrompts* Prompts = nullptr;
  RecordingPowerControl* Power = nullptr;
  RecordingTaskbarProgress* Taskbar = nullptr;
  RecordingShellVerbs* Verbs = nullptr;
  RecordingWindowAlert* Alert = nullptr;
};

}  // namespace vltest
