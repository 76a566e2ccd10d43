#pragma once
// Window, critical bands and the per-bin measures of one analysed frame.
#include <cstdint>

struct TFFTComplex;
struct TFingerprinterState;

extern const float DominantBandLimits[63];

float HzToBark(float Hz);
// Square root of the first half of a Hann window of 8192 points.
void InitWindow(float (&Window)[4096]);
// Multiplies 8192 samples in place by the window and its mirror image.
void ApplyWindow(const float (&Window)[4096], float* Frame);
void InitBandTables(TFingerprinterState& State);
// Power of bins 0..4095 (re^2 + im^2, rounded once to single).
void BinPowers(const TFFTComplex* Spectrum, float* Power);
// Decibels of the powers; 0 for a power at or below 1e-15.
void PowerToDecibels(const float* Power, float* Decibels);
// Index into DominantBandLimits of the strongest bin's frequency (the first of equals; 0 for silence).
std::int32_t DominantBand(const float* Power);
std::int32_t DominantBandIndex(float Hz);
