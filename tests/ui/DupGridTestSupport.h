#pragma once
// Results for the duplicates-grid tests: groups of records made in memory in the window's engine,
// or a real scan of copied audio fixtures; and a file-type icon provider that draws a plain square.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/fingerprint/AnalysisPools.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/scan/DFinderThread.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/Prompts.h"
#include "platform/RegistryHive.h"
#include "platform/audio/AudioLib.h"
#include "support/TestSupport.h"
#include "ui/MainUnit.h"
#include "ui/widgets/FileIconProvider.h"

namespace dupgridtest {

// One file of a group made in memory.
struct TFileSpec {
  std::string Folder = "/m/A/";
  std::string Name = "a.mp3";
  std::int64_t Size = 1000;
  std::int32_t BitRate = 128;
  std::int32_t Duration = 200;
  TFileCheckState CheckState = fcsUnchecked;
  float Similarity = 1.0f;
  std::uint64_t LastWrite = 133000000000000000ull;  // a FILETIME in 2022
};

// Appends a group with these files to Engine (the records owned by its file list); returns it.
inline TDGroup* AddGroup(TDFinder& Engine, const std::vector<TFileSpec>& Files) {
  Engine.Groups.push_back(std::make_unique<TDGroup>());
  TDGroup* group = Engine.Groups.back().get();
  group->ID = static_cast<std::int32_t>(Engine.Groups.size());
  for (const TFileSpec& s : Files) {
    const FILETIME time = UInt64ToFileTime(s.LastWrite);
    Engine.Files.push_back(std::make_unique<TDImage>(s.Folder, s.Name, s.Size, time, time, time));
    TDImage* f = Engine.Files.back().get();
    f->BitRate = s.BitRate;
    f->Duration = s.Duration;
    f->CheckState = s.CheckState;
    f->Similarity = s.Similarity;
    f->Channels = 2;
    f->SampleRate = 44100;
    f->BitsPerSample = 16;
    f->Group = group;
    group->Add(f);
  }
  Engine.FileCount = static_cast<std::int32_t>(Engine.Files.size());
  return group;
}

// Copies fixtures into Root: each entry is {fixture path, path below Root}.
inline void CopyFixtures(const std::filesystem::path& Root,
                         const std::vector<std::pair<std::string, std::string>>& Files) {
  for (const auto& [from, to] : Files) {
    std::filesystem::create_directories((Root / to).parent_path());
    std::filesystem::copy_file(vltest::FixturesDir() / from, Root / to);
  }
}

// A whole scan of Root by the global engine and settings, as the window's Start Scan runs it.
inline TScanOutcome ScanFolder(const std::filesystem::path& Root) {
  static const bool pools = (CreateGlobalPools(), true);
  (void)pools;
  AudioInit(0, 44100, 0);  // a closed window has freed the audio library
  Finder->Folders = {TFolderEntry{Root.string() + "/", 0}};
  AbortScan = false;
  TDFinderThread thread(nullptr, {});
  thread.Start();
  thread.WaitFor();
  return thread.Outcome();
}

// Every type gets the same blue square, so pictures do not depend on the icon theme.
class TSquareIconProvider : public TFileIconProvider {
 public:
  int Calls = 0;
  QImage SmallIcon(const QString&, int Size) override {
    ++Calls;
    QImage image(Size, Size, QImage::Format_ARGB32);
    image.fill(QColor(0x20, 0x40, 0xC0));
    return image;
  }
};

// A fresh registry and scripted message boxes per test, and the window made on demand.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegistryHive::Install(std::make_unique<RegistryHive>(vltest::MakeTempDir("grid") / "registry.sqlite"));
    auto prompts = std::make_unique<ScriptedPrompts>();
    Prompts = prompts.get();
    InstallPrompts(std::move(prompts));
  }
  void TearDown() override {
    if (Window) Window->close();
    Window.reset();
    InstallPrompts(nullptr);
    RegistryHive::Install(nullptr);
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // The window at 1400 x 800, shown and idle, with square file-type icons.
  TMainForm& Open() {
    Window = std::make_unique<TMainForm>();
    auto icons = std::make_unique<TSquareIconProvider>();
    Icons = icons.get();
    Window->FileIcons = std::move(icons);
    Window->show();
    Settle();
    Window->setWindowState(Qt::WindowNoState);
    Window->resize(1400, 800);
    Settle();
    return *Window;
  }
  // Check states of the rows as digits, record and box checked to agree.
  std::string States() const {
    std::string s;
    for (int row = 0; row < Window->DupGridRowCount(); ++row) {
      const TDImage* image = Window->DupGridImage(row);
      EXPECT_EQ(Window->DupGridModel->Row(row).CheckState != 0, image->CheckState != 0) << "row " << row;
      s += static_cast<char>('0' + image->CheckState);
    }
    return s;
  }
  // A click in the middle of a column's header.
  void ClickHeader(int Column) {
    QHeaderView* header = Window->DupGrid->horizontalHeader();
    const int x = header->sectionViewportPosition(Column) + header->sectionSize(Column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  }
  std::size_t Questions() const {
    std::size_t n = 0;
    for (const auto& call : Prompts->Calls) n += call.What == ScriptedPrompts::Kind::Confirm;
    return n;
  }

  std::unique_ptr<TMainForm> Window;
  ScriptedPrompts* Prompts = nullptr;
  TSquareIconProvider* Icons = nullptr;
};

}  // namespace dupgridtest
