// The fingerprint core built without optimisation. For each file of raw 8000 Hz mono float samples
// named on the command line it writes the 422-byte record to standard output, then the score of every
// ordered pair of those fingerprints (4 bytes each), so the engine tests can compare byte for byte.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/base/MemPools.h"
#include "engine/fingerprint/AnalysisPools.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/fingerprint/PrintAnalysis.h"

int main(int argc, char** argv) {
  TPIDPool States(0);
  TFFTPool Plans(0);
  std::vector<TFingerPrint> Prints;
  for (int I = 1; I < argc; ++I) {
    std::ifstream In(argv[I], std::ios::binary);
    const std::vector<char> Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    TFingerprinterState* State = States.Acquire();
    FeedSamples(State, reinterpret_cast<const float*>(Bytes.data()),
                static_cast<std::int32_t>(Bytes.size() / 4));
    TFingerprintRecord Record{};
    if (FinishFingerprint(State, 5400, Record, &Plans) != 0) return 1;
    States.Release(State);
    std::fwrite(&Record, sizeof(Record), 1, stdout);
    Prints.emplace_back().LoadFromRecord(Record);
  }
  for (const auto& A : Prints)
    for (const auto& B : Prints) {
      const float Score = A.Similarity(B);
      std::fwrite(&Score, sizeof(Score), 1, stdout);
    }
  return 0;
}
