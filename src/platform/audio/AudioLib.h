#pragma once
// The audio library: decoding, resampling and playback behind non-zero 32-bit handles.
//
// Streams are opened by one create-file entry per decoder family; each entry accepts only its
// own containers and codecs. Every call that fails sets the calling thread's error code
// (AudioErrorGetCode); a call that succeeds sets it to AUDIO_OK, and a read at the end of the data
// to AUDIO_ERROR_ENDED. Handles may be used from any
// thread; each stream is used by one thread at a time, except that a playing stream is also
// read by the output device's thread.
#include <atomic>
#include <cstdint>
#include <string>

using AudioHandle = std::uint32_t;

// ---- flags of the create-file entries and of the mixer
inline constexpr std::uint32_t AUDIO_SAMPLE_8BITS = 0x1;
inline constexpr std::uint32_t AUDIO_SAMPLE_MONO = 0x2;
inline constexpr std::uint32_t AUDIO_SAMPLE_FLOAT = 0x100;
inline constexpr std::uint32_t AUDIO_MIXER_END = 0x10000;       // the mixer ends when its source ends
inline constexpr std::uint32_t AUDIO_STREAM_DECODE = 0x200000;  // read with AudioChannelGetData only
inline constexpr std::uint32_t AUDIO_MIXER_CHAN_DOWNMIX = 0x400000;
inline constexpr std::uint32_t AUDIO_UNICODE =
    0x80000000;  // accepted; names are the file system's bytes here

// ---- attributes, position modes, activity states
inline constexpr std::uint32_t AUDIO_ATTRIB_FREQ = 1;
inline constexpr std::uint32_t AUDIO_ATTRIB_VOL = 2;
inline constexpr std::uint32_t AUDIO_POS_BYTE = 0;

inline constexpr std::uint32_t AUDIO_ACTIVE_STOPPED = 0;
inline constexpr std::uint32_t AUDIO_ACTIVE_PLAYING = 1;
inline constexpr std::uint32_t AUDIO_ACTIVE_STALLED = 2;
inline constexpr std::uint32_t AUDIO_ACTIVE_PAUSED = 3;

// AudioChannelGetData's failure value; any result above the requested length means a bad file.
inline constexpr std::uint32_t AUDIO_DATA_ERROR = 0xFFFFFFFFu;
// AudioChannelGetLength's and AudioChannelGetPosition's failure value.
inline constexpr std::uint64_t AUDIO_LENGTH_ERROR = ~std::uint64_t{0};

// ---- error codes (AudioErrorGetCode)
enum AudioError : int {
  AUDIO_OK = 0,
  AUDIO_ERROR_MEM = 1,        // out of memory
  AUDIO_ERROR_FILEOPEN = 2,   // the file cannot be opened or read
  AUDIO_ERROR_DRIVER = 3,     // no output device
  AUDIO_ERROR_HANDLE = 5,     // not a valid handle
  AUDIO_ERROR_FORMAT = 6,     // the output format is not supported
  AUDIO_ERROR_POSITION = 7,   // position out of range
  AUDIO_ERROR_INIT = 8,       // AudioInit has not succeeded
  AUDIO_ERROR_START = 9,      // the output could not be started
  AUDIO_ERROR_ILLTYPE = 19,   // attribute or mode not known
  AUDIO_ERROR_ILLPARAM = 20,  // a parameter is out of range
  AUDIO_ERROR_DEVICE = 23,    // no such output device
  AUDIO_ERROR_NOTPLAY = 24,   // the stream is not playing
  AUDIO_ERROR_NOTAVAIL = 37,  // not available for this kind of stream
  AUDIO_ERROR_DECODE = 38,    // a decode-only stream cannot be played
  AUDIO_ERROR_FILEFORM = 41,  // the container is not one this entry accepts
  AUDIO_ERROR_CODEC = 44,     // the codec is not one this entry accepts
  AUDIO_ERROR_ENDED = 45,     // the stream has ended
  AUDIO_ERROR_BROKEN = 47,    // the data cannot be decoded
  AUDIO_ERROR_ABORTED = 48,   // interrupted by the abort flag or the deadline
  AUDIO_ERROR_UNKNOWN = -1,
};

struct AudioChannelInfo {
  std::uint32_t freq = 0;     // sample rate of the stream's output
  std::uint32_t chans = 0;    // channels of the stream's output
  std::uint32_t flags = 0;    // the flags the stream was created with (AUDIO_SAMPLE_FLOAT ...)
  std::uint32_t origres = 0;  // bits per sample of the source; 0 when the codec does not say
  std::string filename;       // the name the stream was opened with; empty for a mixer
};

// Bits per sample to show: origres, or when unknown 8 with AUDIO_SAMPLE_8BITS, 32 with
// AUDIO_SAMPLE_FLOAT, else 16.
std::uint32_t AudioResolutionBits(const AudioChannelInfo& info);

// ---- library
// device -1: the default output device (initialises the sound system; 0 when that fails);
// device 0: no sound, decoding only. freq is the output device's sample rate. Non-zero = ready.
int AudioInit(int device, std::uint32_t freq, std::uint32_t flags);
// Stops playback, frees every stream and releases the output device.
void AudioFree();
int AudioErrorGetCode();

// Decoding can be interrupted: while *abortFlag is true (a null pointer clears it), and when one
// open, read or seek takes longer than timeoutMs (0 = no deadline), the call fails with
// AUDIO_ERROR_ABORTED. Applies to every stream, from the next call on.
void AudioSetInterrupt(const std::atomic<bool>* abortFlag, std::uint32_t timeoutMs);

// ---- create-file entries, one per decoder family; 0 = refused (see AudioErrorGetCode)
AudioHandle AudioStreamCreateFile(const std::string& file,
                                  std::uint32_t flags);  // MP3/MP2/MP1, WAV, OGG, AIFF
AudioHandle AudioFlacStreamCreateFile(const std::string& file, std::uint32_t flags);
AudioHandle AudioWmaStreamCreateFile(const std::string& file, std::uint32_t flags);
AudioHandle AudioWvStreamCreateFile(const std::string& file, std::uint32_t flags);
AudioHandle AudioMpcStreamCreateFile(const std::string& file, std::uint32_t flags);
AudioHandle AudioAacStreamCreateFile(const std::string& file, std::uint32_t flags);  // ADTS, MP4 AAC
AudioHandle AudioMp4StreamCreateFile(const std::string& file, std::uint32_t flags);  // MP4 AAC
AudioHandle AudioAc3StreamCreateFile(const std::string& file, std::uint32_t flags);
AudioHandle AudioAlacStreamCreateFile(const std::string& file, std::uint32_t flags);
AudioHandle AudioApeStreamCreateFile(const std::string& file, std::uint32_t flags);
AudioHandle AudioTtaStreamCreateFile(const std::string& file, std::uint32_t flags);

using AudioCreateFileFn = AudioHandle (*)(const std::string& file, std::uint32_t flags);

// Frees a stream or a mixer (a mixer's source stays; its opener frees it).
bool AudioStreamFree(AudioHandle handle);

// ---- channel information
bool AudioChannelGetInfo(AudioHandle handle, AudioChannelInfo* info);
bool AudioChannelGetAttribute(AudioHandle handle, std::uint32_t attrib, float* value);
bool AudioChannelSetAttribute(AudioHandle handle, std::uint32_t attrib, float value);
// Length in bytes of the stream's output format (channels x sample size x frames).
std::uint64_t AudioChannelGetLength(AudioHandle handle, std::uint32_t mode);
double AudioChannelBytes2Seconds(AudioHandle handle, std::uint64_t pos);
std::uint64_t AudioChannelSeconds2Bytes(AudioHandle handle, double seconds);

// ---- decoding mixer: resamples and down-mixes one decode-only source
AudioHandle AudioMixerStreamCreate(std::uint32_t freq, std::uint32_t chans, std::uint32_t flags);
bool AudioMixerStreamAddChannel(AudioHandle mixer, AudioHandle source, std::uint32_t flags);

// Reads decoded samples of a decode-only stream or mixer: bytes written, 0 at the end,
// AUDIO_DATA_ERROR on failure (a broken file is never reported as the end). A mixer fills every
// read but the last one whole.
std::uint32_t AudioChannelGetData(AudioHandle handle, void* buffer, std::uint32_t length);

// ---- playback (streams created without AUDIO_STREAM_DECODE); the device opens at the first play
bool AudioChannelPlay(AudioHandle handle, bool restart);
bool AudioChannelPause(AudioHandle handle);
bool AudioChannelStop(AudioHandle handle);
std::uint32_t AudioChannelIsActive(AudioHandle handle);
std::uint64_t AudioChannelGetPosition(AudioHandle handle, std::uint32_t mode);
bool AudioChannelSetPosition(AudioHandle handle, std::uint64_t pos, std::uint32_t mode);
