// The content block hashes: known values, every CRC-32C routine against the table one at every length,
// alignment and split, and the side-by-side lanes against the single routines.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/base/CRC32.h"
#include "engine/base/SuperFastHash.h"

namespace {

// A named input and the hash it must give.
struct HashCase {
  const char* Name;
  std::vector<std::uint8_t> Bytes;
  std::uint32_t Expected;
};

// The characters of S as bytes, without a terminator.
std::vector<std::uint8_t> Ascii(const std::string& S) { return {S.begin(), S.end()}; }

// A fixed seed gives the same bytes on every run. Each byte is the low 8 bits of one draw.
std::vector<std::uint8_t> RandomBytes(std::size_t N, unsigned Seed) {
  std::mt19937 Gen(Seed);
  std::vector<std::uint8_t> V(N);
  for (auto& B : V) B = static_cast<std::uint8_t>(Gen());
  return V;
}

// Always the table routine and the dispatched CRC32C. The hardware routine is added only when the
// processor has the instruction, so every routine listed can run.
std::vector<TCRC32CFunc> Routines() {
  std::vector<TCRC32CFunc> R{CRC32C_Table, CRC32C};
  if (CRC32C_HardwareAvailable()) R.push_back(CRC32C_Hardware);
  return R;
}

}  // namespace

TEST(BlockHashSuperFast, KnownValues) {
  const HashCase Cases[] = {
      {"abc", Ascii("abc"), 0xD2BE198Au},
      {"digits", Ascii("123456789"), 0x7A93BD40u},
      {"tail byte is signed", {0x61, 0x62, 0xFF}, 0xC25F0954u},
      {"empty", {}, 0u},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(SuperFastHash(C.Bytes.data(), static_cast<std::int32_t>(C.Bytes.size())), C.Expected) << C.Name;
  // Null data or a negative length hashes to 0.
  EXPECT_EQ(SuperFastHash(nullptr, 5), 0u);
  const std::uint8_t One = 1;
  EXPECT_EQ(SuperFastHash(&One, -1), 0u);
}

TEST(BlockHashSuperFast, ReadsUnalignedDataAlike) {
  const auto Data = RandomBytes(4200, 7);
  std::vector<std::uint8_t> Shifted(Data.size() + 8);
  // Copying the data to offsets 1 to 7 makes the hash read from unaligned addresses. 4099 is 1024
  // four-byte words plus a 3-byte tail.
  for (std::size_t Offset = 1; Offset < 8; ++Offset) {
    std::memcpy(Shifted.data() + Offset, Data.data(), Data.size());
    for (std::int32_t Len : {1, 2, 3, 4, 5, 7, 4099})
      EXPECT_EQ(SuperFastHash(Shifted.data() + Offset, Len), SuperFastHash(Data.data(), Len))
          << "offset " << Offset << " length " << Len;
  }
}

TEST(BlockHashCRC32C, CheckValueFromEveryRoutineAndEverySplit) {
  const auto Digits = Ascii("123456789");
  // CRC32C dispatches to the hardware routine exactly when the processor supports it, and to the
  // table routine otherwise.
  EXPECT_TRUE(CRC32C == CRC32C_Table || CRC32C == CRC32C_Hardware);
  EXPECT_EQ(CRC32C == CRC32C_Hardware, CRC32C_HardwareAvailable());
  for (auto Crc : Routines()) {
    // 0xE3069283 is the standard CRC-32C check value of "123456789".
    EXPECT_EQ(Crc(0, Digits.data(), Digits.size()), 0xE3069283u);
    // The value of the first Split bytes, used as the start for the rest, must give the whole
    // value at every split from 0 to 9. That is what makes chaining blocks possible.
    for (std::size_t Split = 0; Split <= Digits.size(); ++Split) {
      const std::uint32_t First = Crc(0, Digits.data(), Split);
      EXPECT_EQ(Crc(First, Digits.data() + Split, Digits.size() - Split), 0xE3069283u) << "split " << Split;
    }
  }
}

TEST(BlockHashCRC32C, EmptyInputLeavesTheValue) {
  const std::uint8_t Byte = 0x42;
  for (auto Crc : Routines()) {
    // Null data or zero length returns the start value unchanged.
    EXPECT_EQ(Crc(0x12345678u, nullptr, 10), 0x12345678u);
    EXPECT_EQ(Crc(0x12345678u, &Byte, 0), 0x12345678u);
  }
}

TEST(BlockHashCRC32C, RoutinesAgreeAtEveryLengthAndAlignment) {
  if (!CRC32C_HardwareAvailable()) GTEST_SKIP() << "no CRC-32 instruction on this processor";
  const auto Data = RandomBytes(70000, 3);
  for (std::size_t Align = 0; Align < 8; ++Align) {
    // Lengths 0 to 64 at every alignment from 0 to 7 reach each path the hardware routine might
    // take for short heads and tails.
    for (std::size_t Len = 0; Len <= 64; ++Len)
      ASSERT_EQ(CRC32C_Table(32768, Data.data() + Align, Len),
                CRC32C_Hardware(32768, Data.data() + Align, Len))
          << "align " << Align << " length " << Len;
    for (std::size_t Len : {127u, 1000u, 4099u, 65536u + 5})
      ASSERT_EQ(CRC32C_Table(7, Data.data() + Align, Len), CRC32C_Hardware(7, Data.data() + Align, Len))
          << "align " << Align << " length " << Len;
  }
}

TEST(BlockHashCRC32C, ChainedBlocksEqualOneRun) {
  // The content hashes chain a 32 KB block and 1 MB blocks: the last value covers the whole file.
  const auto Data = RandomBytes(32768 + 2 * 1048576 + 1234, 11);
  for (auto Crc : Routines()) {
    std::uint32_t Chained = Crc(32768, Data.data(), 32768);
    for (std::size_t Pos = 32768; Pos < Data.size(); Pos += 1048576)
      Chained = Crc(Chained, Data.data() + Pos, std::min<std::size_t>(1048576, Data.size() - Pos));
    EXPECT_EQ(Chained, Crc(32768, Data.data(), Data.size()));
  }
}

// The side-by-side routine must give each block exactly the values of the two single routines, for
// every count of blocks, every length (row-sized and not) and blocks that start anywhere.
TEST(BlockHashLanes, AgreesWithTheSingleRoutines) {
  const auto Data = RandomBytes(4 * 4096 + 64, 5);
  std::vector<std::int32_t> Lengths;
  for (std::int32_t Len = 0; Len <= 100; ++Len) Lengths.push_back(Len);
  for (std::int32_t Len : {127, 128, 129, 1023, 4096}) Lengths.push_back(Len);
  // Counts go up to three past HashLaneCount, so runs that do not fill a whole set of lanes are
  // checked too.
  for (int Count = 1; Count <= HashLaneCount + 3; ++Count)
    for (std::int32_t Len : Lengths) {
      const std::uint8_t* Blocks[HashLaneCount + 3];
      std::uint32_t Hashes[HashLaneCount + 3], Crcs[HashLaneCount + 3];
      for (int I = 0; I < Count; ++I) {
        // Starts differ by block and by length. For block 2 of length 5: (2474 + 5) % 16448 =
        // 2479.
        Blocks[I] = Data.data() + (I * 1237 + Len) % (Data.size() - 4096);
        // Each block gets its own start value, so a mix-up between lanes would show.
        Crcs[I] = 32768u + static_cast<std::uint32_t>(I);
      }
      // Hashes are written out, and each Crcs entry is chained in place from its start value.
      HashBlockLanes(Blocks, Len, Count, Hashes, Crcs);
      for (int I = 0; I < Count; ++I) {
        ASSERT_EQ(Hashes[I], SuperFastHash(Blocks[I], Len))
            << "count " << Count << " length " << Len << " block " << I;
        ASSERT_EQ(Crcs[I], CRC32C_Table(32768u + static_cast<std::uint32_t>(I), Blocks[I],
                                        static_cast<std::size_t>(Len)))
            << "count " << Count << " length " << Len << " block " << I;
      }
    }
}
