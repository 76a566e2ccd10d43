#pragma once
// The first-block hash that, with the CRC, tells identical files apart before a full comparison.
#include <cstdint>

// The published SuperFastHash, started from Length (no seed), tail bytes taken as signed.
// 0 when Data is null or Length <= 0.
std::uint32_t SuperFastHash(const void* Data, std::int32_t Length);

// Both values of up to HashLaneCount blocks of one Length at once: Hashes[i] := SuperFastHash(Data[i],
// Length) and Crcs[i] := CRC32C(Crcs[i], Data[i], Length). The hash is serial within a block, so
// several blocks side by side keep the processor busy where one alone waits on its own result.
constexpr int HashLaneCount = 8;
void HashBlockLanes(const std::uint8_t* const* Data, std::int32_t Length, int Count, std::uint32_t* Hashes,
                    std::uint32_t* Crcs);
