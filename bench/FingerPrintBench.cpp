// Pair scores per second on one core, the bit-plane form against the plain formula, and the cost of
// analysing one 30-second fingerprint against its 29 transforms alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "engine/base/MemPools.h"
#include "engine/fingerprint/AnalysisPools.h"
#include "engine/fingerprint/FFT.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/fingerprint/PrintAnalysis.h"

namespace {

// Built once on first call and shared by every pair benchmark; seed 1 makes every run score the
// same prints.
const std::vector<TFingerPrint>& Prints() {
  static const std::vector<TFingerPrint> P = [] {
    std::mt19937 Gen(1);
    std::vector<TFingerPrint> V(1000);
    for (std::size_t I = 0; I < V.size(); ++I) {
      auto& F = V[I];
      F.Length = 5400;
      // Every fourth print is a near copy of the one before, so some pairs pass a usual threshold.
      for (int Frame = 0; Frame < AnalysedFrames; ++Frame) {
        // 16 bands per frame with fits from 0 to 3, and a dominant value from 0 to 63; the near
        // copy takes the previous print's fit in about 7 of 8 draws.
        for (int B = 0; B < 16; ++B)
          F.Fit[Frame][B] =
              (I % 4 == 3 && Gen() % 8) ? V[I - 1].Fit[Frame][B] : static_cast<std::int32_t>(Gen() % 4);
        F.Dom[Frame] = static_cast<std::int32_t>(Gen() % 64);
      }
      // Packed after all fits and dominants of the print are set, so the packed form matches them.
      F.Pack();
    }
    return V;
  }();
  return P;
}

// Scores one pair per iteration, walking every pair I < J of the 1000 prints (499500 pairs) and
// then starting over.
template <class Score>
void RunPairs(benchmark::State& State, Score&& F) {
  const auto& P = Prints();
  std::size_t I = 0, J = 1;
  float Sum = 0;
  for (auto _ : State) {
    Sum += F(P[I], P[J]);
    if (++J == P.size()) J = ++I + 1;
    if (J >= P.size()) I = 0, J = 1;
  }
  // The sum keeps the scoring from being optimised away.
  benchmark::DoNotOptimize(Sum);
  // One item per pair, so items_per_second is pairs per second, the figure main reads.
  State.SetItemsProcessed(State.iterations());
}

void BM_PairScoreReference(benchmark::State& State) { RunPairs(State, ReferenceSimilarity); }
void BM_PairScore(benchmark::State& State) {
  RunPairs(State, [](const TFingerPrint& A, const TFingerPrint& B) { return A.Similarity(B); });
}
void BM_PairThreshold70(benchmark::State& State) {
  const TSimilarityThreshold T(0.7);
  RunPairs(State, [&](const TFingerPrint& A, const TFingerPrint& B) {
    float S = 0;
    // Pairs that fail the threshold count as 0.
    return T.Passes(A, B, S) ? S : 0.0f;
  });
}

// The same pairs with the comparison forms side by side in one array instead of inside their
// fingerprints: what a comparison loop gains from keeping them together.
void BM_PairPenaltyContiguousKeys(benchmark::State& State) {
  std::vector<TFingerPrintKey> Keys;
  // Keys are copied out before the timed loop, so copying is not measured.
  for (const auto& P : Prints()) Keys.push_back(P.Key());
  std::size_t I = 0, J = 1;
  std::int64_t Sum = 0;
  for (auto _ : State) {
    Sum += KeyPenalty(Keys[I], Keys[J]);
    if (++J == Keys.size()) J = ++I + 1;
    if (J >= Keys.size()) I = 0, J = 1;
  }
  benchmark::DoNotOptimize(Sum);
  State.SetItemsProcessed(State.iterations());
}

// One key against runs of the others, the way the scan's comparison goes through its tiles, by each
// routine the processor runs (the fastest is the one used).
void BM_PairRun(benchmark::State& State) {
  const auto& P = Prints();
  TKeyArray Keys(P.size());
  for (std::size_t I = 0; I < P.size(); ++I) Keys.Set(I, P[I].Key());
  // range(0) picks the routine; DenseRange registers one run per routine, named BM_PairRun/0, /1
  // and so on.
  const TKeyRunFunc Run = KeyRunRoutines()[static_cast<std::size_t>(State.range(0))];
  const std::int32_t Max = MaxPassingPenalty(0.7);
  // Room for a hit for every key after I, the most one call can report.
  std::vector<TPenaltyHit> Hits(P.size());
  std::size_t I = 0, Found = 0;
  std::int64_t Pairs = 0;
  for (auto _ : State) {
    Found += Run(P[I].Key(), Keys, I + 1, P.size(), Max, Hits.data());
    // Counts pairs actually compared: 999 on the first iteration, then 998, down to 1.
    Pairs += static_cast<std::int64_t>(P.size() - I - 1);
    if (++I + 1 == P.size()) I = 0;
  }
  benchmark::DoNotOptimize(Found);
  // Items are pairs rather than iterations, so the rate compares with the one-pair-per-iteration
  // runs.
  State.SetItemsProcessed(Pairs);
}

// 240000 samples, 30 s at 8000 Hz: noise with standard deviation 0.1 over a 220 Hz sine of
// amplitude 0.3, seed 2.
std::vector<float> Music() {
  std::mt19937 Gen(2);
  std::normal_distribution<float> N(0.0f, 0.1f);
  std::vector<float> S(240000);
  for (std::size_t I = 0; I < S.size(); ++I)
    S[I] = N(Gen) + static_cast<float>(0.3 * std::sin(2 * M_PI * 220.0 * I / 8000.0));
  return S;
}

void BM_AnalysisPerFile(benchmark::State& State) {
  TPIDPool States(0);
  TFFTPool Plans(0);
  const auto S = Music();
  for (auto _ : State) {
    TFingerprinterState* St = States.Acquire();
    // Fed in chunks of at most 8192: 240000 is 29 x 8192 + 2432, so 30 calls, the last with 2432
    // samples.
    for (std::size_t I = 0; I < S.size(); I += 8192)
      FeedSamples(St, S.data() + I, static_cast<std::int32_t>(std::min<std::size_t>(8192, S.size() - I)));
    TFingerprintRecord R{};
    benchmark::DoNotOptimize(FinishFingerprint(St, 5400, R, &Plans));
    States.Release(St);
  }
  State.SetItemsProcessed(State.iterations());
}

void BM_AnalysisTransformsOnly(benchmark::State& State) {
  TFFTPlan* Plan = CreateFFTPlan(8192);
  const auto S = Music();
  for (auto _ : State) {
    // Reads AnalysedFrames x 8192 samples, which must fit in the 240000; 29 frames take 237568.
    for (int F = 0; F < AnalysedFrames; ++F) {
      // Real input, imaginary part zero.
      for (int I = 0; I < 8192; ++I) Plan->Buffer[I] = {S[F * 8192 + I], 0.0f};
      FFTForward(*Plan);
    }
    benchmark::DoNotOptimize(Plan->Buffer[1].Re);
  }
  FreeFFTPlan(Plan);
  State.SetItemsProcessed(State.iterations());
}

BENCHMARK(BM_PairScoreReference);
BENCHMARK(BM_PairScore);
BENCHMARK(BM_PairThreshold70);
BENCHMARK(BM_PairPenaltyContiguousKeys);
BENCHMARK(BM_PairRun)->DenseRange(0, static_cast<int>(KeyRunRoutines().size()) - 1);
BENCHMARK(BM_AnalysisTransformsOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalysisPerFile)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRateReporter Reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  auto& R = Reporter.Rate;
  // Prints a run's rate and its ratio to the reference; units starting with 'm' divide by 1e6, so
  // 2.5e7 items/s prints as 25.0 million pairs/s. Runs filtered out or with a zero reference are
  // skipped.
  const auto Ratio = [&](const char* Name, const char* Reference, const char* What) {
    if (R.count(Name) && R.count(Reference) && R[Reference] > 0)
      std::printf("%-28s %12.1f %s  (%.2f x %s)\n", Name, R[Name] / (What[0] == 'm' ? 1e6 : 1e-6), What,
                  R[Name] / R[Reference], Reference);
  };
  Ratio("BM_PairScore", "BM_PairScoreReference", "million pairs/s");
  Ratio("BM_PairThreshold70", "BM_PairScoreReference", "million pairs/s");
  Ratio("BM_PairPenaltyContiguousKeys", "BM_PairScoreReference", "million pairs/s");
  // This R hides the rate map inside the loop; Ratio still reads the map it captured.
  for (std::size_t R = 0; R < KeyRunRoutines().size(); ++R) {
    const std::string Name = "BM_PairRun/" + std::to_string(R);
    Ratio(Name.c_str(), "BM_PairScoreReference", "million pairs/s");
  }
  // Microseconds per fingerprint are 1e6 over the rate, e.g. 200 per second gives 5000 us; the
  // rate ratio is the per-file time over the transforms-only time.
  if (R.count("BM_AnalysisPerFile") && R.count("BM_AnalysisTransformsOnly"))
    std::printf("%-28s %12.1f us per 30-second fingerprint  (%.2f x the 29 transforms alone)\n",
                "BM_AnalysisPerFile", 1e6 / R["BM_AnalysisPerFile"],
                R["BM_AnalysisTransformsOnly"] / R["BM_AnalysisPerFile"]);
  benchmark::Shutdown();
  return 0;
}
