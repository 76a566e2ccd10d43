// Least-squares line fits of band spectra, one or two at a time, and the fit's two-bit quantisation.
#include "engine/fingerprint/BandFit.h"

#include <cmath>

const float QuantThresholds[3][17] = {
    {0.8116f, 0.4273f, 0.4233f, 0.3827f, 0.3783f, 0.3848f, 0.3726f, 0.3669f, 0.3500f, 0.3440f, 0.3281f,
     0.3256f, 0.3148f, 0.3091f, 0.3031f, 0.3340f, 0.5660f},
    {0.8528f, 0.5300f, 0.5267f, 0.4800f, 0.4765f, 0.4853f, 0.4711f, 0.4635f, 0.4430f, 0.4356f, 0.4147f,
     0.4117f, 0.3993f, 0.3892f, 0.3825f, 0.4151f, 0.6249f},
    {0.8824f, 0.6216f, 0.6220f, 0.5754f, 0.5736f, 0.5838f, 0.5699f, 0.5595f, 0.5374f, 0.5281f, 0.5032f,
     0.4983f, 0.4850f, 0.4674f, 0.4612f, 0.4929f, 0.6746f}};

namespace {

constexpr std::int32_t TabledCount = 4096;

// The sums over X alone, rounded step by step as the fit defines them.
void AddXSums(std::int32_t X, float& Sx, float& Sxx) {
  Sx = static_cast<float>(Sx + static_cast<double>(X));
  Sxx = static_cast<float>(Sxx + static_cast<double>(X * X));
}

// They depend on the band width only: computed once for every width a spectrum can have.
struct TXSums {
  float Sx[TabledCount + 1], Sxx[TabledCount + 1];
};

const TXSums& XSums() {
  static const TXSums Sums = [] {
    TXSums T{};
    for (std::int32_t X = 0; X < TabledCount; ++X) {
      T.Sx[X + 1] = T.Sx[X];
      T.Sxx[X + 1] = T.Sxx[X];
      AddXSums(X, T.Sx[X + 1], T.Sxx[X + 1]);
    }
    return T;
  }();
  return Sums;
}

// The sums over Y, kept in single precision with each step computed in double: the quantised fits
// depend on it.
struct TYSums {
  float Sy = 0, Syy = 0, Sxy = 0;
  void Add(std::int32_t X, double Y) {
    Sy = static_cast<float>(Sy + Y);
    Syy = static_cast<float>(Syy + Y * Y);
    Sxy = static_cast<float>(Sxy + X * Y);
  }
};

float FitFromSums(std::int32_t Count, const TYSums& S) {
  float Sx = 0, Sxx = 0;
  if (Count > 0 && Count <= TabledCount) {
    Sx = XSums().Sx[Count];
    Sxx = XSums().Sxx[Count];
  } else {
    for (std::int32_t X = 0; X < Count; ++X) AddXSums(X, Sx, Sxx);
  }
  const float Sy = S.Sy, Syy = S.Syy, Sxy = S.Sxy;
  const double N = Count;
  const float Mx = static_cast<float>(Sx / N);
  const float My = static_cast<float>(Sy / N);
  const float Vx = static_cast<float>(Sxx - N * Mx * Mx);
  const float Vy = static_cast<float>(Syy - N * My * My);
  const float Cxy = static_cast<float>(Sxy - N * Mx * My);
  // Rounding can push the variance of a nearly flat band below zero; such a band is flat.
  if (Vy <= 1e-15) return 1.0f;
  const double Product = static_cast<double>(Vx) * Vy;
  if (std::fabs(Product) < 1e-15) return 0.0f;
  float R2 = static_cast<float>(static_cast<double>(Cxy) * Cxy / Product);
  if (!(R2 >= 0.0f)) R2 = 0.0f;
  if (R2 > 1.0f) R2 = 1.0f;
  return static_cast<float>(std::sqrt(std::sqrt(static_cast<double>(R2))));
}

}  // namespace

float BandRegressionFit(const float* Values, std::int32_t Count) {
  TYSums S;
  for (std::int32_t X = 0; X < Count; ++X) S.Add(X, Values[X]);
  return FitFromSums(Count, S);
}

void BandRegressionFitPair(const float* A, std::int32_t CountA, const float* B, std::int32_t CountB,
                           float& FitA, float& FitB) {
  // Each sum is a chain of dependent roundings; two bands side by side keep the core busy.
  TYSums SA, SB;
  std::int32_t X = 0;
  for (; X < CountA && X < CountB; ++X) {
    SA.Add(X, A[X]);
    SB.Add(X, B[X]);
  }
  for (std::int32_t Y = X; Y < CountA; ++Y) SA.Add(Y, A[Y]);
  for (std::int32_t Y = X; Y < CountB; ++Y) SB.Add(Y, B[Y]);
  FitA = FitFromSums(CountA, SA);
  FitB = FitFromSums(CountB, SB);
}

std::int32_t QuantiseFit(float Fit, std::int32_t Band) {
  if (Fit < QuantThresholds[0][Band]) return 0;
  if (Fit < QuantThresholds[1][Band]) return 1;
  if (Fit < QuantThresholds[2][Band]) return 2;
  return 3;
}
