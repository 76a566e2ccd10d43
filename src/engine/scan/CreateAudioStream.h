#pragma once
// The one place where an audio file is opened: the decoder family is chosen by the extension.
#include <cstdint>
#include <string>

#include "platform/audio/AudioLib.h"

// Create-file entries by family, so that a test can stand in for the library.
struct TAudioOpeners {
  AudioCreateFileFn Core, Flac, Wma, Wv, Mpc, Aac, Mp4, Ac3, Alac, Ape, Tta;
};

// The library's own entries.
const TAudioOpeners& DefaultAudioOpeners();

// 0 when the extension is unknown (without any library call), the file cannot be opened or no
// decoder of the family accepts it; the library's error code tells why.
AudioHandle CreateAudioStream(const std::string& FileName, std::uint32_t Flags);
AudioHandle CreateAudioStream(const std::string& FileName, std::uint32_t Flags, const TAudioOpeners& Openers);
