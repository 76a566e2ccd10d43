/*
 * Runs an in-place forward FFT on a power-of-two buffer of complex floats. CreateFFTPlan computes,
 * once per size, the twiddles (cosine and sine of each angle and of three times it), a
 * bit-reversal table for half the index width and the work buffer. The caller fills Plan.Buffer,
 * calls FFTForward and reads the spectrum back from the same buffer. FFTForward first puts the
 * samples in bit-reversed order, then runs a radix-2 pass and the split-radix passes over it. A
 * plan is given back with FreeFFTPlan.
 */
#include "engine/s_fft.h"

#include <cmath>
#include <utility>

// Counts significant bits: 0 gives 0, 7 gives 3.
std::int32_t BitLength(std::uint32_t Value) {
  std::int32_t Bits = 0;
  for (; Value != 0; Value >>= 1) ++Bits;
  return Bits;
}

TFFTPlan* CreateFFTPlan(std::int32_t Size) {
  // Sizes below 4 or not a power of two get no plan.
  if (Size < 4 || (Size & (Size - 1)) != 0) return nullptr;
  auto Plan = std::make_unique<TFFTPlan>();
  Plan->Size = Size;
  // For a power of two this is log2(Size): Size 8 gives BitLength(7) = 3.
  Plan->Bits = BitLength(static_cast<std::uint32_t>(Size - 1));
  // Rounded up, so Bits 3 gives 2 and the table has 4 entries instead of 8.
  Plan->HalfBits = (Plan->Bits + 1) / 2;
  Plan->Twiddles = std::make_unique<TFFTTwiddle[]>(Size);
  const float Step = static_cast<float>(2.0 * M_PI / Size);
  for (std::int32_t I = 0; I < Size; ++I) {
    // The angle is rounded to float first, and the triple angle is taken from that rounded value.
    const float A = static_cast<float>(static_cast<double>(Step) * I);
    const double A3 = 3.0 * static_cast<double>(A);
    Plan->Twiddles[I] = {static_cast<float>(std::cos(static_cast<double>(A))),
                         static_cast<float>(std::sin(static_cast<double>(A))), static_cast<float>(std::cos(A3)),
                         static_cast<float>(std::sin(A3))};
  }
  const std::uint32_t TableSize = 1u << Plan->HalfBits;
  Plan->BitReverse = std::make_unique<std::uint32_t[]>(TableSize);
  for (std::uint32_t I = 0; I < TableSize; ++I) {
    std::uint32_t R = 0;
    for (std::int32_t B = 0; B < Plan->HalfBits; ++B)
      if (I & (1u << B)) R |= 1u << (Plan->HalfBits - 1 - B);
    Plan->BitReverse[I] = R;
  }
  Plan->Buffer = std::make_unique<TFFTComplex[]>(Size);
  // Ownership passes to the caller, who must give the plan back through FreeFFTPlan.
  return Plan.release();
}

void FreeFFTPlan(TFFTPlan* Plan) { delete Plan; }

void FFTBitReverse(TFFTPlan& Plan) {
  // An index is reversed in two halves through the small table: low HalfBits bits and the rest.
  const std::uint32_t K = static_cast<std::uint32_t>(Plan.HalfBits);
  const std::uint32_t B = static_cast<std::uint32_t>(Plan.Bits);
  const std::uint32_t Mask = (1u << K) - 1;
  TFFTComplex* X = Plan.Buffer.get();
  for (std::uint32_t N = 0; N < static_cast<std::uint32_t>(Plan.Size); ++N) {
    // The low K bits, reversed, go to the top and the high bits, reversed, go to the bottom. For
    // Size 8, K 2: N = 6 (110) gives table[2] = 1 << 1 = 2 and table[1] = 2 >> 1 = 1, so R = 3
    // (011). Because K is rounded up, 2K - B is never negative.
    const std::uint32_t R = (Plan.BitReverse[N & Mask] << (B - K)) | (Plan.BitReverse[N >> K] >> (2 * K - B));
    // Only R > N swaps, so each pair is exchanged once.
    if (R > N) std::swap(X[N], X[R]);
  }
}

void FFTFirstPass(TFFTPlan& Plan) {
  TFFTComplex* X = Plan.Buffer.get();
  const std::int32_t N = Plan.Size;
  // These pairs are the length-2 blocks that the L-shaped passes leave out; for N 8 they are
  // (0,1), (4,5) and (6,7).
  for (std::int32_t Start = 0, Step = 4; Start < N; Start = 2 * Step - 2, Step *= 4)
    for (std::int32_t I0 = Start; I0 < N; I0 += Step) {
      const TFFTComplex A = X[I0], B = X[I0 + 1];
      X[I0] = {A.Re + B.Re, A.Im + B.Im};
      X[I0 + 1] = {A.Re - B.Re, A.Im - B.Im};
    }
}

void FFTSplitRadixPasses(TFFTPlan& Plan) {
  TFFTComplex* X = Plan.Buffer.get();
  const std::int32_t N = Plan.Size;
  // Block length L: the first half holds the transform of the even samples, the quarters after it
  // those of samples 4n+1 and 4n+3; one L-shaped butterfly joins them.
  for (std::int32_t L = 4; L <= N; L *= 2) {
    const std::int32_t Q = L / 4;
    // J * Stride picks the twiddle of angle 2*pi*J/L from the table built for N.
    const std::int32_t Stride = N / L;
    for (std::int32_t J = 0; J < Q; ++J) {
      const TFFTTwiddle W = Plan.Twiddles[J * Stride];
      for (std::int32_t Start = J, Step = 2 * L; Start < N; Start = 2 * Step - L + J, Step *= 4)
        for (std::int32_t I0 = Start; I0 < N; I0 += Step) {
          const std::int32_t I1 = I0 + Q, I2 = I1 + Q, I3 = I2 + Q;
          // X[I2] and X[I3] are multiplied by the conjugate twiddles, which makes this a forward
          // transform with a negative exponent.
          const float T1Re = X[I2].Re * W.Cos1 + X[I2].Im * W.Sin1;
          const float T1Im = X[I2].Im * W.Cos1 - X[I2].Re * W.Sin1;
          const float T3Re = X[I3].Re * W.Cos3 + X[I3].Im * W.Sin3;
          const float T3Im = X[I3].Im * W.Cos3 - X[I3].Re * W.Sin3;
          const float SumRe = T1Re + T3Re, SumIm = T1Im + T3Im;
          const float DifRe = T1Re - T3Re, DifIm = T1Im - T3Im;
          const TFFTComplex U0 = X[I0], U1 = X[I1];
          X[I0] = {U0.Re + SumRe, U0.Im + SumIm};
          X[I2] = {U0.Re - SumRe, U0.Im - SumIm};
          // Adding -i times the difference: the real part takes +DifIm and the imaginary part
          // takes -DifRe.
          X[I1] = {U1.Re + DifIm, U1.Im - DifRe};
          X[I3] = {U1.Re - DifIm, U1.Im + DifRe};
        }
    }
  }
}

void FFTButterflies(TFFTPlan& Plan) {
  FFTFirstPass(Plan);
  FFTSplitRadixPasses(Plan);
}

void FFTForward(TFFTPlan& Plan) {
  // The butterflies expect bit-reversed input and leave the spectrum in natural order, so this
  // order cannot be swapped.
  FFTBitReverse(Plan);
  FFTButterflies(Plan);
}
