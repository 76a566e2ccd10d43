// The keyed rules (date, bit rate, duration, size, name and path length) and a group's check by one.
#include "engine/results/AutoCheckRules.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/base/FileTimes.h"
#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "engine/settings/SettingsUnit.h"

namespace {

// A local date-time in whole milliseconds, in time order. A date-time before its epoch counts its
// time of day forward from midnight (-1.25 is 29 December 1899, 06:00), so the fraction turns round.
std::int64_t LocalMilliseconds(double DateTime) {
  constexpr double MsPerDay = 86400000.0;
  const double day = std::trunc(DateTime);
  const double time = std::fabs(DateTime - day);
  return static_cast<std::int64_t>(day) * 86400000 + std::llround(time * MsPerDay);
}

std::int64_t DateKey(const TDImage& File) {
  return LocalMilliseconds(FileTimeToLocalDateTime(File.LastWriteTime));
}

// 1 January 9999, 00:00, taken as UTC.
std::int64_t LatestDateKey() {
  constexpr std::int64_t UnixSeconds = 253370764800;
  const auto ticks = static_cast<std::uint64_t>(UnixSeconds + 11644473600) * 10000000u;
  return LocalMilliseconds(FileTimeToLocalDateTime(UInt64ToFileTime(ticks)));
}

struct TKeyedRule {
  std::int64_t (*Key)(const TDImage&);
  bool KeepHighest;  // the kept (best) value is the highest; otherwise the lowest
  std::int64_t Start;
};

std::int64_t BitRateKey(const TDImage& f) { return f.BitRate; }
std::int64_t DurationKey(const TDImage& f) { return f.Duration; }
std::int64_t SizeKey(const TDImage& f) { return f.Size; }
std::int64_t NameLengthKey(const TDImage& f) { return f.NameLength; }
std::int64_t PathLengthKey(const TDImage& f) { return f.PathLength; }

bool Eligible(const TDImage& f) { return !f.ExcludedFromAutoCheck && !f.InExcludedFolder; }

// Checks every eligible file worse than the best key and, among the best, all but the last when no
// file of the group is excluded, all of them when one is (the excluded file stays). At most one less
// than the group's size is checked as worse, so a group whose files all miss the start value keeps one.
void CheckByKey(TDGroup& Group, int ExcludedCount, const TKeyedRule& Rule) {
  // Keys are turned round for the rules that keep the lowest, so "better" is always "greater"; each
  // is taken once (a date key asks for the local time).
  static thread_local std::vector<std::int64_t> goodness;
  goodness.clear();
  for (const TDImage* f : Group) goodness.push_back(Rule.KeepHighest ? Rule.Key(*f) : -Rule.Key(*f));
  std::int64_t best = Rule.KeepHighest ? Rule.Start : -Rule.Start;
  for (std::size_t i = 0; i < Group.size(); ++i)
    if (Eligible(*Group[i]) && goodness[i] > best) best = goodness[i];
  int atBest = 0;
  for (std::size_t i = 0; i < Group.size(); ++i)
    if (Eligible(*Group[i]) && goodness[i] == best) ++atBest;

  const int count = Group.Count();
  int checkedWorse = 0, bestSeen = 0;
  for (std::size_t i = 0; i < Group.size(); ++i) {
    TDImage* f = Group[i];
    if (f->ExcludedFromAutoCheck) continue;
    const std::int64_t g = goodness[i];
    const bool room = checkedWorse < count - 1;
    if (room && g < best && !f->InExcludedFolder) {
      f->CheckState = fcsAutoChecked;
      ++checkedWorse;
    } else if ((room || (atBest == 1 && ExcludedCount > 0)) && g <= best && !f->InExcludedFolder) {
      if (g == best) {
        ++bestSeen;
        if (bestSeen < atBest || (bestSeen <= atBest && ExcludedCount > 0)) f->CheckState = fcsAutoChecked;
      } else {
        f->CheckState = fcsAutoChecked;
        ++checkedWorse;
      }
    }
  }
}

}  // namespace

void AutoCheckGroup(TDGroup& Group, TAutoCheckType AutoCheckType, const TDFinder& Finder,
                    const TSettings& Settings) {
  int excluded = 0;
  for (TDImage* f : Group) {
    f->CheckState = fcsUnchecked;
    f->ExcludedFromAutoCheck = Settings.IsExcludedFromAutoCheck(*f);
    f->InExcludedFolder = Finder.IsInFlaggedFolder(f->Folder, 0);
    if (!Eligible(*f)) ++excluded;
  }
  if (Group.Items.empty()) return;
  // The first file is the reference even when it is excluded itself.
  bool bitRatesEqual = true;
  for (const TDImage* f : Group)
    if (Eligible(*f) && f->BitRate != Group[0]->BitRate) bitRatesEqual = false;

  constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();
  const TKeyedRule byBitRate{BitRateKey, true, 0}, byDuration{DurationKey, true, 0};
  switch (AutoCheckType) {
    case acLowerBitrate:
      if (!bitRatesEqual) CheckByKey(Group, excluded, byBitRate);
      break;
    case acShorterDuration:
      if (bitRatesEqual) CheckByKey(Group, excluded, byDuration);
      break;
    case acLowerBitrateOrShorterDuration:
      CheckByKey(Group, excluded, bitRatesEqual ? byDuration : byBitRate);
      break;
    case acSmallerSize:
      CheckByKey(Group, excluded, {SizeKey, true, 0});
      break;
    case acBiggerSize:
      CheckByKey(Group, excluded, {SizeKey, false, Largest});
      break;
    case acOlderDate:
      CheckByKey(Group, excluded, {DateKey, true, 0});
      break;
    case acNewerDate:
      CheckByKey(Group, excluded, {DateKey, false, LatestDateKey()});
      break;
    case acShorterName:
      CheckByKey(Group, excluded, {NameLengthKey, true, 0});
      break;
    case acLongerName:
      CheckByKey(Group, excluded, {NameLengthKey, false, 65535});
      break;
    case acShorterPath:
      CheckByKey(Group, excluded, {PathLengthKey, true, 0});
      break;
    case acLongerPath:
      CheckByKey(Group, excluded, {PathLengthKey, false, 32767});
      break;
    default:
      break;
  }
}
