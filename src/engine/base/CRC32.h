#pragma once
// CRC-32C (reflected polynomial 0x82F63B78), inverted on entry and on exit, so that a call started
// from the result of another continues it. Crc comes back unchanged for null Data or Length 0.
#include <cstddef>
#include <cstdint>

using TCRC32CFunc = std::uint32_t (*)(std::uint32_t Crc, const void* Data, std::size_t Length);

// The processor's CRC-32 instruction when it has SSE4.2, else the table routine; set before main.
extern TCRC32CFunc CRC32C;

std::uint32_t CRC32C_Table(std::uint32_t Crc, const void* Data, std::size_t Length);
// Only valid where CRC32C_HardwareAvailable() is true.
std::uint32_t CRC32C_Hardware(std::uint32_t Crc, const void* Data, std::size_t Length);
bool CRC32C_HardwareAvailable();
// Chooses the routine; runs on its own at start, harmless to call again.
void InitCRC32C();
