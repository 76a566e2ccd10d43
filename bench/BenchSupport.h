#pragma once
// What the benchmark programs share: a console reporter that keeps each run's rate by name, so that a
// program can print its ratios against the reference measured in the same run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TRateReporter : public benchmark::ConsoleReporter {
 public:
  // Counter is the rate kept: "items_per_second" or "bytes_per_second".
  explicit TRateReporter(std::string Counter) : FCounter(std::move(Counter)) {}
  std::map<std::string, double> Rate;
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const auto& R : Runs) {
      const auto It = R.counters.find(FCounter);
      if (It != R.counters.end()) Rate[R.benchmark_name()] = It->second;
    }
    ConsoleReporter::ReportRuns(Runs);
  }

 private:
  std::string FCounter;
};
