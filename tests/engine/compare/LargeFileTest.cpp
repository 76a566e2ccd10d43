// Files past 2 GB in every build: their size and their content blocks are read at 64-bit offsets,
// never at offsets cut to the width of a 32-bit word.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/MemPools.h"
#include "engine/base/SuperFastHash.h"
#include "engine/results/DImage.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Sparse, so only the marked pages take disk space.
void WriteAt(const fs::path& Path, std::int64_t Offset, const std::string& Bytes) {
  std::fstream Out(Path, std::ios::in | std::ios::out | std::ios::binary);
  Out.seekp(static_cast<std::streamoff>(Offset));
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  ASSERT_TRUE(Out.flush()) << Path;
}

std::int64_t BlockIndexOf(std::int64_t Offset) {
  return Offset < FirstBlockSize ? 0 : 1 + (Offset - FirstBlockSize) / BlockSize;
}

}  // namespace

TEST(LargeFiles, BlocksPastTwoGigabytesHashWhatLiesThere) {
  const fs::path Path = vltest::MakeTempDir("large") / "large.wav";
  const std::int64_t Size = (std::int64_t{1} << 31) + 3 * BlockSize;
  std::ofstream(Path, std::ios::binary).close();
  fs::resize_file(Path, static_cast<std::uintmax_t>(Size));
  // One mark across the 2 GB line, one in the last bytes of the file.
  const std::int64_t Across = (std::int64_t{1} << 31) - 3;
  const std::string Mark = "marked!";
  WriteAt(Path, Across, Mark);
  WriteAt(Path, Size - static_cast<std::int64_t>(Mark.size()), Mark);

  TDImage Image(Path.parent_path().string(), Path.filename().string(), Size, {}, {}, {});
  TByteArrayPool Pool(1, static_cast<std::size_t>(BlockSize));
  const std::int64_t Last = BlockIndexOf(Size - 1);
  // Values that exist are not computed again: only the blocks from the marked one on are read.
  Image.BlockHashes.assign(static_cast<std::size_t>(BlockIndexOf(Across)), 0);
  Image.BlockCRCs.assign(Image.BlockHashes.size(), 0);
  ASSERT_EQ(Image.HashBlocks(Pool, Last), TBlockResult::Ready);
  EXPECT_EQ(Image.HashBlocks(Pool, Last + 1), TBlockResult::PastEnd);

  // The same bytes laid out in memory: zeros with the marks where the file holds them.
  struct {
    std::int64_t Block;
    std::int64_t MarkAt;
  } const Cases[] = {{BlockIndexOf(Across), Across}, {Last, Size - static_cast<std::int64_t>(Mark.size())}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Block);
    const std::int64_t Offset = BlockOffset(C.Block);
    const std::int64_t Length = std::min(BlockLength(C.Block), Size - Offset);
    std::vector<std::uint8_t> Expected(static_cast<std::size_t>(Length));
    for (std::size_t i = 0; i < Mark.size(); ++i) {
      const std::int64_t At = C.MarkAt + static_cast<std::int64_t>(i) - Offset;
      if (At >= 0 && At < Length) Expected[static_cast<std::size_t>(At)] = static_cast<std::uint8_t>(Mark[i]);
    }
    ASSERT_LT(static_cast<std::size_t>(C.Block), Image.BlockHashes.size());
    EXPECT_EQ(Image.BlockHashes[static_cast<std::size_t>(C.Block)],
              SuperFastHash(Expected.data(), static_cast<std::int32_t>(Length)));
  }
}
