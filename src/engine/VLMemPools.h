#pragma once
// The analysis pools shared by every scan: made once at start, before any scan, freed at exit.
#include <memory>

#include "engine/MemPools.h"

extern std::unique_ptr<TFloatArrayPool> FloatPool;  // 8192-sample decoding buffers
extern std::unique_ptr<TPIDPool> PIDPool;           // fingerprinter states
extern std::unique_ptr<TFFTPool> FFTPool;           // transform plans

// Makes the three pools with 2 x Processors + 1 as Count (Processors <= 0: the machine's count).
void CreateGlobalPools(int Processors = 0);
void FreeGlobalPools();
