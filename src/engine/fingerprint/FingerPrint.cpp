// Similarity scores from penalties, the threshold test, and fingerprints packed, unpacked and compacted.
#include "engine/fingerprint/FingerPrint.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// For 27 frames this is 4313, the largest penalty ScoreTable27 covers.
constexpr std::int32_t Ceiling27 = 425 + ComparedFrames * 144;  // Round(27 x 63 / 4) + 27 x 144

constexpr float ScoreOfRatio(float Ratio) {
  // The score is twice the distance of the ratio below 0.5, clamped to 0..1: ratio 0 gives 1,
  // ratio 0.25 gives 0.5, and any ratio of 0.5 or more gives 0.
  float Score = static_cast<float>((0.5 - static_cast<double>(Ratio)) * 2.0);
  if (Score > 1.0f) Score = 1.0f;
  if (Score < 0.0f) Score = 0.0f;
  return Score;
}

constexpr float ScoreOf(std::int64_t Penalty, std::int64_t Ceiling) {
  // A zero ceiling gives ratio 0 and so score 1; otherwise the division is done in double and
  // rounded to float before scoring.
  const float Ratio = Ceiling == 0 ? 0.0f : static_cast<float>(static_cast<double>(Penalty) / Ceiling);
  return ScoreOfRatio(Ratio);
}

// Every score of a 27-frame comparison; the compiler rounds exactly as the processor would.
constexpr std::array<float, Ceiling27 + 1> MakeScoreTable() {
  std::array<float, Ceiling27 + 1> T{};
  // Index P holds the score of penalty P, so a 27-frame score is a lookup and never a division.
  for (std::int32_t P = 0; P <= Ceiling27; ++P) T[P] = ScoreOf(P, Ceiling27);
  return T;
}
constexpr std::array<float, Ceiling27 + 1> ScoreTable27 = MakeScoreTable();

inline void Put32(std::uint8_t*& P, std::int32_t V) {
  // Values are copied in native byte order, and memcpy allows P to be unaligned; each helper
  // advances P past what it wrote or read.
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

}  // namespace

std::int32_t SimilarityFrames(std::int32_t Length) {
  // Length 600 gives 585.9375 / 30 = 19.53, rounded to 20 frames; Length 900 gives 29.3, which is
  // capped at ComparedFrames.
  const double Frames = std::nearbyint(Length * 0.9765625 / 30.0);
  return Frames >= ComparedFrames ? ComparedFrames : static_cast<std::int32_t>(Frames);
}

float ScoreOfPenalty(std::int32_t Penalty, std::int32_t Frames) {
  // The table only holds scores for ComparedFrames frames and in-range penalties; any other case
  // computes its ceiling and divides.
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
      // Each band adds the square of its fit difference (1, 4 or 9); a difference above 3 is not
      // counted.
      const std::int64_t Diff = std::llabs(static_cast<std::int64_t>(A.Fit[F][Band]) - B.Fit[F][Band]);
      if (Diff <= 3) ++D[Diff];
    }
    S += std::llabs(static_cast<std::int64_t>(A.Dom[F]) - B.Dom[F]);
  }
  const std::int64_t Penalty = D[1] + 4 * D[2] + 9 * D[3] + RoundQuarter(S);
  // 63 per frame is the largest Dom difference, and 144 per frame is added to it.
  const std::int64_t Ceiling = RoundQuarter(static_cast<std::int64_t>(Frames) * 63) + Frames * 144LL;
  return ScoreOf(Penalty, Ceiling);
}

std::int32_t MaxPassingPenalty(double Threshold) {
  // Scores fall as penalties rise, so the passing penalties are 0 .. some largest one.
  std::int32_t Lo = -1, Hi = Ceiling27 + 1;
  // Lo always passes or is -1, and Hi always fails or is past the table. With threshold 0.5,
  // penalty 1078 scores about 0.5001 and 1079 about 0.4997, so 1078 is returned. A threshold above
  // 1 returns -1, and then no packed pair passes.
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
  // An invalid print never passes, and Score is left unchanged.
  if (!A.Valid() || !B.Valid()) return false;
  if (A.Packed() && B.Packed()) {
    // Only the first ComparedFrames frames are compared here, through the compact keys.
    const std::int32_t Penalty = KeyPenalty(A.Key(), B.Key());
    if (Penalty > FMaxPenalty) return false;
    Score = ScoreTable27[Penalty];
    return true;
  }
  const float S = A.Similarity(B);
  // The negated comparison also rejects a NaN score.
  if (!(S >= FThreshold)) return false;
  Score = S;
  return true;
}

void TFingerPrint::LoadFromRecord(const TFingerprintRecord& Record) {
  Length = Record.Length;
  AvgFit = Record.AvgFit;
  AvgDom = Record.AvgDom;
  for (int F = 0; F < FingerPrintFrames; ++F)
    for (int J = 0; J < 4; ++J) {
      // Each byte holds four 2-bit fits, the first in the top bits: 0xB4 gives 2, 3, 1, 0.
      const std::uint8_t X = Record.FitBytes[4 * F + J];
      Fit[F][4 * J] = X >> 6;
      Fit[F][4 * J + 1] = (X >> 4) & 3;
      Fit[F][4 * J + 2] = (X >> 2) & 3;
      Fit[F][4 * J + 3] = X & 3;
    }
  // Every 3 bytes hold four 6-bit Dom values, read high bits first; of the 88 slots, those at or
  // past FingerPrintFrames are skipped.
  for (int G = 0; G < 22; ++G) {
    const std::uint8_t X0 = Record.DomBytes[3 * G], X1 = Record.DomBytes[3 * G + 1],
                       X2 = Record.DomBytes[3 * G + 2];
    Dom[4 * G] = X0 >> 2;
    Dom[4 * G + 1] = ((X0 & 3) << 4) | (X1 >> 4);
    Dom[4 * G + 2] = ((X1 & 15) << 2) | (X2 >> 6);
    if (4 * G + 3 < FingerPrintFrames) Dom[4 * G + 3] = X2 & 63;
  }
  // The compact form is built so that Similarity can take the packed path.
  Pack();
}

void TFingerPrint::SaveToBytes(std::span<std::uint8_t, FingerPrintStreamSize> Out) const {
  std::uint8_t* P = Out.data();
  // The layout is a 4-byte Length, then AvgDom and AvgFit as 2 bytes each, then every fit as int32
  // frame by frame, then every Dom as int32.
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
  // Position may equal the size so that the record is appended; the second test keeps Position
  // plus the record size from overflowing. Bytes beyond the record are kept.
  if (Position > Stream.size() || Stream.max_size() - Position < FingerPrintStreamSize)
    throw EFingerPrintStreamError("Stream write error");
  if (Stream.size() < Position + FingerPrintStreamSize) Stream.resize(Position + FingerPrintStreamSize);
  SaveToBytes(
      std::span<std::uint8_t, FingerPrintStreamSize>(Stream.data() + Position, FingerPrintStreamSize));
  Position += FingerPrintStreamSize;
}

void TFingerPrint::LoadFromStream(const std::vector<std::uint8_t>& Stream, std::size_t& Position) {
  // The check is written as a subtraction so it cannot overflow; Position advances only after a
  // successful read.
  if (Position > Stream.size() || Stream.size() - Position < FingerPrintStreamSize)
    throw EFingerPrintStreamError("Stream read error");
  LoadFromBytes(
      std::span<const std::uint8_t, FingerPrintStreamSize>(Stream.data() + Position, FingerPrintStreamSize));
  Position += FingerPrintStreamSize;
}

bool TFingerPrint::IsValid() const {
  // Analysed frames need fits 0..3 and Dom 0..63; every frame after them must be all zero.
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
  FCompact.Assign(*this);
  FPacked = true;
}

float TFingerPrint::Similarity(const TFingerPrint& Other) const {
  // With both prints packed, the compact comparison decides the result, including the validity
  // check.
  if (FPacked && Other.FPacked) return FCompact.Similarity(Other.FCompact);
  if (!IsValid() || !Other.IsValid()) return 0.0f;
  return ReferenceSimilarity(*this, Other);
}

namespace {

// Where the stream form keeps its parts.
constexpr std::size_t StreamFitsAt = 8;
constexpr std::size_t StreamDomsAt = StreamFitsAt + 4 * FingerPrintFrames * FingerPrintBands;  // 5576

bool AllZero(const std::uint8_t* P, std::size_t Bytes) {
  std::uint64_t Any = 0;
  // Whole 8-byte words are ORed first; Bytes & ~7 is where the leftover bytes start, so 13 bytes
  // take one word and then bytes 8..12.
  for (std::size_t I = 0; I + 8 <= Bytes; I += 8) {
    std::uint64_t W;
    std::memcpy(&W, P + I, 8);
    Any |= W;
  }
  for (std::size_t I = Bytes & ~std::size_t{7}; I < Bytes; ++I) Any |= P[I];
  return Any == 0;
}

}  // namespace

bool TCompactFingerPrint::Assign(const TFingerPrint& Print) {
  *this = TCompactFingerPrint();
  for (int F = 0; F < FingerPrintFrames; ++F) {
    const bool Analysed = F < AnalysedFrames;
    for (int B = 0; B < FingerPrintBands; ++B) {
      const std::int32_t V = Print.Fit[F][B];
      if (Analysed ? (V < 0 || V > 3) : V != 0) return false;
    }
    if (Analysed ? (Print.Dom[F] < 0 || Print.Dom[F] > 63) : Print.Dom[F] != 0) return false;
  }
  for (int F = 0; F < AnalysedFrames; ++F) {
    for (int B = 0; B < FingerPrintBands; ++B) {
      const auto V = static_cast<std::uint64_t>(Print.Fit[F][B]);
      // The compared frames go into the key's two bit planes at bit F x bands + B, in word Bit >>
      // 6 at position Bit & 63, with the low fit bit in Plane0 and the high bit in Plane1. Fit 2
      // at bit 70 sets bit 6 of Plane1[1] only.
      if (F < ComparedFrames) {
        const int Bit = F * FingerPrintBands + B;
        FKey.Plane0[Bit >> 6] |= (V & 1) << (Bit & 63);
        FKey.Plane1[Bit >> 6] |= (V >> 1) << (Bit & 63);
      } else {
        // Analysed frames after the compared ones are packed the same way into the two 32-bit
        // tails.
        const int Bit = (F - ComparedFrames) * FingerPrintBands + B;
        FTail0 |= static_cast<std::uint32_t>(V & 1) << Bit;
        FTail1 |= static_cast<std::uint32_t>(V >> 1) << Bit;
      }
    }
    // Dom fits in a byte because the loop above checked it to be 0..63.
    const auto D = static_cast<std::uint8_t>(Print.Dom[F]);
    (F < ComparedFrames ? FKey.Dom[F] : FTailDom[F - ComparedFrames]) = D;
  }
  FLength = Print.Length;
  FAvgDom = Print.AvgDom;
  FAvgFit = Print.AvgFit;
  return true;
}

std::int32_t TCompactFingerPrint::FitOf(int Frame, int Band) const {
  std::uint64_t Low, High;
  int Bit;
  if (Frame < ComparedFrames) {
    Bit = Frame * FingerPrintBands + Band;
    Low = FKey.Plane0[Bit >> 6], High = FKey.Plane1[Bit >> 6];
    Bit &= 63;
  } else {
    Bit = (Frame - ComparedFrames) * FingerPrintBands + Band;
    Low = FTail0, High = FTail1;
  }
  // The fit is rebuilt from the matching bit of each plane: low bit from the first, high bit from
  // the second.
  return static_cast<std::int32_t>(((Low >> Bit) & 1) | (((High >> Bit) & 1) << 1));
}

std::int32_t TCompactFingerPrint::DomOf(int Frame) const {
  return Frame < ComparedFrames ? FKey.Dom[Frame] : FTailDom[Frame - ComparedFrames];
}

void TCompactFingerPrint::Unpack(TFingerPrint& Print) const {
  // The reset leaves every frame past the analysed ones at zero; the compact form is copied in, so
  // the result is packed without another Assign.
  Print = TFingerPrint();
  Print.Length = FLength;
  Print.AvgDom = FAvgDom;
  Print.AvgFit = FAvgFit;
  for (int F = 0; F < AnalysedFrames; ++F) {
    for (int B = 0; B < FingerPrintBands; ++B) Print.Fit[F][B] = FitOf(F, B);
    Print.Dom[F] = DomOf(F);
  }
  Print.FCompact = *this;
  Print.FPacked = true;
}

void TCompactFingerPrint::LoadFromRecord(const TFingerprintRecord& Record) {
  // Going through TFingerPrint reuses its record unpacking and its packing.
  TFingerPrint Print;
  Print.LoadFromRecord(Record);
  *this = Print.Compact();
}

void TCompactFingerPrint::SaveToBytes(std::span<std::uint8_t, FingerPrintStreamSize> Out) const {
  std::uint8_t* P = Out.data();
  // Zeroing first leaves the unanalysed frames zero, which LoadFromBytes requires; the layout is
  // the one TFingerPrint::SaveToBytes writes.
  std::memset(P, 0, FingerPrintStreamSize);
  std::memcpy(P, &FLength, 4);
  std::memcpy(P + 4, &FAvgDom, 2);
  std::memcpy(P + 6, &FAvgFit, 2);
  for (int F = 0; F < AnalysedFrames; ++F) {
    for (int B = 0; B < FingerPrintBands; ++B) {
      const std::int32_t V = FitOf(F, B);
      std::memcpy(P + StreamFitsAt + 4 * (F * FingerPrintBands + B), &V, 4);
    }
    const std::int32_t D = DomOf(F);
    std::memcpy(P + StreamDomsAt + 4 * F, &D, 4);
  }
}

bool TCompactFingerPrint::LoadFromBytes(std::span<const std::uint8_t, FingerPrintStreamSize> In) {
  *this = TCompactFingerPrint();
  const std::uint8_t* P = In.data();
  // Everything past the analysed frames is zero in a fingerprint this system made.
  constexpr std::size_t FitsEnd = StreamFitsAt + 4 * AnalysedFrames * FingerPrintBands;
  constexpr std::size_t DomsEnd = StreamDomsAt + 4 * AnalysedFrames;
  // A nonzero byte in the fit or Dom slots of unanalysed frames rejects the whole record.
  if (!AllZero(P + FitsEnd, StreamDomsAt - FitsEnd) || !AllZero(P + DomsEnd, FingerPrintStreamSize - DomsEnd))
    return false;
  // The print is built in Made and assigned only at the end, so any rejection leaves *this as the
  // empty print.
  TCompactFingerPrint Made;
  const std::uint8_t* Fits = P + StreamFitsAt;
  for (int F = 0; F < AnalysedFrames; ++F)
    for (int B = 0; B < FingerPrintBands; ++B) {
      std::uint32_t V;
      std::memcpy(&V, Fits + 4 * (F * FingerPrintBands + B), 4);
      // Values are read unsigned, so a negative int32 fit shows as a large number and is rejected.
      if (V > 3) return false;
      if (F < ComparedFrames) {
        const int Bit = F * FingerPrintBands + B;
        Made.FKey.Plane0[Bit >> 6] |= std::uint64_t{V & 1} << (Bit & 63);
        Made.FKey.Plane1[Bit >> 6] |= std::uint64_t{V >> 1} << (Bit & 63);
      } else {
        const int Bit = (F - ComparedFrames) * FingerPrintBands + B;
        Made.FTail0 |= (V & 1) << Bit;
        Made.FTail1 |= (V >> 1) << Bit;
      }
    }
  for (int F = 0; F < AnalysedFrames; ++F) {
    std::uint32_t D;
    std::memcpy(&D, P + StreamDomsAt + 4 * F, 4);
    if (D > 63) return false;
    (F < ComparedFrames ? Made.FKey.Dom[F] : Made.FTailDom[F - ComparedFrames]) =
        static_cast<std::uint8_t>(D);
  }
  std::memcpy(&Made.FLength, P, 4);
  std::memcpy(&Made.FAvgDom, P + 4, 2);
  std::memcpy(&Made.FAvgFit, P + 6, 2);
  *this = Made;
  return true;
}

float TCompactFingerPrint::Similarity(const TCompactFingerPrint& Other) const {
  // The key penalty indexes the table directly, so the score matches the one Passes gives for the
  // same pair.
  if (!Valid() || !Other.Valid()) return 0.0f;
  return ScoreTable27[KeyPenalty(FKey, Other.FKey)];
}
