/*
 * Turns the received packets of one meter into rows of ten text cells, and those rows into titles,
 * a caption, a file name and autosave lines. AddPacket checks the block and the packet type, may
 * change the meter kind, then fills the cells. The titles, the status text and the caption follow
 * that kind, so they have to be asked for again after a packet has changed it. Row cells and row
 * times sit in two parallel vectors that grow and shrink together. The date helpers convert a
 * TDateTime to its texts and back through a day count from 1970.
 */
#include "radio/counters/par_monitor.h"

#include <cmath>
#include <cstdio>

#include "foundation/float_pattern.h"
#include "foundation/merc_fields.h"
#include "foundation/number_text.h"
#include "platform/codepage.h"
#include "platform/record_file.h"
#include "radio/block_id.h"
#include "radio/levels.h"
#include "radio/meter_packets.h"
#include "radio/packet_format.h"

namespace radio_counters {

namespace {

// The general floating text of a value with the user's decimal separator.
std::string FloatText(double value) {
  // Fifteen significant digits hide binary rounding noise (0.1 + 0.2 shows as 0.3), and %g drops
  // trailing zeros.
  std::string text = foundation::CFormat("%.15g", value);
  const char separator = foundation::SystemDecimalSeparator();
  for (char& c : text)
    if (c == '.') c = separator;
  return text;
}

// "0.0" of (byte AND 0x3F) x 0.1 with the user's decimal separator.
std::string Tenths(uint8_t byte) {
  // The two top bits are not part of the number: 0xA4 AND 0x3F is 36, which gives 3.6. The largest
  // result is 6.3.
  std::string text = foundation::FormatFixedPoint((byte & 0x3F) * 0.1, 1);
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

uint32_t U32(const uint8_t* p) {
  // Low byte first. Each byte is widened before its shift, since a plain int shifted by 24 would
  // overflow for a top byte of 0x80 or more. The caller guarantees four readable bytes.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint32_t U24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}
std::string YesNo(bool on) { return on ? "ДА" : "Нет"; }

void CivilFromDays(long long z, int& y, unsigned& m, unsigned& d) {
  // Moves day 0 from 1970-01-01 to 0000-03-01. With years that start in March the leap day is the
  // last day of a year, so the month formula needs no leap case.
  z += 719468;
  // Rounds down for negative day counts too, so that doe stays in 0..146096.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year. Day
  // 0 gives yoe 369 in era 4 and month 1, hence 369 + 1600 + 1 = 1970.
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}
long long DaysFromCivil(int y, unsigned m, unsigned d) {
  // The inverse of CivilFromDays: January and February count as months 10 and 11 of the year
  // before.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}
constexpr long long kUnixEpochDay = 25569;  // 1970-01-01 counted from 1899-12-30

}  // namespace

std::string MonitorDateText(double time) {
  int y = 0;
  unsigned m = 0, d = 0;
  // The whole part of a TDateTime is its day: 25569.5 gives day 0, shown as 01.01.1970.
  CivilFromDays(static_cast<long long>(std::floor(time)) - kUnixEpochDay, y, m, d);
  char text[24];
  std::snprintf(text, sizeof text, "%02u.%02u.%04d", d, m, y);
  return text;
}

std::string MonitorTimeText(double time) {
  // Rounds to the nearest second, because a binary day fraction can lie just below the second it
  // stands for.
  long long s = std::llround((time - std::floor(time)) * 86400.0);
  // Rounding may reach 24:00:00 while the date text still shows the old day, so the last second of
  // the day is kept: 0.999999 gives 86400 and shows 23:59:59.
  if (s >= 86400) s = 86399;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                static_cast<int>(s % 60));
  return text;
}

bool MonitorRowTime(const std::string& date, const std::string& time, double& out) {
  const auto numbers = [](const std::string& text) {
    std::vector<long> n;
    long value = 0;
    bool digits = false;
    // The added blank ends the last number, which would otherwise not be stored.
    for (char c : text + " ") {
      if (c >= '0' && c <= '9') {
        // Stops a long run of digits from overflowing: the value can't grow past 999999.
        if (value < 100000) value = value * 10 + (c - '0');
        digits = true;
      } else if (c == ' ' || c == '-' || c == '.' || c == '/' || c == ':') {
        // The flag tells a real 0 from two separators in a row, which add no number.
        if (digits) n.push_back(value);
        value = 0;
        digits = false;
      }
    }
    return n;
  };
  const std::vector<long> d = numbers(date), t = numbers(time);
  // Numbers after the third are ignored; out is written only when the function succeeds.
  if (d.size() < 3 || t.size() < 3) return false;
  if (d[1] < 1 || d[1] > 12 || d[0] < 1 || d[0] > 31) return false;
  const long long days = DaysFromCivil(static_cast<int>(d[2]), static_cast<unsigned>(d[1]), static_cast<unsigned>(d[0]));
  // 01.01.1970 with 12:00:00 gives 25569 + 43200 / 86400 = 25569.5.
  out = static_cast<double>(days + kUnixEpochDay) + (t[0] * 3600.0 + t[1] * 60.0 + t[2]) / 86400.0;
  return true;
}

bool ParMonitorRows::AddPacket(const BUFFER_PACKET& packet, double time) {
  const uint8_t* b = packet.Packet;
  // The block number is 24 bits, low byte first, and the constructor masks block_ to the same
  // width.
  if ((b[2] | b[3] << 8 | static_cast<uint32_t>(b[4]) << 16) != block_) return false;
  const auto area = packet.Area();
  const uint8_t type = b[1];
  uint8_t kind = kind_;
  switch (type) {
    case 'G': kind = 1; break;
    // This type leaves the kind as it was, while the other accepted types set it.
    case 'g': break;
    case '5':
      if (b[10] == 0xDD) return false;
      kind = b[10] == 0xDC ? 5 : 2;
      break;
    case '1': case '2': case '3': case '4': case 'T': kind = 3; break;
    default: return false;
  }
  // Stored only after the switch, so a refused packet leaves the kind unchanged.
  kind_ = kind;
  ParMonitorCells row;
  // Follows the row count. DeleteRow leaves the numbers in place, so the numbering stays without
  // gaps.
  row[0] = std::to_string(rows_.size() + 1);
  row[1] = MonitorDateText(time);
  row[2] = MonitorTimeText(time);
  const std::string level = radio::RssiToText(packet.Info.Level, true);
  switch (type) {
    case 'G':
      row[3] = level;
      row[4] = FloatText(radio::CounterVolume(area));
      row[8] = radio::CounterTemperatureText(area);
      row[5] = Tenths(b[16]);
      row[6] = std::to_string(U24(b + 19));
      row[7] = std::to_string(U24(b + 22));
      row[9] = YesNo(b[18] & 2);
      break;
    case 'g':
      row[3] = level;
      row[4] = FloatText(radio::GasVolumeM3(area));
      row[8] = radio::GasTemperatureText(area);
      row[9] = YesNo(b[24] & 2);
      break;
    case '5':
      if (b[10] == 0xDC) {
        row[8] = radio::MercAddressToText(area.subspan(11, 4));
        // With 0xFF here the row keeps only its address: the four counters and the last column
        // stay empty. The level column stays empty for every 0xDC packet.
        if (b[16] != 0xFF) {
          row[4] = radio::MercuryEnergyText(area.subspan(17, 4));
          row[5] = radio::MercuryEnergyText(area.subspan(21, 4));
          row[6] = radio::MercuryEnergyText(area.subspan(25, 4));
          row[7] = radio::MercuryEnergyText(area.subspan(29, 4));
          row[9] = MercRelayModeShortText(b + 15);
        }
      } else {
        row[3] = level;
        row[4] = FloatText(radio::BcdCounterValue(area));
        row[5] = Tenths(b[11]);
        row[9] = YesNo(b[18] & 2);
      }
      break;
    case '1': case '3': case '2': case '4': {
      // Types 1 and 3 fill the first two volumes, types 2 and 4 the last two, so one packet fills
      // half of the volume columns. Types 3 and 4 add two signed temperatures.
      const bool low = type == '1' || type == '3';
      row[3] = level;
      row[low ? 4 : 6] = std::to_string(U32(b + 10));
      row[low ? 5 : 7] = std::to_string(U32(b + 14));
      if (type == '3' || type == '4') {
        row[8] = std::to_string(static_cast<int8_t>(b[19]));
        row[9] = std::to_string(static_cast<int8_t>(b[20]));
      }
      break;
    }
    case 'T': {
      row[3] = level;
      row[8] = std::to_string(static_cast<int8_t>(b[10]));
      row[9] = std::to_string(static_cast<int8_t>(b[11]));
      if (temp05) {
        const std::string sep(1, foundation::SystemDecimalSeparator());
        // Bit 0 of byte 17 is the half degree of the first temperature and bit 1 that of the
        // second: 21 with the bit set becomes 21.5.
        row[8] += sep + (b[17] & 1 ? "5" : "0");
        row[9] += sep + (b[17] & 2 ? "5" : "0");
      }
      break;
    }
    default: break;
  }
  rows_.push_back(std::move(row));
  times_.push_back(time);
  return true;
}

ParMonitorCells ParMonitorRows::Titles() const {
  ParMonitorCells t{"№", "Дата", "Время", "Уровень,дБ", "Объем 1", "", "", "", "Темп. 1,°C", ""};
  switch (kind_) {
    case 1: case 6: case 7: case 8:
      t[5] = "Батарея,В"; t[6] = "Нар.,ч"; t[7] = "Саб.,ч"; t[9] = "Саботаж";
      break;
    case 2:
      t[5] = "Батарея,В"; t[9] = "Саботаж";
      break;
    case 5:
      t[4] = "Сч 1"; t[5] = "Сч 2"; t[6] = "Сч 3"; t[7] = "Сч 4"; t[8] = "Сер.номер"; t[9] = "Нагрузка";
      break;
    default:
      t[5] = "Объем 2"; t[6] = "Объем 3"; t[7] = "Объем 4"; t[9] = "Темп. 2,°C";
      break;
  }
  return t;
}

std::string ParMonitorRows::StatusText() const {
  switch (kind_) {
    case 1: return "Тип: ИРБАС-УВ";
    case 6: return "Тип: ЛОБУС";
    case 7: return "Тип: O-VK";
    case 8: return "Тип: Интелл. клапан";
    case 2: return "Тип: ОТЛД";
    case 5: return "Тип: Мерк-203";
    default: return "Тип: ТДВ-К";
  }
}

std::string ParMonitorRows::Caption() const {
  if (kind_ == 6) return "Монитор параметров S/N:" + radio::SerialNumber24Text(block_);
  return "Монитор параметров ID:" + radio::BlockIdToText(BLOCK_ID::FromValue(block_));
}

std::string ParMonitorRows::FileName() const {
  return "Monitor " + radio::BlockIdToText(BLOCK_ID::FromValue(block_)) + ".csv";
}

void ParMonitorRows::DeleteRow(size_t index) {
  if (index >= rows_.size()) return;
  for (size_t r = index; r + 1 < rows_.size(); ++r) {
    // Starts at column 1 so that the number cell stays: deleting the second of three rows moves
    // the third row's values under number 2, and number 3 disappears.
    for (int c = 1; c < kParMonitorColumns; ++c) rows_[r][static_cast<size_t>(c)] = rows_[r + 1][static_cast<size_t>(c)];
    times_[r] = times_[r + 1];
  }
  rows_.pop_back();
  times_.pop_back();
}

std::string ParMonitorAutosaveLine(const ParMonitorCells& row) {
  std::string line;
  // Empty cells get their semicolon too, so each line has the same ten columns.
  for (const std::string& cell : row) line += cell + ";";
  return cp::Utf8ToCp1251(line) + "\r\n";
}

bool AppendParMonitorRow(const std::string& path, const ParMonitorCells& row) {
  return sys::AppendToLog(path, ParMonitorAutosaveLine(row));
}

}  // namespace radio_counters
