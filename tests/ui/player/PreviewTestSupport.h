#pragma once
// The preview page under test: a window whose grid holds one group of given files, rows clicked
// as a user would, and sound on the silent SDL driver.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "platform/Prompts.h"
#include "platform/RegistryHive.h"
#include "platform/audio/AudioLib.h"
#include "support/TestSupport.h"
#include "ui/MainUnit.h"
#include "ui/widgets/KVStatusBar.h"

namespace previewtest {

// A WAV file of Seconds of a quiet 8-bit tone at 8000 Hz, one channel.
inline void WriteWav(const std::filesystem::path& File, double Seconds) {
  const auto frames = static_cast<std::uint32_t>(Seconds * 8000);
  std::string bytes = "RIFF....WAVEfmt ";
  const auto put = [&bytes](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(16, 4);
  put(1, 2);     // PCM
  put(1, 2);     // mono
  put(8000, 4);  // rate
  put(8000, 4);  // bytes per second
  put(1, 2);
  put(8, 2);
  bytes += "data";
  put(frames, 4);
  for (std::uint32_t i = 0; i < frames; ++i) bytes += static_cast<char>(i % 16 < 8 ? 132 : 124);
  const std::uint32_t riff = static_cast<std::uint32_t>(bytes.size() - 8);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xFF);
  vltest::WriteFile(File, bytes);
}

// Makes Form's grid show one group of Files; returns their records in the same order.
inline std::vector<TDImage*> ShowGroupIn(TMainForm& Form, const std::vector<std::filesystem::path>& Files) {
  auto group = std::make_unique<TDGroup>();
  group->ID = 1;
  std::vector<TDImage*> images;
  for (const auto& f : Files) {
    const auto size =
        std::filesystem::exists(f) ? static_cast<std::int64_t>(std::filesystem::file_size(f)) : 0;
    auto image = std::make_unique<TDImage>(f.parent_path().string(), f.filename().string(), size, FILETIME{},
                                           FILETIME{}, FILETIME{});
    image->Group = group.get();
    group->Add(image.get());
    images.push_back(image.get());
    Finder->Files.push_back(std::move(image));
  }
  Finder->Groups.push_back(std::move(group));
  Form.DoAutoSelect2(TAutoSelectMode::KeepChecks);
  return images;
}

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegistryHive::Install(std::make_unique<RegistryHive>(vltest::MakeTempDir("preview") / "registry.sqlite"));
    auto prompts = std::make_unique<ScriptedPrompts>();
    Prompts = prompts.get();
    InstallPrompts(std::move(prompts));
    ASSERT_NE(AudioInit(-1, 44100, 0), 0) << AudioErrorGetCode();
    Window = std::make_unique<TMainForm>();
    Window->show();
    Window->BottomPageControl->setCurrentIndex(1);
    Settle();
  }
  void TearDown() override {
    Window.reset();
    AudioFree();
    InstallPrompts(nullptr);
    RegistryHive::Install(nullptr);
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  std::vector<TDImage*> ShowGroup(const std::vector<std::filesystem::path>& Files) {
    auto images = ShowGroupIn(*Window, Files);
    Settle();
    return images;
  }
  int RowOf(const TDImage* Image) const {
    for (int row = 0; row < Window->DupGridRowCount(); ++row)
      if (Window->DupGridImage(row) == Image) return row;
    return -1;
  }
  // A click on the record's row, as a user selects it.
  void ClickRow(const TDImage* Image) {
    const int row = RowOf(Image);
    ASSERT_GE(row, 0);
    QTableView* grid = Window->DupGrid;
    grid->scrollTo(grid->model()->index(row, 1));
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    Settle();
  }
  QString Status() const { return Window->StatusBar->Panel(0).Text; }

  std::unique_ptr<TMainForm> Window;
  ScriptedPrompts* Prompts = nullptr;
};

}  // namespace previewtest
