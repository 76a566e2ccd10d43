#pragma once
// What the benchmarks of the comparison by sound share: synthetic fingerprints, the two ways of
// comparing a list (in tiles, and the reference, a comparison task per file with the pairs joined in
// file order), clocks, the peak memory, and a measurement made in a process of its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/ThreadPool.h"
#include "engine/compare/Comparer.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/settings/SettingsUnit.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time of every thread of the process so far: the machine is shared, and what the others
// take slows the wall clock but not this.
inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline double LoadAverage() {
  double load = 0;
  return getloadavg(&load, 1) == 1 ? load : -1;
}

inline unsigned Threads() { return std::max(1u, std::thread::hardware_concurrency()); }

inline long StatusKb(const char* Field) {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  char line[256];
  long value = -1;
  const std::size_t length = std::strlen(Field);
  while (file && std::fgets(line, sizeof line, file))
    if (std::strncmp(line, Field, length) == 0 && line[length] == ':') value = std::atol(line + length + 1);
  if (file) std::fclose(file);
  return value;
}

// The peak resident memory of the process so far.
inline double PeakMB() { return static_cast<double>(StatusKb("VmHWM")) / 1024.0; }

struct TRandom {
  std::uint64_t State;
  std::uint64_t Next() {  // splitmix64
    std::uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
  double Normal() {
    return std::sqrt(-2.0 * std::log(1.0 - Uniform())) * std::cos(6.283185307179586 * Uniform());
  }
};

inline TFingerPrint RandomPrint(TRandom& Rng) {
  TFingerPrint print;
  print.Length = 5400;
  for (int f = 0; f < AnalysedFrames; ++f) {
    std::uint64_t bits = Rng.Next();
    for (int b = 0; b < FingerPrintBands; ++b, bits >>= 2)
      print.Fit[f][b] = static_cast<std::int32_t>(bits & 3);
    print.Dom[f] = static_cast<std::int32_t>(bits & 63);
  }
  return print;
}

// A re-encoding of Base: fits moved one step at a time until the penalty reaches Target.
inline TFingerPrint Reencoded(const TFingerPrint& Base, std::int32_t Target, TRandom& Rng) {
  TFingerPrint print = Base;
  print.Pack();
  while (KeyPenalty(Base.Key(), print.Key()) < Target) {
    for (int k = 0; k < 8; ++k) {
      auto& v = print.Fit[Rng.Next() % ComparedFrames][Rng.Next() % FingerPrintBands];
      v = v == 3 ? 2 : v == 0 ? 1 : v + ((Rng.Next() & 1) ? 1 : -1);
    }
    print.Pack();
  }
  return print;
}

inline void Forget(TFileRecords& Files) {
  Finder->Groups.clear();
  for (auto& file : Files) file->Group = nullptr, file->Similarity = 0;
}

// The scan's comparison: the list in tiles on every processor. Pairs gets the pairs the duration
// pre-filter let through, Cpu the processor seconds; the result is the wall time.
inline double TiledRun(TFileRecords& Files, double& Pairs, double& Cpu) {
  Forget(Files);
  const double cpu = CpuSeconds();
  const auto start = Clock::now();
  TListComparison comparison(Files, SimilarityThreshold());
  {
    TThreadPool pool(static_cast<std::int32_t>(Threads()), 3);
    comparison.Run(pool, {});
  }
  Pairs = static_cast<double>(comparison.PairsConsidered());
  Cpu = CpuSeconds() - cpu;
  return Seconds(Clock::now() - start);
}

// The reference: a comparison task per file on every processor, the pairs joined in file order.
inline double ReferenceRun(TFileRecords& Files) {
  Forget(Files);
  const auto start = Clock::now();
  {
    TOrderedPairs ordered(Files);
    TThreadPool pool(static_cast<std::int32_t>(Threads()), 3);
    for (std::size_t i = 0; i + 1 < Files.size(); ++i) {
      auto* task = new TComparer(Files[i].get(), static_cast<std::int32_t>(i), &Files, false);
      task->Ordered = &ordered;
      pool.Queue(TPoolTask{&CompareTask, task});
    }
  }
  return Seconds(Clock::now() - start);
}

// Groups as lists of places with each file's score: what must equal the reference's.
using TGroupPlaces = std::vector<std::vector<std::pair<std::size_t, float>>>;
inline TGroupPlaces Groups(const TFileRecords& Files) {
  std::map<const TDImage*, std::size_t> place;
  for (std::size_t i = 0; i < Files.size(); ++i) place[Files[i].get()] = i;
  TGroupPlaces groups;
  for (const auto& group : Finder->Groups) {
    groups.emplace_back();
    for (const TDImage* file : *group) groups.back().emplace_back(place.at(file), file->Similarity);
  }
  return groups;
}

// The groups, their IDs, their files with their scores and each file's group link, in one number,
// so that runs in different processes can be compared.
inline std::uint64_t OutcomeDigest(const TFileRecords& Files) {
  std::uint64_t hash = 1469598103934665603ull;
  const auto mix = [&hash](std::uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8) hash = (hash ^ (v & 0xFF)) * 1099511628211ull;
  };
  std::map<const TDGroup*, std::size_t> groupPlace;
  for (const auto& group : Finder->Groups) groupPlace[group.get()] = groupPlace.size();
  const TGroupPlaces groups = Groups(Files);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    mix(static_cast<std::uint64_t>(Finder->Groups[g]->ID));
    mix(groups[g].size());
    for (const auto& [place, score] : groups[g]) {
      std::uint32_t bits;
      std::memcpy(&bits, &score, sizeof bits);
      mix(place), mix(bits);
    }
  }
  for (const auto& file : Files) mix(file->Group ? groupPlace.at(file->Group) : ~0ull);
  return hash;
}

// Runs Measure in a child process, so that the peak it reports is its own; a value-initialised T
// when the child fails.
template <class T>
T MeasureApart(T (*Measure)(const void*), const void* Argument) {
  static_assert(std::is_trivially_copyable_v<T>);
  int channel[2];
  T figures{};
  if (::pipe(channel) != 0) return figures;
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    const T made = Measure(Argument);
    (void)!::write(channel[1], &made, sizeof made);
    ::_exit(0);
  }
  ::close(channel[1]);
  if (child < 0 || ::read(channel[0], &figures, sizeof figures) != sizeof figures) figures = T{};
  ::close(channel[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return figures;
}

}  // namespace bench
