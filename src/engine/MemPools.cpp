/*
 * Implements a lock that spins before it blocks, and fixed pools of blocks built on it. Each pool
 * keeps two parallel vectors, the blocks and their busy flags, both guarded by FLock. Derived
 * constructors fill FItems with Count + 1 blocks, then size FBusy to match, and their destructors
 * free what they made. Acquire clears a block through Reset before handing it out.
 */
#include "engine/MemPools.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/FingerPrint.h"
#include "engine/Spectrum.h"
#include "engine/s_fft.h"

// Tries the mutex up to FSpinCount times; a count of zero or less goes straight to the blocking
// lock.
void TSpinLock::lock() {
  for (int I = 0; I < FSpinCount; ++I)
    if (FMutex.try_lock()) return;
  FMutex.lock();
}

template <class T>
T* TBlockPool<T>::Acquire() {
  std::lock_guard<TSpinLock> Guard(FLock);
  // A linear scan, so the first free block in creation order wins.
  for (std::size_t I = 0; I < FItems.size(); ++I)
    if (!FBusy[I]) {
      FBusy[I] = 1;
      Reset(*FItems[I]);
      return FItems[I];
    }
  return nullptr;
}

template <class T>
void TBlockPool<T>::Release(const void* Block) {
  if (Block == nullptr) return;
  std::lock_guard<TSpinLock> Guard(FLock);
  // Matching is by address, so a foreign pointer or a second release only leaves the flags as they
  // were.
  const auto It = std::find(FItems.begin(), FItems.end(), Block);
  if (It != FItems.end()) FBusy[static_cast<std::size_t>(It - FItems.begin())] = 0;
}

template <class T>
int TBlockPool<T>::BusyCount() {
  std::lock_guard<TSpinLock> Guard(FLock);
  return static_cast<int>(std::count(FBusy.begin(), FBusy.end(), 1));
}

template class TBlockPool<std::uint8_t>;
template class TBlockPool<float>;
template class TBlockPool<TFingerprinterState>;
template class TBlockPool<TFFTPlan>;

namespace {
// Negative counts clamp to zero: Count 3 gives 4 blocks, and Count -2 gives 1.
int Blocks(int Count) { return std::max(Count, 0) + 1; }
}  // namespace

TByteArrayPool::TByteArrayPool(int Count, std::size_t Size) : TBlockPool(0x4000), FSize(Size) {
  // A size of zero still allocates one element per block.
  for (int I = 0; I < Blocks(Count); ++I) FItems.push_back(new std::uint8_t[std::max<std::size_t>(Size, 1)]);
  FBusy.assign(FItems.size(), 0);
}

TByteArrayPool::~TByteArrayPool() {
  for (auto* Item : FItems) delete[] Item;
}

TFloatArrayPool::TFloatArrayPool(int Count, std::size_t Length) : TBlockPool(1024), FLength(Length) {
  for (int I = 0; I < Blocks(Count); ++I) FItems.push_back(new float[std::max<std::size_t>(Length, 1)]);
  FBusy.assign(FItems.size(), 0);
}

TFloatArrayPool::~TFloatArrayPool() {
  for (auto* Item : FItems) delete[] Item;
}

TPIDPool::TPIDPool(int Count) : TBlockPool(1024) {
  for (int I = 0; I < Blocks(Count); ++I) {
    auto* State = new TFingerprinterState;
    std::memset(State, 0, sizeof(*State));
    // The sample store is left unset here; Reset clears it on every Acquire.
    State->Samples = new float[FingerprintSampleCapacity];  // cleared when handed out
    InitWindow(State->Window);
    InitBandTables(*State);
    FItems.push_back(State);
  }
  FBusy.assign(FItems.size(), 0);
}

TPIDPool::~TPIDPool() {
  for (auto* State : FItems) {
    delete[] State->Samples;
    delete State;
  }
}

// Window and band tables survive; only the per-use fields are cleared.
void TPIDPool::Reset(TFingerprinterState& State) {
  State.Started = 0;
  State.SampleCount = 0;
  std::memset(&State.Output, 0, sizeof(State.Output));
  std::memset(State.Samples, 0, sizeof(float) * FingerprintSampleCapacity);
}

TFFTPool::TFFTPool(int Count) : TBlockPool(1024) {
  for (int I = 0; I < Blocks(Count); ++I) FItems.push_back(CreateFFTPlan(FingerprintFrameSize));
  FBusy.assign(FItems.size(), 0);
}

TFFTPool::~TFFTPool() {
  for (auto* Plan : FItems) FreeFFTPlan(Plan);
}
