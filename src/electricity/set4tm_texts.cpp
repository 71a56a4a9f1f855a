/*
 * Turns what the operator types and what the meter answers into checked values and display texts,
 * and packs a clock time and dialog choices into bytes for the meter. No function keeps state
 * between calls: results depend on the arguments and on constant tables. The tables are read by
 * position, so the order of their entries carries meaning and must stay in step with the row
 * numbers and indices used by callers. One value links two steps: decoding the variant word yields
 * the meter constant, and the energy conversion gives 0 until it has one.
 */
#include "electricity/set4tm_texts.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "foundation/float_pattern.h"
#include "foundation/typed_number.h"

namespace electricity {

Set4Tm2Address Set4Tm2DefaultAddress() {
  Set4Tm2Address out;
  // Six characters are copied one by one; the terminating NUL of the seven-element constant stays
  // out of the password.
  for (size_t i = 0; i < 6; ++i) out.password[i] = static_cast<uint8_t>(kSet4Tm2DefaultPassword[i]);
  return out;
}

// Splits at the first comma only, so a later comma belongs to the password: "5,12,456" gives
// address 5 and password "12,456". Address and password are checked in that order, and the first
// failure decides the message.
std::optional<Set4Tm2Address> ReadSet4Tm2AddressText(const std::string& text, std::string* refusal) {
  const size_t comma = text.find(',');
  const std::string number = text.substr(0, comma);
  const std::optional<int64_t> address = foundation::ReadFieldInteger(number, 0, kSet4Tm2LastAddress);
  // Tests for presence, not for the value, so address 0 is accepted.
  if (!address) {
    if (refusal) *refusal = foundation::FieldRangeMessage(number, 0, kSet4Tm2LastAddress);
    return std::nullopt;
  }
  Set4Tm2Address out = Set4Tm2DefaultAddress();
  out.address = static_cast<uint8_t>(*address);
  // A "," with nothing after it gives no password: the default stays.
  if (comma == std::string::npos || comma + 1 == text.size()) return out;
  // The trimmed view points into characters owned elsewhere, so the substring is kept in a named
  // variable that outlives it.
  const std::string typed = text.substr(comma + 1);
  const std::string_view password = foundation::TrimField(typed);
  // The range excludes blanks inside the password, control characters and DEL. Bytes of non-ASCII
  // letters fail whether char is signed (negative) or unsigned (above 0x7F).
  const bool six = password.size() == out.password.size() &&
                   std::all_of(password.begin(), password.end(), [](char c) { return c > ' ' && c < 0x7F; });
  if (!six) {
    if (refusal) *refusal = "Пароль 2 уровня: Значение «" + std::string(password) +
                            "» не принято: введите 6 символов ASCII (латинские буквы, цифры, знаки)";
    return std::nullopt;
  }
  std::copy(password.begin(), password.end(), out.password.begin());
  return out;
}

namespace {
const int kBauds[kSet4BaudCount] = {300, 600, 1200, 2400, 4800, 9600};
// Indexed like kParityNames, where EVEN comes before ODD while their codes run the other way:
// index 1 gives code 2, index 2 gives code 1.
const int kParityCodes[kSet4ParityCount] = {0, 2, 1, 3};
const char* const kParityNames[kSet4ParityCount] = {"NONE", "EVEN", "ODD", "MARK"};
// An index outside the table falls back to 9600 baud, not to the nearest end: both -1 and 6 become
// 5. This keeps the table lookups in bounds for the search's marker values.
int ClampBaud(int index) { return index < 0 || index >= kSet4BaudCount ? 5 : index; }
int ClampParity(int index) { return index < 0 || index >= kSet4ParityCount ? 0 : index; }
}  // namespace

int Set4Baud(int index) { return kBauds[ClampBaud(index)]; }
int Set4BaudCode(int index) { return ClampBaud(index) + 1; }
int Set4ParityCode(int index) { return kParityCodes[ClampParity(index)]; }
const char* Set4ParityName(int index) { return kParityNames[ClampParity(index)]; }

// The position is the grid row. Rows 8..15 must keep the order in which Set4VariantRows fills its
// eight texts, or names and values drift apart.
const char* const kSet4RowNames[kSet4Rows + 1] = {
    "",
    "Текущее время", "Текущая дата", "Серийный номер", "Дата выпуска", "Коэффициенты трансформации", "Версия ПО",
    "Сетевой адрес",
    "Класс точности (акт. и реакт.)", "Номинальные напряжение и ток", "Постоянная счетчика", "Число направлений",
    "Температурный диапазон", "Число фаз", "Тип счетчика", "Интерфейсы",
    "Температура", "Напряжения по фазам", "Токи по фазам", "Мощность по фазам", "Частота сети",
    "Коэффициент мощности по сумме фаз", "Коэффициент мощности по фазе 1", "Коэффициент мощности по фазе 2",
    "Коэффициент мощности по фазе 3",
};

// Unpacks bit fields; a code without a table entry leaves its row empty. The first byte holds four
// two-bit fields from the top down: 0x64 is 01 10 01 00, giving Cl A 0,5 %, Cl R 1,0 %, 220 В and
// 5 A.
std::array<std::string, 8> Set4VariantRows(std::span<const uint8_t, 3> v, uint16_t* constant) {
  static const char* const kClassA[4] = {"Cl A - 0,2 %", "Cl A - 0,5 %", "Cl A - 1,0 %", "Cl A - 2,0 %"};
  static const char* const kClassR[4] = {"  Cl R - 0,2 %", "  Cl R - 0,5 %", "  Cl R - 1,0 %", "  Cl R - 2,0 %"};
  static const char* const kVoltage[4] = {"Uн = 57,7 В", "Uн = 220 В", "Uн = ?", "Uн = ?"};
  static const char* const kCurrent[4] = {"  Iн = 5 A", "  Iн = 1 A", "  Iн = 10 A", "  Iн = ?"};
  static const uint16_t kConstants[7] = {5000, 25000, 1250, 6250, 500, 250, 6400};
  static const char* const kTypes[6] = {"СЭТ-4ТМ.02, СЭТ-1М.01", "СЭТ-4ТМ.03", "СЭБ-1ТМ.01",
                                        "ПСЧ-4ТМ.05",            "СЭО-1.15",   "ПСЧ-3ТМ.05"};
  static const char* const kInterfaces[4] = {"оптопорт + шунт", "RS485 + шунт", "оптопорт + токовый трансформатор",
                                             "RS-485 + токовый трансформатор"};
  std::array<std::string, 8> rows;
  rows[0] = std::string(kClassA[v[0] >> 6 & 3]) + kClassR[v[0] >> 4 & 3];
  rows[1] = std::string(kVoltage[v[0] >> 2 & 3]) + kCurrent[v[0] & 3];
  // The low four bits can reach 15 but the table ends at 6. For 7 and above the caller's constant
  // keeps its earlier value.
  const int code = v[1] & 0x0F;
  if (code < 7) {
    rows[2] = std::to_string(kConstants[code]) + " имп/квт ч";
    if (constant) *constant = kConstants[code];
  }
  rows[3] = (v[1] & 0x80) ? "1" : "2";
  rows[4] = (v[1] & 0x40) ? "40 °C" : "20 °C";
  rows[5] = (v[1] & 0x10) ? "Одна" : "Три";
  const int type = v[2] >> 4;
  if (type < 6) rows[6] = kTypes[type];
  // The low half of the third byte is read as an interface only for type 2; for other types row 15
  // stays empty.
  if (type == 2 && (v[2] & 0x0F) < 4) rows[7] = kInterfaces[v[2] & 0x0F];
  return rows;
}

double Set4EnergyKwh(uint32_t count, uint16_t kn, uint16_t kt, uint16_t constant) {
  if (constant == 0) return 0.0;
  // The cast comes first so the whole product is computed in double; in 32-bit integers a large
  // count times both ratios would wrap. Example: count 10000, ratios 1 and 1, constant 5000 give
  // 10000 / 10000 = 1 kWh.
  return static_cast<double>(count) * kn * kt / (2.0 * constant);
}

std::string Set4EnergyText(double kwh, char separator) {
  // An exact half of the last decimal rounds away from zero; the point
  // becomes the caller's separator.
  std::string out = foundation::FormatFixedPoint(kwh, 3);
  for (char& c : out)
    if (c == '.') c = separator;
  return out;
}

// With a clock, builds 3 tariffs by 5 periods and then 12 months, 27 rows in all.
std::vector<Set4EnergyRow> Set4EnergyRows(bool no_clock) {
  if (no_clock) {
    return {{"От сброса по сумме тарифов (кВт*ч)", 0x00, 0, false}, {"От сброса по тарифу 1 (кВт*ч)", 0x00, 1, true}};
  }
  static const char* const kPeriods[5] = {"От сброса", "За текущий год", "За предыдущий год", "За тек. сутки",
                                          "За пред. сутки"};
  static const uint8_t kArrays[5] = {0x00, 0x10, 0x20, 0x40, 0x50};
  static const char* const kTariffs[3] = {"по сумме тарифов", "по тарифу 1", "по тарифу 2"};
  static const char* const kMonths[12] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                          "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
  std::vector<Set4EnergyRow> rows;
  for (int t = 0; t < 3; ++t) {
    for (int p = 0; p < 5; ++p) {
      // One-based table row. Rows 2..8, marked name-first, are the last four periods of the tariff
      // sum and the first three of tariff 1.
      const int row = t * 5 + p + 1;
      rows.push_back({std::string(kPeriods[p]) + " " + kTariffs[t] + " (кВт*ч)", kArrays[p],
                      static_cast<uint8_t>(t), row >= 2 && row <= 8});
    }
  }
  // Months take consecutive array numbers, 0x31 for January up to 0x3C for December, always with
  // tariff 0.
  for (int m = 0; m < 12; ++m)
    rows.push_back({std::string("От сброса за ") + kMonths[m] + " (кВт*ч)", static_cast<uint8_t>(0x31 + m), 0, false});
  return rows;
}

// Number and length must agree with Set4JournalRecordText: 7 bytes show one stamp, 14 show two,
// except 0x40 and 0x41, whose 14 bytes show one stamp and a reason.
const Set4Journal kSet4Journals[kSet4JournalCount] = {
    {"mLogOnOff", "Времени включения/выключения", 0x01, 14, "Журнал времени включения/выключения прибора",
     "Включение  -  Выключение", false},
    {"mCorrTime", "Времени коррекции часов", 0x02, 14, "Журнал времени коррекции часов прибора",
     "До коррекции  -  После коррекции", false},
    {"mOnOffFaze1", "Время включения/ выключения фазы 1", 0x07, 14, "Журнал времени включения/ выключения фазы 1",
     "Включение  -  Выключение", false},
    {"mOnOffFaze2", "Время включения/ выключения фазы 2 ", 0x08, 14, "Журнал времени включения/ выключения фазы 2",
     "Включение  -  Выключение", false},
    {"mOnOffFaze3", "Время включения/ выключения фазы 3", 0x09, 14, "Журнал времени включения/ выключения фазы 3",
     "Включение  -  Выключение", false},
    {"mLimit", "Время открытия/закрытия защитной крышки", 0x0A, 14, "Время открытия/закрытия защитной крышки",
     "Открытие  -  Закрытие", true},
    {"mHolidays", "Время коррекции расписания праздничных дней", 0x03, 7,
     "Журнал времени коррекции расписания праздничных дней", "Время коррекции", false},
    {"mCorrTar", "Время коррекции тарифного расписания", 0x04, 7, "Журнал времени коррекции тарифного расписания",
     "Время коррекции", false},
    {"mResReg", "Время сброса показаний (энергии)", 0x05, 7, "Журнал времени сброса показаний (энергии)",
     "Время коррекции", false},
    {"mTimeInit", "Время инициализации первого (или единственного) массива профиля", 0x06, 7,
     "Журнал времени инициализации первого (или единственного) массива профиля мощности", "Время коррекции", false},
    {"mInit2", "Время инициализации второго массива профиля", 0x3D, 7,
     "Журнал времени инициализации второго массива профиля мощности", "Время коррекции", false},
    {"mSbrm1", "Время сброса максимумов мощности по первому массиву профиля", 0x40, 14,
     "Журнал времени сброса максимумов мощности по первому массиву профиля", "Время  -  Причина", false},
    {"mSbrm2", "Время сброса максимумов мощности по второму массиву профиля", 0x41, 14,
     "Журнал времени сброса максимумов мощности по второму массиву профиля", "Время  -  Причина", false},
};

namespace {
// Printing the bytes in hex shows BCD digits directly: 0x59 becomes "59". The byte at offset 3,
// where Set4ClockBytes puts the weekday, is skipped. The caller must ensure seven bytes from the
// offset on.
std::string Stamp(std::span<const uint8_t> r, size_t at) {
  char text[48];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x  %02x/%02x/%02x", r[at + 2], r[at + 1], r[at], r[at + 4],
                r[at + 5], r[at + 6]);
  return text;
}
}  // namespace

std::string Set4JournalRecordText(uint8_t journal, std::span<const uint8_t> record, int length) {
  if (length != 7 && length != 14) return std::string();
  // This check covers every stamp read below, including the second one at offset 7.
  if (record.size() < static_cast<size_t>(length)) return std::string();
  if (journal == 0x40 || journal == 0x41) {
    static const char* const kReasons[3] = {"сброс от кнопки «Сброс» на панели счетчика",
                                            "сброс от интерфейсной команды", "сброс от внутренней ошибки счетчика"};
    std::string text = Stamp(record, 0) + "  - ";
    // The reason byte follows the stamp; a 7-byte record has none.
    if (record.size() > 7 && static_cast<size_t>(length) > 7 && record[7] < 3) text += kReasons[record[7]];
    return text;
  }
  if (length == 7) return Stamp(record, 0);
  return Stamp(record, 0) + " - " + Stamp(record, 7);
}

std::array<uint8_t, 8> Set4ClockBytes(const std::tm& now) {
  // Puts tens in the high half and units in the low half, so 45 becomes 0x45; hundreds are
  // dropped.
  auto bcd = [](int v) { return static_cast<uint8_t>((v / 10 % 10) << 4 | (v % 10)); };
  // std::tm counts Sunday as 0 and months from 0, hence the 7 here and the + 1 below.
  const int weekday = now.tm_wday == 0 ? 7 : now.tm_wday;
  const int month = now.tm_mon + 1;
  const uint8_t season = (month >= 11 || month <= 4) ? 1 : 0;
  return {bcd(now.tm_sec), bcd(now.tm_min), bcd(now.tm_hour), static_cast<uint8_t>(weekday),
          bcd(now.tm_mday), bcd(month),     bcd((now.tm_year + 1900 - 2000) % 100), season};
}

// The fields stay separate while speed is below 16, parity 0 or 1 and channel below 8; larger
// values spill over or are cut by the cast. Example: 1, 1, 5 give 32 + 16 + 5 = 53.
uint8_t Set4InterfaceByte(int channel, int parity, int speed) {
  return static_cast<uint8_t>(channel * 32 + parity * 16 + speed);
}

}  // namespace electricity
