/*
 * Creates the three shared analysis pools, each sized 2 x Processors + 1 (4 processors give 9),
 * and frees them in the reverse order of creation.
 */
#include "engine/VLMemPools.h"

#include <algorithm>
#include <thread>

std::unique_ptr<TFloatArrayPool> FloatPool;
std::unique_ptr<TPIDPool> PIDPool;
std::unique_ptr<TFFTPool> FFTPool;

void CreateGlobalPools(int Processors) {
  if (Processors <= 0) Processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int Count = 2 * Processors + 1;
  FloatPool = std::make_unique<TFloatArrayPool>(Count, 8192);
  PIDPool = std::make_unique<TPIDPool>(Count);
  FFTPool = std::make_unique<TFFTPool>(Count);
}

void FreeGlobalPools() {
  FFTPool.reset();
  PIDPool.reset();
  FloatPool.reset();
}
