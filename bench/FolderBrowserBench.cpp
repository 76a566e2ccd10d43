// The folder browser over a folder of 10 000 subfolders, shown offscreen: ticking one subfolder, ticking
// the last unticked one (the parent then shows ticked), unticking one below a ticked parent, unticking
// another after that, unticking the parent; each answered and painted. Beside each, the same step in a
// folder of 10 subfolders, and a reference: reading the wide folder's names once. Then dropping 10 000
// folders onto the window's folder list, beside dropping 10.
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "WindowBenchSupport.h"
#include "engine/results/DFinder.h"
#include "platform/Prompts.h"
#include "platform/RegistryHive.h"
#include "support/PlatformDoubles.h"
#include "ui/MainUnit.h"
#include "ui/dialogs/BrowseForFolderUnit.h"
#include "ui/widgets/FolderTree.h"

namespace fs = std::filesystem;

namespace {

constexpr int Wide = 10000;
constexpr int Narrow = 10;

std::string SubName(int I) {
  char name[16];
  std::snprintf(name, sizeof name, "f%05d", I);
  return name;
}

struct TBench {
  fs::path Folder;
  std::unique_ptr<TBrowseForFoldersForm> Browser;
  std::unique_ptr<TMainForm> Window;

  TBench() {
    char Template[] = "/tmp/vorelane-bench-browse-XXXXXX";
    Folder = ::mkdtemp(Template);
    for (const int count : {Narrow, Wide})
      for (int i = 0; i < count; ++i) fs::create_directories(Parent(count) / SubName(i));
    RegistryHive::Install(std::make_unique<RegistryHive>(Folder / "registry.sqlite"));
    InstallPrompts(std::make_unique<ScriptedPrompts>());
    Browser = std::make_unique<TBrowseForFoldersForm>();
    Browser->resize(458, 441);
    Browser->show();
    for (const int count : {Narrow, Wide}) Browser->SetStartFolder((Parent(count) / SubName(0)).string());
    QCoreApplication::processEvents();
    Window = std::make_unique<TMainForm>();
    Window->show();
    QCoreApplication::processEvents();
  }
  ~TBench() {
    Browser.reset();
    Window->close();
    Window.reset();
    InstallPrompts(nullptr);
    RegistryHive::Install(nullptr);
    fs::remove_all(Folder);
  }
  fs::path Parent(int Count) const { return Folder / ("in" + std::to_string(Count)); }
  std::string Sub(int Count, int I) const { return (Parent(Count) / SubName(I)).string(); }

  // A tick or untick as a click makes it, answered and painted.
  void Set(const std::string& Path, bool On) {
    const QModelIndex node = Browser->Checks->mapFromSource(Browser->Roots->IndexOfPath(Path));
    Browser->Checks->setData(node, On ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    QCoreApplication::processEvents();
  }
  void ClearTicks(int Count) { Set(Parent(Count).string(), false); }
};

// Made once, and gone before the application is: a window outliving it fails the run at exit.
std::unique_ptr<TBench> Instance;

TBench& Bench() {
  if (!Instance) Instance = std::make_unique<TBench>();
  return *Instance;
}

// Times the one step Measured after the untimed Before, and clears the ticks after it.
template <class TBefore, class TMeasured>
void TimeStep(benchmark::State& State, TBefore Before, TMeasured Measured) {
  const int count = static_cast<int>(State.range(0));
  TBench& b = Bench();
  int round = 0;
  for (auto _ : State) {
    const int i = (round++ * 37) % count;
    Before(b, count, i);
    const auto start = std::chrono::steady_clock::now();
    Measured(b, count, i);
    State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    b.ClearTicks(count);
  }
}

void BM_ReadWideFolder_Reference(benchmark::State& State) {
  const std::string folder = Bench().Parent(Wide).string();
  for (auto _ : State) {
    int names = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
      while (::readdir(dir)) ++names;
      ::closedir(dir);
    }
    benchmark::DoNotOptimize(names);
  }
}

void BM_TickOne(benchmark::State& State) {
  TimeStep(
      State, [](TBench&, int, int) {}, [](TBench& b, int count, int i) { b.Set(b.Sub(count, i), true); });
}

// Every subfolder but the I-th ticked, each one by a tick of its own.
void TickAllButOne(TBench& b, int Count, int I) {
  b.Set(b.Parent(Count).string(), true);
  b.Set(b.Sub(Count, I), false);
}

// Every other subfolder ticked already: this tick makes the parent show ticked.
void BM_TickTheLast(benchmark::State& State) {
  TimeStep(State, TickAllButOne, [](TBench& b, int count, int i) { b.Set(b.Sub(count, i), true); });
}

void BM_UntickOneBelowATickedParent(benchmark::State& State) {
  TimeStep(
      State, [](TBench& b, int count, int) { b.Set(b.Parent(count).string(), true); },
      [](TBench& b, int count, int i) { b.Set(b.Sub(count, i), false); });
}

// Folders read without their subfolders: a few subfolders ticked first stay chosen under the parent's
// tick, so the untick below it ticks the other branches one by one.
void BM_UntickBelowAParentTickedAfterSomeSubfolders(benchmark::State& State) {
  Bench().Browser->SetWithSubfolders(false);
  TimeStep(
      State,
      [](TBench& b, int count, int i) {
        for (int k = 1; k <= 3; ++k) b.Set(b.Sub(count, (i + k) % count), true);
        b.Set(b.Parent(count).string(), true);
      },
      [](TBench& b, int count, int i) { b.Set(b.Sub(count, i), false); });
  Bench().Browser->SetWithSubfolders(true);
}

void BM_UntickAnother(benchmark::State& State) {
  TimeStep(State, TickAllButOne,
           [](TBench& b, int count, int i) { b.Set(b.Sub(count, (i + 1) % count), false); });
}

void BM_UntickTheParent(benchmark::State& State) {
  TimeStep(
      State, [](TBench& b, int count, int) { b.Set(b.Parent(count).string(), true); },
      [](TBench& b, int count, int) { b.Set(b.Parent(count).string(), false); });
}

// As a file manager drops them onto the window.
void BM_DropFoldersOnTheList(benchmark::State& State) {
  const int count = static_cast<int>(State.range(0));
  TBench& b = Bench();
  QMimeData data;
  QList<QUrl> urls;
  for (int i = 0; i < count; ++i) urls << QUrl::fromLocalFile(QString::fromStdString(b.Sub(Wide, i)));
  data.setUrls(urls);
  for (auto _ : State) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    const auto start = std::chrono::steady_clock::now();
    QCoreApplication::sendEvent(b.Window.get(), &enter);
    QCoreApplication::sendEvent(b.Window.get(), &drop);
    QCoreApplication::processEvents();
    State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (Finder->Folders.size() != static_cast<std::size_t>(count))
      State.SkipWithError(("listed " + std::to_string(Finder->Folders.size())).c_str());
    Finder->Folders.clear();
    b.Window->RebuildFoldersGrid();
  }
}

#define VL_STEP(Name) BENCHMARK(Name)->Arg(Narrow)->Arg(Wide)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ReadWideFolder_Reference)->Unit(benchmark::kMillisecond)->Iterations(20);
VL_STEP(BM_TickOne)->Iterations(20);
VL_STEP(BM_TickTheLast)->Iterations(10);
VL_STEP(BM_UntickOneBelowATickedParent)->Iterations(10);
VL_STEP(BM_UntickBelowAParentTickedAfterSomeSubfolders)->Iterations(10);
VL_STEP(BM_UntickAnother)->Iterations(10);
VL_STEP(BM_UntickTheParent)->Iterations(10);
BENCHMARK(BM_DropFoldersOnTheList)
    ->Arg(Narrow)
    ->Arg(Wide)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
#undef VL_STEP

// Each step in the wide folder against reading that folder's names once.
const std::vector<std::pair<std::string, std::string>> RatioPairs = [] {
  std::vector<std::pair<std::string, std::string>> pairs;
  const std::string reference = "BM_ReadWideFolder_Reference/iterations:20";
  for (const char* step :
       {"BM_TickOne/10000/iterations:20/manual_time", "BM_TickTheLast/10000/iterations:10/manual_time",
        "BM_UntickOneBelowATickedParent/10000/iterations:10/manual_time",
        "BM_UntickBelowAParentTickedAfterSomeSubfolders/10000/iterations:10/manual_time",
        "BM_UntickAnother/10000/iterations:10/manual_time",
        "BM_UntickTheParent/10000/iterations:10/manual_time"})
    pairs.emplace_back(step, reference);
  pairs.emplace_back("BM_DropFoldersOnTheList/10000/iterations:3/manual_time",
                     "BM_DropFoldersOnTheList/10/iterations:3/manual_time");
  return pairs;
}();

}  // namespace

int main(int argc, char** argv) {
  return RunWindowBenchmarks(
      argc, argv, RatioPairs, [] { Bench(); },
      [] {
        Instance.reset();
        std::printf(
            "goal: each step in the wide folder within 50 ms; 10 000 folders listed "
            "within 500 ms\n");
      });
}
