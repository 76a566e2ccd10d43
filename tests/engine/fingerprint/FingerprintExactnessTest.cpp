// Fingerprints and scores of this build against the unoptimised build of the fingerprint core, byte
// for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/base/MemPools.h"
#include "engine/fingerprint/AnalysisPools.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/fingerprint/PrintAnalysis.h"
#include "support/TestSupport.h"

namespace {

std::vector<std::vector<float>> Signals() {
  // Builds four thirty-second signals at 8000 samples per second: Gaussian noise, a three-tone
  // chord, a sweep whose frequency rises from 50 Hz by 120 Hz per second, and the chord with noise
  // faded in and out by |sin(pi T)|.
  std::vector<std::vector<float>> S(4, std::vector<float>(240000));
  std::mt19937 Gen(99);
  std::normal_distribution<float> Noise(0.0f, 0.2f);
  for (int I = 0; I < 240000; ++I) {
    const double T = I / 8000.0;
    S[0][I] = Noise(Gen);
    S[1][I] = static_cast<float>(0.2 * std::sin(2 * M_PI * 261.6 * T) + 0.2 * std::sin(2 * M_PI * 329.6 * T) +
                                 0.2 * std::sin(2 * M_PI * 392.0 * T));
    S[2][I] = static_cast<float>(0.4 * std::sin(2 * M_PI * (50.0 + 60.0 * T) * T)) + 0.01f * Noise(Gen);
    // Signal 3 is signal 1 plus faint noise. It is the pair whose score the end of the test
    // requires to lie strictly between 0 and 1.
    S[3][I] = S[1][I] + 0.05f * S[0][I] * static_cast<float>(std::fabs(std::sin(2 * M_PI * 0.5 * T)));
  }
  return S;
}

}  // namespace

// Optimisation must not change a single byte of a fingerprint or a score: caches and peers built by
// other builds have to agree with this one.
TEST(FingerprintExactness, UnoptimisedBuildGivesTheSameBytes) {
#ifndef VORELANE_FINGERPRINT_O0
  GTEST_SKIP() << "the unoptimised helper was not built";
#else
  const auto Dir = vltest::MakeTempDir("o0");
  const auto Sounds = Signals();
  // Each sound file's path is appended in single quotes, so the helper receives the paths as
  // separate arguments in sound order.
  std::string Command = vltest::ProgramShellCommand(VORELANE_FINGERPRINT_O0);
  std::string Expected;
  TPIDPool States(0);
  TFFTPool Plans(0);
  std::vector<TFingerPrint> Prints;
  for (std::size_t I = 0; I < Sounds.size(); ++I) {
    const auto Path = Dir / ("s" + std::to_string(I) + ".f32");
    // Writes the raw float samples, four bytes each in the machine's byte order, with no header.
    std::ofstream(Path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Sounds[I].data()),
               static_cast<std::streamsize>(Sounds[I].size() * 4));
    Command += " '" + Path.string() + "'";
    TFingerprinterState* State = States.Acquire();
    FeedSamples(State, Sounds[I].data(), static_cast<std::int32_t>(Sounds[I].size()));
    TFingerprintRecord Record{};
    ASSERT_EQ(FinishFingerprint(State, 5400, Record, &Plans), 0);
    States.Release(State);
    // The expected output is every record's bytes in sound order, followed by all 16 pairwise
    // scores row by row, each as the raw bytes of a float.
    Expected.append(reinterpret_cast<const char*>(&Record), sizeof(Record));
    Prints.emplace_back().LoadFromRecord(Record);
  }
  for (const auto& A : Prints)
    for (const auto& B : Prints) {
      const float Score = A.Similarity(B);
      Expected.append(reinterpret_cast<const char*>(&Score), sizeof(Score));
    }

  std::string Actual;
  FILE* Pipe = popen(Command.c_str(), "r");
  ASSERT_NE(Pipe, nullptr);
  char Buffer[4096];
  // Reads the helper's stdout until fread returns 0, at end of output or on a read error.
  for (std::size_t N; (N = fread(Buffer, 1, sizeof(Buffer), Pipe)) > 0;) Actual.append(Buffer, N);
  // A nonzero status from pclose means the helper did not exit cleanly, and the comparison is not
  // attempted.
  ASSERT_EQ(pclose(Pipe), 0);
  ASSERT_EQ(Actual.size(), Expected.size());
  // Compares byte by byte rather than as whole strings, so a failure names the first differing
  // offset.
  for (std::size_t I = 0; I < Actual.size(); ++I)
    ASSERT_EQ(Actual[I], Expected[I]) << "first difference at byte " << I;
  // Some of the scores compared above lie strictly between 0 and 1.
  const float Between = Prints[0].Similarity(Prints[3]);
  EXPECT_GT(Between, 0.0f);
  EXPECT_LT(Between, 1.0f);
#endif
}
