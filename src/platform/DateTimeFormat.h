#pragma once
// Date and time texts in the user's locale: the short date (always with a four-digit year), a blank
// and the long time.
#include <cstdint>
#include <string>

struct TLocalFields {
  int Year, Month, Day, Hour, Minute, Second;
};

// The time part is left out when omitMidnight is set and the time is exactly 00:00:00.
std::string FormatLocalDateTime(const TLocalFields& fields, bool omitMidnight);

// The local calendar fields of a moment (whole seconds since 1970-01-01 UTC) by the zone rules that
// applied on that date. 64-bit throughout, so every build gives the same fields for dates before 1901
// and after 2038. False when the moment has no calendar fields.
bool UtcToLocalFields(std::int64_t Seconds, TLocalFields& Fields);
