// Playback through one SDL output device, opened at the first playback; the device's callback
// decodes and mixes every playing stream.
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/audio/AudioChannel.h"
#include "platform/audio/AudioLib.h"

namespace {

// Shared state of the one output device and its playing list. Lock order is DeviceLock, then Lock,
// then a channel's Lock: OpenDevice and AudioOutputFree take DeviceLock first, and Callback and
// AudioOutputStart take Lock before a channel's lock.
struct Output {
  std::mutex Lock;  // the playing list; taken before a channel's lock
  bool SdlReady = false;
  int Device = 0;  // as given to AudioInit
  std::uint32_t Freq = 44100;
  std::mutex DeviceLock;  // opening and closing the device
  SDL_AudioDeviceID Id = 0;
  // Callback reads Format without a lock. OpenDevice sets it before unpausing the device, and
  // AudioOutputFree resets it only after the device is closed.
  AudioFormat Format;  // written only while the device is closed
  // Read under a channel's lock, so not under `Lock`.
  std::atomic<int> Rate{0};
  std::atomic<int> Channels{0};
  std::vector<std::shared_ptr<AudioChannel>> Playing;
  // Holds one channel's converted samples; only the callback uses it, and it is reused for every
  // channel and every call.
  std::vector<float> Scratch;
};

Output g_out;

// Runs on the device thread with the channel's lock held and adds the channel's next frames,
// scaled by Volume, into out. The converter to the device format is built at the first mix. A
// negative read counts as zero samples. For example, 2048 stereo frames request 4096 floats (16384
// bytes); a read of 8000 bytes gives n = 2000, adds 1000 DeviceFrames, and stops the channel
// because it fell short.
void MixChannel(AudioChannel& ch, float* out, int frames) {
  if (ch.State.load() != AUDIO_ACTIVE_PLAYING) return;
  if (!ch.Reader) ch.Reader = std::make_unique<AudioConverter>(*ch.Decoder, g_out.Format);
  const std::size_t samples = static_cast<std::size_t>(frames) * g_out.Format.Channels;
  g_out.Scratch.resize(samples);
  ch.Decoder->BeginCall();
  const std::int64_t got =
      ch.Reader->Read(reinterpret_cast<std::uint8_t*>(g_out.Scratch.data()), samples * sizeof(float));
  const std::size_t n = got > 0 ? static_cast<std::size_t>(got) / sizeof(float) : 0;
  for (std::size_t i = 0; i < n; ++i) out[i] += g_out.Scratch[i] * ch.Volume;
  ch.DeviceFrames += static_cast<std::int64_t>(n) / g_out.Format.Channels;
  if (n < samples) {
    // The end of the file, or a decoding error: either way this playback is over.
    ch.Ended = true;
    ch.State = AUDIO_ACTIVE_STOPPED;
  }
}

// len is in bytes of interleaved floats; 16384 bytes with 2 channels give 4096 floats, or 2048
// frames. The buffer is zeroed first because MixChannel only adds to it. Lock is held for the
// whole mix, so the playing list cannot change in the middle of a mix.
void SDLCALL Callback(void*, Uint8* stream, int len) {
  auto* out = reinterpret_cast<float*>(stream);
  const int frames = len / static_cast<int>(sizeof(float)) / g_out.Format.Channels;
  std::fill(out, out + static_cast<std::size_t>(len) / sizeof(float), 0.0f);
  std::lock_guard<std::mutex> guard(g_out.Lock);
  for (auto& ch : g_out.Playing) {
    std::lock_guard<std::mutex> chGuard(ch->Lock);
    MixChannel(*ch, out, frames);
  }
}

// Returns AUDIO_OK at once when the device is already open. Device and rate are copied under Lock
// so that Lock is not held during the SDL calls.
int OpenDevice() {
  std::lock_guard<std::mutex> deviceGuard(g_out.DeviceLock);
  if (g_out.Id != 0) return AUDIO_OK;
  int device;
  std::uint32_t freq;
  {
    std::lock_guard<std::mutex> guard(g_out.Lock);
    if (!g_out.SdlReady) return AUDIO_ERROR_DRIVER;
    device = g_out.Device;
    freq = g_out.Freq;
  }
  const char* name = nullptr;
  // A positive device is a 1-based playback device number; otherwise name stays null, which SDL
  // takes as the default device.
  if (device > 0) {
    name = SDL_GetAudioDeviceName(device - 1, 0);
    if (!name) return AUDIO_ERROR_DEVICE;
  }
  SDL_AudioSpec want{};
  want.freq = freq ? static_cast<int>(freq) : 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 2048;
  want.callback = Callback;
  SDL_AudioSpec have{};
  // SDL may change the rate and the channel count, so the values in have, not those in want,
  // become the mixing format; the sample format stays float.
  g_out.Id = SDL_OpenAudioDevice(name, 0, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (g_out.Id == 0) return AUDIO_ERROR_START;
  // The callback does not run before the device is unpaused.
  g_out.Format = AudioFormat{have.freq, have.channels, AV_SAMPLE_FMT_FLT};
  g_out.Rate = have.freq;
  g_out.Channels = have.channels;
  SDL_PauseAudioDevice(g_out.Id, 0);
  return AUDIO_OK;
}

}  // namespace

// Initialises SDL audio once and records the device and rate for OpenDevice; no device is opened
// here. A zero freq keeps the previous rate.
int AudioOutputInit(int device, std::uint32_t freq) {
  std::lock_guard<std::mutex> guard(g_out.Lock);
  if (!g_out.SdlReady) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return AUDIO_ERROR_DRIVER;
    g_out.SdlReady = true;
  }
  // With 2 devices, device 3 is refused and device 2 maps to SDL index 1 in OpenDevice.
  if (device > 0 && device > SDL_GetNumAudioDevices(0)) return AUDIO_ERROR_DEVICE;
  g_out.Device = device;
  if (freq) g_out.Freq = freq;
  return AUDIO_OK;
}

// The device is closed before Lock is taken: the close waits for a running callback, and that
// callback may itself be waiting for Lock. Clearing Playing drops the list's shared ownership of
// the channels.
void AudioOutputFree() {
  std::lock_guard<std::mutex> deviceGuard(g_out.DeviceLock);
  if (g_out.Id != 0) SDL_CloseAudioDevice(g_out.Id);  // waits for a running callback
  std::lock_guard<std::mutex> guard(g_out.Lock);
  g_out.Id = 0;
  g_out.Format = AudioFormat{};
  g_out.Rate = 0;
  g_out.Channels = 0;
  g_out.Playing.clear();
  if (g_out.SdlReady) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_out.SdlReady = false;
}

// Reads the atomics without a lock; rate and channels are 0 before the first open and after a
// free.
AudioFormat AudioOutputFormat() {
  return AudioFormat{g_out.Rate.load(), g_out.Channels.load(), AV_SAMPLE_FMT_FLT};
}

// Opens the device if needed and adds the channel only once. A channel marked Ended stays in the
// list but is not set to playing.
int AudioOutputStart(const std::shared_ptr<AudioChannel>& channel) {
  if (int r = OpenDevice()) return r;
  std::lock_guard<std::mutex> guard(g_out.Lock);
  if (std::find(g_out.Playing.begin(), g_out.Playing.end(), channel) == g_out.Playing.end())
    g_out.Playing.push_back(channel);
  std::lock_guard<std::mutex> chGuard(channel->Lock);
  if (!channel->Ended) channel->State = AUDIO_ACTIVE_PLAYING;
  return AUDIO_OK;
}

// Matches channels by address, so a caller that holds only a raw pointer can remove its entry.
void AudioOutputRemove(const AudioChannel* channel) {
  std::lock_guard<std::mutex> guard(g_out.Lock);
  std::erase_if(g_out.Playing, [channel](const auto& p) { return p.get() == channel; });
}
