// The fingerprint's outside inputs without a whole analysis. The first 5924 bytes (zero-padded) are a
// stream form, as a cache record holds it: loaded in both forms, compared with a reference by every
// penalty routine, written back. The rest are float samples: fed to the fingerprinter's sound
// detection, and taken as one frame's bin powers through the band fits and the dominant band.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "FuzzCheck.h"
#include "engine/base/MemPools.h"
#include "engine/fingerprint/AnalysisPools.h"
#include "engine/fingerprint/BandFit.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/fingerprint/PrintAnalysis.h"
#include "engine/fingerprint/Spectrum.h"

namespace {

const TFingerPrint& Reference() {
  static const TFingerPrint P = [] {
    TFingerPrint F;
    F.Length = 5400;
    for (int Frame = 0; Frame < AnalysedFrames; ++Frame) {
      for (int B = 0; B < FingerPrintBands; ++B) F.Fit[Frame][B] = (Frame + B) % 4;
      F.Dom[Frame] = (Frame * 7) % 64;
    }
    F.Pack();
    return F;
  }();
  return P;
}

// Scores against the reference both ways, by the compact form and by the formula over the fields.
void CheckPair(const TFingerPrint& P) {
  const TFingerPrint& R = Reference();
  FUZZ_CHECK(P.Valid() == P.IsValid());
  const float Forward = P.Similarity(R), Backward = R.Similarity(P);
  FUZZ_CHECK(Forward >= 0.0f && Forward <= 1.0f && Backward >= 0.0f && Backward <= 1.0f);
  if (!P.IsValid()) {
    FUZZ_CHECK(Forward == 0.0f && Backward == 0.0f);
    return;
  }
  FUZZ_CHECK(Forward == ReferenceSimilarity(P, R) && Backward == ReferenceSimilarity(R, P));
  // Every routine of the processor gives the same penalty, one pair at a time and in a run.
  const std::int32_t Penalty = KeyPenalty(P.Key(), R.Key());
  for (const TKeyPenaltyFunc Routine : KeyPenaltyRoutines())
    FUZZ_CHECK(Routine(P.Key(), R.Key()) == Penalty && Routine(R.Key(), P.Key()) == Penalty);
  FUZZ_CHECK(Forward == ScoreOfPenalty(Penalty, ComparedFrames));
  TKeyArray Keys(3);
  Keys.Set(0, R.Key());
  Keys.Set(1, P.Key());
  Keys.Set(2, R.Key());
  TPenaltyHit Hits[3];
  for (const TKeyRunFunc Run : KeyRunRoutines())
    for (const std::int32_t Limit : {Penalty - 1, Penalty}) {
      const std::size_t Count = Run(R.Key(), Keys, 0, 3, Limit, Hits);
      std::size_t Expected = 0;
      for (std::size_t I = 0; I < 3; ++I) {
        const std::int32_t Want = I == 1 ? Penalty : 0;
        if (Want > Limit) continue;
        FUZZ_CHECK(Expected < Count && Hits[Expected].Index == I && Hits[Expected].Penalty == Want);
        ++Expected;
      }
      FUZZ_CHECK(Count == Expected);
    }
}

// A cache record's fingerprint: the unpacked and the compact loaders agree, and what loads is
// written back byte for byte.
void CheckStreamForm(const std::vector<std::uint8_t>& Stream) {
  const auto Bytes =
      std::span<const std::uint8_t, FingerPrintStreamSize>(Stream.data(), FingerPrintStreamSize);
  TFingerPrint Loaded;
  std::size_t Pos = 0;
  Loaded.LoadFromStream(Stream, Pos);
  FUZZ_CHECK(Pos == FingerPrintStreamSize);
  CheckPair(Loaded);
  std::vector<std::uint8_t> Again;
  Pos = 0;
  Loaded.SaveToStream(Again, Pos);
  FUZZ_CHECK(Again == Stream);

  TCompactFingerPrint Compact;
  const bool Held = Compact.LoadFromBytes(Bytes);
  FUZZ_CHECK(Compact.Valid() == (Held && Loaded.Valid()));
  if (!Held) return;
  std::vector<std::uint8_t> Written(FingerPrintStreamSize);
  Compact.SaveToBytes(std::span<std::uint8_t, FingerPrintStreamSize>(Written.data(), FingerPrintStreamSize));
  FUZZ_CHECK(Written == Stream);
  TFingerPrint Unpacked;
  Compact.Unpack(Unpacked);
  FUZZ_CHECK(Unpacked.Similarity(Reference()) == Loaded.Similarity(Reference()));
}

TPIDPool& States() {
  static TPIDPool Pool(1);  // two states: one for the band tables, one to feed
  return Pool;
}

// Sound detection over the samples fed in chunks: once sound starts, every later sample is gathered.
void CheckFeeding(const std::vector<float>& Samples) {
  TFingerprinterState* State = States().Acquire();
  FUZZ_CHECK(State != nullptr);
  std::int32_t Status = 1;
  std::size_t Fed = 0;
  for (std::size_t At = 0; At < Samples.size() && Status == 1; At += 1000) {
    const auto Count = static_cast<std::int32_t>(std::min<std::size_t>(1000, Samples.size() - At));
    const std::int32_t Before = State->SampleCount;
    Status = FeedSamples(State, Samples.data() + At, Count);
    FUZZ_CHECK(Status == 1 && State->SampleCount - Before <= Count);
    FUZZ_CHECK(State->Started || State->SampleCount == 0);
    if (State->Started && Before > 0) FUZZ_CHECK(State->SampleCount - Before == Count);
    Fed += static_cast<std::size_t>(Count);
  }
  FUZZ_CHECK(State->SampleCount >= 0 && static_cast<std::size_t>(State->SampleCount) <= Fed);
  const std::size_t Gathered = static_cast<std::size_t>(State->SampleCount);
  FUZZ_CHECK(Gathered == 0 ||
             std::memcmp(State->Samples, Samples.data() + (Fed - Gathered), Gathered * 4) == 0);
  States().Release(State);
}

// One frame's bin powers, whatever their values: every band fit quantises to 0..3, the paired fits
// equal the single ones, and the dominant band is one of the 64.
void CheckFrame(const std::vector<float>& Samples) {
  static std::vector<float> Power(4096), Decibels(4096);
  for (std::size_t I = 0; I < Power.size(); ++I) Power[I] = Samples[I % Samples.size()];
  PowerToDecibels(Power.data(), Decibels.data());
  static TFingerprinterState* const State = States().Acquire();  // for its band tables
  FUZZ_CHECK(State != nullptr);
  for (std::int32_t B = 1; B < State->BandCount; ++B) {
    const float* Band = Decibels.data() + State->BandStart[B];
    const float Fit = BandRegressionFit(Band, State->BandWidth[B]);
    const std::int32_t Q = QuantiseFit(Fit, B);
    FUZZ_CHECK(Q >= 0 && Q <= 3);
    if (B + 1 < State->BandCount) {
      float A = 0, Next = 0;
      BandRegressionFitPair(Band, State->BandWidth[B], Decibels.data() + State->BandStart[B + 1],
                            State->BandWidth[B + 1], A, Next);
      FUZZ_CHECK(std::memcmp(&A, &Fit, sizeof A) == 0);
    }
  }
  const std::int32_t Dom = DominantBand(Power.data());
  FUZZ_CHECK(Dom >= 0 && Dom <= 63);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::vector<std::uint8_t> Stream(FingerPrintStreamSize, 0);
  std::memcpy(Stream.data(), Data, std::min<std::size_t>(Size, FingerPrintStreamSize));
  CheckStreamForm(Stream);

  if (Size < FingerPrintStreamSize + 4) return 0;
  std::vector<float> Samples((Size - FingerPrintStreamSize) / 4);
  std::memcpy(Samples.data(), Data + FingerPrintStreamSize, Samples.size() * 4);
  CheckFeeding(Samples);
  CheckFrame(Samples);
  return 0;
}
