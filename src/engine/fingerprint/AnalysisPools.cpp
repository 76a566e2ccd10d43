// Making and freeing the shared pools, and the fingerprinter-state and transform-plan pools.
#include "engine/fingerprint/AnalysisPools.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "engine/fingerprint/FFT.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/fingerprint/PrintAnalysis.h"
#include "engine/fingerprint/Spectrum.h"

// Explicit instantiation definitions for the extern template declarations in the header, so the
// pool code for both types is compiled in this unit once.
template class TBlockPool<TFingerprinterState>;
template class TBlockPool<TFFTPlan>;

std::unique_ptr<TFloatArrayPool> FloatPool;
std::unique_ptr<TPIDPool> PIDPool;
std::unique_ptr<TFFTPool> FFTPool;

void CreateGlobalPools(int Processors) {
  // hardware_concurrency may report 0 when the count is unknown; taking the max with 1 keeps Count
  // at least 3.
  if (Processors <= 0) Processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // For example, 4 processors give Count 9, and all three pools get that same Count.
  const int Count = 2 * Processors + 1;
  FloatPool = std::make_unique<TFloatArrayPool>(Count, 8192);
  PIDPool = std::make_unique<TPIDPool>(Count);
  FFTPool = std::make_unique<TFFTPool>(Count);
}

void FreeGlobalPools() {
  // The pools are freed in the reverse order of their creation.
  FFTPool.reset();
  PIDPool.reset();
  FloatPool.reset();
}

TPIDPool::TPIDPool(int Count) : TBlockPool(1024) {
  for (int I = 0; I < PoolBlockCount(Count); ++I) {
    auto* State = new TFingerprinterState;
    // Zeroing first means every field that is not set below starts at zero.
    std::memset(State, 0, sizeof(*State));
    State->Samples = new float[FingerprintSampleCapacity];  // cleared when handed out
    InitWindow(State->Window);
    InitBandTables(*State);
    FItems.push_back(State);
  }
  FBusy.assign(FItems.size(), 0);
}

TPIDPool::~TPIDPool() {
  for (auto* State : FItems) {
    // Samples came from new[], so it needs delete[] before the state itself is deleted.
    delete[] State->Samples;
    delete State;
  }
}

void TPIDPool::Reset(TFingerprinterState& State) {
  // The window and band tables stay as the constructor built them; only the per-scan fields and
  // the sample store are cleared.
  State.Started = 0;
  State.SampleCount = 0;
  std::memset(&State.Output, 0, sizeof(State.Output));
  std::memset(State.Samples, 0, sizeof(float) * FingerprintSampleCapacity);
}

TFFTPool::TFFTPool(int Count) : TBlockPool(1024) {
  for (int I = 0; I < PoolBlockCount(Count); ++I) FItems.push_back(CreateFFTPlan(FingerprintFrameSize));
  FBusy.assign(FItems.size(), 0);
}

TFFTPool::~TFFTPool() {
  for (auto* Plan : FItems) FreeFFTPlan(Plan);
}
