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

struct Output {
  std::mutex lock;  // the playing list; taken before a channel's lock
  bool sdlReady = false;
  int device = 0;  // as given to AudioInit
  std::uint32_t freq = 44100;
  std::mutex deviceLock;  // opening and closing the device
  SDL_AudioDeviceID id = 0;
  AudioFormat format;  // written only while the device is closed
  // Read under a channel's lock, so not under `lock`.
  std::atomic<int> rate{0};
  std::atomic<int> channels{0};
  std::vector<std::shared_ptr<AudioChannel>> playing;
  std::vector<float> scratch;
};

Output g_out;

void MixChannel(AudioChannel& ch, float* out, int frames) {
  if (ch.state.load() != AUDIO_ACTIVE_PLAYING) return;
  if (!ch.reader) ch.reader = std::make_unique<AudioConverter>(*ch.decoder, g_out.format);
  const std::size_t samples = static_cast<std::size_t>(frames) * g_out.format.channels;
  g_out.scratch.resize(samples);
  ch.decoder->BeginCall();
  const std::int64_t got =
      ch.reader->Read(reinterpret_cast<std::uint8_t*>(g_out.scratch.data()), samples * sizeof(float));
  const std::size_t n = got > 0 ? static_cast<std::size_t>(got) / sizeof(float) : 0;
  for (std::size_t i = 0; i < n; ++i) out[i] += g_out.scratch[i] * ch.volume;
  ch.deviceFrames += static_cast<std::int64_t>(n) / g_out.format.channels;
  if (n < samples) {
    // The end of the file, or a decoding error: either way this playback is over.
    ch.ended = true;
    ch.state = AUDIO_ACTIVE_STOPPED;
  }
}

void SDLCALL Callback(void*, Uint8* stream, int len) {
  auto* out = reinterpret_cast<float*>(stream);
  const int frames = len / static_cast<int>(sizeof(float)) / g_out.format.channels;
  std::fill(out, out + static_cast<std::size_t>(len) / sizeof(float), 0.0f);
  std::lock_guard<std::mutex> guard(g_out.lock);
  for (auto& ch : g_out.playing) {
    std::lock_guard<std::mutex> chGuard(ch->lock);
    MixChannel(*ch, out, frames);
  }
}

int OpenDevice() {
  std::lock_guard<std::mutex> deviceGuard(g_out.deviceLock);
  if (g_out.id != 0) return AUDIO_OK;
  int device;
  std::uint32_t freq;
  {
    std::lock_guard<std::mutex> guard(g_out.lock);
    if (!g_out.sdlReady) return AUDIO_ERROR_DRIVER;
    device = g_out.device;
    freq = g_out.freq;
  }
  const char* name = nullptr;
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
  g_out.id = SDL_OpenAudioDevice(name, 0, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (g_out.id == 0) return AUDIO_ERROR_START;
  // The callback does not run before the device is unpaused.
  g_out.format = AudioFormat{have.freq, have.channels, AV_SAMPLE_FMT_FLT};
  g_out.rate = have.freq;
  g_out.channels = have.channels;
  SDL_PauseAudioDevice(g_out.id, 0);
  return AUDIO_OK;
}

}  // namespace

int AudioOutputInit(int device, std::uint32_t freq) {
  std::lock_guard<std::mutex> guard(g_out.lock);
  if (!g_out.sdlReady) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return AUDIO_ERROR_DRIVER;
    g_out.sdlReady = true;
  }
  if (device > 0 && device > SDL_GetNumAudioDevices(0)) return AUDIO_ERROR_DEVICE;
  g_out.device = device;
  if (freq) g_out.freq = freq;
  return AUDIO_OK;
}

void AudioOutputFree() {
  std::lock_guard<std::mutex> deviceGuard(g_out.deviceLock);
  if (g_out.id != 0) SDL_CloseAudioDevice(g_out.id);  // waits for a running callback
  std::lock_guard<std::mutex> guard(g_out.lock);
  g_out.id = 0;
  g_out.format = AudioFormat{};
  g_out.rate = 0;
  g_out.channels = 0;
  g_out.playing.clear();
  if (g_out.sdlReady) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_out.sdlReady = false;
}

AudioFormat AudioOutputFormat() {
  return AudioFormat{g_out.rate.load(), g_out.channels.load(), AV_SAMPLE_FMT_FLT};
}

int AudioOutputStart(const std::shared_ptr<AudioChannel>& channel) {
  if (int r = OpenDevice()) return r;
  std::lock_guard<std::mutex> guard(g_out.lock);
  if (std::find(g_out.playing.begin(), g_out.playing.end(), channel) == g_out.playing.end())
    g_out.playing.push_back(channel);
  std::lock_guard<std::mutex> chGuard(channel->lock);
  if (!channel->ended) channel->state = AUDIO_ACTIVE_PLAYING;
  return AUDIO_OK;
}

void AudioOutputRemove(const AudioChannel* channel) {
  std::lock_guard<std::mutex> guard(g_out.lock);
  std::erase_if(g_out.playing, [channel](const auto& p) { return p.get() == channel; });
}
