// Reading a stream's properties, fingerprinting its first seconds, and the task run on the pool.
#include "engine/scan/FingerprintTask.h"

#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "engine/base/ThreadPool.h"
#include "engine/fingerprint/AnalysisPools.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/fingerprint/PrintAnalysis.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/scan/CreateAudioStream.h"
#include "engine/settings/Log.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Storage.h"

namespace {

constexpr std::uint32_t ChunkBytes = 32768;  // 8192 samples per read

std::string Quoted(const std::string& Text) { return "\"" + Text + "\""; }

// Frees every stream it was given, on every path out of the task.
struct TStreams {
  AudioHandle Source = 0, Mixer = 0;
  ~TStreams() { Free(); }
  void Free() {
    if (Mixer) AudioStreamFree(Mixer);
    if (Source) AudioStreamFree(Source);
    Mixer = Source = 0;
  }
};

// Reads the properties the record shows; false when the file is too short to fingerprint.
bool ReadProperties(AudioHandle Stream, TDImage& File) {
  AudioChannelInfo info;
  if (!AudioChannelGetInfo(Stream, &info)) return false;
  float freq = 0;
  AudioChannelGetAttribute(Stream, AUDIO_ATTRIB_FREQ, &freq);
  const std::uint64_t bytes = AudioChannelGetLength(Stream, AUDIO_POS_BYTE);
  const double seconds = bytes == AUDIO_LENGTH_ERROR ? 0.0 : AudioChannelBytes2Seconds(Stream, bytes);

  File.Channels = static_cast<std::uint8_t>(info.chans);
  std::uint32_t bits = info.origres & 0xFFFF;
  if (bits == 0) {
    AudioChannelInfo unknown = info;
    unknown.origres = 0;
    bits = AudioResolutionBits(unknown);
  }
  File.SampleRate = static_cast<std::int32_t>(freq);
  File.Duration = seconds > 0 && seconds < 2147483647.0 ? static_cast<std::int32_t>(seconds) : 0;
  if (File.Duration < 30) {
    File.Channels = 0;
    return false;
  }
  File.BitsPerSample = static_cast<std::int32_t>(bits);
  File.BitRate = static_cast<std::int32_t>(
      std::nearbyint(static_cast<double>(File.Size) * 8.0 / (static_cast<double>(File.Duration) * 1000.0)));
  return true;
}

// Decodes through the 8000 Hz mono mixer into the fingerprinter until it has its 30 s of sound.
// False when the audio ended first. The stream that gave the properties is the mixer's source: the
// mixer down-mixes and resamples in one pass, where a second stream made float and mono first would
// convert every sample twice and open the file again.
bool Fingerprint(TDImage& File, TStreams& Streams, float* Buffer, TFingerprinterState* State) {
  Streams.Mixer = AudioMixerStreamCreate(8000, 1, AUDIO_SAMPLE_FLOAT | AUDIO_STREAM_DECODE | AUDIO_MIXER_END);
  if (!Streams.Mixer || !AudioMixerStreamAddChannel(Streams.Mixer, Streams.Source, AUDIO_MIXER_CHAN_DOWNMIX))
    throw std::runtime_error("Error " + std::to_string(AudioErrorGetCode()));

  std::int32_t status = 1;
  std::uint32_t count = AudioChannelGetData(Streams.Mixer, Buffer, ChunkBytes);
  while (count > 0 && status == 1) {
    if (count > ChunkBytes) throw std::runtime_error("Invalid audio file.");
    status = FeedSamples(State, Buffer, static_cast<std::int32_t>(count / 4));
    if (status == 1) count = AudioChannelGetData(Streams.Mixer, Buffer, ChunkBytes);
  }
  if (status == 1) return false;

  TFingerprintRecord record{};
  if (FinishFingerprint(State, File.Duration * 30, record) != 0) return false;
  File.FingerPrint->LoadFromRecord(record);
  return true;
}

void Run(TResampler& Task) {
  TDImage& file = *Task.File;
  Finder->Progress.fetch_add(1);
  if (AbortScan.load()) return;
  const std::string display = file.GetDisplayFullName();
  LogIfEnabled("Loading " + Quoted(display));

  TStreams streams;
  const std::string fullName = file.GetFullName();
  streams.Source = CreateAudioStream(fullName, AUDIO_UNICODE | AUDIO_STREAM_DECODE);
  if (!streams.Source) {
    if (!AbortScan.load())
      LogIfEnabled("*** ERROR Loading *** " + Quoted(display) +
                   "; Error: " + std::to_string(AudioErrorGetCode()));
    file.Channels = 0;
    return;
  }
  if (AbortScan.load()) return;
  if (!ReadProperties(streams.Source, file)) return;

  // The pools are sized for every worker; running out means a block was lost, and the file is then
  // not analysable rather than fingerprinted without a buffer.
  TPoolBlock<TFloatArrayPool> buffer(FloatPool.get());
  TPoolBlock<TPIDPool> state(PIDPool.get());
  try {
    if (!buffer || !state) throw std::runtime_error("No free decoding buffer.");
    if (!Fingerprint(file, streams, buffer.get(), state.get())) {
      file.Channels = 0;
      return;
    }
  } catch (const std::exception& e) {
    file.Channels = 0;
    // A decode cut short by Stop is not the file's fault.
    if (!AbortScan.load()) LogIfEnabled("*** ERROR Loading *** " + Quoted(display) + " :" + e.what());
    return;
  }
  streams.Free();
  LogIfEnabled("Loaded " + Quoted(display));

  if (Task.StoreInCache) {
    std::lock_guard<std::mutex> lock(CacheLock);
    if (Cache) Cache->Store(file);
  }
  SetFolderFacts(file);
}

}  // namespace

TResampler::TResampler(TDImage* File, std::uint32_t CRC, bool StoreInCache)
    : File(File), StoreInCache(StoreInCache) {
  File->CRC = CRC;
}

void FingerprintTask(void* Task) {
  std::unique_ptr<TResampler> task(static_cast<TResampler*>(Task));
  try {
    Run(*task);
  } catch (...) {
    // Whatever went wrong stays with this file: it is not analysable.
    task->File->Channels = 0;
  }
}

void FetchOrFingerprint(TDImage& File, TThreadPool& Pool, TCacheHitFacts HitFacts) {
  bool cached = false, hit = false;
  {
    std::lock_guard<std::mutex> lock(CacheLock);
    cached = Cache != nullptr;
    hit = cached && Cache->Fetch(File);
  }
  if (hit) {
    if (HitFacts == TCacheHitFacts::hfProgressAndFolders) {
      Finder->Progress.fetch_add(1);
      SetFolderFacts(File);
    }
    return;
  }
  auto task = std::make_unique<TResampler>(&File, 0, cached);
  Pool.Queue(TPoolTask{&FingerprintTask, task.get()});
  task.release();  // the task frees itself
}

void SetFolderFacts(TDImage& File) {
  const std::string display = File.GetDisplayFullName();
  File.CheckState = Finder->IsInFlaggedFolder(File.GetDisplayFolder(), 1) ? fcsAutoChecked : fcsUnchecked;
  File.FolderIndex = Finder->GetFolderIndex(display);
  Finder->MarkSelfScanFolder(File);
}
