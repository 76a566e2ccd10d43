// Dates in the user's locale keep a four-digit year, also where the locale's short date has two.
#include <gtest/gtest.h>

#include <QLocale>
#include <string>

#include "platform/DateTimeFormat.h"

namespace {

// The program's locale for one scope, as the user's locale would set it.
class ScopedDefaultLocale {
 public:
  explicit ScopedDefaultLocale(const char* Name) { QLocale::setDefault(QLocale(QString::fromLatin1(Name))); }
  ~ScopedDefaultLocale() { QLocale::setDefault(QLocale::system()); }
  ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
  ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;
};

TEST(DateTimeFormat, ShortDateShowsTheWholeYearInEveryLocale) {
  const struct {
    const char* Locale;
    TLocalFields Date;  // at midnight: the date alone
    const char* Text;
  } cases[] = {
      // Two-digit years in the locale's own format: 1900, 2000 and 2100 must not all read "00".
      {"en_US", {1900, 1, 2, 0, 0, 0}, "1/2/1900"},
      {"en_US", {2000, 12, 31, 0, 0, 0}, "12/31/2000"},
      {"en_US", {2100, 6, 15, 0, 0, 0}, "6/15/2100"},
      {"de_DE", {1900, 1, 2, 0, 0, 0}, "02.01.1900"},
      {"ko_KR", {2100, 1, 2, 0, 0, 0}, "2100. 1. 2."},
      // Formats that have four digits already stay as they are.
      {"en_GB", {1900, 1, 2, 0, 0, 0}, "02/01/1900"},
      {"C", {1900, 1, 2, 0, 0, 0}, "2 Jan 1900"},
  };
  for (const auto& c : cases) {
    ScopedDefaultLocale locale(c.Locale);
    EXPECT_EQ(FormatLocalDateTime(c.Date, true), c.Text) << c.Locale;
  }
  // The time of day follows the date as before.
  ScopedDefaultLocale locale("en_US");
  EXPECT_EQ(FormatLocalDateTime({2000, 1, 2, 13, 4, 5}, true).rfind("1/2/2000 ", 0), 0u);
}

}  // namespace
