#pragma once
// Preallocated blocks handed out under a lock, so that workers allocate nothing large per file.
// Every pool holds Count + 1 blocks; Acquire never waits and gives nullptr when all are busy.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct TFingerprinterState;
struct TFFTPlan;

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

extern template class TBlockPool<std::uint8_t>;
extern template class TBlockPool<float>;
extern template class TBlockPool<TFingerprinterState>;
extern template class TBlockPool<TFFTPlan>;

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
