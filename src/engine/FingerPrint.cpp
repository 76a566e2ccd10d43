/*
 * Scores two audio fingerprints by a penalty: squared differences of the 2-bit band values plus a
 * quarter of the dominant values' absolute differences, giving score 1 at penalty 0 and 0 at half
 * the ceiling. Pack stores the compared frames as two bit planes plus dominant bytes, which
 * KeyPenalty scores with the fastest routine the processor runs, chosen on first use.
 * MaxPassingPenalty turns a threshold into a penalty bound. Loads from a record or byte stream
 * repack.
 */
#include "engine/FingerPrint.h"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr std::int32_t Ceiling27 = 425 + ComparedFrames * 144;  // Round(27 x 63 / 4) + 27 x 144

// Halves to even, as everywhere in scoring.
constexpr std::int64_t RoundQuarter(std::int64_t S) {
  // Quarters with ties to even: 6 (1.5) gives 2, 10 (2.5) gives 2, 7 (1.75) gives 2, 5 (1.25)
  // gives 1.
  const std::int64_t Q = S >> 2, R = S & 3;
  return (R > 2 || (R == 2 && (Q & 1))) ? Q + 1 : Q;
}

constexpr float ScoreOfRatio(float Ratio) {
  // Ratio 0 scores 1, 0.25 scores 0.5, and 0.5 or more scores 0; a zero ceiling counts as ratio 0.
  float Score = static_cast<float>((0.5 - static_cast<double>(Ratio)) * 2.0);
  if (Score > 1.0f) Score = 1.0f;
  if (Score < 0.0f) Score = 0.0f;
  return Score;
}

constexpr float ScoreOf(std::int64_t Penalty, std::int64_t Ceiling) {
  const float Ratio = Ceiling == 0 ? 0.0f : static_cast<float>(static_cast<double>(Penalty) / Ceiling);
  return ScoreOfRatio(Ratio);
}

// Every score of a 27-frame comparison; the compiler rounds exactly as the processor would.
constexpr std::array<float, Ceiling27 + 1> MakeScoreTable() {
  std::array<float, Ceiling27 + 1> T{};
  for (std::int32_t P = 0; P <= Ceiling27; ++P) T[P] = ScoreOf(P, Ceiling27);
  return T;
}
constexpr std::array<float, Ceiling27 + 1> ScoreTable27 = MakeScoreTable();

// Fixed-width fields copied in the machine's byte order through memcpy, so no alignment is needed;
// each call moves the cursor past its field.
inline void Put32(std::uint8_t*& P, std::int32_t V) {
  std::memcpy(P, &V, 4);
  P += 4;
}
inline void Put16(std::uint8_t*& P, std::int16_t V) {
  std::memcpy(P, &V, 2);
  P += 2;
}
inline std::int32_t Get32(const std::uint8_t*& P) {
  std::int32_t V;
  std::memcpy(&V, P, 4);
  P += 4;
  return V;
}
inline std::int16_t Get16(const std::uint8_t*& P) {
  std::int16_t V;
  std::memcpy(&V, P, 2);
  P += 2;
  return V;
}

inline std::int32_t DomSAD(const std::uint8_t* A, const std::uint8_t* B) {
#if defined(__SSE2__)
  // The aligned loads need both 32-byte blocks on 16-byte boundaries; each psadbw sums a half's
  // absolute byte differences into two 64-bit lanes, which the last line adds.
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

}  // namespace

std::int32_t SimilarityFrames(std::int32_t Length) {
  // Scales Length by 0.9765625 / 30 and rounds to nearest, capped at ComparedFrames: 300 gives
  // 9.77, so 10 frames.
  const double Frames = std::nearbyint(Length * 0.9765625 / 30.0);
  return Frames >= ComparedFrames ? ComparedFrames : static_cast<std::int32_t>(Frames);
}

float ScoreOfPenalty(std::int32_t Penalty, std::int32_t Frames) {
  // A full comparison reads the table; other frame counts build the ceiling alike, e.g. 10 frames:
  // 630 quartered is 157.5, to even 158, plus 1440 makes 1598.
  if (Frames == ComparedFrames && Penalty >= 0 && Penalty <= Ceiling27) return ScoreTable27[Penalty];
  const std::int64_t Ceiling = RoundQuarter(static_cast<std::int64_t>(Frames) * 63) + Frames * 144LL;
  return ScoreOf(Penalty, Ceiling);
}

float ReferenceSimilarity(const TFingerPrint& A, const TFingerPrint& B) {
  const std::int32_t Frames = SimilarityFrames(A.Length);
  // No frames means no fingerprint, and no fingerprint is like anything.
  if (Frames <= 0) return 0.0f;
  std::int64_t D[4] = {};
  std::int64_t S = 0;
  for (std::int32_t F = 0; F < Frames; ++F) {
    for (int Band = 0; Band < FingerPrintBands; ++Band) {
      const std::int64_t Diff = std::llabs(static_cast<std::int64_t>(A.Fit[F][Band]) - B.Fit[F][Band]);
      // Band differences of 1, 2 and 3 are counted to weigh their squares 1, 4 and 9; equal values
      // add nothing and larger differences are not counted.
      if (Diff <= 3) ++D[Diff];
    }
    S += std::llabs(static_cast<std::int64_t>(A.Dom[F]) - B.Dom[F]);
  }
  const std::int64_t Penalty = D[1] + 4 * D[2] + 9 * D[3] + RoundQuarter(S);
  const std::int64_t Ceiling = RoundQuarter(static_cast<std::int64_t>(Frames) * 63) + Frames * 144LL;
  return ScoreOf(Penalty, Ceiling);
}

namespace {

// With x0, x1 the differing low and high bits, the squared difference of two 2-bit values is
// x0 + 4 x1 (1 - x0), plus 8 when the difference is 3 (both bits differ and a's two bits agree).
// Inlined into each routine below, so that std::popcount becomes the instruction where one has it.
__attribute__((always_inline)) inline std::int32_t PlanePenalty(const TFingerPrintKey& A, const TFingerPrintKey& B) {
  std::int32_t Penalty = 0;
  for (int W = 0; W < TFingerPrintKey::Words; ++W) {
    const std::uint64_t X0 = A.Plane0[W] ^ B.Plane0[W];
    const std::uint64_t X1 = A.Plane1[W] ^ B.Plane1[W];
    // Worked through: a = 0, b = 3 gives x0 = x1 = 1 with a's bits agreeing, so 1 + 8 = 9; a = 1,
    // b = 2 gives the same x0, x1 but a's bits differ, so 1; a = 0, b = 2 gives only x1, so 4.
    const std::uint64_t Far = X0 & X1 & ~(A.Plane0[W] ^ A.Plane1[W]);
    Penalty += std::popcount(X0) + 4 * std::popcount(X1 & ~X0) + 8 * std::popcount(Far);
  }
  // Pack clears the key, so dominant bytes past the compared frames are zero in both keys and add
  // nothing to the 32-byte sum.
  return Penalty + static_cast<std::int32_t>(RoundQuarter(DomSAD(A.Dom, B.Dom)));
}

std::int32_t KeyPenaltyPortable(const TFingerPrintKey& A, const TFingerPrintKey& B) { return PlanePenalty(A, B); }

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("popcnt"))) std::int32_t KeyPenaltyPopcnt(const TFingerPrintKey& A,
                                                                  const TFingerPrintKey& B) {
  return PlanePenalty(A, B);
}

#define VL_AVX2 __attribute__((target("avx2"), always_inline)) inline

VL_AVX2 __m256i ByteCounts(__m256i V) {
  // Counts each byte's set bits by looking up its two nibbles; vpshufb looks up within each
  // 128-bit lane, so the table is given once per lane.
  const __m256i Nibble = _mm256_set1_epi8(0x0F);
  const __m256i Bits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2,
                                        2, 3, 2, 3, 3, 4);
  return _mm256_add_epi8(_mm256_shuffle_epi8(Bits, _mm256_and_si256(V, Nibble)),
                         _mm256_shuffle_epi8(Bits, _mm256_and_si256(_mm256_srli_epi16(V, 4), Nibble)));
}

VL_AVX2 std::int32_t Total(__m256i V) {
  const __m128i S = _mm_add_epi64(_mm256_castsi256_si128(V), _mm256_extracti128_si256(V, 1));
  return _mm_cvtsi128_si32(S) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(S, S));
}

VL_AVX2 __m256i Load(const void* P) { return _mm256_load_si256(static_cast<const __m256i*>(P)); }

// Per byte: count of x0 + 4 x count of (x1 and not x0) + 8 x count of the 3-differences, at most
// 8 + 32 + 64, so one byte sum per register gives the penalty of 128 values.
__attribute__((target("avx2"))) std::int32_t KeyPenaltyAVX2(const TFingerPrintKey& A, const TFingerPrintKey& B) {
  const __m256i Zero = _mm256_setzero_si256();
  __m256i Sum = Zero;
  for (int H = 0; H < 2; ++H) {
    const __m256i A0 = Load(A.Plane0 + 4 * H), A1 = Load(A.Plane1 + 4 * H);
    const __m256i X0 = _mm256_xor_si256(A0, Load(B.Plane0 + 4 * H));
    const __m256i X1 = _mm256_xor_si256(A1, Load(B.Plane1 + 4 * H));
    const __m256i Far = _mm256_andnot_si256(_mm256_xor_si256(A0, A1), _mm256_and_si256(X0, X1));
    const __m256i Bytes =
        _mm256_add_epi8(ByteCounts(X0), _mm256_add_epi8(_mm256_slli_epi16(ByteCounts(_mm256_andnot_si256(X0, X1)), 2),
                                                        _mm256_slli_epi16(ByteCounts(Far), 3)));
    Sum = _mm256_add_epi64(Sum, _mm256_sad_epu8(Bytes, Zero));
  }
  // The dominant bytes load as one aligned 256-bit block, so keys must sit on 32-byte boundaries.
  const std::int32_t Dom = Total(_mm256_sad_epu8(Load(A.Dom), Load(B.Dom)));
  return Total(Sum) + static_cast<std::int32_t>(RoundQuarter(Dom));
}
#undef VL_AVX2
#endif

TKeyPenaltyFunc FastestKeyPenalty() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return KeyPenaltyAVX2;
  if (__builtin_cpu_supports("popcnt")) return KeyPenaltyPopcnt;
#endif
  return KeyPenaltyPortable;
}

std::int32_t ChooseKeyPenalty(const TFingerPrintKey& A, const TFingerPrintKey& B);

// Constant-initialised, so comparing works before and during static initialisation; the first call
// puts the processor's fastest routine in place.
std::atomic<TKeyPenaltyFunc> KeyPenaltyRoutine{ChooseKeyPenalty};

// Racing first calls each store the same routine, so the relaxed order only decides which call
// first sees it.
std::int32_t ChooseKeyPenalty(const TFingerPrintKey& A, const TFingerPrintKey& B) {
  const TKeyPenaltyFunc F = FastestKeyPenalty();
  KeyPenaltyRoutine.store(F, std::memory_order_relaxed);
  return F(A, B);
}

}  // namespace

std::int32_t KeyPenalty(const TFingerPrintKey& A, const TFingerPrintKey& B) {
  return KeyPenaltyRoutine.load(std::memory_order_relaxed)(A, B);
}

std::vector<TKeyPenaltyFunc> KeyPenaltyRoutines() {
  std::vector<TKeyPenaltyFunc> R{KeyPenaltyPortable};
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("popcnt")) R.push_back(KeyPenaltyPopcnt);
  if (__builtin_cpu_supports("avx2")) R.push_back(KeyPenaltyAVX2);
#endif
  return R;
}

std::int32_t MaxPassingPenalty(double Threshold) {
  // Scores fall as penalties rise, so the passing penalties are 0 .. some largest one.
  std::int32_t Lo = -1, Hi = Ceiling27 + 1;
  while (Hi - Lo > 1) {
    const std::int32_t Mid = (Lo + Hi) / 2;
    if (ScoreTable27[Mid] >= Threshold)
      Lo = Mid;
    else
      Hi = Mid;
  }
  return Lo;
}

TSimilarityThreshold::TSimilarityThreshold(double Threshold)
    : FThreshold(Threshold), FMaxPenalty(MaxPassingPenalty(Threshold)) {}

bool TSimilarityThreshold::Passes(const TFingerPrint& A, const TFingerPrint& B, float& Score) const {
  if (!A.Valid() || !B.Valid()) return false;
  // Two packed fingerprints are scored by key; the bound check comes first, so only a passing
  // penalty, at most Ceiling27, indexes the table.
  if (A.Packed() && B.Packed()) {
    const std::int32_t Penalty = KeyPenalty(A.Key(), B.Key());
    if (Penalty > FMaxPenalty) return false;
    Score = ScoreTable27[Penalty];
    return true;
  }
  const float S = A.Similarity(B);
  if (!(S >= FThreshold)) return false;
  Score = S;
  return true;
}

// Band values come four to a byte, highest bits first: 0xB4 (10 11 01 00) gives 2, 3, 1, 0.
// Dominant values take 6 bits, four to three bytes; a last slot past FingerPrintFrames is skipped.
void TFingerPrint::LoadFromRecord(const TFingerprintRecord& Record) {
  Length = Record.Length;
  AvgFit = Record.AvgFit;
  AvgDom = Record.AvgDom;
  for (int F = 0; F < FingerPrintFrames; ++F)
    for (int J = 0; J < 4; ++J) {
      const std::uint8_t X = Record.FitBytes[4 * F + J];
      Fit[F][4 * J] = X >> 6;
      Fit[F][4 * J + 1] = (X >> 4) & 3;
      Fit[F][4 * J + 2] = (X >> 2) & 3;
      Fit[F][4 * J + 3] = X & 3;
    }
  for (int G = 0; G < 22; ++G) {
    const std::uint8_t X0 = Record.DomBytes[3 * G], X1 = Record.DomBytes[3 * G + 1], X2 = Record.DomBytes[3 * G + 2];
    Dom[4 * G] = X0 >> 2;
    Dom[4 * G + 1] = ((X0 & 3) << 4) | (X1 >> 4);
    Dom[4 * G + 2] = ((X1 & 15) << 2) | (X2 >> 6);
    if (4 * G + 3 < FingerPrintFrames) Dom[4 * G + 3] = X2 & 63;
  }
  Pack();
}

void TFingerPrint::SaveToBytes(std::span<std::uint8_t, FingerPrintStreamSize> Out) const {
  std::uint8_t* P = Out.data();
  // Length (4 bytes), AvgDom then AvgFit (2 each), then every Fit and every Dom value as 4-byte
  // integers, in machine byte order; LoadFromBytes reads the same order.
  Put32(P, Length);
  Put16(P, AvgDom);
  Put16(P, AvgFit);
  for (int F = 0; F < FingerPrintFrames; ++F)
    for (int B = 0; B < FingerPrintBands; ++B) Put32(P, Fit[F][B]);
  for (int F = 0; F < FingerPrintFrames; ++F) Put32(P, Dom[F]);
}

void TFingerPrint::LoadFromBytes(std::span<const std::uint8_t, FingerPrintStreamSize> In) {
  const std::uint8_t* P = In.data();
  Length = Get32(P);
  AvgDom = Get16(P);
  AvgFit = Get16(P);
  for (int F = 0; F < FingerPrintFrames; ++F)
    for (int B = 0; B < FingerPrintBands; ++B) Fit[F][B] = Get32(P);
  for (int F = 0; F < FingerPrintFrames; ++F) Dom[F] = Get32(P);
  Pack();
}

void TFingerPrint::SaveToStream(std::vector<std::uint8_t>& Stream, std::size_t& Position) const {
  // Position must lie within the stream and the end must not overflow, else it throws unchanged;
  // the stream grows only as needed, bytes past Position are overwritten, and Position moves past
  // the record.
  if (Position > Stream.size() || Stream.max_size() - Position < FingerPrintStreamSize)
    throw EFingerPrintStreamError("Stream write error");
  if (Stream.size() < Position + FingerPrintStreamSize) Stream.resize(Position + FingerPrintStreamSize);
  SaveToBytes(std::span<std::uint8_t, FingerPrintStreamSize>(Stream.data() + Position, FingerPrintStreamSize));
  Position += FingerPrintStreamSize;
}

void TFingerPrint::LoadFromStream(const std::vector<std::uint8_t>& Stream, std::size_t& Position) {
  if (Position > Stream.size() || Stream.size() - Position < FingerPrintStreamSize)
    throw EFingerPrintStreamError("Stream read error");
  LoadFromBytes(
      std::span<const std::uint8_t, FingerPrintStreamSize>(Stream.data() + Position, FingerPrintStreamSize));
  Position += FingerPrintStreamSize;
}

bool TFingerPrint::IsValid() const {
  // Valid means a long enough Length, band values 0..3 and dominant values 0..63 in the analysed
  // frames, and only zeros after them.
  if (Length < FingerPrintMinLength) return false;
  for (int F = 0; F < FingerPrintFrames; ++F) {
    const bool Analysed = F < AnalysedFrames;
    for (int B = 0; B < FingerPrintBands; ++B) {
      const std::int32_t V = Fit[F][B];
      if (Analysed ? (V < 0 || V > 3) : V != 0) return false;
    }
    if (Analysed ? (Dom[F] < 0 || Dom[F] > 63) : Dom[F] != 0) return false;
  }
  return true;
}

void TFingerPrint::Pack() {
  // Cleared first since bits are ORed in; value k = F x bands + B goes to word k >> 6, bit k & 63
  // (k = 70: word 1, bit 6), low bit in Plane0, high in Plane1.
  FKey = {};
  for (int F = 0; F < ComparedFrames; ++F)
    for (int B = 0; B < FingerPrintBands; ++B) {
      const int Bit = F * FingerPrintBands + B;
      const std::uint64_t V = static_cast<std::uint64_t>(Fit[F][B]);
      FKey.Plane0[Bit >> 6] |= (V & 1) << (Bit & 63);
      FKey.Plane1[Bit >> 6] |= ((V >> 1) & 1) << (Bit & 63);
    }
  for (int F = 0; F < ComparedFrames; ++F) FKey.Dom[F] = static_cast<std::uint8_t>(Dom[F] & 63);
  FValid = IsValid();
  FPacked = true;
}

float TFingerPrint::Similarity(const TFingerPrint& Other) const {
  if (FPacked && Other.FPacked) {
    if (!FValid || !Other.FValid) return 0.0f;
    return ScoreTable27[KeyPenalty(FKey, Other.FKey)];
  }
  if (!IsValid() || !Other.IsValid()) return 0.0f;
  return ReferenceSimilarity(*this, Other);
}
