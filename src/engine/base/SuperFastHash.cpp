// The hash one block at a time, and eight blocks side by side with their CRCs where the processor allows.
#include "engine/base/SuperFastHash.h"

#include <cstring>

#include "engine/base/CRC32.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Only x86 builds define this. Elsewhere HashBlockLanes handles every block through its serial
// loop.
#define VL_HASH_LANES_X86 1
#endif

namespace {

// One 4-byte group: its two 16-bit values are read little-endian.
inline std::uint32_t Step(std::uint32_t H, std::uint32_t Word) {
  // The low 16 bits are added and the high 16 bits are shifted left 11 and mixed in. For Word
  // 0x00020001, H gains 1 and T is 0x1000 ^ H.
  H += Word & 0xFFFF;
  const std::uint32_t T = ((Word >> 16) << 11) ^ H;
  H = (H << 16) ^ T;
  return H + (H >> 11);
}

// Bytes are assembled little-endian whatever the host order is, so the same data hashes alike on
// every processor.
inline std::uint32_t Load32(const std::uint8_t* P) {
  return static_cast<std::uint32_t>(P[0]) | static_cast<std::uint32_t>(P[1]) << 8 |
         static_cast<std::uint32_t>(P[2]) << 16 | static_cast<std::uint32_t>(P[3]) << 24;
}

inline std::uint32_t Load16(const std::uint8_t* P) {
  return static_cast<std::uint32_t>(P[0]) | static_cast<std::uint32_t>(P[1]) << 8;
}

// Sign-extends one byte: 0x80 becomes 0xFFFFFF80, while 0x7F stays 0x7F.
inline std::uint32_t Signed(std::uint8_t B) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(B)));
}

// The groups from P on, the tail and the final mixing, continuing from H.
std::uint32_t Finish(std::uint32_t H, const std::uint8_t* P, std::int32_t Rest) {
  // With Rest 7, one four-byte group is stepped, then case 3 mixes the last three bytes.
  for (; Rest >= 4; Rest -= 4, P += 4) H = Step(H, Load32(P));
  // Tail bytes are signed, as in the published reference: stored hashes depend on it.
  switch (Rest) {
    case 3:
      H += Load16(P);
      H ^= H << 16;
      H ^= Signed(P[2]) << 18;
      H += H >> 11;
      break;
    case 2:
      H += Load16(P);
      H ^= H << 11;
      H += H >> 17;
      break;
    case 1:
      H += Signed(P[0]);
      H ^= H << 10;
      H += H >> 1;
      break;
  }
  // This final avalanche runs for every length, including when no tail bytes are left.
  H ^= H << 3;
  H += H >> 5;
  H ^= H << 4;
  H += H >> 17;
  H ^= H << 25;
  H += H >> 6;
  return H;
}

#ifdef VL_HASH_LANES_X86
bool LanesAvailable() {
  // The processor is checked once, at the first call. Later calls read the stored answer.
  static const bool Available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("sse4.2");
  return Available;
}

// Does Step's arithmetic on eight independent 32-bit lanes. The per-lane shifts keep bits from
// crossing between lanes.
__attribute__((target("avx2"))) inline __m256i VectorStep(__m256i H, __m256i Word) {
  const __m256i Low = _mm256_and_si256(Word, _mm256_set1_epi32(0xFFFF));
  const __m256i High = _mm256_slli_epi32(_mm256_srli_epi32(Word, 16), 11);
  H = _mm256_add_epi32(H, Low);
  H = _mm256_xor_si256(_mm256_slli_epi32(H, 16), _mm256_xor_si256(High, H));
  return _mm256_add_epi32(H, _mm256_srli_epi32(H, 11));
}

__attribute__((target("avx2"))) inline __m256i Load256(const std::uint8_t* Q) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Q));
}

__attribute__((target("sse4.2"))) inline std::uint64_t Crc4(std::uint64_t C, const std::uint8_t* Q) {
#if defined(__x86_64__)
  std::uint64_t V[4];
  // Copying avoids reading unaligned 64-bit words through a cast pointer.
  std::memcpy(V, Q, 32);
  C = _mm_crc32_u64(C, V[0]);
  C = _mm_crc32_u64(C, V[1]);
  C = _mm_crc32_u64(C, V[2]);
  return _mm_crc32_u64(C, V[3]);
#else
  // 32-bit x86 has the instruction for four bytes at most; the value is the same.
  std::uint32_t V[8];
  std::memcpy(V, Q, 32);
  auto C32 = static_cast<std::uint32_t>(C);
  for (const std::uint32_t W : V) C32 = _mm_crc32_u32(C32, W);
  return C32;
#endif
}

// Eight blocks in the eight 32-bit lanes of one register; each 32-byte row of the blocks is turned so
// that register k holds group k of every block. The CRCs run on the same rows while they are in cache.
__attribute__((target("avx2,sse4.2"))) void Lanes8(const std::uint8_t* const* P, std::int32_t Length,
                                                   std::uint32_t* Hashes, std::uint32_t* Crcs) {
  const std::uint8_t *P0 = P[0], *P1 = P[1], *P2 = P[2], *P3 = P[3], *P4 = P[4], *P5 = P[5], *P6 = P[6],
                     *P7 = P[7];
  // Each stored CRC is inverted into the raw register value the crc32 instruction continues from.
  // The mask keeps it to 32 bits inside the 64-bit variable.
  std::uint64_t C0 = ~Crcs[0] & 0xFFFFFFFFu, C1 = ~Crcs[1] & 0xFFFFFFFFu, C2 = ~Crcs[2] & 0xFFFFFFFFu,
                C3 = ~Crcs[3] & 0xFFFFFFFFu, C4 = ~Crcs[4] & 0xFFFFFFFFu, C5 = ~Crcs[5] & 0xFFFFFFFFu,
                C6 = ~Crcs[6] & 0xFFFFFFFFu, C7 = ~Crcs[7] & 0xFFFFFFFFu;
  // Every lane starts from Length, as SuperFastHash does.
  __m256i H = _mm256_set1_epi32(Length);
  // Only whole 32-byte rows go through the lanes. Length 100 gives 3 rows (96 bytes), and the 4
  // left over are finished per block below.
  const std::int32_t Rows = Length / 32;
  std::size_t Off = 0;
  for (std::int32_t Row = 0; Row < Rows; ++Row, Off += 32) {
    const __m256i R0 = Load256(P0 + Off), R1 = Load256(P1 + Off), R2 = Load256(P2 + Off),
                  R3 = Load256(P3 + Off), R4 = Load256(P4 + Off), R5 = Load256(P5 + Off),
                  R6 = Load256(P6 + Off), R7 = Load256(P7 + Off);
    C0 = Crc4(C0, P0 + Off);
    C1 = Crc4(C1, P1 + Off);
    C2 = Crc4(C2, P2 + Off);
    C3 = Crc4(C3, P3 + Off);
    C4 = Crc4(C4, P4 + Off);
    C5 = Crc4(C5, P5 + Off);
    C6 = Crc4(C6, P6 + Off);
    C7 = Crc4(C7, P7 + Off);
    // The unpack steps transpose the rows. After them, each 128-bit half of U0..U7 holds one group
    // from four blocks: U0 holds group 0 low and group 4 high, and U3 holds group 3 low and group
    // 7 high.
    const __m256i T0 = _mm256_unpacklo_epi32(R0, R1), T1 = _mm256_unpackhi_epi32(R0, R1);
    const __m256i T2 = _mm256_unpacklo_epi32(R2, R3), T3 = _mm256_unpackhi_epi32(R2, R3);
    const __m256i T4 = _mm256_unpacklo_epi32(R4, R5), T5 = _mm256_unpackhi_epi32(R4, R5);
    const __m256i T6 = _mm256_unpacklo_epi32(R6, R7), T7 = _mm256_unpackhi_epi32(R6, R7);
    const __m256i U0 = _mm256_unpacklo_epi64(T0, T2), U1 = _mm256_unpackhi_epi64(T0, T2);
    const __m256i U2 = _mm256_unpacklo_epi64(T1, T3), U3 = _mm256_unpackhi_epi64(T1, T3);
    const __m256i U4 = _mm256_unpacklo_epi64(T4, T6), U5 = _mm256_unpackhi_epi64(T4, T6);
    const __m256i U6 = _mm256_unpacklo_epi64(T5, T7), U7 = _mm256_unpackhi_epi64(T5, T7);
    // Selector 0x20 joins the low halves, giving groups 0 to 3 of all eight blocks in order.
    H = VectorStep(H, _mm256_permute2x128_si256(U0, U4, 0x20));
    H = VectorStep(H, _mm256_permute2x128_si256(U1, U5, 0x20));
    H = VectorStep(H, _mm256_permute2x128_si256(U2, U6, 0x20));
    H = VectorStep(H, _mm256_permute2x128_si256(U3, U7, 0x20));
    // Selector 0x31 joins the high halves, giving groups 4 to 7. This keeps the serial group order
    // each lane's hash depends on.
    H = VectorStep(H, _mm256_permute2x128_si256(U0, U4, 0x31));
    H = VectorStep(H, _mm256_permute2x128_si256(U1, U5, 0x31));
    H = VectorStep(H, _mm256_permute2x128_si256(U2, U6, 0x31));
    H = VectorStep(H, _mm256_permute2x128_si256(U3, U7, 0x31));
  }
  alignas(32) std::uint32_t State[8];
  // After the store, State[I] is block I's hash state after every full row.
  _mm256_store_si256(reinterpret_cast<__m256i*>(State), H);
  const std::uint64_t C[8] = {C0, C1, C2, C3, C4, C5, C6, C7};
  // Rest is below 32: the bytes after the last whole row.
  const auto Rest = static_cast<std::int32_t>(Length - static_cast<std::int32_t>(Off));
  for (int I = 0; I < 8; ++I) {
    Hashes[I] = Finish(State[I], P[I] + Off, Rest);
    // The register value is inverted back to the stored form before the tail bytes continue the
    // CRC.
    Crcs[I] = CRC32C(~static_cast<std::uint32_t>(C[I]), P[I] + Off, static_cast<std::size_t>(Rest));
  }
}
#endif

}  // namespace

std::uint32_t SuperFastHash(const void* Data, std::int32_t Length) {
  // A null pointer or a length of 0 or less hashes to 0.
  if (Data == nullptr || Length <= 0) return 0;
  return Finish(static_cast<std::uint32_t>(Length), static_cast<const std::uint8_t*>(Data), Length);
}

void HashBlockLanes(const std::uint8_t* const* Data, std::int32_t Length, int Count, std::uint32_t* Hashes,
                    std::uint32_t* Crcs) {
  // First counts the blocks the lanes have already handled.
  int First = 0;
#ifdef VL_HASH_LANES_X86
  // A block left alone gains nothing from the lanes: the unused ones would only repeat it.
  if (Length >= 32 && LanesAvailable()) {
    // Passes run while at least two blocks remain. With Count 9, one pass of 8 leaves block 8 to
    // the loop below. With Count 11, a second pass takes 3 blocks.
    for (; Count - First >= 2; First += 8) {
      const int N = Count - First < 8 ? Count - First : 8;
      const std::uint8_t* P[8];
      std::uint32_t H[8], C[8];
      for (int I = 0; I < 8; ++I) {
        // Unused lanes repeat the group's first block, so every pointer stays readable. Their
        // results are never copied out.
        P[I] = Data[First + (I < N ? I : 0)];
        C[I] = Crcs[First + (I < N ? I : 0)];
      }
      Lanes8(P, Length, H, C);
      for (int I = 0; I < N; ++I) {
        Hashes[First + I] = H[I];
        Crcs[First + I] = C[I];
      }
    }
  }
#endif
  // Takes every block when the lanes are unavailable or Length is under 32, otherwise only a
  // single leftover block.
  for (int I = First; I < Count; ++I) {
    Hashes[I] = SuperFastHash(Data[I], Length);
    // Crcs[I] comes in as the running CRC and is continued over this block.
    Crcs[I] = CRC32C(Crcs[I], Data[I], static_cast<std::size_t>(Length));
  }
}
