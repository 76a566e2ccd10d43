// The fingerprint record: scores of the defining cases, the bit-plane form against the plain formula,
// the stream form's round trip and validity, and the compact form that records keep.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/fingerprint/FingerPrint.h"

namespace {

// A valid fingerprint with random fits and dominant indexes in the frames a scan fills.
TFingerPrint RandomPrint(std::mt19937& Gen) {
  // Lengths from 900 up all give 27 compared frames (see FramesFollowTheLength), which is why
  // later checks pass 27 to ScoreOfPenalty.
  TFingerPrint P;
  P.Length = 900 + static_cast<std::int32_t>(Gen() % 9000);
  P.AvgDom = static_cast<std::int16_t>(Gen() % 1891);
  P.AvgFit = static_cast<std::int16_t>(Gen() % 901);
  for (int F = 0; F < AnalysedFrames; ++F) {
    for (auto& V : P.Fit[F]) V = static_cast<std::int32_t>(Gen() % 4);
    P.Dom[F] = static_cast<std::int32_t>(Gen() % 64);
  }
  P.Pack();
  return P;
}

// A copy with Count fits and dominant indexes changed, as a near duplicate would be.
TFingerPrint Perturbed(const TFingerPrint& Base, int Count, std::mt19937& Gen) {
  // A change may redraw a value equal to the old one, so a print can differ from Base in fewer
  // than Count places.
  TFingerPrint P = Base;
  for (int I = 0; I < Count; ++I) {
    const int F = static_cast<int>(Gen() % AnalysedFrames);
    if (Gen() & 1)
      P.Fit[F][Gen() % 16] = static_cast<std::int32_t>(Gen() % 4);
    else
      P.Dom[F] = static_cast<std::int32_t>(Gen() % 64);
  }
  P.Pack();
  return P;
}

// Flat prints have length 5400, so every frame difference within the compared frames counts.
TFingerPrint Flat(std::int32_t FitValue, std::int32_t DomValue) {
  TFingerPrint P;
  P.Length = 5400;
  for (int F = 0; F < AnalysedFrames; ++F) {
    for (auto& V : P.Fit[F]) V = FitValue;
    P.Dom[F] = DomValue;
  }
  P.Pack();
  return P;
}

}  // namespace

// Each case is checked against both the packed Similarity and ReferenceSimilarity, so the two
// forms must agree on exact float values. In the last case, differences of 1 and 2 make up the
// expected penalty 1 + 4.
TEST(FingerPrintSimilarity, ScoresOfTheDefiningCases) {
  const TFingerPrint Base = Flat(1, 10);
  struct Case {
    const char* Name;
    void (*Change)(TFingerPrint&);
    float Expected;
  } Cases[] = {
      {"identical", [](TFingerPrint&) {}, 1.0f},
      {"one fit differs by 1", [](TFingerPrint& P) { P.Fit[5][3] = 2; }, 0.99953628f},
      {"dominant sum 2 rounds to 0", [](TFingerPrint& P) { P.Dom[0] = 12; }, 1.0f},
      {"dominant sum 6 rounds to 2", [](TFingerPrint& P) { P.Dom[0] = 16; }, ScoreOfPenalty(2, 27)},
      {"difference in frame 27 is not compared",
       [](TFingerPrint& P) {
         P.Fit[27][0] = 3;
         P.Dom[28] = 63;
       },
       1.0f},
      {"one fit differs by 3",
       [](TFingerPrint& P) {
         P.Fit[0][15] = 0;
         P.Fit[0][14] = 3;
       },
       ScoreOfPenalty(1 + 4, 27)},
  };
  for (const auto& C : Cases) {
    TFingerPrint Other = Base;
    C.Change(Other);
    Other.Pack();
    EXPECT_EQ(Base.Similarity(Other), C.Expected) << C.Name;
    EXPECT_EQ(ReferenceSimilarity(Base, Other), C.Expected) << C.Name;
  }
}

// Flat 0/0 against flat 3/63 gives the largest penalty, 4313. The score is still above 0 at 2156
// and is exactly 0 from 2157 on, the rounded-up half of 4313.
TEST(FingerPrintSimilarity, LargestPenaltyScoresZero) {
  const TFingerPrint Low = Flat(0, 0), High = Flat(3, 63);
  EXPECT_EQ(KeyPenalty(Low.Key(), High.Key()), 4313);
  EXPECT_EQ(Low.Similarity(High), 0.0f);
  EXPECT_EQ(High.Similarity(Low), 0.0f);
  EXPECT_EQ(ScoreOfPenalty(4313 / 2, 27), ScoreOfPenalty(2156, 27));
  EXPECT_GT(ScoreOfPenalty(2156, 27), 0.0f);
  EXPECT_EQ(ScoreOfPenalty(2157, 27), 0.0f);
}

// From these cases: 15 gives 0 frames and 16 gives 1, lengths above 810 stop at 27, and negative
// lengths are not clamped.
TEST(FingerPrintSimilarity, FramesFollowTheLength) {
  const struct {
    std::int32_t Length, Frames;
  } Cases[] = {{870, 27}, {900, 27},   {30, 1}, {16, 1},         {15, 0},
               {0, 0},    {-900, -29}, {92, 3}, {2147483647, 27}};
  for (const auto& C : Cases) EXPECT_EQ(SimilarityFrames(C.Length), C.Frames) << C.Length;

  // One frame: only frame 0 counts, against a ceiling of Round(63/4) + 144 = 160.
  TFingerPrint A = Flat(0, 0), B = Flat(0, 0);
  A.Length = 30;
  B.Fit[0][0] = 1;
  B.Fit[1][0] = 3;
  // Only B's change in frame 0 counts, a penalty of 1 against the ceiling of 160; its change in
  // frame 1 is outside the single frame.
  EXPECT_EQ(ReferenceSimilarity(A, B), static_cast<float>((0.5 - static_cast<double>(1.0f / 160)) * 2.0));
}

// Empty, too short and out-of-range prints score 0 in both directions and even against themselves,
// and fail a threshold of 0.
TEST(FingerPrintSimilarity, NoFingerprintMatchesNothing) {
  std::mt19937 Gen(5);
  const TFingerPrint Good = RandomPrint(Gen);
  TFingerPrint Empty;
  TFingerPrint Short = Good;
  Short.Length = 15;  // no frames: would score 1.0 against everything
  TFingerPrint Damaged = Good;
  for (auto& Row : Damaged.Fit)
    for (auto& V : Row) V = 99;  // differences beyond 3 would never be counted
  Short.Pack();
  Damaged.Pack();
  for (const TFingerPrint* Bad : {&Empty, &Short, &Damaged}) {
    EXPECT_EQ(Bad->Similarity(Good), 0.0f);
    EXPECT_EQ(Good.Similarity(*Bad), 0.0f);
    EXPECT_EQ(Bad->Similarity(*Bad), 0.0f);
    float Score = -1;
    EXPECT_FALSE(TSimilarityThreshold(0.0).Passes(Good, *Bad, Score));
  }
  EXPECT_EQ(ReferenceSimilarity(Short, Good), 0.0f);
}

// B's fields are written directly, so it stays unpacked and Similarity must take the plain path;
// after Pack it must give the same score.
TEST(FingerPrintSimilarity, FieldsWrittenWithoutPackStillScoreExactly) {
  std::mt19937 Gen(8);
  const TFingerPrint A = RandomPrint(Gen);
  TFingerPrint B;  // never packed: compared through the plain formula
  B.Length = A.Length;
  std::memcpy(B.Fit, A.Fit, sizeof(A.Fit));
  std::memcpy(B.Dom, A.Dom, sizeof(A.Dom));
  B.Fit[3][3] ^= 1;
  EXPECT_FALSE(B.Packed());
  EXPECT_EQ(A.Similarity(B), ReferenceSimilarity(A, B));
  B.Pack();
  EXPECT_EQ(A.Similarity(B), ReferenceSimilarity(A, B));
}

// The bit-plane form must give the formula's score for every pair; random pairs land mid-range, so
// near duplicates, extreme values and every single-value change are driven through it as well.
TEST(FingerPrintSimilarity, CompactFormEqualsTheFormulaOnMillionsOfPairs) {
  // About 1524 prints squared give over 2.3 million pairs. Each routine from KeyPenaltyRoutines is
  // checked through ScoreOfPenalty with 27 frames, which every print here has.
  std::mt19937 Gen(2024);
  std::vector<TFingerPrint> Prints;
  for (int I = 0; I < 1200; ++I) Prints.push_back(RandomPrint(Gen));
  for (int I = 0; I < 300; ++I) Prints.push_back(Perturbed(Prints[I], 1 + static_cast<int>(Gen() % 60), Gen));
  for (int V = 0; V < 4; ++V)
    for (int D : {0, 1, 2, 31, 62, 63}) Prints.push_back(Flat(V, D));
  std::size_t Pairs = 0;
  const auto Routines = KeyPenaltyRoutines();
  for (const auto& A : Prints)
    for (const auto& B : Prints) {
      const float Expected = ReferenceSimilarity(A, B);
      ASSERT_EQ(A.Similarity(B), Expected);
      for (std::size_t R = 0; R < Routines.size(); ++R)
        ASSERT_EQ(ScoreOfPenalty(Routines[R](A.Key(), B.Key()), 27), Expected) << "routine " << R;
      ++Pairs;
    }
  // Every fit and dominant value changed alone, by every amount.
  const TFingerPrint Base = Prints[0];
  // Band 16 stands for the dominant index with its 64 values, while bands 0 to 15 take the 4 fit
  // values. Both directions are checked because the score must not depend on argument order.
  for (int F = 0; F < AnalysedFrames; ++F)
    for (int Band = 0; Band <= 16; ++Band)
      for (int V = 0; V < (Band < 16 ? 4 : 64); ++V) {
        TFingerPrint Other = Base;
        if (Band < 16)
          Other.Fit[F][Band] = V;
        else
          Other.Dom[F] = V;
        Other.Pack();
        ASSERT_EQ(Base.Similarity(Other), ReferenceSimilarity(Base, Other));
        ASSERT_EQ(Other.Similarity(Base), ReferenceSimilarity(Other, Base));
        Pairs += 2;
      }
  EXPECT_GT(Pairs, 1000000u);
}

TEST(FingerPrintSimilarity, ThresholdPassesExactlyWhenTheScoreReachesIt) {
  std::mt19937 Gen(77);
  std::vector<TFingerPrint> Prints;
  for (int I = 0; I < 40; ++I) Prints.push_back(RandomPrint(Gen));
  for (int I = 0; I < 160; ++I)
    Prints.push_back(Perturbed(Prints[I % 40], static_cast<int>(Gen() % 400), Gen));
  // The thresholds include values below 0 and above 1, the one-fit score as a double and as a
  // float, every whole percent, and the score of every 97th penalty.
  std::vector<double> Thresholds{0.0, 1.0, 1.5, 0.99953628, static_cast<double>(0.99953628f), -0.1};
  for (int Percent = 1; Percent < 100; ++Percent) Thresholds.push_back(static_cast<float>(Percent) / 100.0);
  for (std::int32_t P = 0; P <= 4313; P += 97) Thresholds.push_back(ScoreOfPenalty(P, 27));
  std::vector<float> Scores;
  for (const auto& A : Prints)
    for (const auto& B : Prints) Scores.push_back(ReferenceSimilarity(A, B));
  for (double T : Thresholds) {
    const TSimilarityThreshold Threshold(T);
    // MaxPassingPenalty must be the largest penalty whose score still reaches T, with -1 when none
    // does and 4313 when all do. The two checks that follow pin it from both sides.
    const std::int32_t Max = MaxPassingPenalty(T);
    EXPECT_TRUE(Max == -1 || ScoreOfPenalty(Max, 27) >= T) << T;
    EXPECT_TRUE(Max == 4313 || ScoreOfPenalty(Max + 1, 27) < T) << T;
    std::size_t Pair = 0;
    for (const auto& A : Prints)
      for (const auto& B : Prints) {
        const float Expected = Scores[Pair++];
        float Score = -1;
        ASSERT_EQ(Threshold.Passes(A, B, Score), Expected >= T) << T;
        if (Expected >= T) {
          ASSERT_EQ(Score, Expected);
        }
      }
  }
}

TEST(FingerPrintRecord, UnpacksFitsAndDominantIndexes) {
  TFingerprintRecord R{};
  R.Length = 5400;
  R.AvgFit = 450;
  R.AvgDom = -7;
  R.FitBytes[0] = 0xE4;           // bands 1..4 of frame 0: 3, 2, 1, 0
  R.FitBytes[4 * 86 + 3] = 0x1B;  // bands 13..16 of frame 86: 0, 1, 2, 3
  // Group 0 holds 63, 0, 42, 1; group 21 holds 5, 6, 7 and a fourth value that has no frame.
  const std::uint8_t G0[3] = {63 << 2, (0 << 4) | (42 >> 2), ((42 & 3) << 6) | 1};
  const std::uint8_t G21[3] = {(5 << 2) | (6 >> 4), ((6 & 15) << 4) | (7 >> 2), ((7 & 3) << 6) | 9};
  std::memcpy(R.DomBytes, G0, 3);
  std::memcpy(R.DomBytes + 63, G21, 3);
  TFingerPrint P;
  P.LoadFromRecord(R);
  EXPECT_EQ(P.Length, 5400);
  EXPECT_EQ(P.AvgFit, 450);
  EXPECT_EQ(P.AvgDom, -7);
  EXPECT_EQ((std::vector<int>{P.Fit[0][0], P.Fit[0][1], P.Fit[0][2], P.Fit[0][3]}),
            (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ((std::vector<int>{P.Fit[86][12], P.Fit[86][13], P.Fit[86][14], P.Fit[86][15]}),
            (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ((std::vector<int>{P.Dom[0], P.Dom[1], P.Dom[2], P.Dom[3]}), (std::vector<int>{63, 0, 42, 1}));
  EXPECT_EQ((std::vector<int>{P.Dom[84], P.Dom[85], P.Dom[86]}), (std::vector<int>{5, 6, 7}));
  // LoadFromRecord leaves the print packed, yet it is not Valid.
  EXPECT_TRUE(P.Packed());
  EXPECT_FALSE(P.Valid());  // frame 86 is not zero
}

TEST(FingerPrintRecord, StreamFormRoundTripsByteForByte) {
  std::mt19937 Gen(9);
  TFingerPrint A = RandomPrint(Gen);
  A.AvgDom = 0x1234;
  A.AvgFit = -2;
  // Writing at Pos 3 keeps the three bytes before it and resizes the vector to end exactly at the
  // record: 4 bytes of length, two int16 averages, then the fits as int32 from offset 8, and the
  // dominant indexes from 8 + 87×16×4 = 5576 to 5924.
  std::vector<std::uint8_t> Stream(10, 0xAA);
  std::size_t Pos = 3;
  A.SaveToStream(Stream, Pos);
  EXPECT_EQ(Pos, 3u + 5924);
  ASSERT_EQ(Stream.size(), 3u + 5924);
  EXPECT_EQ(Stream[0], 0xAA);
  std::int32_t Length;
  std::memcpy(&Length, &Stream[3], 4);
  EXPECT_EQ(Length, A.Length);
  EXPECT_EQ(Stream[3 + 4], 0x34);  // AvgDom comes first
  // This is the low byte of AvgFit -2 at offset 6, little-endian.
  EXPECT_EQ(Stream[3 + 6], 0xFE);
  std::int32_t Fit1, Dom0;
  std::memcpy(&Fit1, &Stream[3 + 8 + 4], 4);
  std::memcpy(&Dom0, &Stream[3 + 5576], 4);
  EXPECT_EQ(Fit1, A.Fit[0][1]);
  EXPECT_EQ(Dom0, A.Dom[0]);

  TFingerPrint B;
  Pos = 3;
  B.LoadFromStream(Stream, Pos);
  EXPECT_EQ(Pos, 3u + 5924);
  std::vector<std::uint8_t> Again;
  std::size_t Pos2 = 0;
  B.SaveToStream(Again, Pos2);
  EXPECT_TRUE(std::equal(Again.begin(), Again.end(), Stream.begin() + 3));
  EXPECT_EQ(B.Similarity(A), 1.0f);
}

// A stream one byte short throws from every start, including past the end, and leaves Pos and B
// unchanged. Saving at Pos equal to the size appends (as for the empty stream above), but one past
// the end throws.
TEST(FingerPrintRecord, ShortStreamThrowsAndChangesNothing) {
  std::mt19937 Gen(10);
  const TFingerPrint A = RandomPrint(Gen);
  std::vector<std::uint8_t> Stream;
  std::size_t Pos = 0;
  A.SaveToStream(Stream, Pos);
  Stream.pop_back();
  TFingerPrint B = A;
  for (std::size_t Start : {std::size_t{0}, std::size_t{1}, Stream.size(), Stream.size() + 5}) {
    Pos = Start;
    EXPECT_THROW(B.LoadFromStream(Stream, Pos), EFingerPrintStreamError);
    EXPECT_EQ(Pos, Start);
  }
  EXPECT_EQ(B.Similarity(A), 1.0f);
  Pos = Stream.size() + 1;  // past the end: nothing to write at
  EXPECT_THROW(A.SaveToStream(Stream, Pos), EFingerPrintStreamError);
}

TEST(FingerPrintRecord, ValidityOfFingerprintsReadFromOutside) {
  std::mt19937 Gen(11);
  const TFingerPrint Good = RandomPrint(Gen);
  EXPECT_TRUE(Good.IsValid());
  const struct {
    const char* Name;
    void (*Damage)(TFingerPrint&);
  } Cases[] = {
      {"length below 30 s", [](TFingerPrint& P) { P.Length = 899; }},
      {"negative length", [](TFingerPrint& P) { P.Length = -5400; }},
      {"fit above 3", [](TFingerPrint& P) { P.Fit[10][7] = 4; }},
      {"negative fit", [](TFingerPrint& P) { P.Fit[28][15] = -1; }},
      {"dominant index 64", [](TFingerPrint& P) { P.Dom[0] = 64; }},
      {"negative dominant index", [](TFingerPrint& P) { P.Dom[28] = -1; }},
      {"fit in frame 29", [](TFingerPrint& P) { P.Fit[29][0] = 1; }},
      {"dominant index in frame 86", [](TFingerPrint& P) { P.Dom[86] = 1; }},
  };
  // Each damaged print is invalid. After a trip through the stream form, the loaded copy is still
  // not Valid and scores 0 both ways, so validity is worked out again on load rather than trusted.
  for (const auto& C : Cases) {
    TFingerPrint P = Good;
    C.Damage(P);
    EXPECT_FALSE(P.IsValid()) << C.Name;
    std::vector<std::uint8_t> Stream;
    std::size_t Pos = 0;
    P.SaveToStream(Stream, Pos);
    TFingerPrint Loaded;
    Pos = 0;
    Loaded.LoadFromStream(Stream, Pos);
    EXPECT_FALSE(Loaded.Valid()) << C.Name;
    EXPECT_EQ(Loaded.Similarity(Good), 0.0f) << C.Name;
    EXPECT_EQ(Good.Similarity(Loaded), 0.0f) << C.Name;
  }
}

// Random and damaged stream forms: loading never fails on full-length input, and what fails the
// validity check never scores above 0.
TEST(FingerPrintRecord, DamagedStreamFormsNeverMatch) {
  // The rounds cycle through four kinds of damage. Loading a full-length stream must never throw,
  // Valid must agree with IsValid, invalid prints must score 0 and valid ones must match the
  // reference. More than half of the 20000 results are expected to be invalid.
  std::mt19937 Gen(12);
  std::vector<TFingerPrint> Good;
  for (int I = 0; I < 8; ++I) Good.push_back(RandomPrint(Gen));
  int Invalid = 0, Checked = 0;
  for (int Round = 0; Round < 20000; ++Round) {
    std::vector<std::uint8_t> Stream;
    std::size_t Pos = 0;
    const TFingerPrint& Source = Good[Round % Good.size()];
    Source.SaveToStream(Stream, Pos);
    switch (Round % 4) {
      case 0:  // random bytes
        for (auto& B : Stream) B = static_cast<std::uint8_t>(Gen());
        break;
      case 1:  // a few flipped bits
        for (int K = 0; K < 1 + static_cast<int>(Gen() % 4); ++K)
          Stream[Gen() % Stream.size()] ^= 1u << (Gen() % 8);
        break;
      case 2:  // a run of one byte value
      {
        const std::size_t Start = Gen() % Stream.size();
        const std::size_t End = std::min(Stream.size(), Start + 1 + Gen() % 64);
        std::fill(Stream.begin() + Start, Stream.begin() + End, static_cast<std::uint8_t>(Gen()));
        break;
      }
      case 3:  // the length field only
      {
        const std::int32_t Length = static_cast<std::int32_t>(Gen());
        std::memcpy(Stream.data(), &Length, 4);
        break;
      }
    }
    TFingerPrint P;
    Pos = 0;
    P.LoadFromStream(Stream, Pos);
    ASSERT_EQ(P.Valid(), P.IsValid());
    for (const auto& G : Good) {
      const float Forward = P.Similarity(G), Backward = G.Similarity(P);
      if (!P.IsValid()) {
        ASSERT_EQ(Forward, 0.0f);
        ASSERT_EQ(Backward, 0.0f);
      } else {
        ASSERT_EQ(Forward, ReferenceSimilarity(P, G));
        ASSERT_EQ(Backward, ReferenceSimilarity(G, P));
        ++Checked;
      }
      ASSERT_GE(Forward, 0.0f);
      ASSERT_LE(Forward, 1.0f);
    }
    Invalid += !P.IsValid();
  }
  EXPECT_GT(Invalid, 10000);
  EXPECT_GT(Checked, 0);
}

namespace {

std::vector<std::uint8_t> StreamOf(const TFingerPrint& P) {
  std::vector<std::uint8_t> Bytes(FingerPrintStreamSize);
  P.SaveToBytes(std::span<std::uint8_t, FingerPrintStreamSize>(Bytes.data(), FingerPrintStreamSize));
  return Bytes;
}

std::vector<std::uint8_t> StreamOf(const TCompactFingerPrint& P) {
  // The buffer is prefilled with 0xAA, so any byte that the compact SaveToBytes leaves unwritten
  // shows up as a difference from the zero-filled stream of the unpacked form.
  std::vector<std::uint8_t> Bytes(FingerPrintStreamSize, 0xAA);
  P.SaveToBytes(std::span<std::uint8_t, FingerPrintStreamSize>(Bytes.data(), FingerPrintStreamSize));
  return Bytes;
}

}  // namespace

// Records and cache entries keep only the compact form: every fingerprint the fingerprinter can make
// must come back from it byte for byte, and compare as the unpacked form does.
TEST(FingerPrintCompact, KeepsEveryFingerprintThisSystemMakes) {
  std::mt19937 Gen(31);
  std::vector<TFingerPrint> Prints;
  for (int I = 0; I < 40; ++I) Prints.push_back(RandomPrint(Gen));
  for (int I = 0; I < 20; ++I) Prints.push_back(Perturbed(Prints[I], 1 + I, Gen));
  for (int V = 0; V < 4; ++V) Prints.push_back(Flat(V, V == 3 ? 63 : V));
  // Prints with these lengths and extreme averages must still be accepted by Assign and round-trip
  // exactly, even though they are never valid.
  for (const std::int32_t Length : {0, 899, -7}) {  // kept as they are, never compared
    Prints.push_back(RandomPrint(Gen));
    Prints.back().Length = Length;
    Prints.back().AvgDom = -3;
    Prints.back().AvgFit = 0x7FFF;
    Prints.back().Pack();
  }
  std::vector<TCompactFingerPrint> Compact(Prints.size());
  for (std::size_t I = 0; I < Prints.size(); ++I) {
    SCOPED_TRACE(I);
    const std::vector<std::uint8_t> Stream = StreamOf(Prints[I]);
    ASSERT_TRUE(Compact[I].Assign(Prints[I]));
    EXPECT_EQ(StreamOf(Compact[I]), Stream);
    EXPECT_EQ(Compact[I].Valid(), Prints[I].IsValid());
    TCompactFingerPrint Loaded;
    ASSERT_TRUE(Loaded.LoadFromBytes(
        std::span<const std::uint8_t, FingerPrintStreamSize>(Stream.data(), Stream.size())));
    EXPECT_EQ(StreamOf(Loaded), Stream);
    TFingerPrint Unpacked;
    Loaded.Unpack(Unpacked);
    EXPECT_EQ(StreamOf(Unpacked), Stream);
    EXPECT_EQ(Unpacked.Valid(), Prints[I].IsValid());
  }
  for (std::size_t I = 0; I < Prints.size(); ++I)
    for (std::size_t J = 0; J < Prints.size(); ++J)
      ASSERT_EQ(Compact[I].Similarity(Compact[J]), Prints[I].Similarity(Prints[J])) << I << " " << J;
}

// After holding Good, a failed Assign must leave the compact form empty (length 0, not Valid). A
// failed LoadFromBytes must likewise leave it saving the bytes of a default TFingerPrint, not
// Good's.
TEST(FingerPrintCompact, AFingerprintItCannotHoldBecomesNoFingerprint) {
  std::mt19937 Gen(32);
  const TFingerPrint Good = RandomPrint(Gen);
  const struct {
    const char* Name;
    void (*Damage)(TFingerPrint&);
  } Cases[] = {
      {"fit above 3", [](TFingerPrint& P) { P.Fit[10][7] = 4; }},
      {"negative fit in frame 28", [](TFingerPrint& P) { P.Fit[28][15] = -1; }},
      {"dominant index 64", [](TFingerPrint& P) { P.Dom[0] = 64; }},
      {"fit in frame 29", [](TFingerPrint& P) { P.Fit[29][0] = 1; }},
      {"dominant index in frame 86", [](TFingerPrint& P) { P.Dom[86] = 1; }},
  };
  for (const auto& C : Cases) {
    TFingerPrint P = Good;
    C.Damage(P);
    TCompactFingerPrint Compact;
    ASSERT_TRUE(Compact.Assign(Good));
    EXPECT_FALSE(Compact.Assign(P)) << C.Name;
    EXPECT_EQ(Compact.Length(), 0) << C.Name;
    EXPECT_FALSE(Compact.Valid()) << C.Name;
    ASSERT_TRUE(Compact.Assign(Good));
    const std::vector<std::uint8_t> Stream = StreamOf(P);
    EXPECT_FALSE(Compact.LoadFromBytes(
        std::span<const std::uint8_t, FingerPrintStreamSize>(Stream.data(), Stream.size())))
        << C.Name;
    EXPECT_EQ(StreamOf(Compact), StreamOf(TFingerPrint())) << C.Name;
  }
}
