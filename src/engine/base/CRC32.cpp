// The CRC-32C table routine, the processor's CRC instruction when it has one, and the choice between them.
#include "engine/base/CRC32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <nmmintrin.h>
// Marks x86 builds, where the SSE4.2 CRC instruction path is compiled in.
#define VL_CRC32C_X86 1
#endif

namespace {

using TCRCTables = std::array<std::array<std::uint32_t, 256>, 8>;

// T[0] steps one byte through the reflected polynomial; each T[K] extends T[K-1] by one more zero
// byte, which lets the 8-byte loop below fold eight bytes per step.
constexpr TCRCTables MakeTables() {
  TCRCTables T{};
  for (std::uint32_t I = 0; I < 256; ++I) {
    std::uint32_t C = I;
    for (int K = 0; K < 8; ++K) C = (C & 1) ? (C >> 1) ^ 0x82F63B78u : C >> 1;
    T[0][I] = C;
  }
  for (int K = 1; K < 8; ++K)
    for (std::uint32_t I = 0; I < 256; ++I) T[K][I] = (T[K - 1][I] >> 8) ^ T[0][T[K - 1][I] & 0xFF];
  return T;
}

// Built by the compiler, so the table routine is usable before any initialiser has run.
constexpr TCRCTables Tables = MakeTables();

inline std::uint32_t ByteStep(std::uint32_t C, std::uint8_t B) {
  return (C >> 8) ^ Tables[0][(C ^ B) & 0xFF];
}

#ifdef VL_CRC32C_X86
__attribute__((target("sse4.2"))) std::uint32_t HardwareRun(std::uint32_t C, const std::uint8_t* P,
                                                            std::size_t N) {
  // Single bytes until P is 8-aligned, so the wide loads that follow are aligned.
  while (N > 0 && (reinterpret_cast<std::uintptr_t>(P) & 7) != 0) {
    C = _mm_crc32_u8(C, *P++);
    --N;
  }
#if defined(__x86_64__)
  // The 64-bit instruction takes and returns the CRC in a 64-bit register; only its low 32 bits
  // are meaningful.
  std::uint64_t C64 = C;
  for (; N >= 8; N -= 8, P += 8) {
    std::uint64_t V;
    std::memcpy(&V, P, 8);
    C64 = _mm_crc32_u64(C64, V);
  }
  C = static_cast<std::uint32_t>(C64);
#else
  for (; N >= 8; N -= 8, P += 8) {
    std::uint32_t V[2];
    std::memcpy(V, P, 8);
    C = _mm_crc32_u32(_mm_crc32_u32(C, V[0]), V[1]);
  }
#endif
  if (N >= 4) {
    std::uint32_t V;
    std::memcpy(&V, P, 4);
    C = _mm_crc32_u32(C, V);
    P += 4;
    N -= 4;
  }
  if (N >= 2) {
    std::uint16_t V;
    std::memcpy(&V, P, 2);
    C = _mm_crc32_u16(C, V);
    P += 2;
    N -= 2;
  }
  if (N >= 1) C = _mm_crc32_u8(C, *P);
  return C;
}
#endif

}  // namespace

std::uint32_t CRC32C_Table(std::uint32_t Crc, const void* Data, std::size_t Length) {
  if (Data == nullptr || Length == 0) return Crc;
  const auto* P = static_cast<const std::uint8_t*>(Data);
  std::uint32_t C = ~Crc;
  // Slicing is used only for more than 8 bytes; aligning consumes at most 7, so at least 2 bytes
  // remain.
  if (Length > 8) {
    while ((reinterpret_cast<std::uintptr_t>(P) & 7) != 0) {
      C = ByteStep(C, *P++);
      --Length;
    }
    for (; Length >= 8; Length -= 8, P += 8) {
      std::uint32_t Lo, Hi;
      std::memcpy(&Lo, P, 4);
      std::memcpy(&Hi, P + 4, 4);
      // The running CRC is folded into the first four bytes, and Tables[7] handles the byte
      // farthest from the end of the group.
      Lo ^= C;
      C = Tables[7][Lo & 0xFF] ^ Tables[6][(Lo >> 8) & 0xFF] ^ Tables[5][(Lo >> 16) & 0xFF] ^
          Tables[4][Lo >> 24] ^ Tables[3][Hi & 0xFF] ^ Tables[2][(Hi >> 8) & 0xFF] ^
          Tables[1][(Hi >> 16) & 0xFF] ^ Tables[0][Hi >> 24];
    }
  }
  for (; Length > 0; --Length) C = ByteStep(C, *P++);
  return ~C;
}

bool CRC32C_HardwareAvailable() {
#ifdef VL_CRC32C_X86
  return __builtin_cpu_supports("sse4.2");
#else
  return false;
#endif
}

std::uint32_t CRC32C_Hardware(std::uint32_t Crc, const void* Data, std::size_t Length) {
  if (Data == nullptr || Length == 0) return Crc;
#ifdef VL_CRC32C_X86
  // HardwareRun works on the raw register, so the inversions are done here to match the table
  // routine.
  return ~HardwareRun(~Crc, static_cast<const std::uint8_t*>(Data), Length);
#else
  return CRC32C_Table(Crc, Data, Length);
#endif
}

// Starts on the table routine, which works before InitCRC32C has run.
TCRC32CFunc CRC32C = CRC32C_Table;

void InitCRC32C() {
#ifdef VL_CRC32C_X86
  // Prepares the processor feature data that __builtin_cpu_supports reads, since this can run
  // during static initialisation.
  __builtin_cpu_init();
#endif
  CRC32C = CRC32C_HardwareAvailable() ? CRC32C_Hardware : CRC32C_Table;
}

namespace {
const bool CRC32CChosen = (InitCRC32C(), true);
}
