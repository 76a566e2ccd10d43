#pragma once
// What the benchmark programs share: console reporters that keep each run's rate or time by name, so
// that a program can print its ratios against the reference measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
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

// Prints "ratio MEASURED / REFERENCE = x" after the runs, for each pair of run names that both ran.
class TTimeRatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit TTimeRatioReporter(std::vector<std::pair<std::string, std::string>> Pairs)
      : FPairs(std::move(Pairs)) {}
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const auto& R : Runs) FTimes[R.benchmark_name()] = R.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [Measured, Reference] : FPairs)
      if (FTimes.count(Measured) && FTimes.count(Reference) && FTimes[Reference] > 0)
        std::printf("ratio %s / %s = %.2f\n", Measured.c_str(), Reference.c_str(),
                    FTimes[Measured] / FTimes[Reference]);
  }

 private:
  std::vector<std::pair<std::string, std::string>> FPairs;
  std::map<std::string, double> FTimes;
};
