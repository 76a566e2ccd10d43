// Block hash throughput on 1 MB blocks, against a byte-at-a-time CRC-32C and a plain copy measured in
// the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "engine/base/CRC32.h"
#include "engine/base/SuperFastHash.h"

namespace {

constexpr std::size_t BlockBytes = 1048576;

// Made once on first call from a fixed seed, so every benchmark and every run hashes the same
// 1048576 pseudo-random bytes, and building them stays out of the timing.
const std::vector<std::uint8_t>& Block() {
  static const std::vector<std::uint8_t> B = [] {
    std::mt19937 Gen(3);
    std::vector<std::uint8_t> V(BlockBytes);
    for (auto& X : V) X = static_cast<std::uint8_t>(Gen());
    return V;
  }();
  return B;
}

// Reflected CRC, one bit per step: the complement before and after gives the usual CRC-32C pre-
// and post-inversion around the bit loop.
std::uint32_t BytewiseCRC32C(std::uint32_t Crc, const std::uint8_t* P, std::size_t N) {
  Crc = ~Crc;
  while (N--) {
    Crc ^= *P++;
    // 0u - (Crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in only then, without a branch.
    for (int K = 0; K < 8; ++K) Crc = (Crc >> 1) ^ (0x82F63B78u & (0u - (Crc & 1)));
  }
  return ~Crc;
}

template <class F>
void RunBlock(benchmark::State& State, F&& Hash) {
  const auto& B = Block();
  for (auto _ : State) benchmark::DoNotOptimize(Hash(B.data(), B.size()));
  // Bytes per second are what the reporter in main reads as each benchmark's rate.
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * B.size()));
}

void BM_CRC32CBitwiseReference(benchmark::State& S) {
  // Every CRC benchmark starts from the same value 32768, so their results are alike and their
  // rates comparable.
  RunBlock(S, [](const std::uint8_t* P, std::size_t N) { return BytewiseCRC32C(32768, P, N); });
}
void BM_CopyReference(benchmark::State& S) {
  // Static so the buffer is allocated outside the timed loop; ClobberMemory and returning a byte
  // keep the copy from being optimised away.
  static std::vector<std::uint8_t> Out(BlockBytes);
  RunBlock(S, [](const std::uint8_t* P, std::size_t N) {
    std::memcpy(Out.data(), P, N);
    benchmark::ClobberMemory();
    return Out[N / 2];
  });
}
void BM_CRC32CTable(benchmark::State& S) {
  RunBlock(S, [](const std::uint8_t* P, std::size_t N) { return CRC32C_Table(32768, P, N); });
}
void BM_CRC32CHardware(benchmark::State& S) {
  if (!CRC32C_HardwareAvailable()) {
    S.SkipWithError("no CRC-32 instruction");
    return;
  }
  RunBlock(S, [](const std::uint8_t* P, std::size_t N) { return CRC32C_Hardware(32768, P, N); });
}
void BM_SuperFastHash(benchmark::State& S) {
  RunBlock(
      S, [](const std::uint8_t* P, std::size_t N) { return SuperFastHash(P, static_cast<std::int32_t>(N)); });
}

// Both values of a block, as the content comparison needs them: one block alone, and eight side by side.
void BM_BothHashesOneBlock(benchmark::State& S) {
  RunBlock(S, [](const std::uint8_t* P, std::size_t N) {
    // XOR merges both values into one result, so neither hash can be dropped as unused.
    return SuperFastHash(P, static_cast<std::int32_t>(N)) ^ CRC32C(32768, P, N);
  });
}
void BM_BothHashesEightBlocks(benchmark::State& S) {
  const auto& B = Block();
  const std::uint8_t* Blocks[HashLaneCount];
  // All lanes point at the same block, so the eight lanes hash identical bytes; the byte count
  // below is multiplied by HashLaneCount.
  for (auto& P : Blocks) P = B.data();
  std::uint32_t Hashes[HashLaneCount], Crcs[HashLaneCount];
  for (auto _ : S) {
    // Seeds set back each iteration to the single-block starting value.
    for (auto& C : Crcs) C = 32768;
    HashBlockLanes(Blocks, static_cast<std::int32_t>(B.size()), HashLaneCount, Hashes, Crcs);
    benchmark::DoNotOptimize(Hashes);
    benchmark::DoNotOptimize(Crcs);
  }
  S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations() * B.size() * HashLaneCount));
}

BENCHMARK(BM_CRC32CBitwiseReference);
BENCHMARK(BM_CopyReference);
BENCHMARK(BM_CRC32CTable);
BENCHMARK(BM_CRC32CHardware);
BENCHMARK(BM_SuperFastHash);
BENCHMARK(BM_BothHashesOneBlock);
BENCHMARK(BM_BothHashesEightBlocks);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRateReporter Reporter("bytes_per_second");
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  auto& R = Reporter.Rate;
  // A line is printed only when this contender and both references reported a rate.
  for (const char* Name : {"BM_CRC32CTable", "BM_CRC32CHardware", "BM_SuperFastHash", "BM_BothHashesOneBlock",
                           "BM_BothHashesEightBlocks"})
    if (R.count(Name) && R.count("BM_CRC32CBitwiseReference") && R.count("BM_CopyReference"))
      std::printf("%-20s %7.2f GB/s  (%.1f x bitwise CRC-32C, %.2f x memcpy)\n", Name, R[Name] / 1e9,
                  R[Name] / R["BM_CRC32CBitwiseReference"], R[Name] / R["BM_CopyReference"]);
  benchmark::Shutdown();
  return 0;
}
