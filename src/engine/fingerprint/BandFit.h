#pragma once
// How well a band's decibel spectrum follows a straight line, and its two-bit quantisation.
#include <cstdint>

extern const float QuantThresholds[3][17];

// Fit 0..1 over Count values at x = 0..Count-1; 1 for a flat band.
float BandRegressionFit(const float* Values, std::int32_t Count);
// The fits of two bands at once, the same values as two calls of BandRegressionFit.
void BandRegressionFitPair(const float* A, std::int32_t CountA, const float* B, std::int32_t CountB,
                           float& FitA, float& FitB);
// 0..3 against the band's three thresholds.
std::int32_t QuantiseFit(float Fit, std::int32_t Band);
