// The duplicates grid over 100 000 grouped files in the real window, offscreen: building the rows with
// the auto-check rule, a sort with kept groups by three columns (and a free one by name), painting one
// screen of rows, and a
// screen of scrolling near the top and near the bottom. Each beside a reference measured in the same
// run (a bare pass over the records; filling the same screen without rows); and the heap each row costs.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "WindowBenchSupport.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/Prompts.h"
#include "platform/RegistryHive.h"
#include "support/PlatformDoubles.h"
#include "ui/MainUnit.h"

namespace {

constexpr int FileCount = 100000;

// Groups of 2..5 files with names, folders, sizes, rates and dates spread as a music library's are.
void MakeResults(TDFinder& Engine) {
  std::mt19937 random(16);
  const std::int32_t rates[] = {96, 128, 192, 256, 320, 900};
  int made = 0;
  while (made < FileCount) {
    const int count = std::min(2 + static_cast<int>(random() % 4), FileCount - made);
    Engine.Groups.push_back(std::make_unique<TDGroup>());
    TDGroup* group = Engine.Groups.back().get();
    group->ID = static_cast<std::int32_t>(Engine.Groups.size());
    for (int i = 0; i < count; ++i, ++made) {
      const std::string folder = "/home/user/Music/Artist " + std::to_string(random() % 2000) + "/Album " +
                                 std::to_string(random() % 20) + "/";
      const FILETIME time = UInt64ToFileTime(132000000000000000ull + random() % 40000000000000000ull);
      Engine.Files.push_back(std::make_unique<TDImage>(
          folder, "Track " + std::to_string(random() % 100000) + ".mp3",
          1000000 + static_cast<std::int64_t>(random() % 20000000), time, time, time));
      TDImage* f = Engine.Files.back().get();
      f->FingerPrint.reset();  // the grid never reads it; 100 000 of them would only fill memory
      f->BitRate = rates[random() % 6];
      f->Duration = 120 + static_cast<std::int32_t>(random() % 300);
      f->SampleRate = 44100;
      f->BitsPerSample = 16;
      f->Channels = 2;
      f->Similarity = 0.7f + static_cast<float>(random() % 300) / 1000.0f;
      f->Group = group;
      group->Add(f);
    }
  }
  Engine.FileCount = FileCount;
  Engine.Phase = spDone;
}

// Bytes the heap hands out, the large blocks it maps on their own included.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct TBenchWindow {
  std::filesystem::path Folder;
  std::unique_ptr<TMainForm> Window;
  double HeapPerRow = 0;

  TBenchWindow() {
    char Template[] = "/tmp/vorelane-bench-grid-XXXXXX";
    Folder = ::mkdtemp(Template);
    RegistryHive::Install(std::make_unique<RegistryHive>(Folder / "registry.sqlite"));
    InstallPrompts(std::make_unique<ScriptedPrompts>());
    Window = std::make_unique<TMainForm>();
    Window->show();
    Window->setWindowState(Qt::WindowNoState);
    Window->resize(1280, 900);
    QCoreApplication::processEvents();
    MakeResults(*Finder);
    const std::size_t before = HeapInUse();
    Window->DoAutoSelect2(TAutoSelectMode::RunRule);
    HeapPerRow = static_cast<double>(HeapInUse() - before) / FileCount;
  }
  ~TBenchWindow() {
    Window->close();
    Window.reset();
    InstallPrompts(nullptr);
    RegistryHive::Install(nullptr);
    std::filesystem::remove_all(Folder);
  }
};

// Made once, and gone before the application is: a window outliving it fails the run at exit.
std::unique_ptr<TBenchWindow> Instance;

TBenchWindow& Bench() {
  if (!Instance) Instance = std::make_unique<TBenchWindow>();
  return *Instance;
}

// Paints what the grid shows now into a picture of the viewport's size.
void PaintScreen(QImage& Picture) {
  QWidget* viewport = Bench().Window->DupGrid->viewport();
  viewport->render(&Picture);
}

void BM_RecordPass_Reference(benchmark::State& State) {
  Bench();
  for (auto _ : State) {
    std::int64_t a = 0, b = 0, c = 0, d = 0;
    Finder->GetStats(a, b, c, d);
    benchmark::DoNotOptimize(a + b + c + d);
  }
  State.SetItemsProcessed(State.iterations() * FileCount);
}

void BM_BuildRowsWithAutoCheck(benchmark::State& State) {
  TMainForm& w = *Bench().Window;
  for (auto _ : State) w.DoAutoSelect2(TAutoSelectMode::RunRule);
  State.SetItemsProcessed(State.iterations() * FileCount);
  State.counters["heap_bytes_per_row"] = Bench().HeapPerRow;
  State.counters["row_bytes"] = sizeof(TDupGridRow);
}

void BM_SortKeepingGroups(benchmark::State& State) {
  TMainForm& w = *Bench().Window;
  Settings->PreserveGroupOrder = true;
  bool descending = false;
  for (auto _ : State) {
    w.DupGridSort(static_cast<int>(State.range(0)), descending ? Qt::DescendingOrder : Qt::AscendingOrder,
                  TSortWarning::Never);
    descending = !descending;
  }
  State.SetItemsProcessed(State.iterations() * FileCount);
}

// Rows moved freely, groups apart: the grid's own sort.
void BM_SortFreely(benchmark::State& State) {
  TMainForm& w = *Bench().Window;
  Settings->PreserveGroupOrder = false;
  bool descending = false;
  for (auto _ : State) {
    w.DupGridSort(static_cast<int>(State.range(0)), descending ? Qt::DescendingOrder : Qt::AscendingOrder,
                  TSortWarning::Never);
    descending = !descending;
  }
  Settings->PreserveGroupOrder = true;
  State.SetItemsProcessed(State.iterations() * FileCount);
}

void BM_FillScreen_Reference(benchmark::State& State) {
  QImage picture(Bench().Window->DupGrid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) {
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), Qt::white);
  }
}

void BM_PaintScreen(benchmark::State& State) {
  TMainForm& w = *Bench().Window;
  w.DupGrid->scrollToTop();
  QImage picture(w.DupGrid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) PaintScreen(picture);
  State.counters["rows_on_screen"] =
      w.DupGrid->viewport()->height() / w.DupGrid->verticalHeader()->defaultSectionSize();
}

// One screen down and back from a row, painting after each move.
void BM_ScrollScreenAt(benchmark::State& State) {
  TMainForm& w = *Bench().Window;
  const int row = static_cast<int>(State.range(0));
  QScrollBar* bar = w.DupGrid->verticalScrollBar();
  QImage picture(w.DupGrid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  w.DupGrid->scrollTo(w.DupGridModel->index(row, 0), QAbstractItemView::PositionAtTop);
  const int top = bar->value();
  for (auto _ : State) {
    bar->setValue(top + bar->pageStep());
    PaintScreen(picture);
    bar->setValue(top);
    PaintScreen(picture);
  }
}

BENCHMARK(BM_RecordPass_Reference)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BuildRowsWithAutoCheck)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SortKeepingGroups)
    ->Arg(FileNameColumn)
    ->Arg(FileSizeColumn)
    ->Arg(ProgressColumn)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(BM_SortFreely)->Arg(FileNameColumn)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_FillScreen_Reference)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_PaintScreen)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ScrollScreenAt)->Arg(10)->Arg(FileCount - 10)->Unit(benchmark::kMillisecond)->Iterations(50);

// Each measured run against the reference it is read with.
const std::vector<std::pair<std::string, std::string>> RatioPairs = {
    {"BM_BuildRowsWithAutoCheck/iterations:5", "BM_RecordPass_Reference/iterations:20"},
    {"BM_SortKeepingGroups/1/iterations:4", "BM_RecordPass_Reference/iterations:20"},
    {"BM_SortKeepingGroups/7/iterations:4", "BM_RecordPass_Reference/iterations:20"},
    {"BM_SortKeepingGroups/9/iterations:4", "BM_RecordPass_Reference/iterations:20"},
    {"BM_SortFreely/1/iterations:4", "BM_RecordPass_Reference/iterations:20"},
    {"BM_PaintScreen/iterations:50", "BM_FillScreen_Reference/iterations:50"},
    {"BM_ScrollScreenAt/99990/iterations:50", "BM_ScrollScreenAt/10/iterations:50"},
};

}  // namespace

int main(int argc, char** argv) {
  return RunWindowBenchmarks(
      argc, argv, RatioPairs, [] { Bench(); }, [] { Instance.reset(); });
}
