#pragma once
// The fingerprint analysis pools: their kinds, and the ones shared by every scan (made once at start,
// before any scan, freed at exit).
#include <memory>

#include "engine/base/MemPools.h"

struct TFingerprinterState;
struct TFFTPlan;

extern template class TBlockPool<TFingerprinterState>;
extern template class TBlockPool<TFFTPlan>;

// Fingerprinter states with their window and band tables made once; each handed out with its sample
// store and output cleared.
class TPIDPool : public TBlockPool<TFingerprinterState> {
 public:
  explicit TPIDPool(int Count);
  ~TPIDPool() override;

 protected:
  void Reset(TFingerprinterState& State) override;
};

// 8192-point transform plans.
class TFFTPool : public TBlockPool<TFFTPlan> {
 public:
  explicit TFFTPool(int Count);
  ~TFFTPool() override;
};

extern std::unique_ptr<TFloatArrayPool> FloatPool;  // 8192-sample decoding buffers
extern std::unique_ptr<TPIDPool> PIDPool;           // fingerprinter states
extern std::unique_ptr<TFFTPool> FFTPool;           // transform plans

// Makes the three pools with 2 x Processors + 1 as Count (Processors <= 0: the machine's count).
void CreateGlobalPools(int Processors = 0);
void FreeGlobalPools();
