// UTC seconds to local fields, and the locale's short date and long time through Qt.
#include "platform/DateTimeFormat.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <QTimeZone>
#include <ctime>

namespace {
// The locale's long time without the zone name: the text describes a local time already.
QString LongTimeFormat(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (QChar c : format) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    out += c;
  }
  return out.trimmed();
}

// The locale's short date with the whole year: a two-digit year reads 1900, 2000 and 2100 alike.
QString ShortDateFormat(const QLocale& locale) {
  const QString format = locale.dateFormat(QLocale::ShortFormat);
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format[i];
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (quoted || c != QLatin1Char('y')) {
      out += c;
      ++i;
      continue;
    }
    qsizetype run = 0;
    while (i + run < format.size() && format[i + run] == QLatin1Char('y')) ++run;
    out += run < 4 ? QStringLiteral("yyyy") : format.mid(i, run);
    i += run;
  }
  return out;
}
}  // namespace

std::string FormatLocalDateTime(const TLocalFields& f, bool omitMidnight) {
  const QDate date(f.Year, f.Month, f.Day);
  const QTime time(f.Hour, f.Minute, f.Second);
  if (!date.isValid() || !time.isValid()) return std::string();
  // The program's locale: the user's, unless the program has chosen another.
  const QLocale locale;
  QString text = locale.toString(date, ShortDateFormat(locale));
  if (!(omitMidnight && f.Hour == 0 && f.Minute == 0 && f.Second == 0))
    text += QLatin1Char(' ') + locale.toString(time, LongTimeFormat(locale));
  return text.toStdString();
}

bool UtcToLocalFields(std::int64_t seconds, TLocalFields& f) {
  // The zone's own rules, not the C library's localtime: a 32-bit time_t cannot reach these dates.
  const QTimeZone zone = QTimeZone::systemTimeZone();
  if (!zone.isValid()) {
    // A zone Qt cannot read (TZ naming a file, say) is left to the C library, whose time_t the build
    // makes 64 bits wide here too.
    static_assert(sizeof(std::time_t) == 8, "dates beyond 32-bit time would read as unknown");
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (static_cast<std::int64_t>(t) != seconds || !localtime_r(&t, &local)) return false;
    f = TLocalFields{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour,        local.tm_min,     local.tm_sec};
    return true;
  }
  const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, zone);
  const QDate date = local.date();
  const QTime time = local.time();
  if (!date.isValid() || !time.isValid()) return false;
  f = TLocalFields{date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
  return true;
}
