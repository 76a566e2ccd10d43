// The spin lock and the byte and float array pools that workers borrow buffers from.
#include "engine/base/MemPools.h"

#include <algorithm>
#include <new>

// Tries the mutex FSpinCount times without blocking before it sleeps on it. A count of 0 or less
// goes straight to the blocking lock.
void TSpinLock::lock() {
  for (int I = 0; I < FSpinCount; ++I)
    if (FMutex.try_lock()) return;
  FMutex.lock();
}

// These two instantiations match the extern declarations in the header, so the pool members for
// both element types are compiled only here.
template class TBlockPool<std::uint8_t>;
template class TBlockPool<float>;

// Makes Count + 1 blocks, so Count 4 gives 5. A Size of 0 still gets one byte, so every block
// pointer is distinct and non-null. All busy flags start clear.
TByteArrayPool::TByteArrayPool(int Count, std::size_t Size) : TBlockPool(0x4000), FSize(Size) {
  for (int I = 0; I < PoolBlockCount(Count); ++I)
    FItems.push_back(new std::uint8_t[std::max<std::size_t>(Size, 1)]);
  FBusy.assign(FItems.size(), 0);
}

TByteArrayPool::~TByteArrayPool() {
  for (auto* Item : FItems) delete[] Item;
}

TFloatArrayPool::TFloatArrayPool(int Count, std::size_t Length) : TBlockPool(1024), FLength(Length) {
  for (int I = 0; I < PoolBlockCount(Count); ++I)
    FItems.push_back(new float[std::max<std::size_t>(Length, 1)]);
  FBusy.assign(FItems.size(), 0);
}

TFloatArrayPool::~TFloatArrayPool() {
  for (auto* Item : FItems) delete[] Item;
}
