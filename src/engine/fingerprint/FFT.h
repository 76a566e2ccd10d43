#pragma once
// Our own in-place split-radix transform: library transforms change their operation order between
// versions, and the fingerprint's quantised values must not.
#include <cstdint>
#include <memory>

struct TFFTComplex {
  float Re;
  float Im;
};

struct TFFTTwiddle {
  float Cos1, Sin1, Cos3, Sin3;
};

struct TFFTPlan {
  std::int32_t Size = 0;
  std::int32_t Bits = 0;                        // log2 Size
  std::int32_t HalfBits = 0;                    // bits covered by BitReverse
  std::unique_ptr<TFFTTwiddle[]> Twiddles;      // Size entries
  std::unique_ptr<std::uint32_t[]> BitReverse;  // 2^HalfBits entries
  std::unique_ptr<TFFTComplex[]> Buffer;        // Size values
  // The twiddles of each block length L = 4, 8, ..., Size side by side (L / 4 of each), so that the
  // butterflies of one block run over consecutive values.
  std::unique_ptr<float[]> StageCos1, StageSin1, StageCos3, StageSin3;
};

// Bits needed for Value (0 for 0).
std::int32_t BitLength(std::uint32_t Value);
// Size must be a power of two, at least 4; nullptr otherwise.
TFFTPlan* CreateFFTPlan(std::int32_t Size);
void FreeFFTPlan(TFFTPlan* Plan);

// The unnormalised forward transform of Plan.Buffer in place: X[k] = sum x[n] e^(-2 pi i k n / Size).
void FFTForward(TFFTPlan& Plan);
void FFTBitReverse(TFFTPlan& Plan);
// Real samples into Plan.Buffer in bit-reversed order, imaginary parts zero: followed by
// FFTButterflies, the same bytes as copying them in and calling FFTForward, in one pass.
void FFTLoadReal(TFFTPlan& Plan, const float* Real);
void FFTButterflies(TFFTPlan& Plan);
void FFTFirstPass(TFFTPlan& Plan);
void FFTSplitRadixPasses(TFFTPlan& Plan);
