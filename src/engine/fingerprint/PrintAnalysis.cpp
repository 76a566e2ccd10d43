// Finding where the sound starts, feeding samples, analysing frames and packing the fingerprint.
#include "engine/fingerprint/PrintAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/MemPools.h"
#include "engine/fingerprint/AnalysisPools.h"
#include "engine/fingerprint/BandFit.h"
#include "engine/fingerprint/FFT.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/fingerprint/Spectrum.h"

namespace {

constexpr int RMSWindow = 160;
constexpr double SoundRMS = 0.002;

// The RMS of one window exactly as the sound test defines it: squares summed in single precision.
bool WindowIsLoud(const float* P) {
  float Sum = 0;
  // Each step is rounded back to float, so which windows pass depends on this exact order of
  // additions.
  for (int K = 0; K < RMSWindow; ++K) Sum = static_cast<float>(Sum + static_cast<double>(P[K]) * P[K]);
  const float RMS = static_cast<float>(std::sqrt(Sum / static_cast<double>(RMSWindow)));
  return RMS >= SoundRMS;
}

// First window start of the chunk that holds sound, or -1. A window whose samples all stay below
// 0.0019 cannot reach the threshold (160 x 0.0019^2 lies far below 160 x 0.002^2, beyond any rounding
// of the sum), so only windows holding a louder sample are summed, each once.
std::int32_t FindSound(const float* Samples, std::int32_t Count) {
  constexpr float Quiet = 0.0019f;
  const std::int32_t LastStart = Count - RMSWindow;
  for (std::int32_t I = 0; I <= LastStart;) {
    std::int32_t Loud = I;
    while (Loud < Count && !(std::fabs(Samples[Loud]) >= Quiet)) ++Loud;
    if (Loud >= Count) return -1;
    for (std::int32_t Start = std::max(I, Loud - RMSWindow + 1); Start <= std::min(Loud, LastStart); ++Start)
      if (WindowIsLoud(Samples + Start)) return Start;
    I = Loud + 1;
  }
  return -1;
}

}  // namespace

// Fits must be 0..3 or they spill into the neighbouring band's bits. Example: fits 3, 0, 1, 2 give
// 11 00 01 10, the byte 0xC6.
void PackFrameFits(const std::int32_t (&Fits)[16], std::uint8_t* FrameBytes) {
  for (int J = 0; J < 4; ++J)
    FrameBytes[J] = static_cast<std::uint8_t>((Fits[4 * J] << 6) | (Fits[4 * J + 1] << 4) |
                                              (Fits[4 * J + 2] << 2) | Fits[4 * J + 3]);
}

void PackDominantBands(const std::int32_t (&Values)[88], std::uint8_t (&DomBytes)[66]) {
  for (int G = 0; G < 22; ++G) {
    const std::int32_t* D = Values + 4 * G;
    // Example: values 63, 0, 0, 0 give the bytes 0xFC, 0x00, 0x00; values above 63 lose their high
    // bits.
    DomBytes[3 * G] = static_cast<std::uint8_t>((D[0] << 2) | (D[1] >> 4));
    DomBytes[3 * G + 1] = static_cast<std::uint8_t>(((D[1] & 15) << 4) | (D[2] >> 2));
    DomBytes[3 * G + 2] = static_cast<std::uint8_t>(((D[2] & 3) << 6) | D[3]);
  }
}

std::int32_t FeedSamples(TFingerprinterState* State, const float* Samples, std::int32_t Count) {
  if (State == nullptr) return 0;
  if (Samples == nullptr || Count < 0) Count = 0;
  // Each call searches only its own chunk; until sound is found, samples before the first loud
  // window are dropped and a chunk with none still asks for more.
  if (State->Started == 0) {
    const std::int32_t First = FindSound(Samples, Count);
    if (First < 0) return 1;
    State->Started = 1;
    Samples += First;
    Count -= First;
  }
  if (State->SampleCount >= FingerprintSampleCapacity) return 0;
  // Samples past capacity are dropped, and once full every later call returns 0 without copying.
  const std::int32_t Take = std::min(Count, FingerprintSampleCapacity - State->SampleCount);
  if (Take > 0) std::memcpy(State->Samples + State->SampleCount, Samples, sizeof(float) * Take);
  State->SampleCount += Take;
  return State->SampleCount >= FingerprintSampleCapacity ? 0 : 1;
}

bool AnalyseFingerprint(TFingerprinterState& State, TFFTPool* Pool) {
  // The plan is held in PlanBlock for the whole analysis and must be an 8192-point one.
  if (Pool == nullptr) Pool = FFTPool.get();
  TPoolBlock<TFFTPool> PlanBlock(Pool);
  TFFTPlan* Plan = PlanBlock.get();
  if (Plan == nullptr || Plan->Size != FingerprintFrameSize || State.Samples == nullptr) return false;

  const std::int32_t Bands = State.BandCount;
  std::int32_t FitCounts[4] = {};
  std::int32_t DomValues[88] = {};
  std::int64_t DomSum = 0;
  float Power[4096];
  float Decibels[4096];
  TFingerprintRecord& Out = State.Output;

  // 29 frames of 8192 samples, back to back without overlap, cover 237568 of the 240000 buffered
  // samples. The window is applied in place, so the state's samples are changed by the analysis.
  for (int F = 0; F < AnalysedFrames; ++F) {
    float* Frame = State.Samples + F * FingerprintFrameSize;
    ApplyWindow(State.Window, Frame);
    FFTLoadReal(*Plan, Frame);
    FFTButterflies(*Plan);
    BinPowers(Plan->Buffer.get(), Power);
    PowerToDecibels(Power, Decibels);

    std::int32_t Fits[16] = {};
    float BandFits[17];
    std::int32_t B = 1;
    // Bands are fitted in pairs from band 1; with 17 bands the last pair is 15 and 16, with an
    // even count the last band is fitted alone. BandFits[0] is never set: band 0 carries no fit.
    for (; B + 1 < Bands; B += 2)
      BandRegressionFitPair(Decibels + State.BandStart[B], State.BandWidth[B],
                            Decibels + State.BandStart[B + 1], State.BandWidth[B + 1], BandFits[B],
                            BandFits[B + 1]);
    if (B < Bands) BandFits[B] = BandRegressionFit(Decibels + State.BandStart[B], State.BandWidth[B]);
    for (B = 1; B < Bands; ++B) {
      // FitCounts is indexed by Q, so a quantised fit must be 0..3; fits past BandCount - 1 stay
      // 0.
      const std::int32_t Q = QuantiseFit(BandFits[B], B);
      Fits[B - 1] = Q;
      ++FitCounts[Q];
    }
    const std::int32_t Dom = DominantBand(Power);
    DomSum += Dom;
    // Only 29 of the 88 values are set; the rest pack as zero.
    DomValues[F] = Dom;
    PackFrameFits(Fits, Out.FitBytes + 4 * F);
  }
  PackDominantBands(DomValues, Out.DomBytes);

  const float AvgDom = static_cast<float>(DomSum / static_cast<double>(AnalysedFrames));
  // A DomSum of 290 gives a mean of 10, stored as 300.
  Out.AvgDom = static_cast<std::int16_t>(std::nearbyint(AvgDom * 30.0));
  const double Total = static_cast<double>(Bands - 1) * AnalysedFrames;
  // Mean fit over (Bands - 1) x 29 values, stored times 300: with 17 bands and every fit 1, 464 /
  // 464 gives 300.
  const float AvgFit = static_cast<float>((FitCounts[1] + 2.0 * FitCounts[2] + 3.0 * FitCounts[3]) / Total);
  Out.AvgFit = static_cast<std::int16_t>(std::nearbyint(AvgFit * 300.0));
  return true;
}

std::int32_t FinishFingerprint(TFingerprinterState* State, std::int32_t Length, TFingerprintRecord& Record,
                               TFFTPool* Pool) {
  if (State == nullptr || Length < 30 || State->Started == 0 || State->SampleCount < FingerprintMinSamples)
    return -1;
  // Length reaches Output before the analysis, but Record gets all 422 bytes only when the
  // analysis succeeds.
  State->Output.Length = Length;
  if (!AnalyseFingerprint(*State, Pool)) return -1;
  std::memcpy(&Record, &State->Output, sizeof(Record));
  return 0;
}
