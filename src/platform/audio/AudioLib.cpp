// The handle table and the library's calls: creating streams per family, mixers, playback, position.
#include "platform/audio/AudioLib.h"

#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/audio/AudioChannel.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Each thread keeps the code of its own last call: Fail and Ok set it and AudioErrorGetCode reads
// it, so calls on other threads never overwrite what this thread is about to read.
thread_local int t_error = AUDIO_OK;

// Guards g_channels and g_lastHandle together; channel fields are guarded by each channel's own
// Lock instead.
std::mutex g_tableLock;
// Channels are held by shared_ptr, so a channel that Find handed out stays alive after
// AudioStreamFree or AudioFree erases its handle, until the last caller drops its copy.
std::unordered_map<AudioHandle, std::shared_ptr<AudioChannel>> g_channels;
AudioHandle g_lastHandle = 0;
// Set by AudioInit and cleared by AudioFree; the create calls refuse with AUDIO_ERROR_INIT while
// it is false.
std::atomic<bool> g_ready{false};

// Records the error and returns the call's failure value in one statement.
template <class T>
T Fail(int code, T value) {
  t_error = code;
  return value;
}

// Clears the thread's code, so a success after a failure does not leave the old error readable.
template <class T>
T Ok(T value) {
  t_error = AUDIO_OK;
  return value;
}

// Copies the shared_ptr under the table lock and returns null for an unknown handle, 0 included
// since Insert never hands 0 out.
std::shared_ptr<AudioChannel> Find(AudioHandle handle) {
  std::lock_guard<std::mutex> guard(g_tableLock);
  auto it = g_channels.find(handle);
  return it == g_channels.end() ? nullptr : it->second;
}

// Advances to the next handle that is nonzero and not in the table, so 0 stays free to mean
// failure and a live handle is never handed out twice.
AudioHandle Insert(std::shared_ptr<AudioChannel> channel) {
  std::lock_guard<std::mutex> guard(g_tableLock);
  do {
    ++g_lastHandle;
  } while (g_lastHandle == 0 || g_channels.count(g_lastHandle));
  g_channels.emplace(g_lastHandle, std::move(channel));
  return g_lastHandle;
}

// ---- the decoder families of the create-file entries
constexpr std::array kCoreCodecs{
    AV_CODEC_ID_MP1,       AV_CODEC_ID_MP2,       AV_CODEC_ID_MP3,       AV_CODEC_ID_VORBIS,
    AV_CODEC_ID_PCM_U8,    AV_CODEC_ID_PCM_S8,    AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S16BE,
    AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_S24BE, AV_CODEC_ID_PCM_S32LE, AV_CODEC_ID_PCM_S32BE,
    AV_CODEC_ID_PCM_F32LE, AV_CODEC_ID_PCM_F32BE, AV_CODEC_ID_PCM_F64LE, AV_CODEC_ID_PCM_F64BE,
    AV_CODEC_ID_PCM_ALAW,  AV_CODEC_ID_PCM_MULAW, AV_CODEC_ID_ADPCM_MS,  AV_CODEC_ID_ADPCM_IMA_WAV};
// Each family pairs a demuxer list, which Open passes as format_whitelist, with the codecs
// HasCodec accepts; a file needs both to open.
constexpr std::array kFlacCodecs{AV_CODEC_ID_FLAC};
constexpr std::array kWmaCodecs{AV_CODEC_ID_WMAV1, AV_CODEC_ID_WMAV2, AV_CODEC_ID_WMAPRO,
                                AV_CODEC_ID_WMALOSSLESS, AV_CODEC_ID_WMAVOICE};
constexpr std::array kWvCodecs{AV_CODEC_ID_WAVPACK};
constexpr std::array kMpcCodecs{AV_CODEC_ID_MUSEPACK7, AV_CODEC_ID_MUSEPACK8};
constexpr std::array kAacCodecs{AV_CODEC_ID_AAC};
constexpr std::array kAc3Codecs{AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3};
constexpr std::array kAlacCodecs{AV_CODEC_ID_ALAC};
constexpr std::array kApeCodecs{AV_CODEC_ID_APE};
constexpr std::array kTtaCodecs{AV_CODEC_ID_TTA};

const AudioFamily kCore{"mp3,wav,ogg,aiff", kCoreCodecs};
// The "ogg" demuxer here lets FLAC inside Ogg open, while kCore's Ogg takes only Vorbis.
const AudioFamily kFlac{"flac,ogg", kFlacCodecs};
const AudioFamily kWma{"asf", kWmaCodecs};
const AudioFamily kWv{"wv", kWvCodecs};
const AudioFamily kMpc{"mpc,mpc8", kMpcCodecs};
// kAac and kMp4 share their codec list; only kAac also takes raw ADTS through the "aac" demuxer.
const AudioFamily kAac{"aac,mov", kAacCodecs};  // ADTS, and AAC in MP4
const AudioFamily kMp4{"mov", kAacCodecs};
const AudioFamily kAc3{"ac3,eac3", kAc3Codecs};
const AudioFamily kAlac{"mov,caf", kAlacCodecs};
const AudioFamily kApe{"ape", kApeCodecs};
const AudioFamily kTta{"tta", kTtaCodecs};

// The decoder is opened before anything else is filled in; on failure the channel is dropped and 0
// comes back with the decoder's AudioError.
AudioHandle CreateFile(const std::string& file, std::uint32_t flags, const AudioFamily& family) {
  if (!g_ready) return Fail(AUDIO_ERROR_INIT, AudioHandle{0});
  auto channel = std::make_shared<AudioChannel>();
  channel->Decoder = std::make_unique<AudioDecoder>();
  if (int r = channel->Decoder->Open(file, family)) return Fail(r, AudioHandle{0});
  channel->Flags = flags;
  channel->FileName = file;
  channel->Format.Rate = channel->Decoder->SampleRate();
  // AUDIO_SAMPLE_MONO forces one output channel, which the converter makes as the plain mean of
  // the source channels.
  channel->Format.Channels = (flags & AUDIO_SAMPLE_MONO) ? 1 : channel->Decoder->Channels();
  // FLOAT wins over 8BITS, which wins over the default S16: flags with both FLOAT and 8BITS give
  // float samples.
  channel->Format.Sample = (flags & AUDIO_SAMPLE_FLOAT)   ? AV_SAMPLE_FMT_FLT
                           : (flags & AUDIO_SAMPLE_8BITS) ? AV_SAMPLE_FMT_U8
                                                          : AV_SAMPLE_FMT_S16;
  return Ok(Insert(std::move(channel)));
}

// The reader that decode-only reads go through, made at the first read.
AudioConverter* DecodeReader(AudioChannel& ch) {
  // Made lazily, so a stream that is only asked for its length or info never sets up a resampler.
  // A mixer without a source has no decoder, and the null return makes the caller report the end.
  if (!ch.Reader) {
    AudioDecoder* decoder = ch.IsMixer ? (ch.Source ? ch.Source->Decoder.get() : nullptr) : ch.Decoder.get();
    if (!decoder) return nullptr;
    ch.Reader = std::make_unique<AudioConverter>(*decoder, ch.Format);
  }
  return ch.Reader.get();
}

// Decode-only streams and mixers count what GetData handed out. Playback counts device frames,
// scaled to the stream's rate: a 44100 Hz stream on a 48000 Hz device that has played 48000 frames
// adds 44100. Before the device is open its rate is 0, and only PlayStart is returned, which
// avoids dividing by zero.
std::int64_t PlayedFrames(const AudioChannel& ch) {
  if (ch.Flags & AUDIO_STREAM_DECODE || ch.IsMixer) return ch.Position;
  const AudioFormat device = AudioOutputFormat();
  if (device.Rate <= 0) return ch.PlayStart;
  return ch.PlayStart + ch.DeviceFrames * ch.Format.Rate / device.Rate;
}

}  // namespace

std::uint32_t AudioResolutionBits(const AudioChannelInfo& info) {
  // A lossless decoder's bit depth (origres 24 gives 24) takes precedence; otherwise the depth
  // follows the requested sample type.
  if (info.origres != 0) return info.origres & 0xFFFF;
  if (info.flags & AUDIO_SAMPLE_8BITS) return 8;
  if (info.flags & AUDIO_SAMPLE_FLOAT) return 32;
  return 16;
}

int AudioInit(int device, std::uint32_t freq, std::uint32_t flags) {
  (void)flags;
  // Device 0 opens no output at all, so only decode-only streams can work; -1 and positive numbers
  // go to AudioOutputInit. The flags are ignored.
  if (device < -1) return Fail(AUDIO_ERROR_DEVICE, 0);
  // Broken input is reported through the error codes, not printed by the decoders.
  av_log_set_level(AV_LOG_QUIET);
  if (device != 0) {
    if (int r = AudioOutputInit(device, freq)) return Fail(r, 0);
  }
  g_ready = true;
  return Ok(1);
}

void AudioFree() {
  // The output is closed before the channels are released, so the device no longer plays a channel
  // while it is being freed.
  AudioOutputFree();
  std::unordered_map<AudioHandle, std::shared_ptr<AudioChannel>> channels;
  {
    std::lock_guard<std::mutex> guard(g_tableLock);
    // The table is swapped out under the lock, and the channels are destroyed when the local map
    // goes out of scope, after the lock is released.
    channels.swap(g_channels);
  }
  g_ready = false;
  t_error = AUDIO_OK;
}

int AudioErrorGetCode() { return t_error; }

// Each create-file entry only fixes which family of demuxers and codecs the file may use.
AudioHandle AudioStreamCreateFile(const std::string& file, std::uint32_t flags) {
  return CreateFile(file, flags, kCore);
}
AudioHandle AudioFlacStreamCreateFile(const std::string& file, std::uint32_t flags) {
  return CreateFile(file, flags, kFlac);
}
AudioHandle AudioWmaStreamCreateFile(const std::string& file, std::uint32_t flags) {
  return CreateFile(file, flags, kWma);
}
AudioHandle AudioWvStreamCreateFile(const std::string& file, std::uint32_t flags) {
  return CreateFile(file, flags, kWv);
}
AudioHandle AudioMpcStreamCreateFile(const std::string& file, std::uint32_t flags) {
  return CreateFile(file, flags, kMpc);
}
AudioHandle AudioAacStreamCreateFile(const std::string& file, std::uint32_t flags) {
  return CreateFile(file, flags, kAac);
}
AudioHandle AudioMp4StreamCreateFile(const std::string& file, std::uint32_t flags) {
  return CreateFile(file, flags, kMp4);
}
AudioHandle AudioAc3StreamCreateFile(const std::string& file, std::uint32_t flags) {
  return CreateFile(file, flags, kAc3);
}
AudioHandle AudioAlacStreamCreateFile(const std::string& file, std::uint32_t flags) {
  return CreateFile(file, flags, kAlac);
}
AudioHandle AudioApeStreamCreateFile(const std::string& file, std::uint32_t flags) {
  return CreateFile(file, flags, kApe);
}
AudioHandle AudioTtaStreamCreateFile(const std::string& file, std::uint32_t flags) {
  return CreateFile(file, flags, kTta);
}

bool AudioStreamFree(AudioHandle handle) {
  std::shared_ptr<AudioChannel> channel;
  {
    std::lock_guard<std::mutex> guard(g_tableLock);
    auto it = g_channels.find(handle);
    if (it == g_channels.end()) return Fail(AUDIO_ERROR_HANDLE, false);
    // Moved out so that the output removal below runs without the table lock held; the channel
    // itself is freed when its last shared_ptr, possibly held by another thread or a mixer, is
    // dropped.
    channel = std::move(it->second);
    g_channels.erase(it);
  }
  AudioOutputRemove(channel.get());
  return Ok(true);
}

bool AudioChannelGetInfo(AudioHandle handle, AudioChannelInfo* info) {
  auto ch = Find(handle);
  if (!ch) return Fail(AUDIO_ERROR_HANDLE, false);
  if (!info) return Fail(AUDIO_ERROR_ILLPARAM, false);
  std::lock_guard<std::mutex> guard(ch->Lock);
  info->freq = static_cast<std::uint32_t>(ch->Format.Rate);
  info->chans = static_cast<std::uint32_t>(ch->Format.Channels);
  info->flags = ch->Flags;
  // Mixers have no decoder of their own, so they report origres 0.
  info->origres = ch->Decoder ? ch->Decoder->OrigRes() : 0;
  info->filename = ch->FileName;
  return Ok(true);
}

bool AudioChannelGetAttribute(AudioHandle handle, std::uint32_t attrib, float* value) {
  auto ch = Find(handle);
  if (!ch) return Fail(AUDIO_ERROR_HANDLE, false);
  if (!value) return Fail(AUDIO_ERROR_ILLPARAM, false);
  std::lock_guard<std::mutex> guard(ch->Lock);
  switch (attrib) {
    case AUDIO_ATTRIB_FREQ:
      *value = static_cast<float>(ch->Format.Rate);
      return Ok(true);
    case AUDIO_ATTRIB_VOL:
      *value = ch->Volume;
      return Ok(true);
    default:
      return Fail(AUDIO_ERROR_ILLTYPE, false);
  }
}

bool AudioChannelSetAttribute(AudioHandle handle, std::uint32_t attrib, float value) {
  auto ch = Find(handle);
  if (!ch) return Fail(AUDIO_ERROR_HANDLE, false);
  // Only the volume can be changed: FREQ answers NOTAVAIL, since the output format is fixed at
  // creation, and anything else answers ILLTYPE.
  if (attrib != AUDIO_ATTRIB_VOL)
    return Fail(attrib == AUDIO_ATTRIB_FREQ ? AUDIO_ERROR_NOTAVAIL : AUDIO_ERROR_ILLTYPE, false);
  // NaN, infinities and negative values are refused; there is no upper limit.
  if (!std::isfinite(value) || value < 0) return Fail(AUDIO_ERROR_ILLPARAM, false);
  std::lock_guard<std::mutex> guard(ch->Lock);
  ch->Volume = value;
  return Ok(true);
}

std::uint64_t AudioChannelGetLength(AudioHandle handle, std::uint32_t mode) {
  auto ch = Find(handle);
  if (!ch) return Fail(AUDIO_ERROR_HANDLE, AUDIO_LENGTH_ERROR);
  if (mode != AUDIO_POS_BYTE) return Fail(AUDIO_ERROR_ILLTYPE, AUDIO_LENGTH_ERROR);
  std::lock_guard<std::mutex> guard(ch->Lock);
  // The first call may count every packet of a file whose container only guessed its length, with
  // the channel lock held. Mixers have no decoder and get NOTAVAIL.
  const std::int64_t frames = ch->Decoder ? ch->Decoder->Frames() : -1;
  if (frames < 0) return Fail(AUDIO_ERROR_NOTAVAIL, AUDIO_LENGTH_ERROR);
  // Frames in output bytes: 44100 frames of stereo S16 (4 bytes each) give 176400.
  return Ok(static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(ch->Format.FrameBytes()));
}

double AudioChannelBytes2Seconds(AudioHandle handle, std::uint64_t pos) {
  auto ch = Find(handle);
  if (!ch) return Fail(AUDIO_ERROR_HANDLE, -1.0);
  std::lock_guard<std::mutex> guard(ch->Lock);
  // At 44100 Hz stereo S16 this is 176400, so pos 176400 gives 1.0 s.
  const double bytesPerSecond = static_cast<double>(ch->Format.Rate) * ch->Format.FrameBytes();
  if (bytesPerSecond <= 0) return Fail(AUDIO_ERROR_NOTAVAIL, -1.0);
  return Ok(static_cast<double>(pos) / bytesPerSecond);
}

std::uint64_t AudioChannelSeconds2Bytes(AudioHandle handle, double seconds) {
  auto ch = Find(handle);
  if (!ch) return Fail(AUDIO_ERROR_HANDLE, AUDIO_LENGTH_ERROR);
  if (!std::isfinite(seconds) || seconds < 0) return Fail(AUDIO_ERROR_ILLPARAM, AUDIO_LENGTH_ERROR);
  std::lock_guard<std::mutex> guard(ch->Lock);
  // Truncated to whole frames, so the result is always a multiple of the frame size: 0.5 s at
  // 44100 Hz stereo S16 gives 22050 frames, or 88200 bytes.
  const auto frames = static_cast<std::uint64_t>(seconds * ch->Format.Rate);
  return Ok(frames * static_cast<std::uint64_t>(ch->Format.FrameBytes()));
}

AudioHandle AudioMixerStreamCreate(std::uint32_t freq, std::uint32_t chans, std::uint32_t flags) {
  if (!g_ready) return Fail(AUDIO_ERROR_INIT, AudioHandle{0});
  // Accepts rates from 1 to 384000 Hz and from 1 to 8 channels.
  if (freq == 0 || freq > 384000 || chans == 0 || chans > 8) return Fail(AUDIO_ERROR_FORMAT, AudioHandle{0});
  // Mixers exist here for decoding only; previews play their stream directly.
  if (!(flags & AUDIO_STREAM_DECODE)) return Fail(AUDIO_ERROR_NOTAVAIL, AudioHandle{0});
  auto mixer = std::make_shared<AudioChannel>();
  mixer->IsMixer = true;
  mixer->Flags = flags;
  mixer->Format.Rate = static_cast<int>(freq);
  mixer->Format.Channels = static_cast<int>(chans);
  mixer->Format.Sample = (flags & AUDIO_SAMPLE_FLOAT)   ? AV_SAMPLE_FMT_FLT
                         : (flags & AUDIO_SAMPLE_8BITS) ? AV_SAMPLE_FMT_U8
                                                        : AV_SAMPLE_FMT_S16;
  return Ok(Insert(std::move(mixer)));
}

bool AudioMixerStreamAddChannel(AudioHandle mixer, AudioHandle source, std::uint32_t flags) {
  (void)flags;  // the mixer always down-mixes to its own channel count
  auto mix = Find(mixer);
  auto src = Find(source);
  // The source must be a decode-only file stream, not a mixer, because the mixer reads that
  // stream's decoder directly.
  if (!mix || !mix->IsMixer || !src) return Fail(AUDIO_ERROR_HANDLE, false);
  if (src->IsMixer || !(src->Flags & AUDIO_STREAM_DECODE)) return Fail(AUDIO_ERROR_DECODE, false);
  std::lock_guard<std::mutex> guard(mix->Lock);
  if (mix->Source) return Fail(AUDIO_ERROR_NOTAVAIL, false);  // one source per mixer
  // The mixer's shared_ptr keeps the source alive even after the source's own handle is freed.
  mix->Source = std::move(src);
  return Ok(true);
}

std::uint32_t AudioChannelGetData(AudioHandle handle, void* buffer, std::uint32_t length) {
  auto ch = Find(handle);
  if (!ch) return Fail(AUDIO_ERROR_HANDLE, AUDIO_DATA_ERROR);
  if (!buffer) return Fail(AUDIO_ERROR_ILLPARAM, AUDIO_DATA_ERROR);
  if (!(ch->Flags & AUDIO_STREAM_DECODE)) return Fail(AUDIO_ERROR_NOTAVAIL, AUDIO_DATA_ERROR);
  // Lock order is the mixer first, then its source. The source lock also keeps a direct GetData on
  // the source from moving the same decoder at the same time.
  std::lock_guard<std::mutex> guard(ch->Lock);
  // A mixer reads its source's decoder, so the source stays locked while it does.
  std::unique_lock<std::mutex> sourceGuard;
  if (ch->IsMixer && ch->Source) sourceGuard = std::unique_lock<std::mutex>(ch->Source->Lock);
  // Once set, Ended makes every read fail at once; only SetPosition clears it, and SetPosition
  // refuses mixers.
  if (ch->Ended) return Fail(AUDIO_ERROR_ENDED, std::uint32_t{0});
  AudioConverter* reader = DecodeReader(*ch);
  if (!reader) {
    ch->Ended = true;
    return Fail(AUDIO_ERROR_ENDED, std::uint32_t{0});
  }
  const std::size_t frameBytes = static_cast<std::size_t>(ch->Format.FrameBytes());
  // Rounded down to whole frames: length 10 with 4-byte frames reads 8 bytes, and anything under
  // one frame is refused below.
  const std::size_t want = length / frameBytes * frameBytes;
  if (want == 0) return Fail(AUDIO_ERROR_ILLPARAM, AUDIO_DATA_ERROR);  // less than one frame asked for
  (ch->IsMixer ? ch->Source->Decoder : ch->Decoder)->BeginCall();
  const std::int64_t got = reader->Read(static_cast<std::uint8_t*>(buffer), want);
  if (got < 0) return Fail(static_cast<int>(-got), AUDIO_DATA_ERROR);
  // The converter fills whole frames, so dividing gives the exact count of frames handed out.
  ch->Position += got / static_cast<std::int64_t>(frameBytes);
  if (got == 0) {
    ch->Ended = true;
    return Fail(AUDIO_ERROR_ENDED, std::uint32_t{0});
  }
  return Ok(static_cast<std::uint32_t>(got));
}

bool AudioChannelPlay(AudioHandle handle, bool restart) {
  auto ch = Find(handle);
  if (!ch) return Fail(AUDIO_ERROR_HANDLE, false);
  // Only streams created for playback can play; decode-only streams and mixers are read with
  // GetData.
  if (ch->IsMixer || (ch->Flags & AUDIO_STREAM_DECODE)) return Fail(AUDIO_ERROR_DECODE, false);
  if (restart) {
    std::lock_guard<std::mutex> guard(ch->Lock);
    // A stream that has not been read is at its start already; not every container seeks.
    const bool atStart = !ch->Reader && ch->PlayStart == 0;
    // A seek is needed only if the stream has been read or positioned; skipping it keeps
    // containers that cannot seek playable from the start.
    if (!atStart) {
      if (int r = ch->Decoder->Seek(0)) return Fail(r, false);
    }
    if (ch->Reader) ch->Reader->Reset();
    ch->PlayStart = 0;
    ch->DeviceFrames = 0;
    ch->Ended = false;
  }
  // Called after the channel lock is released, since the channel's lock may only be taken after
  // the output's.
  if (int r = AudioOutputStart(ch)) return Fail(r, false);
  return Ok(true);
}

bool AudioChannelPause(AudioHandle handle) {
  auto ch = Find(handle);
  if (!ch) return Fail(AUDIO_ERROR_HANDLE, false);
  std::uint32_t playing = AUDIO_ACTIVE_PLAYING;
  // Only a playing channel becomes paused; stopped or already paused gives NOTPLAY. The atomic
  // swap needs no channel lock.
  if (!ch->State.compare_exchange_strong(playing, AUDIO_ACTIVE_PAUSED))
    return Fail(AUDIO_ERROR_NOTPLAY, false);
  return Ok(true);
}

bool AudioChannelStop(AudioHandle handle) {
  auto ch = Find(handle);
  if (!ch) return Fail(AUDIO_ERROR_HANDLE, false);
  // Stopping is unconditional and never fails on a valid handle.
  ch->State = AUDIO_ACTIVE_STOPPED;
  return Ok(true);
}

std::uint32_t AudioChannelIsActive(AudioHandle handle) {
  auto ch = Find(handle);
  if (!ch) return Fail(AUDIO_ERROR_HANDLE, AUDIO_ACTIVE_STOPPED);
  // Decode-only streams and mixers are never paused: they report playing until a read has reached
  // the end.
  if (ch->IsMixer || (ch->Flags & AUDIO_STREAM_DECODE)) {
    std::lock_guard<std::mutex> guard(ch->Lock);
    return Ok(ch->Ended ? AUDIO_ACTIVE_STOPPED : AUDIO_ACTIVE_PLAYING);
  }
  return Ok(ch->State.load());
}

std::uint64_t AudioChannelGetPosition(AudioHandle handle, std::uint32_t mode) {
  auto ch = Find(handle);
  if (!ch) return Fail(AUDIO_ERROR_HANDLE, AUDIO_LENGTH_ERROR);
  if (mode != AUDIO_POS_BYTE) return Fail(AUDIO_ERROR_ILLTYPE, AUDIO_LENGTH_ERROR);
  std::lock_guard<std::mutex> guard(ch->Lock);
  // Played frames in output bytes, the same unit as the length and as SetPosition.
  return Ok(static_cast<std::uint64_t>(PlayedFrames(*ch)) *
            static_cast<std::uint64_t>(ch->Format.FrameBytes()));
}

bool AudioChannelSetPosition(AudioHandle handle, std::uint64_t pos, std::uint32_t mode) {
  auto ch = Find(handle);
  if (!ch) return Fail(AUDIO_ERROR_HANDLE, false);
  if (mode != AUDIO_POS_BYTE) return Fail(AUDIO_ERROR_ILLTYPE, false);
  if (ch->IsMixer) return Fail(AUDIO_ERROR_NOTAVAIL, false);
  std::lock_guard<std::mutex> guard(ch->Lock);
  // Rounded down to a whole frame: pos 10 with 4-byte frames seeks to frame 2. A frame equal to
  // the length is allowed, and no check is made when the length is unknown (-1).
  const auto frame = static_cast<std::int64_t>(pos / static_cast<std::uint64_t>(ch->Format.FrameBytes()));
  const std::int64_t frames = ch->Decoder->Frames();
  if (frames >= 0 && frame > frames) return Fail(AUDIO_ERROR_POSITION, false);
  if (int r = ch->Decoder->Seek(frame)) return Fail(r, false);
  // Everything buffered before the seek is dropped, and both counters restart at the new frame, so
  // the decode position and the played position agree.
  if (ch->Reader) ch->Reader->Reset();
  ch->Position = frame;
  ch->PlayStart = frame;
  ch->DeviceFrames = 0;
  ch->Ended = false;
  return Ok(true);
}
