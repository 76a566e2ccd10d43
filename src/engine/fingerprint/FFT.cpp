// Transform plans with their twiddle tables, and the split-radix passes, with SSE butterflies where present.
#include "engine/fingerprint/FFT.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Every plan of one size has the same twiddles: the pools make many plans at start, the sines once.
const std::vector<TFFTTwiddle>& TwiddleTable(std::int32_t Size) {
  static std::mutex Lock;
  static std::map<std::int32_t, std::vector<TFFTTwiddle>> Tables;
  std::lock_guard<std::mutex> Guard(Lock);
  std::vector<TFFTTwiddle>& Table = Tables[Size];
  if (!Table.empty()) return Table;
  Table.resize(static_cast<std::size_t>(Size));
  const float Step = static_cast<float>(2.0 * M_PI / Size);
  for (std::int32_t I = 0; I < Size; ++I) {
    const float A = static_cast<float>(static_cast<double>(Step) * I);
    const double A3 = 3.0 * static_cast<double>(A);
    Table[static_cast<std::size_t>(I)] = {static_cast<float>(std::cos(static_cast<double>(A))),
                                          static_cast<float>(std::sin(static_cast<double>(A))),
                                          static_cast<float>(std::cos(A3)), static_cast<float>(std::sin(A3))};
  }
  return Table;
}

}  // namespace

std::int32_t BitLength(std::uint32_t Value) {
  std::int32_t Bits = 0;
  for (; Value != 0; Value >>= 1) ++Bits;
  return Bits;
}

TFFTPlan* CreateFFTPlan(std::int32_t Size) {
  if (Size < 4 || (Size & (Size - 1)) != 0) return nullptr;
  auto Plan = std::make_unique<TFFTPlan>();
  Plan->Size = Size;
  Plan->Bits = BitLength(static_cast<std::uint32_t>(Size - 1));
  Plan->HalfBits = (Plan->Bits + 1) / 2;
  Plan->Twiddles = std::make_unique<TFFTTwiddle[]>(Size);
  const std::vector<TFFTTwiddle>& Twiddles = TwiddleTable(Size);
  std::copy(Twiddles.begin(), Twiddles.end(), Plan->Twiddles.get());
  const std::uint32_t TableSize = 1u << Plan->HalfBits;
  Plan->BitReverse = std::make_unique<std::uint32_t[]>(TableSize);
  for (std::uint32_t I = 0; I < TableSize; ++I) {
    std::uint32_t R = 0;
    for (std::int32_t B = 0; B < Plan->HalfBits; ++B)
      if (I & (1u << B)) R |= 1u << (Plan->HalfBits - 1 - B);
    Plan->BitReverse[I] = R;
  }
  Plan->Buffer = std::make_unique<TFFTComplex[]>(Size);
  // L / 4 entries for each block length: Size / 4 + Size / 8 + ... + 1 < Size / 2.
  for (auto* Table : {&Plan->StageCos1, &Plan->StageSin1, &Plan->StageCos3, &Plan->StageSin3})
    *Table = std::make_unique<float[]>(Size / 2);
  std::int32_t At = 0;
  for (std::int32_t L = 4; L <= Size; L *= 2)
    for (std::int32_t J = 0; J < L / 4; ++J, ++At) {
      const TFFTTwiddle& W = Plan->Twiddles[J * (Size / L)];
      Plan->StageCos1[At] = W.Cos1;
      Plan->StageSin1[At] = W.Sin1;
      Plan->StageCos3[At] = W.Cos3;
      Plan->StageSin3[At] = W.Sin3;
    }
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
    const std::uint32_t R = (Plan.BitReverse[N & Mask] << (B - K)) | (Plan.BitReverse[N >> K] >> (2 * K - B));
    if (R > N) std::swap(X[N], X[R]);
  }
}

void FFTLoadReal(TFFTPlan& Plan, const float* Real) {
  const std::uint32_t K = static_cast<std::uint32_t>(Plan.HalfBits);
  const std::uint32_t B = static_cast<std::uint32_t>(Plan.Bits);
  const std::uint32_t Low = 1u << K, High = 1u << (B - K);
  TFFTComplex* X = Plan.Buffer.get();
  // Index N = H * Low + L lands at (reverse(L) << (B - K)) | reverse(H): for one L the stores fill
  // one short run, where stores a power of two apart would keep evicting each other.
  for (std::uint32_t L = 0; L < Low; ++L) {
    TFFTComplex* Run = X + (Plan.BitReverse[L] << (B - K));
    for (std::uint32_t H = 0; H < High; ++H)
      Run[Plan.BitReverse[H] >> (2 * K - B)] = {Real[H * Low + L], 0.0f};
  }
}

void FFTFirstPass(TFFTPlan& Plan) {
  TFFTComplex* X = Plan.Buffer.get();
  const std::int32_t N = Plan.Size;
  for (std::int32_t Start = 0, Step = 4; Start < N; Start = 2 * Step - 2, Step *= 4)
    for (std::int32_t I0 = Start; I0 < N; I0 += Step) {
      const TFFTComplex A = X[I0], B = X[I0 + 1];
      X[I0] = {A.Re + B.Re, A.Im + B.Im};
      X[I0 + 1] = {A.Re - B.Re, A.Im - B.Im};
    }
}

namespace {

struct TLBlock {
  TFFTComplex *X0, *X1, *X2, *X3;
  const float *C1, *S1, *C3, *S3;
};

// One L-shaped butterfly: the transforms of the odd quarters are turned by their twiddles and joined
// with the two halves of the even transform.
inline void LButterfly(const TLBlock& B, std::int32_t J) {
  const float T1Re = B.X2[J].Re * B.C1[J] + B.X2[J].Im * B.S1[J];
  const float T1Im = B.X2[J].Im * B.C1[J] - B.X2[J].Re * B.S1[J];
  const float T3Re = B.X3[J].Re * B.C3[J] + B.X3[J].Im * B.S3[J];
  const float T3Im = B.X3[J].Im * B.C3[J] - B.X3[J].Re * B.S3[J];
  const float SumRe = T1Re + T3Re, SumIm = T1Im + T3Im;
  const float DifRe = T1Re - T3Re, DifIm = T1Im - T3Im;
  const TFFTComplex U0 = B.X0[J], U1 = B.X1[J];
  B.X0[J] = {U0.Re + SumRe, U0.Im + SumIm};
  B.X2[J] = {U0.Re - SumRe, U0.Im - SumIm};
  B.X1[J] = {U1.Re + DifIm, U1.Im - DifRe};
  B.X3[J] = {U1.Re - DifIm, U1.Im + DifRe};
}

#if defined(__SSE2__)
struct TQuad {
  __m128 Re, Im;
};

inline TQuad LoadQuad(const TFFTComplex* P) {
  const __m128 A = _mm_loadu_ps(&P[0].Re), B = _mm_loadu_ps(&P[2].Re);
  return {_mm_shuffle_ps(A, B, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(A, B, _MM_SHUFFLE(3, 1, 3, 1))};
}

inline void StoreQuad(TFFTComplex* P, __m128 Re, __m128 Im) {
  _mm_storeu_ps(&P[0].Re, _mm_unpacklo_ps(Re, Im));
  _mm_storeu_ps(&P[2].Re, _mm_unpackhi_ps(Re, Im));
}

// Four butterflies at once, lane by lane the very operations of LButterfly, so the bytes agree.
inline void LButterfly4(const TLBlock& B, std::int32_t J) {
  const __m128 C1 = _mm_loadu_ps(B.C1 + J), S1 = _mm_loadu_ps(B.S1 + J);
  const __m128 C3 = _mm_loadu_ps(B.C3 + J), S3 = _mm_loadu_ps(B.S3 + J);
  const TQuad Z1 = LoadQuad(B.X2 + J), Z3 = LoadQuad(B.X3 + J);
  const __m128 T1Re = _mm_add_ps(_mm_mul_ps(Z1.Re, C1), _mm_mul_ps(Z1.Im, S1));
  const __m128 T1Im = _mm_sub_ps(_mm_mul_ps(Z1.Im, C1), _mm_mul_ps(Z1.Re, S1));
  const __m128 T3Re = _mm_add_ps(_mm_mul_ps(Z3.Re, C3), _mm_mul_ps(Z3.Im, S3));
  const __m128 T3Im = _mm_sub_ps(_mm_mul_ps(Z3.Im, C3), _mm_mul_ps(Z3.Re, S3));
  const __m128 SumRe = _mm_add_ps(T1Re, T3Re), SumIm = _mm_add_ps(T1Im, T3Im);
  const __m128 DifRe = _mm_sub_ps(T1Re, T3Re), DifIm = _mm_sub_ps(T1Im, T3Im);
  const TQuad U0 = LoadQuad(B.X0 + J), U1 = LoadQuad(B.X1 + J);
  StoreQuad(B.X0 + J, _mm_add_ps(U0.Re, SumRe), _mm_add_ps(U0.Im, SumIm));
  StoreQuad(B.X2 + J, _mm_sub_ps(U0.Re, SumRe), _mm_sub_ps(U0.Im, SumIm));
  StoreQuad(B.X1 + J, _mm_add_ps(U1.Re, DifIm), _mm_sub_ps(U1.Im, DifRe));
  StoreQuad(B.X3 + J, _mm_sub_ps(U1.Re, DifIm), _mm_add_ps(U1.Im, DifRe));
}
#endif

}  // namespace

void FFTSplitRadixPasses(TFFTPlan& Plan) {
  TFFTComplex* X = Plan.Buffer.get();
  const std::int32_t N = Plan.Size;
  TLBlock B{nullptr,
            nullptr,
            nullptr,
            nullptr,
            Plan.StageCos1.get(),
            Plan.StageSin1.get(),
            Plan.StageCos3.get(),
            Plan.StageSin3.get()};
  // Block length L: the first half holds the transform of the even samples, the quarters after it
  // those of samples 4n+1 and 4n+3; the butterflies of one block are independent of each other.
  for (std::int32_t L = 4; L <= N; L *= 2) {
    const std::int32_t Q = L / 4;
    for (std::int32_t Start = 0, Step = 2 * L; Start < N; Start = 2 * Step - L, Step *= 4)
      for (std::int32_t Base = Start; Base < N; Base += Step) {
        B.X0 = X + Base;
        B.X1 = B.X0 + Q;
        B.X2 = B.X1 + Q;
        B.X3 = B.X2 + Q;
        std::int32_t J = 0;
#if defined(__SSE2__)
        for (; J + 4 <= Q; J += 4) LButterfly4(B, J);
#endif
        for (; J < Q; ++J) LButterfly(B, J);
      }
    B.C1 += Q;
    B.S1 += Q;
    B.C3 += Q;
    B.S3 += Q;
  }
}

void FFTButterflies(TFFTPlan& Plan) {
  FFTFirstPass(Plan);
  FFTSplitRadixPasses(Plan);
}

void FFTForward(TFFTPlan& Plan) {
  FFTBitReverse(Plan);
  FFTButterflies(Plan);
}
