#include "platform/DateTimeFormat.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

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
}  // namespace

std::string FormatLocalDateTime(const TLocalFields& f, bool omitMidnight) {
  const QDate date(f.Year, f.Month, f.Day);
  const QTime time(f.Hour, f.Minute, f.Second);
  if (!date.isValid() || !time.isValid()) return std::string();
  const QLocale locale = QLocale::system();
  QString text = locale.toString(date, QLocale::ShortFormat);
  if (!(omitMidnight && f.Hour == 0 && f.Minute == 0 && f.Second == 0))
    text += QLatin1Char(' ') + locale.toString(time, LongTimeFormat(locale));
  return text.toStdString();
}
