/*
 * Turns the data bytes of Mercury 200 and 203 answers into the texts of the window's rows, and
 * holds the tables of requests that the polls walk through. A poll takes a read from Merc200Reads
 * or Merc203Reads, sends it and gives the answer's data to Merc200ReadCells or Merc203ReadCells,
 * which return pairs of row and text. Each decoder first copies the data into 16 zero-filled
 * bytes, so a short answer cannot lead to a read past its end. Many values are packed BCD, whose
 * hexadecimal digits are the decimal ones, so printing them in hex needs no conversion. Apart from
 * tables that never change, nothing is kept between calls.
 */
#include "electricity/merc200_texts.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "foundation/byte_reader.h"
#include "foundation/merc_fields.h"
#include "foundation/message_log.h"

namespace electricity {

namespace {

std::string MercFieldFormat(const char* format, ...) ORMIX_PRINTF_FORMAT(1, 2);
std::string MercFieldFormat(const char* format, ...) {
  // Holds 159 characters and the end mark; vsnprintf cuts anything longer without a word. Cyrillic
  // letters take two bytes each in UTF-8, so a longer format reaches the limit sooner than it
  // looks.
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The first N data bytes; those the answer did not hold are 0.
template <size_t N>
std::array<uint8_t, N> MercDataHead(std::span<const uint8_t> data) {
  // An answer of 9 bytes has 2 data bytes: they fill head[0] and head[1], and the other places
  // stay 0. Decoders can thus index up to N - 1 without checking the length, but cannot tell a
  // missing byte from a real 0.
  std::array<uint8_t, N> head{};
  wire::ByteReader reader(data);
  reader.Read(std::span<uint8_t>(head).first(std::min(N, reader.size())));
  return head;
}

std::string MercHex2(uint8_t b) { return MercFieldFormat("%02X", b); }

// "hh:mm:ss  dd/MM/yy" of bytes 1..6 (byte 0 the weekday).
std::string MercEventTimeText(const std::array<uint8_t, 16>& d) {
  // The bytes are BCD, so hex output gives the decimal digits: 0x14, 0x05, 0x30 in bytes 1..3
  // become "14:05:30". Read as %d they would show 20:05:48.
  return MercFieldFormat("%02x:%02x:%02x  %02x/%02x/%02x", d[1], d[2], d[3], d[4], d[5], d[6]);
}

// A packed-BCD value with `decimals` places, the separator given.
std::string MercBcdDecimalText(const uint8_t* bytes, size_t count, int decimals, char separator) {
  // Splits the whole number by a power of ten: 123405 with 2 decimals gives 1234 and 5. The
  // remainder is always below scale, so it never has more digits than decimals and the padding
  // length cannot go negative.
  const uint32_t value = MercBcdToInt(bytes, count);
  uint32_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  std::string text = std::to_string(value / scale);
  if (decimals > 0) {
    std::string fraction = std::to_string(value % scale);
    // Puts back the zeros that to_string drops: 5 becomes "05", so the text is "1234,05" and not
    // "1234,5".
    fraction.insert(0, static_cast<size_t>(decimals) - fraction.size(), '0');
    text += separator + fraction;
  }
  return text;
}

// The place in the table is the read's flag less 1, and the same flag selects the case in
// Merc200ReadCells; a new or moved entry must change both. After the two texts come the command,
// its data byte (-1 for none) and the full answer length, which is the data plus 7: 14 stands for
// 7 data bytes, 23 for 16.
const std::array<Merc200Read, kMerc200ReadCount> kMerc200ReadTable{{
    {"Чтение внутренних часов и календаря счетчика (0x21)", "Чтение внутренних часов и календаря...", 0x21, -1, 14},
    {"Чтение группового адреса счетчика (0x20)", "Чтение группового адреса счетчика...", 0x20, -1, 11},
    {"Чтение лимита мощности (0x22)", "Чтение лимита мощности...", 0x22, -1, 9},
    {"Чтение лимита энергии за месяц (0x23)", "Чтение лимита энергии за месяц...", 0x23, -1, 9},
    {"Чтение флага сезонного времени (0x24)", "Чтение флага сезонного времени...", 0x24, -1, 8},
    {"Чтение величины коррекции времени (0x25)", "Чтение величины коррекции времени...", 0x25, -1, 8},
    {"Чтение текущей мощности в нагрузке (0x26)", "Чтение текущей мощности в нагрузке...", 0x26, -1, 9},
    {"Чтение содержимого тарифных аккумуляторов (0x27)", "Чтение содержимого тарифных аккумуляторов...", 0x27, -1,
     23},
    {"Чтение идентификационных данных счетчика (0x28)", "Чтение идентификационных данных счетчика...", 0x28, -1, 13},
    {"Чтение напряжения на литиевой батарее (0x29)", "Чтение напряжения на литиевой батарее...", 0x29, -1, 9},
    {"Чтение режима индикации(0x2A)", "Чтение режима индикации...", 0x2A, -1, 8},
    {"Чтение времени последнего отключения напряжения (0x2B)", "Чтение времени последнего отключения напряжения...",
     0x2B, -1, 14},
    {"Чтение времени последнего включения напряжения (0x2C)", "Чтение времени последнего включения напряжения...",
     0x2C, -1, 14},
    {"Чтение функции выходного оптрона (0x2D)", "Чтение функции выходного оптрона...", 0x2D, -1, 8},
    {"Чтение количества действующих тарифов (0x2E)", "Чтение количества действующих тарифов...", 0x2E, -1, 8},
    {"Чтение псевдосерийного номера (0x2F)", "Чтение псевдосерийного номера...", 0x2F, -1, 11},
    {"Чтение таблицы праздничных дней 1 (0x30-0)", "Чтение таблицы праздничных дней 1...", 0x30, 0x00, 23},
    {"Чтение таблицы праздничных дней 2 (0x30-1)", "Чтение таблицы праздничных дней 2...", 0x30, 0x01, 23},
    {"Чтение управления нагрузкой (0x6d)", "Чтение управления нагрузкой...", 0x6D, -1, 8},
}};

// Entry i names row i + 1. There are 21 rows for 19 reads because flag 1 fills rows 1 and 2 and
// flag 9 rows 10 and 11; from there on a row number is no longer the flag.
const std::array<const char*, kMerc200Rows> kMerc200RowNameTable{
    "Текущее время",
    "Текущая дата",
    "Групповой адрес",
    "Лимит мощности",
    "Лимит энергии за месяц",
    "Флаг сезонного времени",
    "Величина коррекции времени",
    "Текущая мощность в нагрузке",
    "Тарифные аккумуляторы",
    "Версия ПО",
    "Номер версии прошивки",
    "Напряжение на литиевой батарее",
    "Режим индикации",
    "Время последнего отключения напряжения",
    "Время последнего включения напряжения",
    "Функция выходного оптрона",
    "Количество действующих тарифов",
    "Псевдосерийный номер",
    "Таблица праздничных дней (часть 1)",
    "Таблица праздничных дней (часть 2)",
    "Управление нагрузкой",
};

// The index is the month number the table requests send, 0 for January.
const std::array<const char*, 12> kMerc200MonthTable{"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                                     "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
// The index is the day type in the low half of the zone request: 0..6 from Monday, 7 for holidays.
const std::array<const char*, 8> kMerc200DayTypeTable{"Понедельник", "Вторник",     "Среда",   "Четверг",
                                                      "Пятница",     "Суббота", "Воскресенье", "Праздник"};

// How an answer is shown, apart from which request fetched it: several rows share one value, such
// as kKw for both limits and the present power. Each value needs its case in Merc203ReadCells.
enum class Merc203Show {
  kClock, kGroup, kKw, kAccumulators, kDecimal, kParams, kReactive, kHours, kBattery, kOutput, kLoad, kIdent,
  kMade, kSerial, kWord, kEvent, kEventHex, kIndication, kIndicationTime, kCorrection, kSeason, kHolidays1,
  kHolidays2
};

// Ties a request to its way of showing, so that the two cannot drift apart. Callers get only the
// read part, through Merc203Reads.
struct Merc203Row {
  Merc203Read read;
  Merc203Show show;
};

// The 29 requests in the order they are polled, built on the first call. An entry holds the row,
// its name, the journal line, the command, the data byte (-1 for none), the answer length and a
// second row with its name. Only row 15 uses the last two, for row 16, which is why 29 requests
// fill 30 rows. Row numbers must stay unique, as Merc203ReadCells finds the entry by them.
const std::vector<Merc203Row>& Merc203Table() {
  static const std::vector<Merc203Row> table{
      {{1, "Текущие время и дата", "Чтение внутренних часов и календаря...", 0x21, -1, 14, 0, nullptr},
       Merc203Show::kClock},
      {{2, "Групповой адрес", "Чтение группового адреса счетчика...", 0x20, -1, 11, 0, nullptr}, Merc203Show::kGroup},
      {{3, "Лимит мощности", "Чтение лимита мощности...", 0x22, -1, 9, 0, nullptr}, Merc203Show::kKw},
      {{4, "Лимит энергии за месяц", "Чтение лимита энергии за месяц...", 0x23, -1, 9, 0, nullptr}, Merc203Show::kKw},
      {{5, "Тарифные аккумуляторы [кВт*ч]", "Чтение содержимого тарифных аккумуляторов...", 0x27, -1, 23, 0, nullptr},
       Merc203Show::kAccumulators},
      {{6, "Количество действующих тарифов", "Чтение количества действующих тарифов...", 0x2E, -1, 8, 0, nullptr},
       Merc203Show::kDecimal},
      {{7, "Текущая мощность в нагрузке", "Чтение текущей мощности в нагрузке...", 0x26, -1, 9, 0, nullptr},
       Merc203Show::kKw},
      {{8, "Текущие параметры", "Чтение текущих параметров...", 0x63, -1, 14, 0, nullptr}, Merc203Show::kParams},
      {{9, "Реактивная мощность", "Чтение реактивной мощности...", 0x86, 0x00, 11, 0, nullptr},
       Merc203Show::kReactive},
      {{10, "Тариф", "Чтение тарифа...", 0x60, -1, 8, 0, nullptr}, Merc203Show::kDecimal},
      {{11, "Время наработки", "Чтение времени наработки...", 0x69, -1, 13, 0, nullptr}, Merc203Show::kHours},
      {{12, "Напряжение на литиевой батарее", "Чтение напряжения на литиевой батарее...", 0x29, -1, 9, 0, nullptr},
       Merc203Show::kBattery},
      {{13, "Функция выходного оптрона", "Чтение функции выходного оптрона...", 0x2D, -1, 8, 0, nullptr},
       Merc203Show::kOutput},
      {{14, "Управление нагрузкой", "Чтение управления нагрузкой...", 0x6D, -1, 8, 0, nullptr}, Merc203Show::kLoad},
      {{15, "Версия ПО", "Чтение идентификационных данных счетчика...", 0x28, -1, 13, 16, "Номер версии прошивки"},
       Merc203Show::kIdent},
      {{17, "Дата изготовления", "Чтение даты изготовления...", 0x66, -1, 10, 0, nullptr}, Merc203Show::kMade},
      {{18, "Серийный номер", "Чтение серийного номера...", 0x2F, -1, 11, 0, nullptr}, Merc203Show::kSerial},
      // "Cлово" with a Latin C, as the meter's window has always shown it.
      {{19, "Cлово исполнения", "Чтение слова исполнения...", 0x65, -1, 9, 0, nullptr}, Merc203Show::kWord},
      {{20, "Время последнего отключения напряжения", "Чтение времени последнего отключения напряжения...", 0x2B, -1,
        14, 0, nullptr},
       Merc203Show::kEvent},
      {{21, "Время последнего включения напряжения", "Чтение времени последнего включения напряжения...", 0x2C, -1, 14,
        0, nullptr},
       Merc203Show::kEvent},
      {{22, "Время последнего вскрытия крышки счётчика", "Чтение времени последнего вскрытия крышки счётчика...", 0x61,
        -1, 14, 0, nullptr},
       Merc203Show::kEventHex},
      {{23, "Время последнего закрытия крышки счётчика", "Чтение времени последнего закрытия крышки счётчика...", 0x62,
        -1, 14, 0, nullptr},
       Merc203Show::kEventHex},
      {{24, "Режим индикации", "Чтение режима индикации...", 0x2A, -1, 8, 0, nullptr}, Merc203Show::kIndication},
      {{25, "Время индикации", "Чтение времени индикации...", 0x67, -1, 11, 0, nullptr},
       Merc203Show::kIndicationTime},
      {{26, "Величина коррекции времени", "Чтение величины коррекции времени...", 0x25, -1, 8, 0, nullptr},
       Merc203Show::kDecimal},
      // Two blanks in the journal line, as it has always been written.
      {{27, "Коэффициент коррекции хода часов", "Чтение коэффициента  коррекции хода часов...", 0x64, -1, 10, 0,
        nullptr},
       Merc203Show::kCorrection},
      {{28, "Флаг сезонного времени", "Чтение флага сезонного времени...", 0x24, -1, 8, 0, nullptr},
       Merc203Show::kSeason},
      {{29, "Таблица праздничных дней (часть 1)", "Чтение таблицы праздничных дней 1...", 0x30, 0x00, 23, 0, nullptr},
       Merc203Show::kHolidays1},
      {{30, "Таблица праздничных дней (часть 2)", "Чтение таблицы праздничных дней 2...", 0x30, 0x01, 23, 0, nullptr},
       Merc203Show::kHolidays2},
  };
  return table;
}

}  // namespace

const std::array<Merc200Read, kMerc200ReadCount>& Merc200Reads() { return kMerc200ReadTable; }
const std::array<const char*, kMerc200Rows>& Merc200RowNames() { return kMerc200RowNameTable; }
const std::array<const char*, 12>& Merc200MonthNames() { return kMerc200MonthTable; }
const std::array<const char*, 8>& Merc200DayTypes() { return kMerc200DayTypeTable; }

std::string MercLoadControlText(uint8_t code) {
  if (code == kMercLoadByLimits) return "Управление по лимитам";
  if (code == kMercLoadOff) return "Выключено";
  // Any code that is neither of the two above counts as switched on, so the text does not prove
  // that the meter sent kMercLoadOn.
  return "Включено";
}

// The way back from the texts above, which must match to the letter. The result is an int so that
// -1 can stand for an unknown text beside all byte values; as PendingLoadControl it means that
// nothing is written.
int MercLoadControlCode(const std::string& text) {
  if (text == "Выключено") return kMercLoadOff;
  if (text == "Включено") return kMercLoadOn;
  if (text == "Управление по лимитам") return kMercLoadByLimits;
  return -1;
}

std::string MercIndicationText(uint8_t mode) {
  // With no bit set the loop would give an empty text, so mode 0 has its own.
  if (mode == 0) return "Cтандартная индикация";  // a Latin C, as always shown
  static const char* const kBits[8] = {" T1", " T2", " T3", " T4", " SUM", " POWER", " TIME", " DATE"};
  std::string text;
  // One name for each bit set, lowest first: 0x51 has bits 0, 4 and 6 and gives " T1 SUM TIME".
  // The leading blank is part of each name.
  for (int bit = 0; bit < 8; ++bit)
    if (mode & (1u << bit)) text += kBits[bit];
  return text;
}

std::string MercOutputFunctionText(uint8_t function) {
  switch (function) {
    case 0: return "Выход 5000 имп/кВт.ч";
    case 1: return "Выход 10000 имп/кВт.ч";
    case 2: return "Частота кварц поделенная на 8";
    case 3: return "Управление нагрузкой";
    // An unknown number is shown as it is, so the operator still sees what the meter sent.
    default: return "Func=" + std::to_string(function);
  }
}

// Eight pairs of day and month in BCD. Part 0 shows every pair, also unused ones as "FF/FF", and
// ends each with a comma; part 1 leaves out pairs whose day is 0xFF and has no comma at its end.
std::string MercHolidaysText(int part, std::span<const uint8_t> data) {
  const std::array<uint8_t, 16> d = MercDataHead<16>(data);
  std::string text;
  for (size_t pair = 0; pair < 8; ++pair) {
    const uint8_t day = d[2 * pair], month = d[2 * pair + 1];
    if (part == 0) {
      text += MercFieldFormat("%02X/%02X, ", day, month);
    } else if (day != 0xFF) {
      if (pair != 0) text += ", ";
      text += MercFieldFormat("%02X/%02X", day, month);
    }
  }
  return text;
}

// Decodes one answer by the read's flag and names the rows it belongs to: two pairs for flags 1
// and 9, one for the others, none for an unknown flag. The caller stores the texts by row number,
// so the numbers must agree with Merc200RowNames.
std::vector<std::pair<int, std::string>> Merc200ReadCells(int flag, std::span<const uint8_t> data,
                                                          std::array<uint8_t, 16>* holidays) {
  const std::array<uint8_t, 16> d = MercDataHead<16>(data);
  switch (flag) {
    // Byte 0 is the weekday, so the time starts at byte 1; the weekday is printed last, behind the
    // date.
    case 1:
      return {{1, MercFieldFormat("%02x:%02x:%02x", d[1], d[2], d[3])},
              {2, MercFieldFormat("%02x/%02x/%02x (день недели - %02x)", d[4], d[5], d[6], d[0])}};
    // These bytes are plain numbers and not BCD, hence %02d: 0x0A shows as 10.
    case 2: return {{3, MercFieldFormat("%02d-%02d-%02d-%02d", d[0], d[1], d[2], d[3])}};
    // One byte before the comma and one after it, both BCD: 0x12 and 0x34 give "12,34". Flags 4
    // and 7 are read the same way.
    case 3: return {{4, MercFieldFormat("%02x,%02x  кВт", d[0], d[1])}};
    case 4: return {{5, MercFieldFormat("%02x,%02x  кВт", d[0], d[1])}};
    case 5: return {{6, d[0] != 0 ? "Разрешено" : "Запрещено"}};
    case 6: return {{7, MercFieldFormat("%02d", d[0])}};
    case 7: return {{8, MercFieldFormat("%02x,%02x  кВт", d[0], d[1])}};
    // Four BCD totals of 4 bytes each, printed as eight digits with no separator. Merc203ReadCells
    // shows the same answer with two decimals.
    case 8:
      return {{9, MercFieldFormat("T1=%02x%02x%02x%02x ", d[0], d[1], d[2], d[3]) +
                      MercFieldFormat(" T2=%02x%02x%02x%02x ", d[4], d[5], d[6], d[7]) +
                      MercFieldFormat(" T3=%02x%02x%02x%02x ", d[8], d[9], d[10], d[11]) +
                      MercFieldFormat(" T4=%02x%02x%02x%02x кВт", d[12], d[13], d[14], d[15])}};
    // One answer for two rows: the version as plain numbers from bytes 0 and 1, then the firmware
    // number as the hex digits of bytes 2..5.
    case 9:
      return {{10, MercFieldFormat("%02d.%02d", d[0], d[1])},
              {11, MercFieldFormat("%02x%02x%02x%02x", d[2], d[3], d[4], d[5])}};
    // %2x pads with a blank and not with a zero: 0x03 and 0x12 give " 3.12".
    case 10: return {{12, MercFieldFormat("%2x.%02x  В", d[0], d[1])}};
    case 11: return {{13, MercIndicationText(d[0])}};
    case 12: return {{14, MercEventTimeText(d)}};
    case 13: return {{15, MercEventTimeText(d)}};
    case 14: return {{16, MercOutputFunctionText(d[0])}};
    case 15: return {{17, std::to_string(d[0])}};
    case 16: return {{18, MercFieldFormat("%02X%02X%02X%02X", d[0], d[1], d[2], d[3])}};
    case 17:
    case 18:
      // The raw 16 bytes go out beside the text for a caller that needs the dates themselves; null
      // means they are not wanted. The flag less 17 is the part, 0 for row 19 and 1 for row 20.
      if (holidays) *holidays = d;
      return {{flag == 17 ? 19 : 20, MercHolidaysText(flag - 17, data)}};
    case 19: return {{21, MercLoadControlText(d[0])}};
    default: return {};
  }
}

// Tariff t takes the bytes 4 * t to 4 * t + 3, so the third one is bytes 8..11. The cells are
// eight BCD digits without a decimal separator, in the column order of ReadEnergyTable.
std::array<std::string, 4> Merc200MonthEnergyCells(std::span<const uint8_t> data) {
  const std::array<uint8_t, 16> d = MercDataHead<16>(data);
  std::array<std::string, 4> cells;
  for (size_t t = 0; t < 4; ++t)
    cells[t] = MercFieldFormat("%02X%02X%02X%02X", d[4 * t], d[4 * t + 1], d[4 * t + 2], d[4 * t + 3]);
  return cells;
}

std::string Merc200ZonePointText(uint8_t first, uint8_t second) {
  // Must come before the split below, which would turn the mark of an unused point into tariff 4
  // with hour 3F.
  if (first == 0xFF) return "-";
  // The top two bits are the tariff less 1, the lower six the hour in BCD; even 23 o'clock (0x23)
  // fits six bits. Example: 0x47 and 0x30 give 0x47 >> 6 = 1, so T2, and 0x47 & 0x3F = 0x07, so
  // "T2=07:30".
  return MercFieldFormat("T%1d=%02X:%02X", (first >> 6) + 1, first & 0x3F, second);
}

std::array<std::string, 8> Merc200ZoneCells(std::span<const uint8_t> data) {
  const std::array<uint8_t, 16> d = MercDataHead<16>(data);
  std::array<std::string, 8> cells;
  // Eight pairs fill the 16 bytes, one for each of columns 1..8 in ReadZoneTable.
  for (size_t i = 0; i < 8; ++i) cells[i] = Merc200ZonePointText(d[2 * i], d[2 * i + 1]);
  return cells;
}

const std::vector<Merc203Read>& Merc203Reads() {
  // Copied out of the table once, in its order, which is the order of the poll. The list lives as
  // long as the program, so callers may keep references to its entries.
  static const std::vector<Merc203Read> reads = [] {
    std::vector<Merc203Read> list;
    for (const Merc203Row& row : Merc203Table()) list.push_back(row.read);
    return list;
  }();
  return reads;
}

// Finds the way of showing by the read's row number and formats the data accordingly. A row not in
// the table is shown as the plain number in byte 0. The separator is used only for the
// accumulators and the present parameters; the kilowatt rows always have a comma and the battery
// voltage a point.
std::vector<std::pair<int, std::string>> Merc203ReadCells(const Merc203Read& read, std::span<const uint8_t> data,
                                                          char separator) {
  const std::array<uint8_t, 16> d = MercDataHead<16>(data);
  Merc203Show show = Merc203Show::kDecimal;
  for (const Merc203Row& row : Merc203Table())
    if (row.read.row == read.row) show = row.show;
  const int r = read.row;
  switch (show) {
    case Merc203Show::kClock:
      return {{r, MercFieldFormat("%02x:%02x:%02x", d[1], d[2], d[3]) +
                      MercFieldFormat("  %02x/%02x/%02x (день недели - %02x)", d[4], d[5], d[6], d[0])}};
    // The address twice: as the text of MercAddressToText and, in brackets, as its four bytes in
    // hex.
    case Merc203Show::kGroup:
      return {{r, MercAddressToText(d.data()) + " (" + MercHex2(d[0]) + MercHex2(d[1]) + MercHex2(d[2]) +
                      MercHex2(d[3]) + ")"}};
    case Merc203Show::kKw: return {{r, MercFieldFormat("%02x,%02x  кВт", d[0], d[1])}};
    // Tariff t starts at byte 4 * t; its BCD number is in hundredths, so 123456 shows as
    // "1234,56".
    case Merc203Show::kAccumulators: {
      std::string text;
      for (size_t t = 0; t < 4; ++t)
        text += std::string(t == 0 ? "" : " ") + "T" + std::to_string(t + 1) + "=" +
                MercBcdDecimalText(d.data() + 4 * t, 4, 2, separator);
      return {{r, text}};
    }
    case Merc203Show::kDecimal: return {{r, std::to_string(d[0])}};
    // Seven data bytes hold three BCD numbers: voltage in tenths (2 bytes), current in hundredths
    // (2 bytes) and power in whole watts (3 bytes). 2305, 125 and 287 give "U=230,5В  I=1,25А
    // P=287 Вт".
    case Merc203Show::kParams:
      return {{r, "U=" + MercBcdDecimalText(d.data(), 2, 1, separator) + "В  I=" +
                      MercBcdDecimalText(d.data() + 2, 2, 2, separator) + "А  P=" +
                      std::to_string(MercBcdToInt(d.data() + 4, 3)) + " Вт"}};
    // Four data bytes come, but the digits are in bytes 1..3; byte 0 is not shown.
    case Merc203Show::kReactive: return {{r, MercFieldFormat("%02x%02x%02x  BAР", d[1], d[2], d[3])}};
    // Two BCD counters of 3 bytes, hours switched on and then hours off, as whole numbers without
    // leading zeros.
    case Merc203Show::kHours:
      return {{r, "Вкл=" + std::to_string(MercBcdToInt(d.data(), 3)) + " ч   ВЫКЛ=" +
                      std::to_string(MercBcdToInt(d.data() + 3, 3)) + " ч"}};
    case Merc203Show::kBattery: return {{r, MercFieldFormat("%2x.%02x  В", d[0], d[1])}};
    case Merc203Show::kOutput: return {{r, MercOutputFunctionText(d[0])}};
    case Merc203Show::kLoad: return {{r, MercLoadControlText(d[0])}};
    // The only case with two rows; the second number comes from the table entry (row 16) and not
    // from r + 1.
    case Merc203Show::kIdent:
      return {{r, MercFieldFormat("%02d.%02d", d[0], d[1])},
              {read.second_row, MercFieldFormat("%02x%02x%02x%02x", d[2], d[3], d[4], d[5])}};
    case Merc203Show::kMade: return {{r, MercHex2(d[0]) + "/" + MercHex2(d[1]) + "/" + MercHex2(d[2])}};
    case Merc203Show::kSerial: return {{r, MercAddressToText(d.data())}};
    case Merc203Show::kWord: return {{r, MercHex2(d[0]) + MercHex2(d[1])}};
    case Merc203Show::kEvent: return {{r, MercEventTimeText(d)}};
    // The same layout as MercEventTimeText, but with capital hex digits. BCD bytes look alike in
    // both; the difference shows only for a byte such as 0xFF, "FF" here and "ff" there.
    case Merc203Show::kEventHex:
      return {{r, MercHex2(d[1]) + ":" + MercHex2(d[2]) + ":" + MercHex2(d[3]) + "  " + MercHex2(d[4]) + "/" +
                      MercHex2(d[5]) + "/" + MercHex2(d[6])}};
    case Merc203Show::kIndication: return {{r, MercIndicationText(d[0])}};
    case Merc203Show::kIndicationTime:
      return {{r, "T1=" + std::to_string(d[0]) + " T2=" + std::to_string(d[1]) + " T3=" + std::to_string(d[2]) +
                      " T4=" + std::to_string(d[3])}};
    // Printed from the last byte to the first: 0x11, 0x22, 0x33 give "332211".
    case Merc203Show::kCorrection: return {{r, MercHex2(d[2]) + MercHex2(d[1]) + MercHex2(d[0])}};
    case Merc203Show::kSeason: return {{r, d[0] != 0 ? "Разрешено" : "Запрещено"}};
    case Merc203Show::kHolidays1: return {{r, MercHolidaysText(0, data)}};
    case Merc203Show::kHolidays2: return {{r, MercHolidaysText(1, data)}};
  }
  // Reached only if show holds no listed value. The switch has no default, so a compiler that
  // warns about unhandled enumerators will name a Merc203Show added without its case.
  return {};
}

}  // namespace electricity
