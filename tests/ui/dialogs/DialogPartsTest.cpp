// Helpers the dialogs share: day counts to the date pickers' fields and back, and trailing slashes.
#include <gtest/gtest.h>

#include <limits>

#include "ui/dialogs/DialogParts.h"

TEST(DialogPartsTest, DayCountsBecomeThePickersWallClockFieldsWithinTheirRange) {
  const auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
  };
  const struct {
    const char* Name;
    double Days;
    QDateTime Shown;
  } cases[] = {
      {"first day", 0.0, at(1899, 12, 30)},
      {"noon of 2000-01-01", 36526.5, at(2000, 1, 1, 12)},
      {"a leap day", 45351.25, at(2024, 2, 29, 6)},
      {"before 1899", -700.75, at(1899, 12, 30)},
      {"after 9999", 1e7, at(9999, 12, 31, 23, 59, 59, 999)},
      {"a second before midnight", 45000 + 86399.0 / 86400, at(2023, 3, 15, 23, 59, 59)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeToQt(c.Days), c.Shown) << c.Name;
    if (c.Days >= 0 && c.Days < 2958466) {
      EXPECT_NEAR(QtToDateTime(c.Shown), c.Days, 1e-8) << c.Name;
    }
  }
  // A damaged value shows a real moment rather than a date nobody can pick.
  EXPECT_TRUE(DateTimeToQt(std::numeric_limits<double>::quiet_NaN()).isValid());
}

TEST(DialogPartsTest, FoldersKeepExactlyOneTrailingSlash) {
  const struct {
    std::string In, Out;
  } cases[] = {{"", ""}, {"/", "/"}, {"/a", "/a/"}, {"/a/", "/a/"}, {"/a//", "/a/"}, {"rel", "rel/"}};
  for (const auto& c : cases) EXPECT_EQ(WithOneTrailingSlash(c.In), c.Out) << c.In;
}
