#pragma once
// Packing of the fingerprinter's output, shared by the analysis and the unpacking.
#include <cstdint>

struct TFingerprintRecord;

// Byte j of a frame holds bands 4j+1 .. 4j+4, the first in the top two bits. Fits are 0..3.
void PackFrameFits(const std::int32_t (&Fits)[16], std::uint8_t* FrameBytes);
// Four 6-bit values per three bytes, most significant first; Values holds 88 values 0..63.
void PackDominantBands(const std::int32_t (&Values)[88], std::uint8_t (&DomBytes)[66]);
