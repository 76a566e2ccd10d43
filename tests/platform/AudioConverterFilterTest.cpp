// Rate conversion keeps the top of the audible range for listening and the passband for analysis.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/AudioConverter.h"
#include "platform/audio/AudioDecoder.h"
#include "support/TestSupport.h"

namespace {

// A mono 16-bit WAV of one sine tone.
std::string ToneWav(int rate, double hz, double seconds) {
  const int frames = static_cast<int>(rate * seconds);
  std::string pcm(static_cast<std::size_t>(frames) * 2, '\0');
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(std::lround(16000.0 * std::sin(2 * M_PI * hz * i / rate)));
    std::memcpy(&pcm[static_cast<std::size_t>(i) * 2], &v, 2);
  }
  auto le = [](std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  const auto size = static_cast<std::uint32_t>(pcm.size());
  return "RIFF" + le(36 + size, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) +
         le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(size, 4) + pcm;
}

// RMS of the converted tone, leaving out the filter's run-in and run-out.
double ConvertedRms(const std::filesystem::path& file, int outRate) {
  static constexpr std::array kCodecs{AV_CODEC_ID_PCM_S16LE};
  AudioDecoder decoder;
  if (decoder.Open(file.string(), AudioFamily{"wav", kCodecs}) != 0) return -1;
  AudioConverter converter(decoder, AudioFormat{outRate, 1, AV_SAMPLE_FMT_FLT});
  std::vector<float> out(static_cast<std::size_t>(outRate) * 2);
  const std::int64_t got = converter.Read(reinterpret_cast<std::uint8_t*>(out.data()), out.size() * 4);
  if (got <= 0) return -1;
  const std::size_t n = static_cast<std::size_t>(got) / 4, skip = n / 10;
  double sum = 0;
  for (std::size_t i = skip; i < n - skip; ++i) sum += static_cast<double>(out[i]) * out[i];
  return std::sqrt(sum / static_cast<double>(n - 2 * skip));
}

}  // namespace

// Conversion to a listening rate keeps the top of the audible range; the analysis feed keeps its
// passband. A shortened filter on the listening path would dull an 18 kHz tone by several dB.
TEST(AudioConverterFilter, KeepsWhatEachOutputRateCarries) {
  struct Case {
    int InRate;
    double Hz;
    int OutRate;
  };
  const Case cases[] = {
      {96000, 18000, 48000}, {88200, 18000, 44100}, {44100, 2000, 8000}, {48000, 3000, 8000}};
  const auto dir = vltest::MakeTempDir("filter");
  const double full = 16000.0 / 32768.0 / std::sqrt(2.0);
  for (const Case& c : cases) {
    const auto file = dir / ("tone" + std::to_string(c.InRate) + "-" + std::to_string(c.OutRate) + ".wav");
    vltest::WriteFile(file, ToneWav(c.InRate, c.Hz, 2.0));
    const double rms = ConvertedRms(file, c.OutRate);
    EXPECT_NEAR(rms / full, 1.0, 0.04) << c.Hz << " Hz, " << c.InRate << " -> " << c.OutRate;
  }
}
