// Play, pause, seek and volume on the preview's stream, and its position and length in seconds.
#include "ui/player/PreviewPlayer.h"

#include <algorithm>
#include <cmath>

TPreviewPlayer::TPreviewPlayer(std::unique_ptr<TPreviewAudio> Audio) : FAudio(std::move(Audio)) {}

TPreviewPlayer::~TPreviewPlayer() { Release(); }

float TPreviewPlayer::Gain(int Volume) {
  // Inverts the bar so that the top is loudest, after clamping to 0..100: Volume 30 gives
  // (100-30)/100 = 0.7, and -5 is clamped to 0, giving 1.0.
  return static_cast<float>(100 - std::clamp(Volume, 0, 100)) / 100.0f;
}

std::string TPreviewPlayer::TimeText(int Seconds) {
  const int s = std::max(Seconds, 0);
  // Seconds below 10 get a leading zero, so 65 gives "1:05" and 9 gives "0:09"; a negative count
  // shows as "0:00".
  return std::to_string(s / 60) + (s % 60 <= 9 ? ":0" : ":") + std::to_string(s % 60);
}

void TPreviewPlayer::Release() {
  if (!FStream) return;
  // Only a stream that is not stopped is stopped first; every stream is freed, and the zero handle
  // marks that none is left.
  if (Active()) FAudio->Stop(FStream);
  FAudio->Free(FStream);
  FStream = 0;
}

TPreviewPlayer::TStart TPreviewPlayer::Play(const std::string& FileName, bool Continue, int Volume) {
  // The old position is read before Release frees the old stream, because Position returns 0 once
  // there is no stream.
  const double resume = Continue && FStream ? Position() : 0.0;
  Release();
  const AudioHandle stream = FAudio->Open(FileName);
  // Release has already run, so on this failure the page is left with no stream at all.
  if (!stream) return TStart::CannotOpen;
  FAudio->SetVolume(stream, Gain(Volume));
  if (!FAudio->Play(stream, true)) {
    // The opened stream is freed because it never becomes FStream, which stays 0.
    FAudio->Free(stream);
    return TStart::CannotPlay;
  }
  FStream = stream;
  const std::uint64_t length = FAudio->GetLength(stream);
  // Resumes only inside the new file: with the old stream at 75 s and a new file of 60 s, the new
  // one plays from the start.
  if (resume > 0 && length != AUDIO_LENGTH_ERROR && resume < FAudio->Bytes2Seconds(stream, length))
    FAudio->SetPosition(stream, FAudio->Seconds2Bytes(stream, resume));
  return TStart::Playing;
}

TPreviewPlayer::TToggle TPreviewPlayer::PauseOrResume() {
  if (!FStream) return TToggle::None;
  // Every other state (paused, stalled or ended) goes to Play with false, unlike the true used
  // when Play starts a file.
  if (State() == AUDIO_ACTIVE_PLAYING) {
    FAudio->Pause(FStream);
    return TToggle::Paused;
  }
  FAudio->Play(FStream, false);
  return TToggle::Resumed;
}

void TPreviewPlayer::Back() {
  if (!Active()) return;
  const std::uint64_t position = FAudio->GetPosition(FStream);
  const std::uint64_t step = FAudio->Seconds2Bytes(FStream, 5.0);
  if (position == AUDIO_LENGTH_ERROR || step == AUDIO_LENGTH_ERROR) return;
  // The positions are unsigned, so the result is clamped rather than subtracted: at 3 s, going 5 s
  // back lands on 0.
  FAudio->SetPosition(FStream, position > step ? position - step : 0);
}

void TPreviewPlayer::Forward() {
  if (!Active()) return;
  const std::uint64_t position = FAudio->GetPosition(FStream);
  const std::uint64_t step = FAudio->Seconds2Bytes(FStream, 5.0);
  if (position == AUDIO_LENGTH_ERROR || step == AUDIO_LENGTH_ERROR) return;
  // A stream of unknown length can always go forward; its end stops it.
  if (position + step < FAudio->GetLength(FStream)) FAudio->SetPosition(FStream, position + step);
}

void TPreviewPlayer::SeekSeconds(int Seconds) {
  // A negative number of seconds seeks to the start.
  if (FStream) FAudio->SetPosition(FStream, FAudio->Seconds2Bytes(FStream, std::max(Seconds, 0)));
}

void TPreviewPlayer::SetVolume(int Volume) {
  const std::uint32_t state = State();
  // A stopped stream is left at its old gain; the next Play sets the gain again from Volume.
  if (state == AUDIO_ACTIVE_PLAYING || state == AUDIO_ACTIVE_PAUSED) FAudio->SetVolume(FStream, Gain(Volume));
}

std::uint32_t TPreviewPlayer::State() const {
  return FStream ? FAudio->IsActive(FStream) : AUDIO_ACTIVE_STOPPED;
}

double TPreviewPlayer::Position() const {
  if (!FStream) return 0.0;
  const std::uint64_t position = FAudio->GetPosition(FStream);
  // A position error reads as 0 s rather than as a huge byte count.
  return position == AUDIO_LENGTH_ERROR ? 0.0 : std::max(FAudio->Bytes2Seconds(FStream, position), 0.0);
}

// Under the default rounding mode, nearbyint rounds halves to even, so 2.5 s shows as 2.
int TPreviewPlayer::PositionSeconds() const { return static_cast<int>(std::nearbyint(Position())); }

int TPreviewPlayer::TotalSeconds() const {
  if (!FStream) return 0;
  const std::uint64_t length = FAudio->GetLength(FStream);
  if (length == AUDIO_LENGTH_ERROR) return 0;
  // Truncates the length, so 59.9 s gives 59.
  return static_cast<int>(std::max(FAudio->Bytes2Seconds(FStream, length), 0.0));
}

std::string TPreviewPlayer::FileName() const { return FStream ? FAudio->FileName(FStream) : std::string(); }
