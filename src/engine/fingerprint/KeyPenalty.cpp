// The portable, POPCNT, AVX2 and AVX-512 penalty routines, and the choice of one at first use.
#include "engine/fingerprint/KeyPenalty.h"

#include <atomic>
#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VL_X86 1
#endif

// With x0, x1 the differing low and high bits, the squared difference of two 2-bit values is
// x0 + 4 x1 (1 - x0), plus 8 when the difference is 3 (both bits differ and a's two bits agree).
//
// A run first tests 4 x fit penalty + dominant sum, one sum of one register, against 4 x the largest
// passing penalty + 2: the dominant term is at least a quarter of its sum less a half, so no pair that
// passes is left out; the few that get through are scored exactly.
namespace {

// Inlined into each routine below, so that std::popcount becomes the instruction where one has it.
__attribute__((always_inline)) inline std::int32_t FitPenalty(const std::uint64_t* A0,
                                                              const std::uint64_t* A1,
                                                              const std::uint64_t* B0,
                                                              const std::uint64_t* B1) {
  std::int32_t Penalty = 0;
  for (int W = 0; W < TFingerPrintKey::Words; ++W) {
    const std::uint64_t X0 = A0[W] ^ B0[W];
    const std::uint64_t X1 = A1[W] ^ B1[W];
    const std::uint64_t Far = X0 & X1 & ~(A0[W] ^ A1[W]);
    Penalty += std::popcount(X0) + 4 * std::popcount(X1 & ~X0) + 8 * std::popcount(Far);
  }
  return Penalty;
}

__attribute__((always_inline)) inline std::int32_t DomSum(const std::uint8_t* A, const std::uint8_t* B) {
#if defined(__SSE2__)
  const __m128i* PA = reinterpret_cast<const __m128i*>(A);
  const __m128i* PB = reinterpret_cast<const __m128i*>(B);
  const __m128i S = _mm_add_epi64(_mm_sad_epu8(_mm_load_si128(PA), _mm_load_si128(PB)),
                                  _mm_sad_epu8(_mm_load_si128(PA + 1), _mm_load_si128(PB + 1)));
  return _mm_cvtsi128_si32(S) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(S, S));
#else
  std::int32_t S = 0;
  for (int I = 0; I < 32; ++I) S += A[I] > B[I] ? A[I] - B[I] : B[I] - A[I];
  return S;
#endif
}

__attribute__((always_inline)) inline std::int32_t Penalty(std::int32_t Fit, std::int32_t Dom) {
  return Fit + static_cast<std::int32_t>(RoundQuarter(Dom));
}

// The bound of a run's first test; Max is at most the ceiling of 27 frames.
constexpr std::int64_t RunLimit(std::int32_t MaxPenalty) { return 4 * std::int64_t{MaxPenalty} + 2; }

__attribute__((always_inline)) inline std::int32_t PortablePair(const TFingerPrintKey& A,
                                                                const TFingerPrintKey& B) {
  return Penalty(FitPenalty(A.Plane0, A.Plane1, B.Plane0, B.Plane1), DomSum(A.Dom, B.Dom));
}

__attribute__((always_inline)) inline std::size_t PortableRun(const TFingerPrintKey& Key,
                                                              const TKeyArray& Keys, std::size_t Begin,
                                                              std::size_t End, std::int32_t MaxPenalty,
                                                              TPenaltyHit* Hits) {
  std::size_t Count = 0;
  for (std::size_t Q = Begin; Q < End; ++Q) {
    const std::int32_t P = Penalty(FitPenalty(Key.Plane0, Key.Plane1, Keys.Plane0()[Q].W, Keys.Plane1()[Q].W),
                                   DomSum(Key.Dom, Keys.Dom()[Q].B));
    Hits[Count] = {static_cast<std::uint32_t>(Q), P};
    Count += P <= MaxPenalty;
  }
  return Count;
}

std::int32_t KeyPenaltyPortable(const TFingerPrintKey& A, const TFingerPrintKey& B) {
  return PortablePair(A, B);
}
std::size_t KeyRunPortable(const TFingerPrintKey& Key, const TKeyArray& Keys, std::size_t Begin,
                           std::size_t End, std::int32_t MaxPenalty, TPenaltyHit* Hits) {
  return PortableRun(Key, Keys, Begin, End, MaxPenalty, Hits);
}

#if VL_X86
__attribute__((target("popcnt"))) std::int32_t KeyPenaltyPopcnt(const TFingerPrintKey& A,
                                                                const TFingerPrintKey& B) {
  return PortablePair(A, B);
}
__attribute__((target("popcnt"))) std::size_t KeyRunPopcnt(const TFingerPrintKey& Key, const TKeyArray& Keys,
                                                           std::size_t Begin, std::size_t End,
                                                           std::int32_t MaxPenalty, TPenaltyHit* Hits) {
  return PortableRun(Key, Keys, Begin, End, MaxPenalty, Hits);
}

#define VL_AVX2 __attribute__((target("avx2"), always_inline)) inline

VL_AVX2 __m256i ByteCounts(__m256i V) {
  const __m256i Nibble = _mm256_set1_epi8(0x0F);
  const __m256i Bits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2,
                                        3, 1, 2, 2, 3, 2, 3, 3, 4);
  return _mm256_add_epi8(_mm256_shuffle_epi8(Bits, _mm256_and_si256(V, Nibble)),
                         _mm256_shuffle_epi8(Bits, _mm256_and_si256(_mm256_srli_epi16(V, 4), Nibble)));
}

VL_AVX2 std::int32_t Total(__m256i V) {
  const __m128i S = _mm_add_epi64(_mm256_castsi256_si128(V), _mm256_extracti128_si256(V, 1));
  return _mm_cvtsi128_si32(S) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(S, S));
}

VL_AVX2 __m256i Load(const void* P) { return _mm256_load_si256(static_cast<const __m256i*>(P)); }

// A key held in registers.
struct TKey256 {
  __m256i P0[2], P1[2], Dom;
};

VL_AVX2 TKey256 LoadKey(const TFingerPrintKey& K) {
  return {{Load(K.Plane0), Load(K.Plane0 + 4)}, {Load(K.Plane1), Load(K.Plane1 + 4)}, Load(K.Dom)};
}

// Per byte: count of x0 + 4 x count of (x1 and not x0) + 8 x count of the 3-differences, at most
// 8 + 32 + 64, so one byte sum per register gives the penalty of 128 values. Four partial sums of
// half H of the planes.
VL_AVX2 __m256i HalfSums(const TKey256& A, const std::uint64_t* B0, const std::uint64_t* B1, int H) {
  const __m256i X0 = _mm256_xor_si256(A.P0[H], Load(B0 + 4 * H));
  const __m256i X1 = _mm256_xor_si256(A.P1[H], Load(B1 + 4 * H));
  const __m256i Far = _mm256_andnot_si256(_mm256_xor_si256(A.P0[H], A.P1[H]), _mm256_and_si256(X0, X1));
  const __m256i Bytes = _mm256_add_epi8(
      ByteCounts(X0), _mm256_add_epi8(_mm256_slli_epi16(ByteCounts(_mm256_andnot_si256(X0, X1)), 2),
                                      _mm256_slli_epi16(ByteCounts(Far), 3)));
  return _mm256_sad_epu8(Bytes, _mm256_setzero_si256());
}

VL_AVX2 __m256i FitSums(const TKey256& A, const std::uint64_t* B0, const std::uint64_t* B1) {
  return _mm256_add_epi64(HalfSums(A, B0, B1, 0), HalfSums(A, B0, B1, 1));
}

__attribute__((target("avx2"))) std::int32_t KeyPenaltyAVX2(const TFingerPrintKey& A,
                                                            const TFingerPrintKey& B) {
  const TKey256 K = LoadKey(A);
  return Penalty(Total(FitSums(K, B.Plane0, B.Plane1)), Total(_mm256_sad_epu8(K.Dom, Load(B.Dom))));
}

__attribute__((target("avx2"))) std::size_t KeyRunAVX2(const TFingerPrintKey& Key, const TKeyArray& Keys,
                                                       std::size_t Begin, std::size_t End,
                                                       std::int32_t MaxPenalty, TPenaltyHit* Hits) {
  const TKey256 K = LoadKey(Key);
  const std::int64_t Limit = RunLimit(MaxPenalty);
  std::size_t Count = 0;
  for (std::size_t Q = Begin; Q < End; ++Q) {
    const std::uint64_t *B0 = Keys.Plane0()[Q].W, *B1 = Keys.Plane1()[Q].W;
    const __m256i Dom = _mm256_sad_epu8(K.Dom, Load(Keys.Dom()[Q].B));
    // Most pairs that fail have failed after half of their fits.
    const __m256i Half = HalfSums(K, B0, B1, 0);
    if (Total(_mm256_add_epi64(_mm256_slli_epi64(Half, 2), Dom)) > Limit) continue;
    const __m256i Fit = _mm256_add_epi64(Half, HalfSums(K, B0, B1, 1));
    if (Total(_mm256_add_epi64(_mm256_slli_epi64(Fit, 2), Dom)) > Limit) continue;
    const std::int32_t P = Penalty(Total(Fit), Total(Dom));
    if (P <= MaxPenalty) Hits[Count++] = {static_cast<std::uint32_t>(Q), P};
  }
  return Count;
}

#define VL_AVX512 __attribute__((target("avx2,avx512f,avx512vpopcntdq"), always_inline)) inline

// The zero-masked forms of shifts and extractions: the plain ones start from an undefined register,
// which this compiler reports as used uninitialised.
constexpr __mmask8 All = 0xFF;

VL_AVX512 std::int32_t Total(__m512i V) {
  return Total(_mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xF, V, 0),
                                _mm512_maskz_extracti64x4_epi64(0xF, V, 1)));
}

// A key held in registers: its planes, whether its two bits agree, and its dominant bytes.
struct TKey512 {
  __m512i P0, P1, Agree;
  __m256i Dom;
};

VL_AVX512 TKey512 LoadKey512(const TFingerPrintKey& K) {
  const __m512i P0 = _mm512_loadu_si512(K.Plane0), P1 = _mm512_loadu_si512(K.Plane1);
  return {P0, P1, _mm512_ternarylogic_epi64(P0, P1, P1, 0xC3), Load(K.Dom)};  // not (a xor b)
}

// Per 64-bit word: count of x0 + 4 x count of (x1 and not x0) + 8 x count of the 3-differences.
VL_AVX512 __m512i FitWords(const TKey512& A, const std::uint64_t* B0, const std::uint64_t* B1) {
  const __m512i X0 = _mm512_xor_si512(A.P0, _mm512_loadu_si512(B0));
  const __m512i X1 = _mm512_xor_si512(A.P1, _mm512_loadu_si512(B1));
  const __m512i Near = _mm512_ternarylogic_epi64(X0, X1, X1, 0x0C);      // not a and b
  const __m512i Far = _mm512_ternarylogic_epi64(X0, X1, A.Agree, 0x80);  // a and b and c
  return _mm512_add_epi64(_mm512_popcnt_epi64(X0),
                          _mm512_add_epi64(_mm512_maskz_slli_epi64(All, _mm512_popcnt_epi64(Near), 2),
                                           _mm512_maskz_slli_epi64(All, _mm512_popcnt_epi64(Far), 3)));
}

__attribute__((target("avx2,avx512f,avx512vpopcntdq"))) std::int32_t KeyPenaltyAVX512(
    const TFingerPrintKey& A, const TFingerPrintKey& B) {
  const TKey512 K = LoadKey512(A);
  return Penalty(Total(FitWords(K, B.Plane0, B.Plane1)), Total(_mm256_sad_epu8(K.Dom, Load(B.Dom))));
}

__attribute__((target("avx2,avx512f,avx512vpopcntdq"))) std::size_t KeyRunAVX512(
    const TFingerPrintKey& Key, const TKeyArray& Keys, std::size_t Begin, std::size_t End,
    std::int32_t MaxPenalty, TPenaltyHit* Hits) {
  const TKey512 K = LoadKey512(Key);
  const std::int64_t Limit = RunLimit(MaxPenalty);
  std::size_t Count = 0;
  for (std::size_t Q = Begin; Q < End; ++Q) {
    const __m512i Fit = FitWords(K, Keys.Plane0()[Q].W, Keys.Plane1()[Q].W);
    const __m256i Dom = _mm256_sad_epu8(K.Dom, Load(Keys.Dom()[Q].B));
    const __m512i Dom512 = _mm512_maskz_inserti64x4(All, _mm512_setzero_si512(), Dom, 0);
    if (Total(_mm512_add_epi64(_mm512_maskz_slli_epi64(All, Fit, 2), Dom512)) > Limit) continue;
    const std::int32_t P = Penalty(Total(Fit), Total(Dom));
    if (P <= MaxPenalty) Hits[Count++] = {static_cast<std::uint32_t>(Q), P};
  }
  return Count;
}
#undef VL_AVX512
#undef VL_AVX2

bool HasAVX512() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq"); }
#endif

// The routines this processor runs, the portable one first and the fastest last.
template <class TFunc>
std::vector<TFunc> Routines(TFunc Portable, TFunc Popcnt, TFunc AVX2, TFunc AVX512) {
  std::vector<TFunc> R{Portable};
#if VL_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("popcnt")) R.push_back(Popcnt);
  if (__builtin_cpu_supports("avx2")) R.push_back(AVX2);
  if (__builtin_cpu_supports("avx2") && HasAVX512()) R.push_back(AVX512);
#else
  (void)Popcnt, (void)AVX2, (void)AVX512;
#endif
  return R;
}

#if !VL_X86
constexpr TKeyPenaltyFunc KeyPenaltyPopcnt = nullptr, KeyPenaltyAVX2 = nullptr, KeyPenaltyAVX512 = nullptr;
constexpr TKeyRunFunc KeyRunPopcnt = nullptr, KeyRunAVX2 = nullptr, KeyRunAVX512 = nullptr;
#endif

std::int32_t ChooseKeyPenalty(const TFingerPrintKey& A, const TFingerPrintKey& B);
std::size_t ChooseKeyRun(const TFingerPrintKey& Key, const TKeyArray& Keys, std::size_t Begin,
                         std::size_t End, std::int32_t MaxPenalty, TPenaltyHit* Hits);

// Constant-initialised, so comparing works before and during static initialisation; the first call
// puts the processor's fastest routine in place.
std::atomic<TKeyPenaltyFunc> KeyPenaltyRoutine{ChooseKeyPenalty};
std::atomic<TKeyRunFunc> KeyRunRoutine{ChooseKeyRun};

std::int32_t ChooseKeyPenalty(const TFingerPrintKey& A, const TFingerPrintKey& B) {
  const TKeyPenaltyFunc F = KeyPenaltyRoutines().back();
  KeyPenaltyRoutine.store(F, std::memory_order_relaxed);
  return F(A, B);
}

std::size_t ChooseKeyRun(const TFingerPrintKey& Key, const TKeyArray& Keys, std::size_t Begin,
                         std::size_t End, std::int32_t MaxPenalty, TPenaltyHit* Hits) {
  const TKeyRunFunc F = KeyRunRoutines().back();
  KeyRunRoutine.store(F, std::memory_order_relaxed);
  return F(Key, Keys, Begin, End, MaxPenalty, Hits);
}

}  // namespace

std::int32_t KeyPenalty(const TFingerPrintKey& A, const TFingerPrintKey& B) {
  return KeyPenaltyRoutine.load(std::memory_order_relaxed)(A, B);
}

std::vector<TKeyPenaltyFunc> KeyPenaltyRoutines() {
  return Routines<TKeyPenaltyFunc>(KeyPenaltyPortable, KeyPenaltyPopcnt, KeyPenaltyAVX2, KeyPenaltyAVX512);
}

std::size_t KeyRun(const TFingerPrintKey& Key, const TKeyArray& Keys, std::size_t Begin, std::size_t End,
                   std::int32_t MaxPenalty, TPenaltyHit* Hits) {
  return KeyRunRoutine.load(std::memory_order_relaxed)(Key, Keys, Begin, End, MaxPenalty, Hits);
}

std::vector<TKeyRunFunc> KeyRunRoutines() {
  return Routines<TKeyRunFunc>(KeyRunPortable, KeyRunPopcnt, KeyRunAVX2, KeyRunAVX512);
}

void TKeyArray::Set(std::size_t Index, const TFingerPrintKey& Key) {
  for (int W = 0; W < TFingerPrintKey::Words; ++W) {
    FPlane0[Index].W[W] = Key.Plane0[W];
    FPlane1[Index].W[W] = Key.Plane1[W];
  }
  for (int I = 0; I < 32; ++I) FDom[Index].B[I] = Key.Dom[I];
}

TFingerPrintKey TKeyArray::Get(std::size_t Index) const {
  TFingerPrintKey Key{};
  for (int W = 0; W < TFingerPrintKey::Words; ++W) {
    Key.Plane0[W] = FPlane0[Index].W[W];
    Key.Plane1[W] = FPlane1[Index].W[W];
  }
  for (int I = 0; I < 32; ++I) Key.Dom[I] = FDom[Index].B[I];
  return Key;
}
