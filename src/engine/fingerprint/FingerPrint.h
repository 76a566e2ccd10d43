#pragma once
// A file's spectral fingerprint: the packed record the fingerprinter writes, and the unpacked form
// that is compared pair by pair and stored in the cache.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/fingerprint/KeyPenalty.h"

static_assert(std::endian::native == std::endian::little, "the record and stream forms are little-endian");

constexpr int FingerPrintFrames = 87;  // room in the record and the stream form
constexpr int FingerPrintBands = 16;   // bands 1..16 carry a fit
constexpr int AnalysedFrames = 29;     // frames the fingerprinter computes
constexpr int ComparedFrames = 27;     // frames a comparison looks at
constexpr int FingerprintRecordSize = 422;
constexpr int FingerPrintStreamSize = 5924;
constexpr int FingerprintSampleCapacity = 240000;  // 30 s at 8000 Hz
constexpr int FingerprintMinSamples = 80000;       // 10 s of sound
constexpr int FingerprintFrameSize = 8192;
constexpr int FingerprintBandCount = 17;
// Fingerprints of files shorter than 30 s are never made; a shorter Length means a damaged cache.
constexpr std::int32_t FingerPrintMinLength = 900;

#pragma pack(push, 1)
// The packed fingerprint, byte for byte.
struct TFingerprintRecord {
  std::int32_t Length;
  std::int16_t AvgFit;
  std::int16_t AvgDom;
  std::uint8_t FitBytes[348];
  std::uint8_t DomBytes[66];
};
#pragma pack(pop)
static_assert(sizeof(TFingerprintRecord) == FingerprintRecordSize);

// The stream form could not be read or written whole.
class EFingerPrintStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TFingerPrint;

// A fingerprint as file records and cache entries hold it: the comparison form, the two analysed
// frames that comparisons leave out, the averages and the length; about 200 bytes where the unpacked
// form takes 6 KB. Every fingerprint this system makes has this form and comes back from it exactly;
// anything else (a damaged record) is held as "no fingerprint". Empty it is "no fingerprint".
class TCompactFingerPrint {
 public:
  // False, and this empty, when Print has no compact form (a value out of range, a frame past the
  // analysed ones that is not zero).
  bool Assign(const TFingerPrint& Print);
  // The unpacked form, fields and comparison form, exactly as it was assigned.
  void Unpack(TFingerPrint& Print) const;
  void LoadFromRecord(const TFingerprintRecord& Record);
  // The stream form: byte for byte what the unpacked form writes.
  void SaveToBytes(std::span<std::uint8_t, FingerPrintStreamSize> Out) const;
  // False, and this empty, when the bytes hold no compact form.
  bool LoadFromBytes(std::span<const std::uint8_t, FingerPrintStreamSize> In);

  // A fingerprint that is compared: one with a compact form and a Length of at least 30 s.
  bool Valid() const { return FLength >= FingerPrintMinLength; }
  std::int32_t Length() const { return FLength; }
  const TFingerPrintKey& Key() const { return FKey; }
  // Score 0..1 against Other; 0 unless both are valid.
  float Similarity(const TCompactFingerPrint& Other) const;

 private:
  std::int32_t FitOf(int Frame, int Band) const;
  std::int32_t DomOf(int Frame) const;
  TFingerPrintKey FKey = {};
  // Frames 27 and 28: the low and the high bits of their 32 fits, and their dominant indexes.
  std::uint32_t FTail0 = 0, FTail1 = 0;
  std::uint8_t FTailDom[2] = {};
  std::int16_t FAvgDom = 0, FAvgFit = 0;
  std::int32_t FLength = 0;
};
static_assert(sizeof(TCompactFingerPrint) == 192);

// Unpacked fingerprint of one file. Zero-initialised it is "no fingerprint". The loaders refresh the
// comparison form; code that writes the fields directly calls Pack() before comparing.
class TFingerPrint {
 public:
  std::int32_t Length = 0;
  std::int16_t AvgDom = 0;
  std::int16_t AvgFit = 0;
  std::int32_t Fit[FingerPrintFrames][FingerPrintBands] = {};
  std::int32_t Dom[FingerPrintFrames] = {};

  void LoadFromRecord(const TFingerprintRecord& Record);
  // Stream form at Position, which ends just after the 5924 bytes. Saving grows Stream as needed;
  // loading throws EFingerPrintStreamError when fewer than 5924 bytes remain (nothing changes then).
  void SaveToStream(std::vector<std::uint8_t>& Stream, std::size_t& Position) const;
  void LoadFromStream(const std::vector<std::uint8_t>& Stream, std::size_t& Position);
  void SaveToBytes(std::span<std::uint8_t, FingerPrintStreamSize> Out) const;
  void LoadFromBytes(std::span<const std::uint8_t, FingerPrintStreamSize> In);

  // Whether this can be a fingerprint this system made: Length >= 900, every fit 0..3, every dominant
  // index 0..63, frames 29..86 all zero. Check anything read from outside before trusting it.
  bool IsValid() const;
  // Refreshes the comparison form and the validity mark from the fields.
  void Pack();

  // Score 0..1 against Other; a fingerprint that is not valid scores 0 against everything.
  float Similarity(const TFingerPrint& Other) const;

  bool Packed() const { return FPacked; }
  bool Valid() const { return FPacked ? FCompact.Valid() : IsValid(); }
  const TFingerPrintKey& Key() const { return FCompact.Key(); }
  // The compact form as of the last Pack (empty when the fields have none).
  const TCompactFingerPrint& Compact() const { return FCompact; }

 private:
  friend class TCompactFingerPrint;
  TCompactFingerPrint FCompact;
  bool FPacked = false;
};

// The score formula over the fields as they stand, with no validity check (Frames from A.Length;
// differences beyond 3 are not counted). Frames of 0 or fewer score 0.
float ReferenceSimilarity(const TFingerPrint& A, const TFingerPrint& B);
// Frames a comparison spans for a given Length: Round(Length x 0.9765625 / 30), at most 27.
std::int32_t SimilarityFrames(std::int32_t Length);
// The score of a penalty over Frames frames.
float ScoreOfPenalty(std::int32_t Penalty, std::int32_t Frames);
// Largest penalty over 27 frames whose score is still >= Threshold; -1 when none is.
std::int32_t MaxPassingPenalty(double Threshold);

// A score threshold turned once into a largest passing penalty, for the comparison loop.
class TSimilarityThreshold {
 public:
  explicit TSimilarityThreshold(double Threshold);
  // Whether A.Similarity(B) >= Threshold; Score gets that similarity for pairs that pass.
  bool Passes(const TFingerPrint& A, const TFingerPrint& B, float& Score) const;

 private:
  double FThreshold;
  std::int32_t FMaxPenalty;
};
