/*
 * Hashes a byte range in 4-byte groups of two 16-bit halves, mixes in the 1 to 3 tail bytes, then
 * runs a fixed sequence of shift-and-add steps on the 32-bit state.
 */
#include "engine/SuperFastHash.h"

#include <cstring>

namespace {

// memcpy reads the two bytes at any alignment, in the machine's byte order.
inline std::uint32_t Get16(const std::uint8_t* P) {
  std::uint16_t V;
  std::memcpy(&V, P, 2);
  return V;
}

}  // namespace

std::uint32_t SuperFastHash(const void* Data, std::int32_t Length) {
  if (Data == nullptr || Length <= 0) return 0;
  const auto* P = static_cast<const std::uint8_t*>(Data);
  // The length is the starting state, so no separate seed is taken.
  std::uint32_t H = static_cast<std::uint32_t>(Length);
  for (std::int32_t Groups = Length >> 2; Groups > 0; --Groups, P += 4) {
    H += Get16(P);
    const std::uint32_t T = (Get16(P + 2) << 11) ^ H;
    H = (H << 16) ^ T;
    H += H >> 11;
  }
  // Tail bytes are signed, as in the published reference: stored hashes depend on it.
  switch (Length & 3) {
    case 3:
      H += Get16(P);
      H ^= H << 16;
      H ^= static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(P[2]))) << 18;
      H += H >> 11;
      break;
    case 2:
      H += Get16(P);
      H ^= H << 11;
      H += H >> 17;
      break;
    case 1:
      H += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(P[0])));
      H ^= H << 10;
      H += H >> 1;
      break;
  }
  // These final mixing steps run for every length above 0, whatever the tail was.
  H ^= H << 3;
  H += H >> 5;
  H ^= H << 4;
  H += H >> 17;
  H ^= H << 25;
  H += H >> 6;
  return H;
}
