#pragma once
// The audio-library calls the preview makes, one virtual each: the real library by default; a test
// puts its own clock under the positions while the stream still plays on the device.
#include <cstdint>
#include <string>

#include "platform/audio/AudioLib.h"

class TPreviewAudio {
 public:
  virtual ~TPreviewAudio() = default;
  // A stream to play (floating-point samples); 0 when the file cannot be opened.
  virtual AudioHandle Open(const std::string& FileName);
  virtual void Free(AudioHandle Stream);
  virtual bool Play(AudioHandle Stream, bool Restart);
  virtual bool Pause(AudioHandle Stream);
  virtual bool Stop(AudioHandle Stream);
  virtual std::uint32_t IsActive(AudioHandle Stream);
  // Byte positions of the stream's output format.
  virtual std::uint64_t GetPosition(AudioHandle Stream);
  virtual bool SetPosition(AudioHandle Stream, std::uint64_t Bytes);
  virtual std::uint64_t GetLength(AudioHandle Stream);
  virtual double Bytes2Seconds(AudioHandle Stream, std::uint64_t Bytes);
  virtual std::uint64_t Seconds2Bytes(AudioHandle Stream, double Seconds);
  virtual bool SetVolume(AudioHandle Stream, float Volume);
  // The name the stream was opened with.
  virtual std::string FileName(AudioHandle Stream);
};
