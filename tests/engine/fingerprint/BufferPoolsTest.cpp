// The buffer pools: the first free block in creation order, foreign releases ignored, no block held
// twice under contention, and the global pools sized by the processor count.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/base/MemPools.h"
#include "engine/fingerprint/AnalysisPools.h"
#include "engine/fingerprint/FFT.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/fingerprint/PrintAnalysis.h"

namespace {

// Byte and float pools are built with a second constructor argument (1024 and 256 here) besides
// the count; PID and FFT pools take the count alone, so one helper serves every type in the suite.
template <class Pool>
std::unique_ptr<Pool> MakePool(int Count) {
  if constexpr (std::is_same_v<Pool, TByteArrayPool>)
    return std::make_unique<Pool>(Count, 1024);
  else if constexpr (std::is_same_v<Pool, TFloatArrayPool>)
    return std::make_unique<Pool>(Count, 256);
  else
    return std::make_unique<Pool>(Count);
}

template <class Pool>
class BufferPools : public ::testing::Test {};
using PoolTypes = ::testing::Types<TByteArrayPool, TFloatArrayPool, TPIDPool, TFFTPool>;
TYPED_TEST_SUITE(BufferPools, PoolTypes);

}  // namespace

// A count of 0 still gives one block. The second Acquire returns null instead of growing the pool,
// and after Release the same block comes back.
TYPED_TEST(BufferPools, CountZeroHoldsOneBlock) {
  auto Pool = MakePool<TypeParam>(0);
  EXPECT_EQ(Pool->Capacity(), 1);
  auto* Block = Pool->Acquire();
  ASSERT_NE(Block, nullptr);
  EXPECT_EQ(Pool->Acquire(), nullptr);
  Pool->Release(Block);
  EXPECT_EQ(Pool->Acquire(), Block);
}

// Capacity is one more than the count, so 2 gives 3. Re-acquiring after releasing B0 while B1 is
// held returns B0, which shows the search starts from the first block created. The third block
// then drains the pool, and the next Acquire returns null.
TYPED_TEST(BufferPools, HandsOutTheFirstFreeBlockInCreationOrder) {
  auto Pool = MakePool<TypeParam>(2);
  EXPECT_EQ(Pool->Capacity(), 3);
  auto* B0 = Pool->Acquire();
  auto* B1 = Pool->Acquire();
  ASSERT_NE(B0, B1);
  Pool->Release(B0);
  EXPECT_EQ(Pool->Acquire(), B0);
  auto* B2 = Pool->Acquire();
  EXPECT_NE(B2, nullptr);
  EXPECT_EQ(Pool->Acquire(), nullptr);
}

// A block from another pool and a null pointer are ignored, so the busy count stays 1. A second
// release of Mine leaves it at 0, and Other's count is not touched.
TYPED_TEST(BufferPools, ForeignAndRepeatedReleasesChangeNothing) {
  auto Pool = MakePool<TypeParam>(1);
  auto Other = MakePool<TypeParam>(1);
  auto* Mine = Pool->Acquire();
  auto* Theirs = Other->Acquire();
  Pool->Release(Theirs);
  Pool->Release(nullptr);
  EXPECT_EQ(Pool->BusyCount(), 1);
  Pool->Release(Mine);
  Pool->Release(Mine);
  EXPECT_EQ(Pool->BusyCount(), 0);
  EXPECT_EQ(Other->BusyCount(), 1);
}

TYPED_TEST(BufferPools, NoBlockIsHeldTwiceUnderContention) {
  auto Pool = MakePool<TypeParam>(3);
  std::vector<std::atomic<int>> Holders(Pool->Capacity());
  std::vector<void*> Blocks;
  {
    std::vector<decltype(Pool->Acquire())> All;
    while (auto* B = Pool->Acquire()) All.push_back(B);
    for (auto* B : All) {
      Blocks.push_back(B);
      Pool->Release(B);
    }
  }
  std::atomic<bool> Clash{false};
  std::vector<std::thread> Threads;
  // Each of eight threads makes 2000 attempts. Holders counts the current holders of each block,
  // and a fetch_add that sees a nonzero value means two threads held one block at once. A null
  // from Acquire under contention is skipped.
  for (int T = 0; T < 8; ++T)
    Threads.emplace_back([&] {
      for (int I = 0; I < 2000; ++I) {
        auto* B = Pool->Acquire();
        if (!B) continue;
        const auto Index = std::find(Blocks.begin(), Blocks.end(), B) - Blocks.begin();
        if (Holders[Index].fetch_add(1) != 0) Clash = true;
        Holders[Index].fetch_sub(1);
        Pool->Release(B);
      }
    });
  for (auto& T : Threads) T.join();
  EXPECT_FALSE(Clash);
  EXPECT_EQ(Pool->BusyCount(), 0);
}

// With one block, the second Acquire must return the same state. The per-run fields (Started,
// SampleCount, Samples, Output) come back zeroed, while the window table and BandCount survive the
// release.
TEST(BufferPoolsState, AcquiredStateIsResetAndKeepsItsTables) {
  TPIDPool Pool(0);
  TFingerprinterState* State = Pool.Acquire();
  ASSERT_NE(State, nullptr);
  const float Window100 = State->Window[100];
  State->Started = 1;
  State->SampleCount = 1234;
  State->Samples[0] = 1.0f;
  State->Samples[FingerprintSampleCapacity - 1] = 2.0f;
  State->Output.Length = 99;
  State->Output.DomBytes[65] = 7;
  Pool.Release(State);

  ASSERT_EQ(Pool.Acquire(), State);
  EXPECT_EQ(State->Started, 0);
  EXPECT_EQ(State->SampleCount, 0);
  for (int I = 0; I < FingerprintSampleCapacity; ++I) ASSERT_EQ(State->Samples[I], 0.0f) << I;
  const TFingerprintRecord Zero{};
  EXPECT_EQ(std::memcmp(&State->Output, &Zero, sizeof(Zero)), 0);
  EXPECT_EQ(State->Window[100], Window100);
  EXPECT_GT(Window100, 0.0f);
  EXPECT_EQ(State->BandCount, 17);
}

// A count of 3 gives 2×3+2 = 8 blocks in each pool; the float blocks are 8192 long, the size of
// the FFT plan. FreeGlobalPools must leave all three pointers null.
TEST(BufferPoolsGlobal, SizedTwicePerProcessorPlusTwo) {
  CreateGlobalPools(3);
  ASSERT_TRUE(FloatPool && PIDPool && FFTPool);
  EXPECT_EQ(FloatPool->Capacity(), 8);
  EXPECT_EQ(FloatPool->BlockLength(), 8192u);
  EXPECT_EQ(PIDPool->Capacity(), 8);
  EXPECT_EQ(FFTPool->Capacity(), 8);
  TFFTPlan* Plan = FFTPool->Acquire();
  ASSERT_NE(Plan, nullptr);
  EXPECT_EQ(Plan->Size, 8192);
  FFTPool->Release(Plan);
  FreeGlobalPools();
  EXPECT_FALSE(FloatPool || PIDPool || FFTPool);
}
