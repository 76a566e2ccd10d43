#pragma once
// Date and time texts in the user's locale: the short date, a blank and the long time.
#include <string>

struct TLocalFields {
  int Year, Month, Day, Hour, Minute, Second;
};

// The time part is left out when OmitMidnight is set and the time is exactly 00:00:00.
std::string FormatLocalDateTime(const TLocalFields& fields, bool omitMidnight);
