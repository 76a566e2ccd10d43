// Reading a file's times, and turning them into calendar fields, date values and texts.
#include "engine/base/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "platform/DateTimeFormat.h"

namespace {

constexpr std::uint64_t kTicksPerSecond = 10000000;
constexpr std::uint64_t kTicksPerMs = 10000;
constexpr std::int64_t kUnixEpochSeconds = 11644473600;  // 1601-01-01 to 1970-01-01
constexpr std::int64_t kDaysTo1970 = 134774;
constexpr std::int64_t kDaysTo1899 = 109205;  // 1601-01-01 to 1899-12-30, the date-time epoch
constexpr std::uint64_t kMsPerDay = 86400000;

struct Fields {
  int Year, Month, Day, Hour, Minute, Second, Millisecond;
};

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// False for times past the range that has calendar fields (top bit set).
bool ToFields(FILETIME ft, Fields& f) {
  const std::uint64_t v = FileTimeToUInt64(ft);
  if (v >> 63) return false;
  const std::uint64_t ms = v / kTicksPerMs;
  const auto days = static_cast<std::int64_t>(ms / kMsPerDay);
  std::uint64_t rest = ms % kMsPerDay;
  CivilFromDays(days - kDaysTo1970, f.Year, f.Month, f.Day);
  f.Millisecond = static_cast<int>(rest % 1000);
  rest /= 1000;
  f.Second = static_cast<int>(rest % 60);
  rest /= 60;
  f.Minute = static_cast<int>(rest % 60);
  f.Hour = static_cast<int>(rest / 60);
  return true;
}

double NowAsDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::int64_t secs = static_cast<std::int64_t>(now) + local.tm_gmtoff;
  return static_cast<double>(secs) / 86400.0 + static_cast<double>(kDaysTo1970 - kDaysTo1899);
}

FILETIME FromStatx(const struct statx_timestamp& t) { return UnixTimeToFileTime(t.tv_sec, t.tv_nsec); }

}  // namespace

FILETIME UnixTimeToFileTime(std::int64_t sec, std::uint32_t nsec) {
  if (sec < -kUnixEpochSeconds) return FILETIME{};
  return UInt64ToFileTime(static_cast<std::uint64_t>(sec + kUnixEpochSeconds) * kTicksPerSecond + nsec / 100);
}

bool GetFileTimes(const std::string& path, FILETIME& creation, FILETIME& lastAccess, FILETIME& lastWrite) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
    lastWrite = FromStatx(sx.stx_mtime);
    lastAccess = FromStatx(sx.stx_atime);
    // Without a birth time the last-write time stands in: a 0 would read as "very old".
    creation = (sx.stx_mask & STATX_BTIME) ? FromStatx(sx.stx_btime) : lastWrite;
    return true;
  }
  if (errno != ENOSYS) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  lastWrite = UnixTimeToFileTime(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
  lastAccess = UnixTimeToFileTime(st.st_atim.tv_sec, static_cast<std::uint32_t>(st.st_atim.tv_nsec));
  creation = lastWrite;
  return true;
}

std::string FileTimeToNumbers(FILETIME ft) {
  return std::to_string(static_cast<std::int32_t>(ft.dwLowDateTime)) + "," +
         std::to_string(static_cast<std::int32_t>(ft.dwHighDateTime));
}

int CompareFileTimes(FILETIME a, FILETIME b) {
  Fields fa{}, fb{};
  const bool va = ToFields(a, fa), vb = ToFields(b, fb);
  if (!va || !vb) {
    // Times without calendar fields sort after every real time, in the order of their values.
    if (va != vb) return va ? -1 : 1;
    const std::uint64_t x = FileTimeToUInt64(a), y = FileTimeToUInt64(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const int pairs[7][2] = {{fa.Year, fb.Year},
                           {fa.Month, fb.Month},
                           {fa.Day, fb.Day},
                           {fa.Hour, fb.Hour},
                           {fa.Minute, fb.Minute},
                           {fa.Second, fb.Second},
                           {fa.Millisecond, fb.Millisecond}};
  for (const auto& p : pairs)
    if (p[0] != p[1]) return (p[0] & 0xFFFF) - (p[1] & 0xFFFF);
  return 0;
}

std::string FileTimeToStr(FILETIME ft) {
  try {
    const std::uint64_t v = FileTimeToUInt64(ft);
    if (v >> 63) return "Unknown.";
    const std::int64_t sec = static_cast<std::int64_t>(v / kTicksPerSecond) - kUnixEpochSeconds;
    // The zone rules of that date, so a summer date keeps its summer offset.
    TLocalFields f{};
    if (!UtcToLocalFields(sec, f)) return "Unknown.";
    // Only exact midnight drops the time: half a second past it is still a time of day.
    std::string text = FormatLocalDateTime(f, v % kTicksPerSecond == 0);
    return text.empty() ? "Unknown." : text;
  } catch (...) {
    return "Unknown.";
  }
}

double FileTimeToLocalDateTime(FILETIME ft) {
  const std::uint64_t v = FileTimeToUInt64(ft);
  if (v == 0) return 0.0;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return NowAsDateTime();
  const std::int64_t shifted = static_cast<std::int64_t>(v) + static_cast<std::int64_t>(local.tm_gmtoff) *
                                                                  static_cast<std::int64_t>(kTicksPerSecond);
  if ((v >> 63) || shifted < 0) return NowAsDateTime();
  const std::uint64_t ms = static_cast<std::uint64_t>(shifted) / kTicksPerMs;
  const std::int64_t day = static_cast<std::int64_t>(ms / kMsPerDay) - kDaysTo1899;
  const double time = static_cast<double>(ms % kMsPerDay) / static_cast<double>(kMsPerDay);
  // Before the epoch the fraction still counts forward from midnight, so it is subtracted.
  return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}
