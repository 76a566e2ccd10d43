#pragma once
// The fingerprinter: its state, its entry points, and the packing of its output (shared by the
// analysis and the unpacking).
#include <cstdint>

#include "engine/fingerprint/FingerPrint.h"

class TFFTPool;

// One fingerprinter; made and reset by TPIDPool, used by one thread between Acquire and Release.
struct TFingerprinterState {
  float Window[4096];
  std::int32_t BinBand[4096];
  std::int32_t BandStart[FingerprintBandCount];
  std::int32_t BandWidth[FingerprintBandCount];
  std::int32_t BandCount;
  float* Samples;  // FingerprintSampleCapacity values, owned by the pool
  std::int32_t Started;
  std::int32_t SampleCount;
  TFingerprintRecord Output;
};

// Gives the fingerprinter Count samples (8000 Hz mono): 1 = wants more, 0 = full. A null state wants
// nothing (0), so a caller without a state stops decoding at once.
std::int32_t FeedSamples(TFingerprinterState* State, const float* Samples, std::int32_t Count);
// 0 = Record filled; -1 = nothing written (Length < 30, no sound heard, under 10 s gathered, no state,
// or no transform plan free in Pool; a null Pool means the global FFTPool).
std::int32_t FinishFingerprint(TFingerprinterState* State, std::int32_t Length, TFingerprintRecord& Record,
                               TFFTPool* Pool = nullptr);
// The frame analysis into State.Output; false when no transform plan could be had.
bool AnalyseFingerprint(TFingerprinterState& State, TFFTPool* Pool = nullptr);

// Byte j of a frame holds bands 4j+1 .. 4j+4, the first in the top two bits. Fits are 0..3.
void PackFrameFits(const std::int32_t (&Fits)[16], std::uint8_t* FrameBytes);
// Four 6-bit values per three bytes, most significant first; Values holds 88 values 0..63.
void PackDominantBands(const std::int32_t (&Values)[88], std::uint8_t (&DomBytes)[66]);
