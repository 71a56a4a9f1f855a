/*
 * Turns raw values of a block into what the operator sees: measurements, loop states and ranges,
 * counters, keys and journal times. The functions take bytes or numbers and return texts, colours
 * or bar positions, and a few go back from typed text to numbers. Apart from the last presented
 * key, which is one shared object, they keep no state between calls. Journal times count seconds
 * from the start of 2000 and pass through a pair of day-number conversions.
 */
#include "network/lbne_texts.h"

#include <algorithm>
#include <cstdio>

#include "foundation/byte_reader.h"
#include "foundation/text_hex.h"
#include "foundation/typed_number.h"
#include "network/eth_block_exchange.h"
#include "network/relay_program.h"

namespace network {

uint32_t LoopResistance(uint8_t value) {
  const double x = value * 20.346 / 255;
  // Values from 251 up stop here, which also keeps the divisor below from reaching zero at 255.
  // Otherwise the result is about 1000 * value / (255 - value): 100 gives 645.
  if (x >= 20) return 65535;
  return static_cast<uint32_t>(x * 1000 / (20.346 - x));
}

std::string LoopResistanceText(uint8_t value) {
  // The value is cut, not rounded: 645 shows as 640 ом, and 35428 as 35к4.
  const uint32_t r = LoopResistance(value);
  if (r >= 40001) return "R=Обрыв";
  if (r >= 1000) return "R=" + std::to_string(r / 1000) + "к" + std::to_string((r % 1000) / 100);
  return "R=" + std::to_string(r / 10 * 10) + " ом";
}

std::string LbneTemperatureText(uint16_t raw) {
  // These codes must be caught before the signed conversion, which would read them as very low
  // temperatures.
  switch (raw) {
    case 0x8000: return "Т: не прочитан...";
    case 0x9000: return "Т: Датчик закорочен...";
    case 0xA000: return "Т: Нет датчика...";
    case 0xB000: return "Т: Ошибка CRC...";
    case 0xC000: return "Т: Ошибка 85 градусов...";
    default: break;
  }
  // Tenths, rounded half away from zero, written without the locale.
  const int sixteenths = static_cast<int16_t>(raw);
  // The raw value counts sixteenths of a degree, and the 8 is half the divisor, added away from
  // zero: 401 (25.0625) gives 4018 / 16 = 251, shown as 25.1.
  const int tenths = (sixteenths * 10 + (sixteenths >= 0 ? 8 : -8)) / 16;
  const int whole = (tenths < 0 ? -tenths : tenths) / 10;
  const int fraction = (tenths < 0 ? -tenths : tenths) % 10;
  // The sign is written separately because a whole part of 0 would lose it: -8 sixteenths gives -5
  // tenths, shown as -0.5.
  return std::string("Т: ") + (tenths < 0 ? "-" : "") + std::to_string(whole) + "." + std::to_string(fraction) + "°C";
}

uint8_t LbneSupplyFilter(uint8_t filtered, uint8_t value) {
  // Zero means nothing has been filtered yet, so the first value is taken whole instead of
  // creeping up from zero.
  if (filtered == 0) return value;
  // Moves about a sixteenth of the way: 160 with a new 176 gives 160 - 10 + 11 = 161. The sum
  // cannot exceed 255.
  return static_cast<uint8_t>(filtered - filtered / 16 + value / 16);
}

std::string LbneSupplyText(uint8_t filtered) {
  const double volts = filtered * 3.3 * 352 / 13005;
  // Adding 0.5 rounds to the nearest tenth: 134 is about 11.97 volts and shows as 12.0.
  const int tenths = static_cast<int>(volts * 10 + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "U=+%02d.%d В", tenths / 10, tenths % 10);
  return text;
}

std::string LbneSerialNumberText(uint8_t a, uint8_t b, uint8_t c) {
  return "Сер.номер: " + std::to_string(a) + "-" + std::to_string(b) + "-" + std::to_string(c);
}

std::string LbneRelayHint(std::span<const uint8_t> block, int relay) {
  if (relay < 0 || relay > 3 || block.size() < kRelayBlockSize) return std::string();
  const auto r = static_cast<size_t>(relay);
  // Bytes 0 to 3 hold the loop masks of the four relays and bytes 4 to 7 their programs, of which
  // the low six bits are used. Numbers above 12 are shown as program 0.
  int program = block[4 + r] & 0x3F;
  if (program > 12) program = 0;
  std::string hint = "Реле" + std::to_string(relay + 1) + "\nПрограмма:" + RelayProgram(program).name;
  // Loops are listed only for programs from 2 up; mask 0x05 names loops 1 and 3.
  if (program >= 2 && block[r] != 0)
    for (int i = 0; i < 8; ++i)
      if (block[r] & (1u << i)) hint += "\n Шлейф " + std::to_string(i + 1);
  return hint;
}

// The order of the tests sets the priority: without the new zones a fault hides an alarm, and with
// them a switched-off loop hides both, while a fault counts for types 4 and 5 alone.
LoopLabel LbneLoopLabel(bool zones_new, int type, bool alarm, bool fault) {
  constexpr uint32_t kRed = 0xFF0000, kLime = 0x00FF00, kLightRed = 0xFF8080, kGrey = 0x808080, kWhite = 0xFFFFFF;
  if (!zones_new) {
    if (fault) return {"Неисправен", kLightRed, 0};
    if (alarm) return {"Срабатывание", kRed, kWhite};
    return {"Норма", kLime, 0};
  }
  if (type >= 6) return {"ВЫКЛЮЧЕН", kGrey, kWhite};
  if ((type == 4 || type == 5) && fault) return {"Неисправен", kLightRed, 0};
  switch (type) {
    case 0: return alarm ? LoopLabel{"Разомкнут", kRed, kWhite} : LoopLabel{"Замкнут", kLime, 0};
    case 1: return alarm ? LoopLabel{"Замкнут", kRed, kWhite} : LoopLabel{"Разомкнут", kLime, 0};
    default: return alarm ? LoopLabel{"Тревога", kRed, kWhite} : LoopLabel{"Норма", kLime, 0};
  }
}

bool LbneNegativeRangeShown(bool zones_new, int type, bool negative_supply) {
  return zones_new && type == 5 && negative_supply;
}

LoopRanges LbneLoopRanges(int width, uint8_t lower, uint8_t upper, uint8_t middle, int type, int firmware) {
  LoopRanges r;
  // Scales the thresholds from 0..255 to the bar's width: with width 510 a threshold of 50 lies at
  // 100.
  const int d = lower * width / 255, e = upper * width / 255, m = middle * width / 255;
  // Equal or crossed limits still give a bar one unit wide.
  auto span = [](int from, int to) { return from >= to ? 1 : to - from; };
  // Returns before the alarm bar is switched on, so these firmware versions get the normal range
  // alone.
  if (firmware <= 3) {
    r.normal_left = d;
    r.normal_width = span(d, e);
    return r;
  }
  r.alarm_shown = true;
  switch (type) {
    case 0:
      r.normal_left = 0, r.normal_width = m, r.alarm_left = m, r.alarm_width = width - m;
      break;
    case 1:
      r.normal_left = m, r.normal_width = width - m, r.alarm_left = 0, r.alarm_width = m;
      break;
    case 2:
    case 3:
      // The alarm bar covers the whole width and the normal range lies within it, leaving alarm on
      // both sides.
      r.normal_left = d, r.normal_width = span(d, e), r.alarm_left = 0, r.alarm_width = width;
      break;
    case 4:
      // With width 255 and limits 60, 120 and 200, normal takes 60 to 120 and alarm 120 to 200;
      // type 5 swaps the two.
      r.normal_left = d, r.normal_width = span(d, m), r.alarm_left = m, r.alarm_width = std::max(e - m, 0);
      break;
    case 5:
      r.normal_left = m, r.normal_width = std::max(e - m, 0), r.alarm_left = d, r.alarm_width = span(d, m);
      break;
    case 6:
      r.background = 0x808080;
      r.normal_colour = 0xFFFFFF;
      r.normal_left = d, r.normal_width = span(d, e);
      r.alarm_shown = false;
      break;
    default:
      r.unchanged = true;
  }
  return r;
}

uint32_t LbneLinkQuality(uint32_t sent, uint32_t intact) {
  // One is added to the intact count before the percentage is taken, so 9 of 10 gives 100; nothing
  // sent gives 0 instead of a division by zero.
  return sent == 0 ? 0 : static_cast<uint32_t>(intact * 100u + 100u) / sent;
}

std::array<uint32_t, 7> LbneSerialCounters(std::span<const uint8_t> state) {
  wire::ByteReader reader(state);
  std::array<uint16_t, 7> pairs{};
  for (uint16_t& v : pairs) v = reader.U16Le();
  if (!reader.ok()) return {};
  // The fifth value is read to keep the later ones in place, but is returned as 0.
  return {pairs[0], pairs[1], pairs[2], pairs[3], 0, pairs[5], pairs[6]};
}

uint32_t LbneCounterValue(std::span<const uint8_t> counters, int i) {
  wire::ByteReader reader(counters);
  reader.Skip(static_cast<size_t>(4 * i));
  const uint32_t v = reader.U32Le();
  // Eight 4-byte counters lie at the start; a short block or an index outside 0..7 gives 0.
  return reader.ok() && i >= 0 && i < 8 ? v : 0;
}

bool LbneCounterStopped(std::span<const uint8_t> counters, int i) {
  // The stop flags follow the counters, one byte each at offsets 32 to 39.
  return i >= 0 && i < 8 && counters.size() > static_cast<size_t>(32 + i) && counters[32 + static_cast<size_t>(i)] != 0;
}

std::pair<std::string, std::string> LbneCounterSavingTexts(std::span<const uint8_t> counters) {
  // Byte 88 is the saving state and byte 89 the seconds left, so 90 bytes are needed.
  if (counters.size() < 90) return {"?", "?"};
  const std::string time = "Сохранение в EPROM через " + std::to_string(counters[89]) + " секунд...";
  switch (counters[88]) {
    case 0:
      return {"Получение значений шлейфов...", ""};
    case 1:
      return {"Нет изменений счетчиков шлейфов...", time};
    case 2:
      return {"Счетчики шлейфов изменились...", time};
    default:
      return {"?", "?"};
  }
}

}  // namespace network

namespace network {

std::optional<std::vector<uint8_t>> LbneParseHexBlock(std::string_view text) {
  return CommaHexTextToBytes(text, kCommaHexPacketBytes);
}

std::optional<uint16_t> LbneParseHexRegister(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // Four digits at most fill 16 bits, so the shifts below lose nothing.
  if (text.empty() || text.size() > 4) return std::nullopt;
  uint16_t value = 0;
  for (const char raw : text) {
    if (!IsHexDigit(raw)) return std::nullopt;
    value = static_cast<uint16_t>(value << 4 | HexCharToNibble(raw));
  }
  return value;
}

std::string LbneHexRegisterRefusal(std::string_view text) {
  return "Значение «" + std::string(text) + "» не принято: введите шестнадцатеричное число от 0 до FFFF";
}

std::optional<uint32_t> LbneParseCounterValue(std::string_view text) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 0, kLbneLargestCounterValue);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

std::string LbneKeyLine(const uint8_t* code) {
  SDs1990Key key;
  // The caller must supply at least eight readable bytes.
  std::copy_n(code, 8, key.code);
  const bool empty = std::all_of(key.code, key.code + 8, [](uint8_t b) { return b == 0xFF; });
  if (empty) return Ds1990CodeToHex(key.code) + " - нет";
  // The owner's name is looked up only for a code that passes the check.
  if (IsValidDs1990Code(key.code)) FindKeyName(key);
  return Ds1990KeyToText(key);
}

std::string LbneLastKeyAge(uint8_t tenths) {
  // 255 is the top of the byte and stands for any longer time; 254 still shows as 25.4.
  if (tenths == 255) return "Более 25 секунд назад...";
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " сек назад...";
}

SDs1990Key& LastPresentedKey() {
  // One object lives for the rest of the program, and callers get a reference, so a change by one
  // is seen by the next.
  static SDs1990Key key;
  return key;
}

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's
// days_from_civil) and back.
int64_t LbneDaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last: January 2000 belongs to year 1999.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void LbneCivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months from March run in groups of five with 153 days; mp is 0 for March and 10 for January.
  // Day 10957 gives doy 306, mp 10 and so 1 January 2000.
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

constexpr int64_t kLbneEpoch2000Days = 10957;  // 2000-01-01 from 1970-01-01

}  // namespace

std::string LbneJournalTimeText(uint32_t seconds) {
  // Second 86399 is still day 0 and shows as 23:59:59 01/01/2000.
  const int64_t days = kLbneEpoch2000Days + seconds / 86400;
  const uint32_t rest = seconds % 86400;
  int y = 0, m = 0, d = 0;
  LbneCivilFromDays(days, y, m, d);
  char text[40];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u %02d/%02d/%04d", rest / 3600, rest / 60 % 60, rest % 60, d, m, y);
  return text;
}

uint32_t LbneSecondsSince2000(int year, int month, int day, int hour, int minute, int second) {
  const int64_t days = LbneDaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                       kLbneEpoch2000Days;
  const int64_t s = days * 86400 + hour * 3600 + minute * 60 + second;
  // Times before 2000 become 0 instead of wrapping to a huge unsigned number.
  return s < 0 ? 0 : static_cast<uint32_t>(s);
}

const char* LbneJournalTitle(int column) {
  // The order must match the column numbers in LbneJournalFlagBit.
  static const char* const titles[kLbneJournalColumns] = {"№",  "Время", "ДТ",  "RS232", "RS485", "ETH",
                                                          "P1", "P2",    "P3",  "P4",    "Вх1",   "Вх2",
                                                          "Вх3", "Вх4",  "Вх5", "Вх6",   "Вх7",   "Вх8"};
  return column >= 0 && column < kLbneJournalColumns ? titles[column] : "";
}

int LbneJournalFlagBit(int column) {
  if (column == 2) return 15;
  if (column == 5) return 12;
  // Columns 6 to 9 map to bits 8 to 11 and columns 10 to 17 to bits 0 to 7; a column without a
  // flag, such as the time, gives -1.
  if (column >= 6 && column <= 9) return 8 + (column - 6);
  if (column >= 10 && column < kLbneJournalColumns) return column - 10;
  return -1;
}

}  // namespace network
