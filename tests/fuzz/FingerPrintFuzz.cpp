// The fingerprint's outside inputs: a stream form from a cache file and decoded samples. The first
// 5924 bytes (zero-padded) are the stream form; the rest, repeated, are 30 seconds of float samples.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/fingerprint/AnalysisPools.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/fingerprint/MemPools.h"
#include "engine/fingerprint/PrintAnalysis.h"

namespace {

const TFingerPrint& Reference() {
  static const TFingerPrint P = [] {
    TFingerPrint F;
    F.Length = 5400;
    for (int Frame = 0; Frame < AnalysedFrames; ++Frame) {
      for (int B = 0; B < FingerPrintBands; ++B) F.Fit[Frame][B] = (Frame + B) % 4;
      F.Dom[Frame] = (Frame * 7) % 64;
    }
    F.Pack();
    return F;
  }();
  return P;
}

void CheckPair(const TFingerPrint& P) {
  const TFingerPrint& R = Reference();
  if (P.Valid() != P.IsValid()) std::abort();
  const float Forward = P.Similarity(R), Backward = R.Similarity(P);
  if (!(Forward >= 0.0f && Forward <= 1.0f && Backward >= 0.0f && Backward <= 1.0f)) std::abort();
  if (!P.IsValid()) {
    if (Forward != 0.0f || Backward != 0.0f) std::abort();
  } else if (Forward != ReferenceSimilarity(P, R) || Backward != ReferenceSimilarity(R, P)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::vector<std::uint8_t> Stream(FingerPrintStreamSize, 0);
  std::memcpy(Stream.data(), Data, std::min<std::size_t>(Size, FingerPrintStreamSize));
  TFingerPrint Loaded;
  std::size_t Pos = 0;
  Loaded.LoadFromStream(Stream, Pos);
  CheckPair(Loaded);

  if (Size < FingerPrintStreamSize + 4) return 0;
  static TPIDPool States(0);
  static TFFTPool Plans(0);
  const std::size_t Count = (Size - FingerPrintStreamSize) / 4;
  std::vector<float> Samples(FingerprintSampleCapacity);
  for (std::size_t I = 0; I < Samples.size(); ++I)
    std::memcpy(&Samples[I], Data + FingerPrintStreamSize + 4 * (I % Count), 4);
  TFingerprinterState* State = States.Acquire();
  for (std::size_t I = 0; I < Samples.size(); I += 8192)
    FeedSamples(State, Samples.data() + I,
                static_cast<std::int32_t>(std::min<std::size_t>(8192, Samples.size() - I)));
  TFingerprintRecord Record{};
  if (FinishFingerprint(State, 5400, Record, &Plans) == 0) {
    TFingerPrint Made;
    Made.LoadFromRecord(Record);
    if (!Made.IsValid()) std::abort();  // whatever the samples, the fingerprinter makes a sound one
    CheckPair(Made);
  }
  States.Release(State);
  return 0;
}
