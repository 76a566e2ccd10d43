// The preview's calls passed to the real audio library.
#include "ui/player/PreviewAudio.h"

#include "engine/scan/CreateAudioStream.h"

// Opens by Unicode name with floating-point samples; the handle comes straight from
// CreateAudioStream, and the caller frees it through Free.
AudioHandle TPreviewAudio::Open(const std::string& FileName) {
  return CreateAudioStream(FileName, AUDIO_UNICODE | AUDIO_SAMPLE_FLOAT);
}

void TPreviewAudio::Free(AudioHandle Stream) { AudioStreamFree(Stream); }

bool TPreviewAudio::Play(AudioHandle Stream, bool Restart) { return AudioChannelPlay(Stream, Restart); }

bool TPreviewAudio::Pause(AudioHandle Stream) { return AudioChannelPause(Stream); }

bool TPreviewAudio::Stop(AudioHandle Stream) { return AudioChannelStop(Stream); }

std::uint32_t TPreviewAudio::IsActive(AudioHandle Stream) { return AudioChannelIsActive(Stream); }

// Positions and lengths are counted in bytes; Bytes2Seconds turns them into seconds for display.
std::uint64_t TPreviewAudio::GetPosition(AudioHandle Stream) {
  return AudioChannelGetPosition(Stream, AUDIO_POS_BYTE);
}

bool TPreviewAudio::SetPosition(AudioHandle Stream, std::uint64_t Bytes) {
  return AudioChannelSetPosition(Stream, Bytes, AUDIO_POS_BYTE);
}

std::uint64_t TPreviewAudio::GetLength(AudioHandle Stream) {
  return AudioChannelGetLength(Stream, AUDIO_POS_BYTE);
}

// The result follows the stream's own output format, so the same byte count gives different times
// on different streams.
double TPreviewAudio::Bytes2Seconds(AudioHandle Stream, std::uint64_t Bytes) {
  return AudioChannelBytes2Seconds(Stream, Bytes);
}

std::uint64_t TPreviewAudio::Seconds2Bytes(AudioHandle Stream, double Seconds) {
  return AudioChannelSeconds2Bytes(Stream, Seconds);
}

bool TPreviewAudio::SetVolume(AudioHandle Stream, float Volume) {
  return AudioChannelSetAttribute(Stream, AUDIO_ATTRIB_VOL, Volume);
}

// Gives an empty name when the stream's info cannot be read, so a comparison with a real path then
// fails.
std::string TPreviewAudio::FileName(AudioHandle Stream) {
  AudioChannelInfo info;
  return AudioChannelGetInfo(Stream, &info) ? info.filename : std::string();
}
