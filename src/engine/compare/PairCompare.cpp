// Comparison by content, size and tags: the properties and tags of each file (phase 1) and the pair
// test of the methods "100% Identical Files", "File Size (equal file sizes)" and "Similar ID3 Tags".
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "engine/base/Files.h"
#include "engine/base/Text.h"
#include "engine/results/DFinder.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/MediaInfoLib.h"
#include "platform/TagsLibrary.h"
#include "platform/audio/AudioLib.h"

namespace {

std::int64_t WholeNumber(const std::string& text, const char* what) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size())
    throw std::runtime_error(std::string("MediaInfo gave \"") + text + "\" as " + what + ".");
  return v;
}

// Rounded half to even and held within the field's range: the values come from outside.
std::int32_t RoundToInt32(double v) {
  v = std::nearbyint(v);
  return v >= 2147483647.0 ? 2147483647 : v <= -2147483648.0 ? -2147483647 - 1 : static_cast<std::int32_t>(v);
}

// Protected and ringtone MPEG-4 files: their properties come from MediaInfo. An empty value leaves
// its field as it is.
void ReadMediaInfo(TDImage& file) {
  TMediaInfo info;
  info.Open(file.GetFullName());
  std::string v = info.GetAudio("Channel(s)");
  if (!v.empty()) file.Channels = static_cast<std::uint8_t>(WholeNumber(v, "Channel(s)"));
  v = info.GetAudio("Duration");
  if (!v.empty())
    file.Duration = RoundToInt32(std::trunc(static_cast<double>(WholeNumber(v, "Duration")) / 1000.0));
  v = info.GetAudio("BitRate");
  if (!v.empty()) file.BitRate = RoundToInt32(static_cast<double>(WholeNumber(v, "BitRate")) / 1000.0);
  v = info.GetAudio("SamplingRate");
  if (!v.empty()) file.SampleRate = static_cast<std::int32_t>(WholeNumber(v, "SamplingRate"));
  v = info.GetAudio("BitDepth");
  file.BitsPerSample = v.empty() ? 16 : static_cast<std::int32_t>(WholeNumber(v, "BitDepth"));
}

bool ReadAudioLibrary(std::uint32_t stream, TDImage& file) {
  AudioChannelInfo info;
  if (stream == 0 || !AudioChannelGetInfo(stream, &info)) return false;
  file.Channels = static_cast<std::uint8_t>(info.chans);
  // One rule for every method: the plain bit count of the source.
  file.BitsPerSample = static_cast<std::int32_t>(AudioResolutionBits(info));
  float freq = 0;
  AudioChannelGetAttribute(stream, AUDIO_ATTRIB_FREQ, &freq);
  file.SampleRate = static_cast<std::int32_t>(freq);
  const std::uint64_t length = AudioChannelGetLength(stream, AUDIO_POS_BYTE);
  const double seconds = length == AUDIO_LENGTH_ERROR ? 0.0 : AudioChannelBytes2Seconds(stream, length);
  file.Duration = seconds > 0 && seconds < 2147483647.0 ? static_cast<std::int32_t>(seconds) : 0;
  if (file.Duration == 0) return false;
  file.BitRate =
      RoundToInt32(static_cast<double>(file.Size) * 8.0 / (static_cast<double>(file.Duration) * 1000.0));
  return true;
}

bool IsMediaInfoExt(const std::string& ext) {
  std::string e = ext;
  for (char& c : e)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return e == ".m4p" || e == ".m4r";
}

// Similarity of one tag against its threshold in percent: 100 asks for equal texts (A-Z without regard
// to case), anything lower for the edit-distance similarity.
double TagSimilarity(const std::string& a, const std::string& b, float threshold) {
  const double similarity = TextSimilarity(a, b);
  if (threshold == 100.0f) return similarity == 1.0 ? 1.0 : 0.0;  // 1.0 only for texts equal but for case
  return similarity;
}

bool HasAnyTag(const TDImage& f) {
  return (f.HasAlbum && !f.Album.empty()) || (f.HasArtist && !f.Artist.empty()) ||
         (f.HasTitle && !f.Title.empty()) || (f.HasGenre && !f.Genre.empty());
}

void CompareTags(TDFinder& engine, TDImage& a, TDImage& b, const TDFinder::TCompareOptions& o) {
  if (!HasAnyTag(a) && !HasAnyTag(b)) return;
  struct TTagRule {
    std::uint8_t Bit;
    float Threshold;
    const std::string TDImage::*Value;
    bool TDImage::*Has;
    double Similarity;
  } rules[] = {
      {ttArtist, o.ArtistSimilarity, &TDImage::Artist, &TDImage::HasArtist, 0},
      {ttAlbum, o.AlbumSimilarity, &TDImage::Album, &TDImage::HasAlbum, 0},
      {ttTitle, o.TitleSimilarity, &TDImage::Title, &TDImage::HasTitle, 0},
      {ttGenre, o.GenreSimilarity, &TDImage::Genre, &TDImage::HasGenre, 0},
  };
  int count = 0;
  for (auto& r : rules) {
    // A selected tag that one of the files lacks neither rejects nor counts.
    if (!(o.TagTypes & r.Bit) || !(a.*r.Has) || !(b.*r.Has)) continue;
    r.Similarity = TagSimilarity(a.*r.Value, b.*r.Value, r.Threshold);
    if (static_cast<double>(r.Threshold) / 100.0 > r.Similarity) return;
    ++count;
  }
  if (count > 0)
    engine.AddTagPair(&a, &b, static_cast<float>(rules[0].Similarity),
                      static_cast<float>(rules[1].Similarity), static_cast<float>(rules[2].Similarity),
                      static_cast<float>(rules[3].Similarity), false);
}

}  // namespace

TDFinder::TCompareOptions TDFinder::CompareOptionsFromSettings() {
  TCompareOptions o;
  if (!Settings) return o;
  o.FindMode = Settings->FindMode;
  o.TagTypes = Settings->TagTypes;
  o.TitleSimilarity = Settings->TitleSimilarity;
  o.ArtistSimilarity = Settings->ArtistSimilarity;
  o.AlbumSimilarity = Settings->AlbumSimilarity;
  o.GenreSimilarity = Settings->GenreSimilarity;
  return o;
}

bool TDFinder::ReadFileInfo(std::uint32_t Stream, TDImage& File) {
  if (!Tags) Tags = std::make_shared<TTags>();
  return ReadFileInfo(Stream, File, *Tags);
}

bool TDFinder::ReadFileInfo(std::uint32_t Stream, TDImage& File, TTags& Reader, std::int64_t* Size) const {
  // Without the MediaInfo library such a file goes the audio library's way.
  if (IsMediaInfoExt(File.Ext) && TMediaInfo::Available()) {
    ReadMediaInfo(File);
  } else if (!ReadAudioLibrary(Stream, File)) {
    return false;
  }
  // The search skips empty files: a file that reads as empty now has vanished or changed since, and
  // two such files must never count as identical.
  const std::int64_t size = GetFileSizeByPath(File.GetFullName());
  if (size <= 0) return false;
  (Size ? *Size : File.Size) = size;
  Reader.LoadFromFile(File.GetFullName());
  File.Title = Reader.GetTag("TITLE");
  File.Artist = Reader.GetTag("ARTIST");
  File.Album = Reader.GetTag("ALBUM");
  File.Genre = Reader.GetTag("GENRE");
  File.HasTitle = Reader.TagExists("TITLE") >= 0;
  File.HasArtist = Reader.TagExists("ARTIST") >= 0;
  File.HasAlbum = Reader.TagExists("ALBUM") >= 0;
  File.HasGenre = Reader.TagExists("GENRE") >= 0;
  return true;
}

void TDFinder::ComparePair(TDImage& A, TDImage& B, const TCompareOptions& Options, TByteArrayPool& Pool) {
  // Two grouped files can never be joined (groups do not merge), so their content is not read at all.
  if (A.Group && B.Group) return;
  switch (Options.FindMode) {
    case fmIdenticalFiles:
      if (A.IsIdentical(B, Pool)) AddPair(1.0f, &A, &B, false);
      break;
    case fmFileSize:
      if (A.Size == B.Size) AddPair(1.0f, &A, &B, false);
      break;
    case fmSimilarTags:
      CompareTags(*this, A, B, Options);
      break;
    default:
      break;
  }
}
