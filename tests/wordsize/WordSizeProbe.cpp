// Fingerprints, hashes, caches and saves as a project every file of a folder, one by one in name
// order, so that two builds of the program given the same folder write the same bytes:
//   vorelane_wordsize_probe FOLDER OUTPUT
// OUTPUT receives prints.bin (the stream forms in file order), scores.txt (every pair's scores as
// float bits), hashes.txt (block hashes and CRCs), probe.idx and probe.dat (the cache), probe.vlpf
// (the project) and samples.txt (a digest of each file's decoded samples). Exit code 0 when every
// file could be written, else 1.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/FileTimes.h"
#include "engine/base/MemPools.h"
#include "engine/base/Text.h"
#include "engine/fingerprint/AnalysisPools.h"
#include "engine/fingerprint/FingerPrint.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/scan/CreateAudioStream.h"
#include "engine/scan/FingerprintTask.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "engine/store/Storage.h"
#include "platform/audio/AudioLib.h"

namespace fs = std::filesystem;

namespace {

std::string Hex32(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(v));
  return buf;
}

std::string FloatBits(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return Hex32(bits);
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Every regular file below Folder, in byte order of the paths: the same order in every build.
std::vector<fs::path> ListFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
  return files;
}

std::unique_ptr<TDImage> MakeImage(const fs::path& path, std::size_t index) {
  FILETIME creation{}, access{}, write{};
  if (!GetFileTimes(path.string(), creation, access, write))
    throw std::runtime_error("cannot read the times of " + path.string());
  // Reading the file moves its access time, so a stand-in takes its place; its halves run through
  // both signs of the 32-bit numbers that the project writes.
  const FILETIME standIn = UInt64ToFileTime(0x80000000FFFFFF00ull + index * 0x100000001ull);
  auto image =
      std::make_unique<TDImage>(path.parent_path().string(), path.filename().string(),
                                static_cast<std::int64_t>(fs::file_size(path)), write, creation, standIn);
  // The identity the project keeps, as stand-ins whose 64 bits run past what a 32-bit word holds.
  image->Device = 0xFFFFFFFF00000000ull + index;
  image->Inode = 0x8000000000000000ull + index * 0x100000001ull;
  image->ChangeTime = UInt64ToFileTime(0x7FFFFFFF80000000ull + index * 0x100000001ull);
  return image;
}

// Block hashes of the whole file; the last chained CRC goes into the record.
std::string HashLine(TDImage& image, TByteArrayPool& pool) {
  std::string line = image.Name;
  for (std::int64_t block = 0; image.Size > 0 && image.HashBlocks(pool, block) == TBlockResult::Ready;
       ++block) {
  }
  for (std::size_t i = 0; i < image.BlockHashes.size(); ++i)
    line += " " + Hex32(image.BlockHashes[i]) + ":" + Hex32(image.BlockCRCs[i]);
  return line + "\n";
}

// A digest of the first 30 s as the fingerprinter receives them (8000 Hz mono floats), so that a
// difference shows whether it begins in the decoders or in the analysis.
std::string SampleLine(const TDImage& image) {
  std::uint64_t digest = 1469598103934665603ull;
  std::uint64_t count = 0;
  const AudioHandle source = CreateAudioStream(image.GetFullName(), AUDIO_UNICODE | AUDIO_STREAM_DECODE);
  const AudioHandle mixer =
      AudioMixerStreamCreate(8000, 1, AUDIO_SAMPLE_FLOAT | AUDIO_STREAM_DECODE | AUDIO_MIXER_END);
  if (source && mixer && AudioMixerStreamAddChannel(mixer, source, AUDIO_MIXER_CHAN_DOWNMIX)) {
    std::vector<float> buffer(8192);
    while (count < FingerprintSampleCapacity) {
      const std::uint32_t bytes = AudioChannelGetData(
          mixer, buffer.data(), static_cast<std::uint32_t>(buffer.size() * sizeof(float)));
      if (bytes == 0 || bytes == static_cast<std::uint32_t>(-1)) break;
      for (std::uint32_t i = 0; i < bytes / sizeof(float); ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &buffer[i], sizeof bits);
        digest = (digest ^ bits) * 1099511628211ull;
      }
      count += bytes / sizeof(float);
    }
  }
  if (mixer) AudioStreamFree(mixer);
  if (source) AudioStreamFree(source);
  char buf[64];
  std::snprintf(buf, sizeof buf, " %llu %016llx\n", static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(digest));
  return image.Name + buf;
}

int Run(const fs::path& folder, const fs::path& output) {
  fs::create_directories(output);
  TSettings settings(false);
  TDFinder engine;
  Settings = &settings;
  Finder = &engine;
  CreateGlobalPools(1);
  AudioInit(0, 44100, 0);
  {
    std::lock_guard<std::mutex> lock(CacheLock);
    Cache = std::make_unique<TStorage>(output.string(), "probe");
  }
  TByteArrayPool blockPool(1, static_cast<std::size_t>(BlockSize));

  std::vector<std::unique_ptr<TDImage>> images;
  std::string hashes, samples;
  std::vector<std::uint8_t> prints;
  std::size_t printPos = 0;
  for (const fs::path& path : ListFiles(folder)) {
    auto image = MakeImage(path, images.size());
    hashes += HashLine(*image, blockPool);
    samples += SampleLine(*image);
    const std::uint32_t crc = image->BlockCRCs.empty() ? 0 : image->BlockCRCs.back();
    FingerprintTask(new TResampler(image.get(), crc, true));
    TFingerPrint print;
    image->FingerPrint->Unpack(print);
    print.SaveToStream(prints, printPos);
    images.push_back(std::move(image));
  }

  std::vector<TDImage*> analysed;
  for (const auto& image : images)
    if (image->FingerPrint->Valid()) analysed.push_back(image.get());
  // Too few prints would make the comparison say little: the fixtures are missing or broken.
  if (analysed.size() < 8) {
    std::cerr << "wordsize probe: only " << analysed.size() << " files of " << folder
              << " could be fingerprinted\n";
    return 1;
  }
  std::string scores;
  std::vector<TFingerPrint> unpacked(analysed.size());
  for (std::size_t i = 0; i < analysed.size(); ++i) analysed[i]->FingerPrint->Unpack(unpacked[i]);
  for (std::size_t i = 0; i < analysed.size(); ++i)
    for (std::size_t j = i + 1; j < analysed.size(); ++j)
      scores += FloatBits(analysed[i]->FingerPrint->Similarity(*analysed[j]->FingerPrint)) + " " +
                FloatBits(ReferenceSimilarity(unpacked[i], unpacked[j])) + "\n";

  // Neighbours in name order form the groups; their scores and name similarities fill the fields
  // the project writes as decimal fractions.
  std::vector<std::unique_ptr<TDGroup>> groups;
  for (std::size_t i = 0; i + 1 < analysed.size(); i += 2) {
    auto group = std::make_unique<TDGroup>();
    group->ID = static_cast<std::int32_t>(groups.size() + 1);
    for (TDImage* image : {analysed[i], analysed[i + 1]}) {
      const TDImage* other = image == analysed[i] ? analysed[i + 1] : analysed[i];
      image->Similarity = analysed[i]->FingerPrint->Similarity(*analysed[i + 1]->FingerPrint);
      image->ArtistSimilarity = static_cast<float>(TextSimilarity(image->Name, other->Name));
      image->GenreSimilarity = static_cast<float>(TextSimilarity(image->Folder, other->Folder + other->Name));
      image->CheckState = static_cast<TFileCheckState>(i % 3);
      group->Add(image);
    }
    groups.push_back(std::move(group));
  }
  std::vector<TFolderEntry> folders;
  std::uint32_t flags = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_directory()) folders.push_back({entry.path().string(), flags++ % 4});
  std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.Path < b.Path; });

  {
    std::lock_guard<std::mutex> lock(CacheLock);
    Cache->Save();
    Cache.reset();
  }
  WriteBytes(output / "prints.bin", std::string(prints.begin(), prints.end()));
  WriteBytes(output / "scores.txt", scores);
  WriteBytes(output / "hashes.txt", hashes);
  WriteBytes(output / "samples.txt", samples);
  const std::size_t groupCount = groups.size();
  {
    // Through the writer a save takes, piece by piece.
    TDFinder saved;
    saved.Groups = std::move(groups);
    saved.Folders = folders;
    TProject project;
    project.CacheName = "probe";
    std::string error;
    if (!project.SaveAs((output / "probe.vlpf").string(), error, &saved)) throw std::runtime_error(error);
  }
  FreeGlobalPools();
  Finder = nullptr;
  Settings = nullptr;
  std::cout << "wordsize probe: " << images.size() << " files, " << analysed.size() << " fingerprinted, "
            << groupCount << " groups\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vorelane_wordsize_probe FOLDER OUTPUT\n";
    return 2;
  }
  try {
    return Run(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "wordsize probe: " << e.what() << "\n";
    return 1;
  }
}
