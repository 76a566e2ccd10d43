#pragma once
// The penalty of two fingerprints in comparison form: one pair at a time, or one key against a run of
// keys laid out side by side. Each is done by the fastest routine the processor runs; every routine
// gives the same penalties.
#include <cstddef>
#include <cstdint>
#include <vector>

// Halves to even, as everywhere in scoring.
constexpr std::int64_t RoundQuarter(std::int64_t S) {
  const std::int64_t Q = S >> 2, R = S & 3;
  return (R > 2 || (R == 2 && (Q & 1))) ? Q + 1 : Q;
}

// The bit-plane form that pairs are compared in: frames 0..26, bands 1..16 as 432 two-bit fits, low
// bits in Plane0 and high bits in Plane1, and the 27 dominant indexes as bytes. Only valid
// fingerprints are compared in it: their comparisons always span 27 frames.
struct alignas(32) TFingerPrintKey {
  static constexpr int Words = 8;  // 432 bits and a zero tail, two 256-bit registers
  std::uint64_t Plane0[Words];
  std::uint64_t Plane1[Words];
  std::uint8_t Dom[32];
};

// The penalty of two comparison forms (27 frames).
std::int32_t KeyPenalty(const TFingerPrintKey& A, const TFingerPrintKey& B);
using TKeyPenaltyFunc = std::int32_t (*)(const TFingerPrintKey&, const TFingerPrintKey&);
// Every routine KeyPenalty can be on this processor, the portable one first; they must all agree.
std::vector<TKeyPenaltyFunc> KeyPenaltyRoutines();

// Many comparison forms side by side: each plane and the dominant bytes in an array of its own,
// aligned for the widest loads, so that a run over them streams from memory in whole cache lines.
class TKeyArray {
 public:
  struct alignas(64) TPlane {
    std::uint64_t W[TFingerPrintKey::Words];
  };
  struct alignas(32) TDom {
    std::uint8_t B[32];
  };
  explicit TKeyArray(std::size_t Count = 0) : FPlane0(Count), FPlane1(Count), FDom(Count) {}
  std::size_t size() const { return FDom.size(); }
  void Set(std::size_t Index, const TFingerPrintKey& Key);
  TFingerPrintKey Get(std::size_t Index) const;
  const TPlane* Plane0() const { return FPlane0.data(); }
  const TPlane* Plane1() const { return FPlane1.data(); }
  const TDom* Dom() const { return FDom.data(); }

 private:
  std::vector<TPlane> FPlane0, FPlane1;
  std::vector<TDom> FDom;
};

// A key of a run whose penalty is small enough: its index in the array and its penalty.
struct TPenaltyHit {
  std::uint32_t Index;
  std::int32_t Penalty;
};

// Key against Keys[Begin, End): every key whose penalty is at most MaxPenalty goes to Hits (room for
// End - Begin), in index order. Returns how many did.
std::size_t KeyRun(const TFingerPrintKey& Key, const TKeyArray& Keys, std::size_t Begin, std::size_t End,
                   std::int32_t MaxPenalty, TPenaltyHit* Hits);
using TKeyRunFunc = std::size_t (*)(const TFingerPrintKey&, const TKeyArray&, std::size_t, std::size_t,
                                    std::int32_t, TPenaltyHit*);
// Every routine KeyRun can be on this processor, the portable one first; they must all agree.
std::vector<TKeyRunFunc> KeyRunRoutines();
