// File times: conversion from Unix time, the stored number form, comparison to the millisecond, and
// local text by the zone rules of each date, also beyond 32-bit time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "engine/base/FileTimes.h"
#include "support/TestSupport.h"

namespace {

// 100-ns ticks of a UTC calendar time; no time_t, so dates outside 32-bit time work everywhere.
FILETIME Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0, int extraTicks = 0) {
  y -= mo <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (mo > 2 ? mo - 3 : mo + 9) + 2) / 5 + d - 1;
  const std::int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;  // since 1970
  const std::int64_t sec = days * 86400 + h * 3600 + mi * 60 + s;
  return UInt64ToFileTime(FileTimeToUInt64(UnixTimeToFileTime(sec, 0)) + ms * 10000ull + extraTicks);
}

TEST(FileTimeHelper, ConversionFromUnixTime) {
  EXPECT_EQ(FileTimeToUInt64(UnixTimeToFileTime(0, 0)), 116444736000000000ull);
  EXPECT_EQ(FileTimeToUInt64(UnixTimeToFileTime(1, 999999999)), 116444736000000000ull + 19999999);
  EXPECT_EQ(FileTimeToUInt64(UnixTimeToFileTime(-11644473600LL - 1, 0)), 0u);
}

TEST(FileTimeHelper, NumbersAreSignedHalvesLowFirst) {
  EXPECT_EQ(FileTimeToNumbers(FILETIME{0x80000000u, 1}), "-2147483648,1");
  EXPECT_EQ(FileTimeToNumbers(FILETIME{0, 0}), "0,0");
  EXPECT_EQ(FileTimeToNumbers(FILETIME{0xFFFFFFFFu, 0x01D00000u}), "-1,30408704");
}

TEST(FileTimeHelper, ComparisonByCalendarFieldsToTheMillisecond) {
  struct Case {
    const char* What;
    FILETIME A, B;
    int Sign;
  };
  const Case cases[] = {
      {"earlier day, same clock time", Utc(2024, 3, 3, 12, 0, 0), Utc(2024, 3, 4, 12, 0, 0), -1},
      {"later day, same clock time", Utc(2024, 3, 4, 12, 0, 0), Utc(2024, 3, 3, 12, 0, 0), 1},
      {"half a millisecond apart", Utc(2024, 3, 3, 12, 0, 0, 7, 2000), Utc(2024, 3, 3, 12, 0, 0, 7, 7000), 0},
      {"one millisecond apart", Utc(2024, 3, 3, 12, 0, 0, 7), Utc(2024, 3, 3, 12, 0, 0, 8), -1},
      {"year decides before month", Utc(2023, 12, 31, 0, 0, 0), Utc(2024, 1, 1, 0, 0, 0), -1},
      {"identical", Utc(1999, 9, 9, 9, 9, 9, 9), Utc(1999, 9, 9, 9, 9, 9, 9), 0},
      {"no calendar fields sorts last", FILETIME{0, 0x80000000u}, Utc(2024, 1, 1, 0, 0, 0), 1},
      {"two without fields by value", FILETIME{0, 0x80000000u}, FILETIME{1, 0x80000000u}, -1},
  };
  for (const auto& c : cases) {
    const int r = CompareFileTimes(c.A, c.B);
    EXPECT_EQ((r > 0) - (r < 0), c.Sign) << c.What;
  }
}

TEST(FileTimeHelper, LocalTextUsesTheZoneRulesOfThatDate) {
  // The tests run in Europe/Berlin, whatever today is.
  const struct {
    const char* What;
    FILETIME Time;
    const char* Year;
    const char* Clock;  // null: the date alone
  } cases[] = {
      {"summer: two hours ahead", Utc(2024, 7, 1, 10, 0, 0), "2024", "12:00:00"},
      {"winter: one hour ahead", Utc(2024, 1, 15, 10, 30, 5), "2024", "11:30:05"},
      {"exact local midnight", Utc(2024, 1, 14, 23, 0, 0), "2024", nullptr},
      {"half a second after local midnight", Utc(2024, 3, 2, 23, 0, 0, 500), "2024", "00:00:00"},
      {"one tick after local midnight", Utc(2024, 3, 2, 23, 0, 0, 0, 1), "2024", "00:00:00"},
      // Beyond a 32-bit time_t: local mean time before the zone existed, summer time by today's rule.
      {"1850, local mean time", Utc(1850, 6, 1, 12, 0, 0), "1850", "12:53:28"},
      {"the second before 32-bit time", Utc(1901, 12, 13, 20, 45, 51), "1901", "21:45:51"},
      {"the second after 32-bit time", Utc(2038, 1, 19, 3, 14, 8), "2038", "04:14:08"},
      {"2040 in summer", Utc(2040, 7, 1, 10, 0, 0), "2040", "12:00:00"},
      {"2100 in winter", Utc(2100, 1, 1, 12, 0, 0), "2100", "13:00:00"},
  };
  for (const auto& c : cases) {
    const std::string text = FileTimeToStr(c.Time);
    EXPECT_NE(text.find(c.Year), std::string::npos) << c.What << ": " << text;
    if (c.Clock)
      EXPECT_NE(text.find(c.Clock), std::string::npos) << c.What << ": " << text;
    else
      EXPECT_EQ(text.find(':'), std::string::npos) << c.What << ": " << text;
  }
  EXPECT_EQ(FileTimeToStr(FILETIME{0, 0x80000000u}), "Unknown.");
}

// TZ may name the zone's file, which only the C library reads; dates beyond 32-bit time keep their
// local text there too.
TEST(FileTimeHelper, LocalTextOfAZoneNamedByItsFile) {
  const std::string file = "/usr/share/zoneinfo/Asia/Tokyo";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no time-zone database";
  const struct {
    const char* What;
    FILETIME Time;
    const char* Year;
    const char* Clock;
  } cases[] = {
      {"1850, local mean time", Utc(1850, 6, 1, 12, 0, 0), "1850", "21:18:59"},
      {"the second before 32-bit time", Utc(1901, 12, 13, 20, 45, 51), "1901", "05:45:51"},
      {"the second after 32-bit time", Utc(2038, 1, 19, 3, 14, 8), "2038", "12:14:08"},
      {"2100", Utc(2100, 1, 1, 12, 0, 0), "2100", "21:00:00"},
  };
  for (const std::string& tz : {file, ":" + file}) {
    {
      vltest::ScopedEnv env("TZ", tz);
      tzset();
      for (const auto& c : cases) {
        const std::string text = FileTimeToStr(c.Time);
        EXPECT_NE(text.find(c.Year), std::string::npos) << tz << ", " << c.What << ": " << text;
        EXPECT_NE(text.find(c.Clock), std::string::npos) << tz << ", " << c.What << ": " << text;
      }
    }
    tzset();
  }
}

TEST(FileTimeHelper, LocalDateTimeShiftsByTodaysOffset) {
  EXPECT_EQ(FileTimeToLocalDateTime(FILETIME{0, 0}), 0.0);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const double offsetDays = static_cast<double>(local.tm_gmtoff) / 86400.0;
  // 1 July 2024 12:00 UTC is day 45474.5 since 1899-12-30.
  EXPECT_NEAR(FileTimeToLocalDateTime(Utc(2024, 7, 1, 12, 0, 0)), 45474.5 + offsetDays, 1e-9);
  // Before the epoch the fraction counts away from zero, as date-time values do.
  EXPECT_NEAR(
      FileTimeToLocalDateTime(UInt64ToFileTime(FileTimeToUInt64(Utc(1899, 12, 29, 6, 0, 0)) -
                                               static_cast<std::uint64_t>(local.tm_gmtoff) * 10000000ull)),
      -1.25, 1e-9);
}

TEST(FileTimeHelper, FileTimesOfARealFile) {
  const auto file = vltest::MakeTempDir("ft") / "a.wav";
  vltest::WriteFile(file, "x");
  const timespec times[2] = {{1577934245, 123456789}, {1577934245, 123456789}};  // 2020-01-02 03:04:05 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  FILETIME creation, access, write;
  ASSERT_TRUE(GetFileTimes(file.string(), creation, access, write));
  EXPECT_EQ(FileTimeToUInt64(write), (1577934245ull + 11644473600ull) * 10000000ull + 1234567);
  EXPECT_EQ(access, write);
  // Whether or not the file system keeps a birth time, the creation time is a real time.
  EXPECT_NE(FileTimeToUInt64(creation), 0u);
  EXPECT_FALSE(GetFileTimes((file.parent_path() / "missing").string(), creation, access, write));
}

}  // namespace
