#pragma once
// What a handle stands for: a file stream or a decoding mixer, and its playback state.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/AudioConverter.h"
#include "platform/audio/AudioDecoder.h"

struct AudioChannel {
  std::mutex Lock;  // taken after the output's lock when both are needed
  std::uint32_t Flags = 0;
  std::string FileName;

  // A file stream owns its decoder; a mixer reads its source's decoder.
  std::unique_ptr<AudioDecoder> Decoder;
  std::shared_ptr<AudioChannel> Source;
  bool IsMixer = false;

  AudioFormat Format;                      // the stream's output format: the unit of lengths and positions
  std::unique_ptr<AudioConverter> Reader;  // decode-only reads, or the playback feed
  std::int64_t Position = 0;               // frames of `Format` handed out (decode-only)
  bool Ended = false;

  // Playback: frames of `Format` at the last start or seek, plus device frames played since.
  std::atomic<std::uint32_t> State{0};
  float Volume = 1.0f;
  std::int64_t PlayStart = 0;
  std::int64_t DeviceFrames = 0;
};

// Opens the output device at the first playback and adds the channel to what it plays.
int AudioOutputStart(const std::shared_ptr<AudioChannel>& channel);
// Takes the channel out of what the device plays (freeing it).
void AudioOutputRemove(const AudioChannel* channel);
// Device sample rate and channels for the playback feed; 0 before the device is open.
AudioFormat AudioOutputFormat();
// Opens the sound system for device -1 or n > 0; AUDIO_OK or an error.
int AudioOutputInit(int device, std::uint32_t freq);
// Closes the device and the sound system.
void AudioOutputFree();
