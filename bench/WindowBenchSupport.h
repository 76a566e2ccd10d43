#pragma once
// What the benchmark programs that drive the window share: an offscreen application around the runs.
#include <QApplication>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"

// Runs the benchmarks in an offscreen application (no display is needed: the window paints into
// pictures), Prepare before them and Finish after them while the application still stands, and prints
// each pair of RatioPairs as a ratio.
inline int RunWindowBenchmarks(int argc, char** argv,
                               std::vector<std::pair<std::string, std::string>> RatioPairs,
                               const std::function<void()>& Prepare,
                               const std::function<void()>& Finish = {}) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Prepare();
  TTimeRatioReporter Reporter(std::move(RatioPairs));
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  if (Finish) Finish();
  benchmark::Shutdown();
  return 0;
}
