/*
 * Converts between calendar dates, day-count date-times and BCD stamps, gives the controller
 * records their starting values, and computes checksums and text forms. The date code rests on one
 * pair of day-number functions: EncodeDateTime checks the fields and counts the days,
 * DecodeDateTime goes back, and the BCD functions wrap these two. Journal bytes go through
 * FromControllerBytes, which reorders the stamp, before FixJournalTimeStamp can judge it. Apart
 * from the constant kEpochShift, no state is kept between calls.
 */
#include "site/controller_records.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "foundation/bits.h"
#include "foundation/checksums.h"
#include "foundation/text_hex.h"
#include "site/equipment_table.h"

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is taken to start in March, so the leap day comes last and January and February
  // belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1899-12-30 the era is 4, yoe 299, doy 304 and doe 109511: 584388 + 109511 - 719468 =
  // -25569, the value of kEpochShift.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days are taken out before dividing by 365. The last term keeps day 146096, the end of
  // a 400-year era, in year 399 instead of 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned dd = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so 10 and 11 are January and February, which belong to the next
  // calendar year.
  const unsigned mm = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int>(yy + (mm <= 2));
  *m = static_cast<int>(mm);
  *d = static_cast<int>(dd);
}

// 1899-12-30 counted from 1970-01-01.
const int64_t kEpochShift = DaysFromCivil(1899, 12, 30);

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// A fixed-length record from its hexadecimal text (a digit that is not one
// counts as 0); a short text changes nothing.
void FromHex(uint8_t* bytes, size_t n, const std::string& text) {
  if (!bytes || text.size() < n * 2) return;
  for (size_t i = 0; i < n; ++i) bytes[i] = HexCharsToByte(text[2 * i], text[2 * i + 1]);
}


}  // namespace

// ---------------------------------------------------------------------------
// Date-time values

bool site::EncodeDateTime(int year, int month, int day, int hour, int minute, int second, double* value) {
  // Zeroed before the checks, so a caller that ignores the answer still gets 0 for an impossible
  // date.
  if (value) *value = 0;
  // The month is tested before DaysInMonth, which uses it as an array index.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return false;
  double days = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                                    kEpochShift);
  // 1899-12-29 06:00 has days = -1 and fraction = 0.25 and becomes -1.25, not -0.75.
  double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  // Before the epoch the fraction still counts forward from midnight, with
  // the sign of the whole value (the platform's date-time convention).
  if (value) *value = days >= 0 ? days + fraction : days - fraction;
  return true;
}

void site::DecodeDateTime(double value, int* year, int* month, int* day, int* hour, int* minute, int* second) {
  // Such a value is read as 1899-12-30 00:00; the limit also keeps the conversions to integers
  // below in range.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) value = 0;
  double whole = std::trunc(value);
  // The distance from the whole part is the time of day on both sides of the epoch: -1.25 gives
  // day -1 and 0.25, that is 06:00.
  double fraction = std::fabs(value - whole);
  int64_t ms = static_cast<int64_t>(std::llround(fraction * 86400000.0));
  // A fraction just below 1 can round up to a full day, which would read as hour 24; it is held at
  // 23:59:59 of the same day.
  if (ms >= 86400000) ms = 86399999;
  int64_t seconds = ms / 1000;
  int y = 0, m = 0, d = 0;
  CivilFromDays(static_cast<int64_t>(whole) + kEpochShift, &y, &m, &d);
  if (year) *year = y;
  if (month) *month = m;
  if (day) *day = d;
  if (hour) *hour = static_cast<int>(seconds / 3600);
  if (minute) *minute = static_cast<int>(seconds / 60 % 60);
  if (second) *second = static_cast<int>(seconds % 60);
}

double site::NowDateTime() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  double value = 0;
  // A leap second (60) is lowered to 59, since EncodeDateTime would refuse it and leave 0.
  site::EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                       tm.tm_sec > 59 ? 59 : tm.tm_sec, &value);
  return value;
}

double BcdToDateTime(const uint8_t* stamp) {
  if (!stamp) return 0;
  double value = 0;
  site::EncodeDateTime(2000 + BcdToByte(stamp[0]), BcdToByte(stamp[1]), BcdToByte(stamp[2]), BcdToByte(stamp[3]),
                       BcdToByte(stamp[4]), BcdToByte(stamp[5]), &value);
  return value;
}

// The century is lost, and BcdToDateTime puts 2000 in its place, so only years 2000..2099 survive
// a round trip. The value 0 (1899-12-30) is stamped with year 99.
void DateTimeToBcd(uint8_t* stamp, double value) {
  if (!stamp) return;
  int y, m, d, h, mi, s;
  site::DecodeDateTime(value, &y, &m, &d, &h, &mi, &s);
  stamp[0] = ByteToBcd(static_cast<unsigned>(y % 100));
  stamp[1] = ByteToBcd(static_cast<unsigned>(m));
  stamp[2] = ByteToBcd(static_cast<unsigned>(d));
  stamp[3] = ByteToBcd(static_cast<unsigned>(h));
  stamp[4] = ByteToBcd(static_cast<unsigned>(mi));
  stamp[5] = ByteToBcd(static_cast<unsigned>(s));
}

// ---------------------------------------------------------------------------
// Records

SJurRecord SJurRecord::FromControllerBytes(const uint8_t* b) {
  // The record starts as zeros, and a null pointer returns it that way.
  SJurRecord r;
  if (!b) return r;
  r.type = b[0];
  r.address = b[1];
  r.flags = b[2];
  r.value = b[3];
  // hh mi ss yy mm dd on the wire; yy mm dd hh mi ss in the record.
  r.stamp[0] = b[7];
  r.stamp[1] = b[8];
  r.stamp[2] = b[9];
  r.stamp[3] = b[4];
  r.stamp[4] = b[5];
  r.stamp[5] = b[6];
  return r;
}

SLinkStatRecord::SLinkStatRecord() : time(site::NowDateTime()), row(0), quality(0), failures(0) {}

void SFnvParams::SetDefaults() {
  static const uint8_t kDefaults[16] = {1, 8, 128, 0, 1, 2, 20, 5, 2, 70, 10, 31, 0, 201, 0, 0};
  std::memcpy(bytes, kDefaults, sizeof bytes);
}

// Blocks that differ only in bit 7 of byte 0 or in bytes 14 and 15 have the same CRC.
uint16_t SFnvParams::Crc() const {
  uint16_t crc = Crc16Step(static_cast<uint8_t>(bytes[0] & 0x7F), 0);
  for (int i = 1; i <= 13; ++i) crc = Crc16Step(bytes[i], crc);
  return crc;
}

SFnvVersion::SFnvVersion()
    : journal_records(810), link_count(700), program_length(500), legend_bytes(10000), memory_size(0),
      version_number(0) {}

SFnvVersion MakeFnvVersion(uint16_t version_number) {
  SFnvVersion v;
  // The constructor sets non-zero sizes, so they have to be cleared here to leave only the version
  // number.
  v.journal_records = 0;
  v.link_count = 0;
  v.program_length = 0;
  v.legend_bytes = 0;
  v.memory_size = 0;
  v.version_number = version_number;
  return v;
}

SFnvTime::SFnvTime() : time(site::NowDateTime()) { std::memset(extra, 0, sizeof extra); }

// ---------------------------------------------------------------------------
// Checksums and helpers

uint16_t SumProgramCommands(const SProgCommand* commands, int count) {
  uint16_t sum = 0;
  if (!commands) return 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* b = commands[i].bytes;
    // Tested before adding, so the end command itself and whatever follows it do not count.
    if (b[0] == 0xFF) break;
    for (int k = 0; k < 5; ++k) sum = static_cast<uint16_t>(sum + b[k]);
  }
  return sum;
}

uint16_t CrcProgramCommands(const SProgCommand* commands, int count) {
  uint16_t crc = 0;
  if (!commands) return 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* b = commands[i].bytes;
    if (b[0] == 0xFF) break;
    // Takes the low byte of each 16-bit operand before the high one, which is stored first. The
    // order changes the CRC, unlike the sum above.
    for (int k : {0, 2, 1, 4, 3}) crc = Crc16Step(b[k], crc);
  }
  return crc;
}

void FixJournalTimeStamp(SJurRecord* record, int controller_class) {
  if (!record) return;
  if (controller_class == 2) {
    // One byte other than 0xFF is enough to keep the whole stamp.
    for (uint8_t b : record->stamp)
      if (b != 0xFF) return;
    DateTimeToBcd(record->stamp, site::NowDateTime());
  } else if (controller_class == 4) {
    // Only the year is filled in; month, day and time stay as received. Year 2000 is also stored
    // as 0 and so is replaced too.
    if (record->stamp[0] != 0) return;
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    record->stamp[0] = ByteToBcd(static_cast<unsigned>(tm.tm_year + 1900 - 2000));
  }
}

std::string FormatFlagLetters(uint8_t flags, size_t size) {
  static const char* const kLetters[8] = {"С", "Н", "В", "О", "М", "Т", "К", "П"};
  std::string out;
  // `size` counts a terminator as well: 9 gives all eight places, 4 gives three, 0 or 1 gives
  // none. Flags 0x90 with size 9 give "С--О----".
  for (int bit = 7, i = 0; bit >= 0 && static_cast<size_t>(i) + 1 < size; --bit, ++i)
    out += (flags & (1u << bit)) ? kLetters[i] : "-";
  return out;
}

std::string BytesToHex6(const uint8_t* bytes) { return BytesToHex(bytes, 6); }
std::string BytesToHex10(const uint8_t* bytes) { return BytesToHex(bytes, 10); }
std::string BytesToHex12(const uint8_t* bytes) { return BytesToHex(bytes, 12); }
// The target must have room for the full count of bytes; text beyond two digits per byte is
// ignored.
void HexToBytes6(uint8_t* bytes, const std::string& text) { FromHex(bytes, 6, text); }
void HexToBytes10(uint8_t* bytes, const std::string& text) { FromHex(bytes, 10, text); }
void HexToBytes12(uint8_t* bytes, const std::string& text) { FromHex(bytes, 12, text); }
