#pragma once
// File times as the program's records and files hold them: 100-ns intervals since 1601-01-01 UTC.
#include <cstdint>
#include <string>

struct FILETIME {
  std::uint32_t dwLowDateTime = 0;
  std::uint32_t dwHighDateTime = 0;
};

inline std::uint64_t FileTimeToUInt64(FILETIME ft) {
  return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME UInt64ToFileTime(std::uint64_t v) {
  return FILETIME{static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)};
}
inline bool operator==(FILETIME a, FILETIME b) { return FileTimeToUInt64(a) == FileTimeToUInt64(b); }

// (sec + 11644473600) * 10^7 + nsec / 100; times before 1601 give 0.
FILETIME UnixTimeToFileTime(std::int64_t sec, std::uint32_t nsec);

// The three times of a file, following links. Creation is the birth time when the file system
// keeps one, else the last-write time. False when the file cannot be examined.
bool GetFileTimes(const std::string& path, FILETIME& creation, FILETIME& lastAccess, FILETIME& lastWrite);

// "low,high", each half as a signed 32-bit decimal.
std::string FileTimeToNumbers(FILETIME ft);
// Negative, 0 or positive; times within the same millisecond are equal.
int CompareFileTimes(FILETIME a, FILETIME b);
// Local date and time in the user's format (date alone at midnight); "Unknown." when it cannot.
std::string FileTimeToStr(FILETIME ft);
// Days since 1899-12-30 in local time, shifted by today's offset; 0 for a zero time.
double FileTimeToLocalDateTime(FILETIME ft);
