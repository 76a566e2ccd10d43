#pragma once
#include <cstdint>

// The published SuperFastHash, started from Length (no seed), tail bytes taken as signed.
// 0 when Data is null or Length <= 0.
std::uint32_t SuperFastHash(const void* Data, std::int32_t Length);
