#pragma once
// The preview's one stream and what the player's buttons do to it, without the buttons: positions
// are the samples the device has played, converted by the audio library.
#include <cstdint>
#include <memory>
#include <string>

#include "ui/player/PreviewAudio.h"

class TPreviewPlayer {
 public:
  explicit TPreviewPlayer(std::unique_ptr<TPreviewAudio> Audio = std::make_unique<TPreviewAudio>());
  ~TPreviewPlayer();
  TPreviewPlayer(const TPreviewPlayer&) = delete;
  TPreviewPlayer& operator=(const TPreviewPlayer&) = delete;

  enum class TStart { Playing, CannotOpen, CannotPlay };
  // Replaces the stream by one of FileName at the volume of bar position Volume and plays it from the
  // start, or with Continue from where the old stream was when that lies inside the new file. On
  // failure no stream is left.
  TStart Play(const std::string& FileName, bool Continue, int Volume);
  // Stops and frees the stream.
  void Release();
  enum class TToggle { None, Paused, Resumed };
  TToggle PauseOrResume();
  // 5 seconds back (not before the start) or forward (nothing within the last 5 seconds); only on
  // a stream that is not stopped.
  void Back();
  void Forward();
  void SeekSeconds(int Seconds);
  // Bar position 0 (loudest) .. 100. A paused stream takes the new volume at once, so it resumes
  // with it.
  void SetVolume(int Volume);

  AudioHandle Stream() const { return FStream; }
  // The stream's activity (stopped when there is none).
  std::uint32_t State() const;
  // A stream that plays, is paused or stalled.
  bool Active() const { return State() != AUDIO_ACTIVE_STOPPED; }
  // Length truncated, position rounded (halves to even), in whole seconds.
  int TotalSeconds() const;
  int PositionSeconds() const;
  double Position() const;
  std::string FileName() const;
  TPreviewAudio& Audio() { return *FAudio; }

  // The stream's volume for a bar position: 1.0 at 0, 0.0 at 100.
  static float Gain(int Volume);
  // Minutes and seconds, "1:05".
  static std::string TimeText(int Seconds);

 private:
  std::unique_ptr<TPreviewAudio> FAudio;
  AudioHandle FStream = 0;
};
