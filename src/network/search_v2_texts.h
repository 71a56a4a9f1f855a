#pragma once
// Values of the search v2 window that do not need a window: the device
// clock's text forms, the time-zone names a device may be given, the
// certificate and self-test texts and the check of a production date.

#include <QDateTime>
#include <cstdint>
#include <string>
#include <vector>

// Seconds since 1970-01-01 00:00:00 as a date-time, without zone conversion.
QDateTime UnixTimeToDateTime(uint32_t seconds);
// The same as "hh:nn:ss  dd.mm.yyyy" (two blanks).
std::string FormatDeviceTime(uint32_t seconds);
// Whole seconds since 1970-01-01 00:00:00 of the date-time as it reads (no
// zone conversion; the fraction cut off).
uint32_t DateTimeToUnixTime(const QDateTime& time);
// A local date-time as UTC, by the system's time-zone rules; the result
// reads as the UTC time.
QDateTime LocalTimeToUtc(const QDateTime& local);

namespace network {

// The IANA time-zone names of the system page's list, in its order.
const std::vector<const char*>& TimeZoneNames();

// The clock drift as shown: "+5 c", "-31 c".
std::string DriftText(int32_t seconds);
// "Установить время" is offered when the clock is off by more than 30 s.
bool ClockNeedsSetting(int32_t drift);

// The certificate state label: "Сертификаты ОК ..." for 0, else by the
// first missing part; empty for a value with none of the known bits.
std::string CertificateStateText(uint8_t state);

// The report of a failed self-test as shown: a report of 254 bytes whose
// last byte starts a two-byte letter (208 or 209) loses it and gets "...";
// then lines end with CR LF.
std::string TestReportText(const std::string& report);

// The production date of the service page. kIgnored: a field outside its
// range (year 2000..2105, month 1..12, day 1..31, hour 0..23, minute
// 0..59), nothing happens; kNoSuchDate: a day the month does not have.
// The seconds from 1970 are 32 bits: a later year would wrap.
inline constexpr int kFirstProductionYear = 2000;
inline constexpr int kLastProductionYear = 2105;
enum class DateEntry { kOk, kIgnored, kNoSuchDate };
DateEntry ProductionDateSeconds(int year, int month, int day, int hour, int minute, uint32_t* seconds);

}  // namespace network
