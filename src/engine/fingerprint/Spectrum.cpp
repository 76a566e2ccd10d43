// The analysis window, the Bark band tables, bin powers in decibels and each frame's dominant band.
#include "engine/fingerprint/Spectrum.h"

#include <cmath>

#include "engine/fingerprint/FFT.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/fingerprint/PrintAnalysis.h"

// Ascending limits in Hz; DominantBandIndex returns the first one above a frequency, so indexes
// run 0..63, six bits each.
const float DominantBandLimits[63] = {
    15.63f,  40.04f,  44.92f,  48.83f,  50.78f,  52.73f,  54.69f,  57.62f,  59.57f,  62.50f,  64.45f,
    66.41f,  69.34f,  71.29f,  73.24f,  74.22f,  77.15f,  79.10f,  82.03f,  83.01f,  83.98f,  86.91f,
    87.89f,  91.80f,  93.75f,  97.66f,  98.63f,  99.61f,  103.52f, 105.47f, 109.38f, 110.35f, 111.33f,
    116.21f, 119.14f, 123.05f, 125.00f, 130.86f, 134.77f, 140.63f, 146.48f, 151.37f, 159.18f, 165.04f,
    171.88f, 182.62f, 195.31f, 201.17f, 218.75f, 228.52f, 247.07f, 262.70f, 291.02f, 310.61f, 333.98f,
    372.07f, 414.06f, 461.91f, 523.44f, 592.77f, 699.22f, 868.16f, 1176.76f};

float HzToBark(float Hz) {
  const double F = Hz;
  float Z = static_cast<float>(26.81 * F / (1960.0 + F) - 0.53);
  // Below 2 the value is raised by 15% of its gap to 2: 0 Hz gives -0.53, then about -0.15.
  if (Z < 2.0f)
    Z = static_cast<float>(Z + 0.15 * (2.0 - Z));
  else if (Z > 20.1f)
    Z = static_cast<float>(Z + 0.22 * (Z - 20.1));
  return Z;
}

// Only the rising half is kept; ApplyWindow mirrors it, so samples 4095 and 4096 share
// Window[4095] and sample 8191 gets Window[0], which is 0.
void InitWindow(float (&Window)[4096]) {
  for (int I = 0; I < 4096; ++I)
    Window[I] = static_cast<float>(std::sqrt(0.5 - 0.5 * std::cos(2.0 * M_PI * I / 8192.0)));
}

void ApplyWindow(const float (&Window)[4096], float* Frame) {
  for (int S = 0; S < 4096; ++S) Frame[S] *= Window[S];
  for (int S = 4096; S < 8192; ++S) Frame[S] *= Window[8191 - S];
}

void InitBandTables(TFingerprinterState& State) {
  std::int32_t Band = -1;
  std::int32_t Count = 0;
  for (std::int32_t J = 0; J < 4096; ++J) {
    // Bin J lies at J x 0.9765625 + 0.5 Hz; bark values from about -0.15 to 17.5 give bands 0..16,
    // each a single run of bins.
    const float Hz = static_cast<float>((J * 8000 + 4096) / 8192.0);
    const float Z = HzToBark(Hz);
    const std::int32_t B = Z >= 16.0f ? 16 : static_cast<std::int32_t>(Z);
    State.BinBand[J] = B;
    if (B != Band) {
      // Bands are numbered in the order they are met; the bark scale only ever climbs.
      if (Count > 0) State.BandWidth[Count - 1] = J - State.BandStart[Count - 1];
      if (Count == FingerprintBandCount) break;
      State.BandStart[Count++] = J;
      Band = B;
    }
  }
  State.BandWidth[Count - 1] = 4096 - State.BandStart[Count - 1];
  State.BandCount = Count;
}

void BinPowers(const TFFTComplex* Spectrum, float* Power) {
  for (int J = 0; J < 4096; ++J) {
    const double Re = Spectrum[J].Re, Im = Spectrum[J].Im;
    Power[J] = static_cast<float>(Re * Re + Im * Im);
  }
}

void PowerToDecibels(const float* Power, float* Decibels) {
  for (int J = 0; J < 4096; ++J)
    Decibels[J] =
        Power[J] > 1e-15 ? static_cast<float>(4.3429448 * std::log(static_cast<double>(Power[J]))) : 0.0f;
}

std::int32_t DominantBandIndex(float Hz) {
  for (std::int32_t I = 0; I < 63; ++I)
    if (DominantBandLimits[I] > Hz) return I;
  return 63;
}

std::int32_t DominantBand(const float* Power) {
  std::int32_t Bin = 0;
  float Max = 0.0f;
  // Strict > keeps the lowest bin on ties; all-zero power gives bin 0. Bin 20, at 19.53 Hz, gives
  // index 1.
  for (std::int32_t J = 0; J < 4096; ++J)
    if (Power[J] > Max) {
      Max = Power[J];
      Bin = J;
    }
  return DominantBandIndex(static_cast<float>(Bin / 4096.0 * 4000.0));
}
