/*
 * Turns device clock values, state bits and self-test reports into window text, and date-times
 * back into 32-bit seconds. UnixTimeToDateTime and DateTimeToUnixTime both read the fields as UTC,
 * so a value survives the round trip. LocalTimeToUtc applies the zone rules, so a local time has
 * to pass through it before DateTimeToUnixTime. ProductionDateSeconds checks its fields first and
 * then uses the same conversion.
 */
#include "network/search_v2_texts.h"

#include <QDate>
#include <QTime>

QDateTime UnixTimeToDateTime(uint32_t seconds) {
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::UTC);
}

std::string FormatDeviceTime(uint32_t seconds) {
  return UnixTimeToDateTime(seconds).toString("hh:mm:ss  dd.MM.yyyy").toStdString();
}

uint32_t DateTimeToUnixTime(const QDateTime& time) {
  // The date and time as they read, taken as UTC.
  const QDateTime as_utc(time.date(), time.time(), Qt::UTC);
  const qint64 seconds = as_utc.toSecsSinceEpoch();
  // Dates before 1970 become 0; the upper end is not clamped, which is why production years are
  // limited.
  return seconds < 0 ? 0u : static_cast<uint32_t>(seconds);
}

QDateTime LocalTimeToUtc(const QDateTime& local) {
  return QDateTime(local.date(), local.time(), Qt::LocalTime).toUTC();
}

namespace network {

std::string DriftText(int32_t seconds) {
  // to_string brings its own minus sign; zero reads "+0 c".
  std::string text = seconds >= 0 ? "+" : "";
  text += std::to_string(seconds);
  text += " c";
  return text;
}

bool ClockNeedsSetting(int32_t drift) { return drift > 30 || drift < -30; }

std::string CertificateStateText(uint8_t state) {
  if (state == 0) return "Сертификаты ОК ...";
  // The lowest set bit wins: 6 reports the private key and not the device certificate.
  if (state & 1) return "Сертификат «CA» не установлен!";
  if (state & 2) return "Закрытый ключ не установлен!";
  if (state & 4) return "Cертификат устройства не установлен!";  // the first letter is a Latin C
  return {};
}

std::string TestReportText(const std::string& report) {
  std::string text = report;
  if (text.size() == 254) {
    const auto last = static_cast<uint8_t>(text.back());
    // 208 and 209 are UTF-8 lead bytes of Cyrillic letters. The half letter must go before
    // fromUtf8, which would turn it into a replacement character.
    if (last == 208 || last == 209) {
      text.pop_back();
      text += "...";
    }
  }
  // Device UTF-8 as valid UTF-8.
  text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

DateEntry ProductionDateSeconds(int year, int month, int day, int hour, int minute, uint32_t* seconds) {
  if (year < kFirstProductionYear || year > kLastProductionYear || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59)
    return DateEntry::kIgnored;
  const QDate date(year, month, day);
  // April 31 passes the range test and is caught here. *seconds is written only with kOk.
  if (!date.isValid()) return DateEntry::kNoSuchDate;
  *seconds = DateTimeToUnixTime(QDateTime(date, QTime(hour, minute), Qt::UTC));
  return DateEntry::kOk;
}

}  // namespace network
