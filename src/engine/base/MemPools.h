#pragma once
// Preallocated blocks handed out under a lock, so that workers allocate nothing large per file.
// Every pool holds Count + 1 blocks; Acquire never waits and gives nullptr when all are busy.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// A lock that spins a little before it sleeps: hand-overs are a few instructions long.
class TSpinLock {
 public:
  explicit TSpinLock(int SpinCount) : FSpinCount(SpinCount) {}
  void lock();
  void unlock() { FMutex.unlock(); }

 private:
  std::mutex FMutex;
  int FSpinCount;
};

template <class T>
class TBlockPool {
 public:
  TBlockPool(const TBlockPool&) = delete;
  TBlockPool& operator=(const TBlockPool&) = delete;

  // The first free block in creation order, now busy; nullptr when every block is busy.
  T* Acquire();
  // Frees a block; one the pool does not hold, or one already free, changes nothing.
  void Release(const void* Block);
  int Capacity() const { return static_cast<int>(FItems.size()); }
  int BusyCount();

 protected:
  TBlockPool(int SpinCount) : FLock(SpinCount) {}
  virtual ~TBlockPool() = default;
  // Called inside the lock on the block Acquire hands out.
  virtual void Reset(T&) {}

  std::vector<T*> FItems;
  std::vector<std::uint8_t> FBusy;
  TSpinLock FLock;
};

template <class T>
T* TBlockPool<T>::Acquire() {
  std::lock_guard<TSpinLock> Guard(FLock);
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
  const auto It = std::find(FItems.begin(), FItems.end(), Block);
  if (It != FItems.end()) FBusy[static_cast<std::size_t>(It - FItems.begin())] = 0;
}

template <class T>
int TBlockPool<T>::BusyCount() {
  std::lock_guard<TSpinLock> Guard(FLock);
  return static_cast<int>(std::count(FBusy.begin(), FBusy.end(), 1));
}

// Blocks of a pool made for Count users: one spare.
inline int PoolBlockCount(int Count) { return std::max(Count, 0) + 1; }

extern template class TBlockPool<std::uint8_t>;
extern template class TBlockPool<float>;

class TByteArrayPool : public TBlockPool<std::uint8_t> {
 public:
  TByteArrayPool(int Count, std::size_t Size);
  ~TByteArrayPool() override;
  std::size_t BlockSize() const { return FSize; }

 private:
  std::size_t FSize;
};

class TFloatArrayPool : public TBlockPool<float> {
 public:
  TFloatArrayPool(int Count, std::size_t Length);
  ~TFloatArrayPool() override;
  std::size_t BlockLength() const { return FLength; }

 private:
  std::size_t FLength;
};

// Gives a block back to its pool when the scope ends, on every path.
template <class Pool>
class TPoolBlock {
 public:
  explicit TPoolBlock(Pool* P) : FPool(P), FBlock(P ? P->Acquire() : nullptr) {}
  ~TPoolBlock() {
    if (FBlock) FPool->Release(FBlock);
  }
  TPoolBlock(const TPoolBlock&) = delete;
  TPoolBlock& operator=(const TPoolBlock&) = delete;
  auto* get() const { return FBlock; }
  explicit operator bool() const { return FBlock != nullptr; }

 private:
  Pool* FPool;
  decltype(std::declval<Pool&>().Acquire()) FBlock;
};
