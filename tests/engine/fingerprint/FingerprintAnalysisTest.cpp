// The fingerprinter: bands, transform and band fits against their definitions, where sound starts and
// feeding stops, and equal sound giving equal fingerprints.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/base/MemPools.h"
#include "engine/fingerprint/AnalysisPools.h"
#include "engine/fingerprint/BandFit.h"
#include "engine/fingerprint/FFT.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/fingerprint/PrintAnalysis.h"
#include "engine/fingerprint/Spectrum.h"

namespace {

std::vector<float> Sine(double Hz, double Amplitude, int Count) {
  std::vector<float> S(Count);
  // Samples a sine at 8000 samples per second, the rate every test here assumes: 240000 samples
  // are thirty seconds and 80000 are ten.
  for (int I = 0; I < Count; ++I) S[I] = static_cast<float>(Amplitude * std::sin(2 * M_PI * Hz * I / 8000.0));
  return S;
}

// Uniform noise in [-0.5, 0.5). A fixed seed gives the same samples on every run, which the
// equality checks below rely on.
std::vector<float> Noise(int Count, unsigned Seed) {
  std::mt19937 Gen(Seed);
  std::uniform_real_distribution<float> D(-0.5f, 0.5f);
  std::vector<float> S(Count);
  for (auto& V : S) V = D(Gen);
  return S;
}

// A fresh fingerprinter with its own transform pool, as the fingerprinting task gets them.
class FingerprintAnalysis : public ::testing::Test {
 protected:
  TPIDPool States{0};
  TFFTPool Plans{0};
  // Acquired when the fixture is built, so each test starts from a fresh state. Tests that need
  // several runs release it and acquire another.
  TFingerprinterState* State = States.Acquire();

  // Feeds S in slices of Chunk samples, the last slice possibly shorter. Returns the result of the
  // last call, or 1 when S is empty and no call is made.
  std::int32_t FeedAll(const std::vector<float>& S, int Chunk = 8192) {
    std::int32_t R = 1;
    for (std::size_t I = 0; I < S.size(); I += Chunk)
      R = FeedSamples(State, S.data() + I,
                      static_cast<std::int32_t>(std::min<std::size_t>(Chunk, S.size() - I)));
    return R;
  }
  // Fails the test unless FinishFingerprint returns 0, then unpacks the record into a TFingerPrint
  // for the assertions.
  TFingerPrint Finish(std::int32_t Length = 5400) {
    TFingerprintRecord Record{};
    EXPECT_EQ(FinishFingerprint(State, Length, Record, &Plans), 0);
    TFingerPrint P;
    P.LoadFromRecord(Record);
    return P;
  }
};

}  // namespace

TEST_F(FingerprintAnalysis, BandTablesFollowTheBarkScale) {
  // Each band starts where the previous one ends: 0 + 107 = 107 and 107 + 102 = 209. The last ends
  // at 3227 + 869 = 4096, so the 17 bands cover bins 0 to 4095 with no gap or overlap.
  const std::int32_t Start[17] = {0,    107,  209,  304,  408,  522,  646,  784, 937,
                                  1107, 1298, 1514, 1761, 2045, 2375, 2763, 3227};
  const std::int32_t Width[17] = {107, 102, 95,  104, 114, 124, 138, 153, 170,
                                  191, 216, 247, 284, 330, 388, 464, 869};
  EXPECT_EQ(State->BandCount, 17);
  for (int B = 0; B < 17; ++B) {
    EXPECT_EQ(State->BandStart[B], Start[B]) << B;
    EXPECT_EQ(State->BandWidth[B], Width[B]) << B;
  }
  EXPECT_EQ(State->BinBand[0], 0);
  // Bin 4095, the last in the table, falls in the last band, 16.
  EXPECT_EQ(State->BinBand[4095], 16);
  EXPECT_EQ(State->Window[0], 0.0f);
  EXPECT_EQ(State->Window[2048], static_cast<float>(std::sqrt(0.5)));
}

TEST(FingerprintTransform, MatchesTheDefiningSum) {
  for (int N : {4, 8, 32, 256, 8192}) {
    // The deleter frees the plan on every exit path, including a failed ASSERT inside the loop.
    std::unique_ptr<TFFTPlan, void (*)(TFFTPlan*)> Plan(CreateFFTPlan(N), FreeFFTPlan);
    ASSERT_TRUE(Plan);
    std::mt19937 Gen(N);
    std::uniform_real_distribution<float> D(-1, 1);
    std::vector<std::complex<double>> X(N);
    for (int I = 0; I < N; ++I) {
      Plan->Buffer[I] = {D(Gen), D(Gen)};
      X[I] = {Plan->Buffer[I].Re, Plan->Buffer[I].Im};
    }
    FFTForward(*Plan);
    // Sizes above 256 check only every 61st bin to keep the O(N^2) reference sum affordable. For
    // 8192 that is bins 0, 61, ..., 8174, 135 in all.
    for (int K = 0; K < N; K += (N > 256 ? 61 : 1)) {
      std::complex<double> Sum;
      for (int I = 0; I < N; ++I)
        Sum += X[I] * std::polar(1.0, -2 * M_PI * ((static_cast<long>(K) * I) % N) / N);
      // The tolerance grows with the square root of N, as rounding error in a sum of N terms does:
      // about 0.0036 for N = 8192.
      ASSERT_NEAR(Plan->Buffer[K].Re, Sum.real(), 1e-5 * std::sqrt(N) * 4) << "N " << N << " bin " << K;
      ASSERT_NEAR(Plan->Buffer[K].Im, Sum.imag(), 1e-5 * std::sqrt(N) * 4) << "N " << N << " bin " << K;
    }
  }
  // 12 is not a power of two, so no plan is made.
  EXPECT_EQ(CreateFFTPlan(12), nullptr);
  // 8191 is below 2^13 and needs 13 bits; zero needs none.
  EXPECT_EQ(BitLength(8191), 13);
  EXPECT_EQ(BitLength(0), 0);
}

TEST(FingerprintRegression, FitOfTypicalBands) {
  std::vector<float> Flat(107, 60.0f), Line(869), Zigzag(200);
  for (int I = 0; I < 869; ++I) Line[I] = 10.0f + 0.05f * I;
  for (int I = 0; I < 200; ++I) Zigzag[I] = (I & 1) ? 70.0f : 30.0f;
  // A constant band must fit exactly and an evenly rising one nearly so. A band alternating
  // between 30 and 70 must quantise to the lowest class in band 1.
  EXPECT_EQ(BandRegressionFit(Flat.data(), 107), 1.0f);
  EXPECT_NEAR(BandRegressionFit(Line.data(), 869), 1.0f, 1e-5);
  EXPECT_EQ(QuantiseFit(BandRegressionFit(Zigzag.data(), 200), 1), 0);
}

// One-ulp jitter around 60 dB whose single-precision variance comes out negative: a flat band, not NaN.
TEST(FingerprintRegression, NearlyFlatBandWithNegativeVarianceIsFlat) {
  const char* Pattern =
      "--+--+--+-++++-----++--++-+-+--+---+-----+---++-++---+++++--+-+++----+++---+++++-+++-++-++++--++++-+--"
      "--+-+";
  std::vector<float> Band;
  // Each character picks the float one ulp above or below 60, so no sample differs from 60 by more
  // than one step.
  for (const char* P = Pattern; *P; ++P) Band.push_back(std::nextafter(60.0f, *P == '+' ? 100.0f : 0.0f));
  ASSERT_EQ(Band.size(), 107u);
  EXPECT_EQ(BandRegressionFit(Band.data(), 107), 1.0f);
  std::mt19937 Gen(3);
  for (int Trial = 0; Trial < 500; ++Trial) {
    // 500 random bands of one-ulp jitter around 95 must each give a fit inside [0, 1].
    for (auto& V : Band) V = std::nextafter(95.0f, (Gen() & 1) ? 100.0f : 0.0f);
    const float Fit = BandRegressionFit(Band.data(), 107);
    ASSERT_TRUE(Fit >= 0.0f && Fit <= 1.0f) << Fit;
  }
}

TEST(FingerprintRegression, QuantisationBoundaries) {
  for (int Band : {1, 8, 16}) {
    // The three thresholds of a band are the lower bounds of classes 1, 2 and 3. A fit equal to a
    // threshold falls in the upper class; the float just below it falls in the lower.
    const float T1 = QuantThresholds[0][Band], T2 = QuantThresholds[1][Band], T3 = QuantThresholds[2][Band];
    const struct {
      float Fit;
      std::int32_t Q;
    } Cases[] = {{0.0f, 0}, {std::nextafter(T1, 0.0f), 0}, {T1, 1},
                 {T2, 2},   {std::nextafter(T3, 0.0f), 2}, {T3, 3},
                 {1.0f, 3}};
    for (const auto& C : Cases)
      EXPECT_EQ(QuantiseFit(C.Fit, Band), C.Q) << "band " << Band << " fit " << C.Fit;
  }
}

TEST(FingerprintPacking, FitsAndDominantIndexesRoundTrip) {
  std::int32_t Fits[16] = {3, 2, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 3, 3, 3, 3};
  std::uint8_t Bytes[4];
  PackFrameFits(Fits, Bytes);
  // Four 2-bit fits go into each byte, the first in the top bits. So 3, 2, 1, 0 gives binary 11 10
  // 01 00, that is 0xE4; four 1s give 0x55 and four 3s give 0xFF.
  EXPECT_EQ(Bytes[0], 0xE4);
  EXPECT_EQ(Bytes[1], 0x00);
  EXPECT_EQ(Bytes[2], 0x55);
  EXPECT_EQ(Bytes[3], 0xFF);

  std::mt19937 Gen(4);
  std::int32_t Values[88] = {};
  // Indexes 0 to 63 fit in six bits. The 88th slot stays 0, and only the first 87 are compared
  // after the round trip.
  for (int I = 0; I < 87; ++I) Values[I] = static_cast<std::int32_t>(Gen() % 64);
  TFingerprintRecord Record{};
  PackDominantBands(Values, Record.DomBytes);
  TFingerPrint P;
  P.LoadFromRecord(Record);
  for (int I = 0; I < 87; ++I) EXPECT_EQ(P.Dom[I], Values[I]) << I;
}

TEST_F(FingerprintAnalysis, FeedingWaitsForSound) {
  // Silence is dropped whole.
  EXPECT_EQ(FeedSamples(State, std::vector<float>(8192, 0.0001f).data(), 8192), 1);
  // A constant 0.0001 gives every window an RMS of 0.0001, far below 0.002, so nothing is kept and
  // SampleCount stays 0.
  EXPECT_EQ(State->Started, 0);
  EXPECT_EQ(State->SampleCount, 0);

  // 80 quiet-but-not-silent samples at the end of one chunk and the start of the next never form one window.
  std::vector<float> Tail(1000, 0.0f), Head(1000, 0.0f);
  // 80 samples of 0.0025 in a 160-sample window give an RMS of 0.0025 / sqrt(2), about 0.00177,
  // below the threshold. Only a window spanning both chunks could hold 160 of them and reach
  // 0.0025.
  std::fill(Tail.end() - 80, Tail.end(), 0.0025f);
  std::fill(Head.begin(), Head.begin() + 80, 0.0025f);
  EXPECT_EQ(FeedSamples(State, Tail.data(), 1000), 1);
  EXPECT_EQ(FeedSamples(State, Head.data(), 1000), 1);
  EXPECT_EQ(State->Started, 0);

  // The first window that reaches the threshold starts at 1000: everything before it is dropped.
  std::vector<float> Chunk(8192, 0.0f);
  // Alternating ±0.002003 has an RMS just above 0.002. A window starting at 999 holds one zero and
  // 159 such samples, RMS about 0.0019967, so 1000 is the first window that qualifies.
  for (int I = 1000; I < 8192; ++I) Chunk[I] = (I & 1) ? 0.002003f : -0.002003f;
  EXPECT_EQ(FeedSamples(State, Chunk.data(), 8192), 1);
  EXPECT_EQ(State->Started, 1);
  EXPECT_EQ(State->SampleCount, 8192 - 1000);
  EXPECT_EQ(State->Samples[0], Chunk[1000]);
  EXPECT_EQ(State->Samples[1], Chunk[1001]);

  // Once started, quiet chunks are kept.
  EXPECT_EQ(FeedSamples(State, std::vector<float>(500, 0.0f).data(), 500), 1);
  EXPECT_EQ(State->SampleCount, 8192 - 1000 + 500);
}

TEST_F(FingerprintAnalysis, FeedingStopsAtThirtySeconds) {
  const auto S = Noise(240000 + 5000, 1);
  std::int32_t Last = 1;
  std::size_t Pos = 0;
  // Thirty chunks of 8000 fill 240000 samples. The call that fills the buffer is expected to
  // return 0.
  for (; Pos < 240000; Pos += 8000) Last = FeedSamples(State, S.data() + Pos, 8000);
  EXPECT_EQ(Last, 0);
  EXPECT_EQ(Pos, 240000u);
  EXPECT_EQ(State->SampleCount, 240000);
  // Further samples are refused: the count and the stored samples stay as they were.
  EXPECT_EQ(FeedSamples(State, S.data() + Pos, 5000), 0);
  EXPECT_EQ(State->SampleCount, 240000);
  EXPECT_EQ(State->Samples[239999], S[239999]);
}

TEST_F(FingerprintAnalysis, FinishingNeedsLengthSoundAndTenSeconds) {
  TFingerprintRecord Record;
  // The 0x5A fill shows whether any failing call below writes into the record. The memcmp further
  // down requires that none does.
  std::memset(&Record, 0x5A, sizeof(Record));
  const TFingerprintRecord Untouched = Record;
  const auto S = Noise(80000, 2);

  EXPECT_EQ(FinishFingerprint(State, 5400, Record, &Plans), -1) << "nothing heard";
  FeedSamples(State, S.data(), 79999);
  // One sample short of 80000 is refused. The next feed brings the count to exactly 80000.
  EXPECT_EQ(FinishFingerprint(State, 5400, Record, &Plans), -1) << "79999 samples";
  FeedSamples(State, S.data() + 79999, 1);
  EXPECT_EQ(FinishFingerprint(State, 29, Record, &Plans), -1) << "length 29";
  EXPECT_EQ(FinishFingerprint(nullptr, 5400, Record, &Plans), -1) << "no state";
  EXPECT_EQ(FeedSamples(nullptr, S.data(), 10), 0);
  // Holding the pool's plan leaves FinishFingerprint none to acquire, so it fails. Releasing it
  // before the successful call lets that call proceed.
  TFFTPlan* Held = Plans.Acquire();
  EXPECT_EQ(FinishFingerprint(State, 5400, Record, &Plans), -1) << "no plan free";
  Plans.Release(Held);
  EXPECT_EQ(std::memcmp(&Record, &Untouched, sizeof(Record)), 0);

  const TFingerPrint P = Finish(5400);
  EXPECT_EQ(P.Length, 5400);
  // Frames past the 80000 gathered samples are transforms of zeros: flat bands, dominant index 0.
  for (int F = 10; F < AnalysedFrames; ++F) {
    // From frame 10 on, every band fits in class 3 and the dominant index is 0.
    for (int B = 0; B < 16; ++B) ASSERT_EQ(P.Fit[F][B], 3) << F;
    ASSERT_EQ(P.Dom[F], 0) << F;
  }
  // Frames after the analysed ones also carry dominant index 0.
  for (int F = AnalysedFrames; F < FingerPrintFrames; ++F) ASSERT_EQ(P.Dom[F], 0);
  EXPECT_TRUE(P.IsValid());
}

TEST_F(FingerprintAnalysis, PureToneHasOneDominantBandInEveryFrame) {
  EXPECT_EQ(FeedAll(Sine(1000.0, 0.5, 240000)), 0);
  const TFingerPrint P = Finish();
  // A 1000 Hz tone filling 240000 samples puts every analysed frame in dominant band 62.
  for (int F = 0; F < AnalysedFrames; ++F) EXPECT_EQ(P.Dom[F], 62) << F;
  // 62 × 30 = 1860, the value AvgDom must take for a constant index of 62.
  EXPECT_EQ(P.AvgDom, 62 * 30);
  EXPECT_TRUE(P.IsValid());
  EXPECT_EQ(DominantBandIndex(1000.0f), 62);
  // 1176.76 Hz already lands in index 63, one above the 62 of 1000 Hz. 0 Hz maps to index 0.
  EXPECT_EQ(DominantBandIndex(1176.76f), 63);
  EXPECT_EQ(DominantBandIndex(0.0f), 0);
}

TEST_F(FingerprintAnalysis, SameSoundGivesTheSameFingerprintAndOtherSoundDoesNot) {
  const auto Music = Noise(240000, 5);
  const auto Again = [&](const std::vector<float>& S, int Chunk) {
    // Replaces the fixture's state with a fresh one, so the earlier run leaves nothing behind.
    States.Release(State);
    State = States.Acquire();
    FeedAll(S, Chunk);
    return Finish();
  };
  FeedAll(Music);
  const TFingerPrint A = Finish();
  // Slices of 3001 samples end at other positions than slices of 8192. Equal bytes show that chunk
  // boundaries do not change the result.
  const TFingerPrint B = Again(Music, 3001);
  EXPECT_EQ(std::memcmp(A.Fit, B.Fit, sizeof(A.Fit)), 0);
  EXPECT_EQ(std::memcmp(A.Dom, B.Dom, sizeof(A.Dom)), 0);
  EXPECT_EQ(A.AvgFit, B.AvgFit);
  EXPECT_EQ(A.Similarity(B), 1.0f);

  // Behind silence the sound is taken from the first loud window, which begins up to 159 samples early.
  std::vector<float> Delayed(16000, 0.0f);
  // 16000 zeros, two seconds at 8000 per second, shift the music. The silence is dropped, and the
  // fingerprints must stay close though not necessarily identical.
  Delayed.insert(Delayed.end(), Music.begin(), Music.end());
  EXPECT_GT(A.Similarity(Again(Delayed, 3001)), 0.95f);

  // A 440 Hz tone must score well below the noise it is compared with.
  EXPECT_LT(A.Similarity(Again(Sine(440.0, 0.3, 240000), 8192)), 0.7f);
}

// A damaged file can decode to non-finite or absurd samples; the fingerprint stays well-formed.
TEST_F(FingerprintAnalysis, NonFiniteSamplesGiveAWellFormedFingerprint) {
  const float Specials[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e38f, 1e-40f};
  for (float Special : Specials) {
    States.Release(State);
    State = States.Acquire();
    auto S = Noise(240000, 6);
    // Every 997th sample is replaced, starting at index 0: 241 of the 240000.
    for (std::size_t I = 0; I < S.size(); I += 997) S[I] = Special;
    FeedAll(S);
    TFingerprintRecord Record{};
    // A refused fingerprint is allowed; only a fingerprint that is produced must be well-formed.
    if (FinishFingerprint(State, 5400, Record, &Plans) != 0) continue;
    TFingerPrint P;
    P.LoadFromRecord(Record);
    EXPECT_TRUE(P.IsValid()) << Special;
    // A self-similarity of exactly 1 also shows that no NaN reached the score, since NaN never
    // compares equal to 1.
    EXPECT_EQ(P.Similarity(P), 1.0f) << Special;
  }
}

// Sound is found where the plain definition finds it: the first 160-sample window, summed in single
// precision, whose RMS reaches 0.002. Chunks hover around the threshold so that the search may not
// skip a window it should have summed.
TEST_F(FingerprintAnalysis, SoundStartsAtTheFirstLoudWindow) {
  const auto FirstLoud = [](const std::vector<float>& C) -> int {
    for (std::size_t I = 0; I + 160 <= C.size(); ++I) {
      float Sum = 0;
      // Each square is taken in double and the running sum rounded back to float at every step,
      // mirroring single-precision summation.
      for (int K = 0; K < 160; ++K) Sum = static_cast<float>(Sum + static_cast<double>(C[I + K]) * C[I + K]);
      // A NaN in the window makes the comparison false, so such a window never counts as loud.
      // 1e30 squared overflows the float sum to infinity, so a window holding it is loud unless it
      // also holds the NaN.
      if (static_cast<float>(std::sqrt(Sum / 160.0)) >= 0.002) return static_cast<int>(I);
    }
    return -1;
  };
  std::mt19937 Gen(21);
  for (int Trial = 0; Trial < 300; ++Trial) {
    std::uniform_real_distribution<float> Level(0.0005f, 0.0035f);
    std::vector<float> Chunk(2000);
    const float A = Level(Gen);
    // Uniform values in ±1.5A have an RMS of A × 1.5 / sqrt(3), about 0.87A. So A from 0.0005 to
    // 0.0035 gives RMS from about 0.00043 to 0.0030, on both sides of 0.002.
    for (auto& V : Chunk) V = A * std::uniform_real_distribution<float>(-1.5f, 1.5f)(Gen);
    if (Trial % 3 == 0) Chunk[Gen() % Chunk.size()] = NAN;
    if (Trial % 5 == 0) Chunk[Gen() % Chunk.size()] = 1e30f;
    States.Release(State);
    State = States.Acquire();
    const int Expected = FirstLoud(Chunk);
    FeedSamples(State, Chunk.data(), static_cast<std::int32_t>(Chunk.size()));
    if (Expected < 0) {
      ASSERT_EQ(State->Started, 0) << Trial;
    } else {
      // Everything from the first loud window on is kept, so the count is the chunk length minus
      // that window's start.
      ASSERT_EQ(State->SampleCount, static_cast<std::int32_t>(Chunk.size()) - Expected) << Trial;
    }
  }
}
