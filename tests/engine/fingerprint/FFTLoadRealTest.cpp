// The transform's bit-reversed load and the band fit's table of sums give the very bytes of their
// defining forms.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine/fingerprint/BandFit.h"
#include "engine/fingerprint/FFT.h"

namespace {

using TPlanPtr = std::unique_ptr<TFFTPlan, void (*)(TFFTPlan*)>;

TPlanPtr MakePlan(int N) { return TPlanPtr(CreateFFTPlan(N), FreeFFTPlan); }

// The defining form of one fit, each sum rounded step by step; the fast one must give its bytes.
float ReferenceFit(const float* Values, std::int32_t Count) {
  float Sx = 0, Sy = 0, Sxx = 0, Syy = 0, Sxy = 0;
  for (std::int32_t X = 0; X < Count; ++X) {
    const double Y = Values[X];
    Sx = static_cast<float>(Sx + static_cast<double>(X));
    Sy = static_cast<float>(Sy + Y);
    Sxx = static_cast<float>(Sxx + static_cast<double>(X * X));
    Syy = static_cast<float>(Syy + Y * Y);
    Sxy = static_cast<float>(Sxy + X * Y);
  }
  const double N = Count;
  const float Mx = static_cast<float>(Sx / N), My = static_cast<float>(Sy / N);
  const float Vx = static_cast<float>(Sxx - N * Mx * Mx), Vy = static_cast<float>(Syy - N * My * My);
  const float Cxy = static_cast<float>(Sxy - N * Mx * My);
  if (Vy <= 1e-15) return 1.0f;
  const double Product = static_cast<double>(Vx) * Vy;
  if (std::fabs(Product) < 1e-15) return 0.0f;
  float R2 = static_cast<float>(static_cast<double>(Cxy) * Cxy / Product);
  if (!(R2 >= 0.0f)) R2 = 0.0f;
  if (R2 > 1.0f) R2 = 1.0f;
  return static_cast<float>(std::sqrt(std::sqrt(static_cast<double>(R2))));
}

}  // namespace

// Loading in bit-reversed order must give the very bytes of copy-then-reverse, for odd and even
// bit counts (the reversal table covers a different share of the bits).
TEST(FFTLoadReal, SameBytesAsCopyAndForward) {
  for (int N : {4, 8, 16, 32, 512, 1024, 8192}) {
    TPlanPtr A = MakePlan(N), B = MakePlan(N);
    ASSERT_TRUE(A && B);
    std::mt19937 Gen(N);
    std::uniform_real_distribution<float> D(-1, 1);
    std::vector<float> Real(N);
    for (float& V : Real) V = D(Gen);
    for (int I = 0; I < N; ++I) A->Buffer[I] = {Real[I], 0.0f};
    FFTForward(*A);
    for (int I = 0; I < N; ++I) B->Buffer[I] = {99.0f, 99.0f};  // every slot must be written
    FFTLoadReal(*B, Real.data());
    FFTButterflies(*B);
    EXPECT_EQ(std::memcmp(A->Buffer.get(), B->Buffer.get(), sizeof(TFFTComplex) * N), 0) << "N " << N;
  }
}

// The sums over X come from a table up to the widest spectrum and are summed beyond it.
TEST(RegressionFitTable, KeepsTheBytesOfTheDefiningSums) {
  std::mt19937 Gen(7);
  std::uniform_real_distribution<float> D(-20, 90);
  std::vector<float> Values(5000);
  for (float& V : Values) V = D(Gen);
  for (std::int32_t Count : {0, 1, 2, 3, 107, 869, 1741, 4096, 4097, 5000}) {
    const float Fast = BandRegressionFit(Values.data(), Count), Slow = ReferenceFit(Values.data(), Count);
    EXPECT_EQ(std::memcmp(&Fast, &Slow, sizeof(float)), 0) << "Count " << Count;
  }
  // Two bands at once: either may be the longer one, or empty.
  for (auto [CountA, CountB] : {std::pair{107, 102}, {102, 869}, {0, 5}, {5000, 1}, {300, 300}}) {
    float FitA = -1, FitB = -1;
    BandRegressionFitPair(Values.data(), CountA, Values.data() + 3, CountB, FitA, FitB);
    const float SlowA = ReferenceFit(Values.data(), CountA), SlowB = ReferenceFit(Values.data() + 3, CountB);
    EXPECT_EQ(std::memcmp(&FitA, &SlowA, sizeof(float)), 0) << CountA << " beside " << CountB;
    EXPECT_EQ(std::memcmp(&FitB, &SlowB, sizeof(float)), 0) << CountB << " beside " << CountA;
  }
}
