/*
 * Decodes the data of an M-Bus answer into display rows and log lines. A record is passed around
 * as a span that starts at its DIF and runs on to the end of the telegram, and the helpers work
 * out their offsets from it afresh: DIF chain, VIF chain, optional plain text, data.
 * MbusMoreRecordsFollow, MbusTelegramRows and MbusLogAnalysis share one walk: skip the twelve
 * header bytes, advance by MbusRecordLength and stop at a DIF whose low nibble is Fh. Quantity,
 * unit and exponent come together from MbusVifInfoOf, and MbusValueText scales the number with
 * that exponent. No state is kept between calls.
 */
#include "heat/mbus_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/byte_reader.h"
#include "foundation/float_pattern.h"

namespace heat {

namespace {

// Every byte of a record is read through a reader over the record: a byte
// past its end reads as 0.
wire::ByteReader MbusReaderAt(MbusRecord record, size_t from) {
  wire::ByteReader reader(record);
  reader.Skip(from);
  return reader;
}

uint8_t MbusRecByte(MbusRecord record, size_t i) { return MbusReaderAt(record, i).U8(); }

std::string MbusRecHex(uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// The bytes from `from`, at most `count`, padded with zeros where the
// record ends.
std::vector<uint8_t> MbusRecBytes(MbusRecord record, size_t from, size_t count) {
  wire::ByteReader reader = MbusReaderAt(record, from);
  std::vector<uint8_t> bytes(count, 0);
  for (uint8_t& byte : bytes) byte = reader.U8();
  return bytes;
}

// The bytes of an extension chain from `from`: up to the first without the
// extension bit, or to the end of the record.
size_t MbusChainCount(MbusRecord record, size_t from) {
  // A chain of 84h 10h counts as 2, since only the first byte has bit 80h set. The result is 0
  // only when there is no byte at `from`; a chain cut off by the end counts the bytes present.
  wire::ByteReader reader = MbusReaderAt(record, from);
  size_t count = 0;
  while (reader.remaining() > 0) {
    ++count;
    if ((reader.U8() & 0x80) == 0) break;
  }
  return count;
}

// The extension bit is masked off, so 93h and 13h name the same quantity and the comparisons with
// 7Bh to 7Dh work with or without further bytes.
uint8_t MbusPrimaryVif(MbusRecord record) { return MbusRecByte(record, MbusDifCount(record)) & 0x7F; }

// Has a meaning only after primary VIF 7Bh or 7Dh, where the next byte holds the real code;
// MbusVifInfoOf asks for it in those two cases alone.
uint8_t MbusExtensionVif(MbusRecord record) { return MbusRecByte(record, MbusDifCount(record) + 1) & 0x7F; }

// The plain-text VIF's text (its length byte and characters) after the VIF
// chain; 0 for any other VIF.
size_t MbusTextLength(MbusRecord record) {
  if (MbusPrimaryVif(record) != 0x7C) return 0;
  // The extra 1 is the length byte itself: length 3 takes up 4 bytes.
  return 1 + static_cast<size_t>(MbusRecByte(record, MbusDifCount(record) + MbusVifCount(record)));
}

size_t MbusDataStart(MbusRecord record) {
  return MbusDifCount(record) + MbusVifCount(record) + MbusTextLength(record);
}

// The data part alone (without a plain-text VIF's text).
size_t MbusFieldLength(MbusRecord record) {
  // Indexed by the low nibble of the DIF. The 0 for 0Dh is a placeholder, as that length is read
  // from the data. The walks in this code stop at 0Fh before they would use its entry.
  static constexpr size_t kLengths[16] = {0, 1, 2, 3, 4, 4, 6, 8, 0, 1, 2, 3, 4, 0, 6, 8};
  const uint8_t field = MbusRecByte(record, 0) & 0x0F;
  if (field != 0x0D) return kLengths[field];
  // The first data byte gives the variable length, and each range counts from its own base. The
  // added 1 is this byte itself: 05h gives 6, C4h gives 5, and values from FBh give just 1.
  const uint8_t lvar = MbusRecByte(record, MbusDataStart(record));
  if (lvar <= 0xBF) return static_cast<size_t>(lvar) + 1;
  if (lvar <= 0xCF) return static_cast<size_t>(lvar - 0xC0) + 1;
  if (lvar <= 0xDF) return static_cast<size_t>(lvar - 0xD0) + 1;
  if (lvar <= 0xEF) return static_cast<size_t>(lvar - 0xE0) + 1;
  if (lvar <= 0xFA) return static_cast<size_t>(lvar - 0xF0) + 1;
  return 1;
}

// The meaning of a VIF. A quantity without a unit leaves `unit` empty, and the row text then omits
// the comma.
struct MbusVifInfo {
  std::string quantity;
  std::string unit;
  // Power of ten that turns the raw number into `unit`; 0 leaves it as it is.
  int exponent = 0;
};

const char* MbusDurationUnitText(int nn) {
  static const char* const kUnits[4] = {"секунд", "минут", "часов", "дней"};
  return kUnits[nn & 3];
}

// The tests go upwards, so each range begins where the previous one ended, and inserting a line
// out of order would change its neighbours. The low bits of the code carry the exponent: 13h is
// volume with 3 - 6 = -3, so raw 1234 means 1.234 m3.
MbusVifInfo MbusPrimaryInfo(uint8_t v) {
  const int nnn = v & 7, nn = v & 3;
  if (v <= 0x07) return {"Энергия", "Bт ч", nnn - 3};
  if (v <= 0x0F) return {"Энергия", "Дж", nnn};
  if (v <= 0x17) return {"Объем", "м3", nnn - 6};
  if (v <= 0x1F) return {"Масса", "кГ", nnn - 3};
  if (v <= 0x23) return {"Время во включенном состоянии", MbusDurationUnitText(nn), 0};
  if (v <= 0x27) return {"Время работы", MbusDurationUnitText(nn), 0};
  if (v <= 0x2F) return {"Мощность", "Вт", nnn - 3};
  if (v <= 0x37) return {"Мощность", "Дж/ч", nnn};
  if (v <= 0x3F) return {"Объемный расход", "м3/ч", nnn - 6};
  if (v <= 0x47) return {"Объемный расход расш.", "м3/мин", nnn - 7};
  if (v <= 0x4F) return {"Объемный расход расш.", "м3/с", nnn - 9};
  if (v <= 0x57) return {"Массовый расход", "кГ/ч", nnn - 3};
  // From here the exponent takes two bits, so a range spans four codes: 5Ah gives 2 - 3 = -1, and
  // raw 653 is 65.3 °C.
  if (v <= 0x5B) return {"Температура прямого потока", "°C", nn - 3};
  if (v <= 0x5F) return {"Температура обратного потока", "°C", nn - 3};
  if (v <= 0x63) return {"Разность температур", "°K", nn - 3};
  if (v <= 0x67) return {"Температура окружающей среды", "°C", nn - 3};
  if (v <= 0x6B) return {"Давление", "бар", nn - 3};
  // No unit, because MbusValueText prints 6Ch as a date and 6Dh as a date with time when the data
  // are a 1 to 4 byte integer.
  if (v <= 0x6D) return {"Точка времени", "", 0};
  if (v == 0x6E) return {"Units for H.C.A.", "", 0};
  if (v == 0x6F) return {"Reserved", "", 0};
  if (v <= 0x73) return {"Время усреднения", MbusDurationUnitText(nn), 0};
  if (v <= 0x77) return {"Фактическое время", MbusDurationUnitText(nn), 0};
  if (v == 0x78) return {"Производственный номер", "", 0};
  if (v == 0x79) return {"Идентификатор", "", 0};
  if (v == 0x7A) return {"Адрес в шине", "", 0};
  if (v == 0x7E) return {"Запрос считывания всех VIF", "", 0};
  // MbusVifInfoOf handles 7Bh, 7Ch and 7Dh itself, so from there only 7Fh ends up here.
  return {"Manufacturer specific", "", 0};
}

// Codes of the byte after VIF 7Bh, tested upwards like the primary table. Here the size of a range
// sets how many low bits form the exponent: one for pairs, two for groups of four, three for the
// last eight.
MbusVifInfo MbusFbInfo(uint8_t w) {
  // 00h gives -1, steps of 0.1 MWh, and 01h gives 0, whole MWh.
  if (w <= 0x01) return {"Энергия", "МВт•ч", (w & 1) - 1};
  if (w <= 0x07) return {"Reserved", "", 0};
  if (w <= 0x09) return {"Энергия", "ГДж", (w & 1) - 1};
  if (w <= 0x0B) return {"Reserved", "", 0};
  if (w <= 0x0F) return {"Текущая энергия", "МКал", (w & 3) - 1};
  // The bit is added to 2, so 10h counts in hundreds and 11h in thousands of cubic metres.
  if (w <= 0x11) return {"Объем", "м3", (w & 1) + 2};
  if (w <= 0x17) return {"Reserved", "", 0};
  if (w <= 0x19) return {"Масса", "т", (w & 1) + 2};
  if (w <= 0x20) return {"Reserved", "", 0};
  if (w == 0x21) return {"Объем", "фут3", -1};
  if (w == 0x22) return {"Объем", "american gallon", -1};
  if (w == 0x23) return {"Объем", "american gallon", 0};
  if (w == 0x24) return {"Объемный расход", "american gallon/min", -3};
  if (w == 0x25) return {"Объемный расход", "american gallon/min", 0};
  if (w == 0x26) return {"Объемный расход", "american gallon/h", 0};
  if (w == 0x27) return {"Reserved", "", 0};
  if (w <= 0x29) return {"Мощность", "МВт", (w & 1) - 1};
  if (w <= 0x2F) return {"Reserved", "", 0};
  if (w <= 0x31) return {"Мощность", "ГДж/ч", (w & 1) - 1};
  if (w <= 0x57) return {"Reserved", "", 0};
  if (w <= 0x5B) return {"Температура прямого потока", "°F", (w & 3) - 3};
  if (w <= 0x5F) return {"Температура обратного потока", "°F", (w & 3) - 3};
  if (w <= 0x63) return {"Разность температур", "°F", (w & 3) - 3};
  if (w <= 0x67) return {"Температура окружающей среды", "°F", (w & 3) - 3};
  if (w <= 0x6F) return {"Reserved", "", 0};
  if (w <= 0x73) return {"Предельная температура тепла/холода", "°F", (w & 3) - 3};
  if (w <= 0x77) return {"Предельная температура тепла/холода", "°C", (w & 3) - 3};
  // Reached by 78h to 7Fh, since the caller has masked the code to seven bits.
  return {"Cumul. count max power", "Вт", (w & 7) - 3};
}

// One row for a run of codes: `last` is the final code it covers, and the run starts right after
// the `last` of the row before.
struct MbusFdRange {
  uint8_t last;
  const char* text;
};

// The rows must stay in ascending order because the search takes the first that fits. The closing
// 7Fh guarantees a text for any seven-bit code.
const MbusFdRange kMbusFdTexts[] = {
    {0x03, "Credit of the nominal local legal currency units"},
    {0x07, "Debit of the nominal local legal currency units"},
    {0x08, "Access Number (transmission count)"},
    {0x09, "Medium (as in fixed header)"},
    {0x0A, "Manufacturer (as in fixed header)"},
    {0x0B, "Parameter set identification"},
    {0x0C, "Model / Version"},
    {0x0D, "Hardware version #"},
    {0x0E, "Firmware version #"},
    {0x0F, "Software version #"},
    {0x10, "Customer location"},
    {0x11, "Customer"},
    {0x12, "Access Code User"},
    {0x13, "Access Code Operator"},
    {0x14, "Access Code System Operator"},
    {0x15, "Access Code Developer"},
    {0x16, "Password"},
    {0x17, "Error flags (binary)"},
    {0x18, "Error mask"},
    {0x19, "Reserved"},
    {0x1A, "Digital Output (binary)"},
    {0x1B, "Digital Input (binary)"},
    {0x1C, "Baudrate [Baud]"},
    {0x1D, "response delay time [bittimes]"},
    {0x1E, "Retry"},
    {0x1F, "Reserved"},
    {0x20, "First storage # for cyclic storage"},
    {0x21, "Last storage # for cyclic storage"},
    {0x22, "Size of storage block"},
    {0x23, "Reserved"},
    {0x27, "Storage interval [sec(s)..day(s)]"},
    {0x28, "Storage interval month(s)"},
    {0x29, "Storage interval year(s)"},
    {0x2B, "Reserved"},
    {0x2F, "Duration since last readout [sec(s)..day(s)]"},
    {0x30, "Start (date/time) of tariff"},
    {0x33, "Duration of tariff (nn=01 ..11: min to days)"},
    {0x37, "Period of tariff [sec(s) to day(s)]"},
    {0x38, "Period of tariff months(s)"},
    {0x39, "Period of tariff year(s)"},
    {0x3A, "dimensionless / no VIF"},
    {0x3F, "Reserved"},
    {0x4F, "Volts"},
    {0x5F, "Current A"},
    {0x60, "Reset counter"},
    {0x61, "Cumulation counter"},
    {0x62, "Control signal"},
    {0x63, "Day of week"},
    {0x64, "Week number"},
    {0x65, "Time point of day change"},
    {0x66, "State of parameter activation"},
    {0x67, "Special supplier information"},
    {0x6B, "Duration since last cumulation [hour(s)..years(s)]"},
    {0x6F, "Operating time battery [hour(s)..years(s)]"},
    {0x70, "Date and time of battery change"},
    {0x7F, "Reserved"},
};

MbusVifInfo MbusFdInfo(uint8_t w) {
  MbusVifInfo info;
  for (const MbusFdRange& range : kMbusFdTexts) {
    // 25h skips the row ending at 23h and stops at 27h, the storage interval.
    if (w <= range.last) {
      info.quantity = range.text;
      break;
    }
  }
  // Exponents exist for three ranges only; other codes keep an empty unit and exponent 0. 46h is
  // volts with 6 - 9 = -3, thus millivolts, and 59h is amperes with 9 - 12 = -3.
  if (w <= 0x07) {
    info.unit = "Currency Units";
    info.exponent = (w & 3) - 3;
  } else if (w >= 0x40 && w <= 0x4F) {
    info.unit = "В";
    info.exponent = (w & 15) - 9;
  } else if (w >= 0x50 && w <= 0x5F) {
    info.unit = "A";
    info.exponent = (w & 15) - 12;
  }
  return info;
}

// Chooses the table by the primary VIF. The two extension codes take their meaning from the
// following byte, and 7Ch brings its own name in the telegram.
MbusVifInfo MbusVifInfoOf(MbusRecord record) {
  const uint8_t v = MbusPrimaryVif(record);
  if (v == 0x7B) return MbusFbInfo(MbusExtensionVif(record));
  if (v == 0x7D) return MbusFdInfo(MbusExtensionVif(record));
  if (v == 0x7C) {
    MbusVifInfo info;
    wire::ByteReader reader = MbusReaderAt(record, MbusDifCount(record) + MbusVifCount(record));
    const size_t length = reader.U8();
    // A text of 44 characters or more gives an empty name. MbusTextLength counts it all the same,
    // so the data and the next record are still found.
    if (length < 44)
      for (size_t i = 0; i < length && reader.remaining() > 0; ++i) info.quantity += static_cast<char>(reader.U8());
    return info;
  }
  return MbusPrimaryInfo(v);
}

// The value multiplied by ten to the power `exponent`, as "0.000".
std::string MbusScaled(long double value, int exponent) {
  // At most one of the two loops runs, depending on the sign: 1234 with -3 passes through the
  // second three times and gives 1.234.
  for (int i = 0; i < exponent; ++i) value *= 10;
  for (int i = 0; i < -exponent; ++i) value *= 0.1L;
  // An exact half of the last decimal rounds away from zero, on a number
  // that a double holds to its last digit; a longer one keeps its digits.
  if (std::fabs(value) < 1e15L) return foundation::FormatFixedPoint(static_cast<double>(value), 3);
  char text[96];
  std::snprintf(text, sizeof text, "%.3Lf", value);
  return text;
}

// Without an exponent a whole number is printed without decimals, so 5 stays "5"; with exponent 3
// it becomes "5000.000".
std::string MbusWhole(int64_t value, int exponent) {
  return exponent != 0 ? MbusScaled(static_cast<long double>(value), exponent) : std::to_string(value);
}

std::string MbusHexRun(MbusRecord record, size_t from, size_t count, const char* separator) {
  wire::ByteReader reader = MbusReaderAt(record, from);
  std::string text;
  // Stops at the end of the data, so a caller may pass a count that is too large to mean "the
  // rest".
  for (size_t i = 0; i < count && reader.remaining() > 0; ++i) {
    if (!text.empty()) text += separator;
    text += MbusRecHex(reader.U8());
  }
  return text;
}

// `field` is the position in kMbusHeaderNames, and the two orders have to agree. Bytes 0 to 3 are
// the identification, 4 and 5 the manufacturer, then one byte each for version, medium, access
// number and status, and two for the signature.
std::string MbusHeaderValue(std::span<const uint8_t> data, int field) {
  // The fixed header's twelve bytes; those the data do not reach read as 0.
  const std::vector<uint8_t> h = MbusRecBytes(data, 0, 12);
  const uint8_t id[4] = {h[0], h[1], h[2], h[3]};
  const uint8_t maker[2] = {h[4], h[5]};
  switch (field) {
    case 0:
      return MbusIdentificationText(id);
    case 1:
      return MbusManufacturerText(maker);
    case 2:
      return MbusRecHex(h[6]);
    case 3:
      return MbusMediumText(h[7]);
    case 4:
      return std::to_string(h[8]);
    case 5:
      return MbusRecHex(h[9]);
    default:
      // The signature is shown in the order of arrival, low byte first.
      return MbusRecHex(h[10]) + MbusRecHex(h[11]);
  }
}

const char* const kMbusHeaderNames[7] = {"Идентификационный номер", "Код производителя", "Версия оборудования",
                                         "Среда применения",        "Номер доступа",     "Статус",
                                         "Подпись"};

// Such a DIF ends the ordinary records: what follows is laid out by the manufacturer, or the
// telegram is to be continued.
bool MbusSpecialDif(uint8_t dif) { return (dif & 0x0F) == 0x0F; }

}  // namespace

size_t MbusDifCount(MbusRecord record) { return MbusChainCount(record, 0); }

// The VIF chain begins right behind the DIF chain, so its position is only as good as the count of
// that one.
size_t MbusVifCount(MbusRecord record) { return MbusChainCount(record, MbusDifCount(record)); }

// Includes the text of a plain-text VIF, which stands between the VIF chain and the data.
size_t MbusDataLength(MbusRecord record) { return MbusTextLength(record) + MbusFieldLength(record); }

// For 0Ch 13h 78h 56h 34h 12h this is 1 + 1 + 4 = 6. A record that is not empty has at least its
// DIF, so the length is 1 or more and the walks always advance. With a cut-off record the sum can
// point past the end, which ends their loops.
size_t MbusRecordLength(MbusRecord record) {
  return MbusDifCount(record) + MbusVifCount(record) + MbusDataLength(record);
}

const char* MbusDataTypeText(uint8_t data_field) {
  static const char* const kTypes[16] = {"No data",         "8 Bit Integer",  "16 Bit Integer",
                                         "24 Bit Integer",  "32 Bit Integer", "32 Bit Real",
                                         "48 Bit Integer",  "64 Bit Integer", "Selection for Readout",
                                         "2 digit BCD",     "4 digit BCD",    "6 digit BCD",
                                         "8 digit BCD",     "variable length", "12 digit BCD",
                                         "Special Functions"};
  return kTypes[data_field & 0x0F];
}

const char* MbusFunctionText(MbusRecord record) {
  static const char* const kFunctions[4] = {"Текущее значение", "Максимум", "Минимум", "Значение при ошибке"};
  // Bits 4 and 5 of the DIF: 14h gives index 1, the maximum.
  return kFunctions[(MbusRecByte(record, 0) >> 4) & 3];
}

// Bit 6 is the lowest bit of the storage number, so 44h reports 1; higher bits come in the DIFEs,
// which have a text of their own.
std::string MbusDifText(MbusRecord record) {
  const uint8_t dif = MbusRecByte(record, 0);
  return std::string("Формат:") + MbusDataTypeText(dif & 0x0F) + " Номер хранения(LSB):" +
         std::to_string((dif >> 6) & 1);
}

// The low nibble is this byte's part of the storage number, bits 4 and 5 its part of the tariff,
// and bit 6 that of the unit. 52h reads as tariff 1, storage 2, unit 1. The parts of several DIFEs
// are listed side by side and not joined into one number.
std::string MbusDifeText(uint8_t dife) {
  return "Тариф:" + std::to_string((dife >> 4) & 3) + " Номер хранения:" + std::to_string(dife & 15) +
         " Ед:" + std::to_string((dife >> 6) & 1);
}

std::string MbusDifesText(MbusRecord record) {
  std::string text;
  wire::ByteReader reader = MbusReaderAt(record, 1);
  const size_t count = MbusDifCount(record);
  // Starts at 1 to pass over the DIF itself, so a record without DIFEs gives an empty text.
  for (size_t i = 1; i < count; ++i) {
    if (i > 1) text += ",";
    text += MbusDifeText(reader.U8());
  }
  return text;
}

std::string MbusQuantityText(MbusRecord record) { return MbusVifInfoOf(record).quantity; }

std::string MbusUnitText(MbusRecord record) { return MbusVifInfoOf(record).unit; }

int MbusVifExponent(MbusRecord record) { return MbusVifInfoOf(record).exponent; }

// Codes built from bit fields are recognised by masks first, and the switch then names the single
// ones. The text is for display: a correction factor named here does not enter the value, which is
// scaled by the VIF's exponent alone.
std::string MbusVifeText(uint8_t vife) {
  const uint8_t e = vife & 0x7F;
  // Matches 42h, 43h, 46h, 47h, 4Ah, 4Bh, 4Eh and 4Fh; bit 1 must be set, which leaves 40h, 41h,
  // 48h and 49h to the switch.
  if ((e & 0x72) == 0x42) {
    static const char* const kLimits[8] = {
        "begin of first lower limit exceed", "end of first lower limit exceed", "begin of last lower limit exceed",
        "end of last lower limit exceed",    "begin of first upper limit exceed", "end of first upper limit exceed",
        "begin of last upper limit exceed",  "end of last upper limit exceed"};
    // Bit 3 picks the upper limit, bit 2 the last event and bit 0 its end: 4Bh gives 4 + 0 + 1 =
    // 5, the end of the first upper limit exceed.
    return kLimits[((e >> 3) & 1) * 4 + ((e >> 2) & 1) * 2 + (e & 1)];
  }
  if ((e & 0x70) == 0x50) {
    // The number printed is the two-bit code from the byte, not a measured time: 5Eh gives
    // "Duration 2 of last upper limit exceed".
    return "Duration " + std::to_string(e & 3) + " of " + ((e & 4) ? "last" : "first") + " " +
           ((e & 8) ? "upper" : "lower") + " limit exceed";
  }
  if ((e & 0x78) == 0x60) return "Duration " + std::to_string(e & 3) + " of " + ((e & 4) ? "last" : "first");
  // Bit 1 is required again, so 68h, 69h, 6Ch and 6Dh fall through to "Reserved".
  if ((e & 0x7A) == 0x6A) {
    static const char* const kDates[4] = {"Date/time of first begin", "Date/time of first end",
                                          "Date/time of last begin", "Date/time of last end"};
    return kDates[((e >> 2) & 1) * 2 + (e & 1)];
  }
  if ((e & 0x78) == 0x70) {
    static const char* const kFactors[8] = {"10(-6)", "10(-5)", "10(-4)", "10(-3)", "10(-2)", "10(-1)", "1", "10"};
    // Index n stands for ten to the power n - 6, so 73h names 10(-3).
    return std::string("Multiplicative correction factor: ") + kFactors[e & 7];
  }
  // Covers 78h to 7Bh; the mask leaves out 7Ch to 7Fh, which the switch decides.
  if ((e & 0x7C) == 0x78) {
    static const char* const kConstants[4] = {"10(-3)", "10(-2)", "10(-1)", "1"};
    return std::string("Additive correction constant: ") + kConstants[e & 3];
  }
  switch (e) {
    case 0x00: return "None";
    case 0x01: return "Too many DIFE's";
    case 0x02: return "Storage number not implemented";
    case 0x03: return "Unit number not implemented";
    case 0x04: return "Tariff number not implemented";
    case 0x05: return "Function not implemented";
    case 0x06: return "Data class not implemented";
    case 0x07: return "Data size not implemented";
    case 0x0B: return "Too many VIFE's";
    case 0x0C: return "Illegal VIF-Group";
    case 0x0D: return "Illegal VIF-Exponent";
    case 0x0E: return "VIF/DIF mismatch";
    case 0x0F: return "Unimplemented action";
    case 0x15: return "No data available (undefined value)";
    case 0x16: return "Data overflow";
    case 0x17: return "Data underflow";
    case 0x18: return "Data error";
    case 0x1C: return "Premature end of record";
    case 0x20: return " per second";
    case 0x21: return " per minute";
    case 0x22: return " per hour";
    case 0x23: return " per day";
    case 0x24: return " per week";
    case 0x25: return " per month";
    case 0x26: return " per year";
    case 0x27: return " per revolution/measurement";
    case 0x28: return " increment per input pulse on input channel #0";
    case 0x29: return " increment per input pulse on input channel #1";
    case 0x2A: return " increment per output pulse on output channel #0";
    case 0x2B: return " increment per output pulse on output channel #1";
    case 0x2C: return " per liter";
    case 0x2D: return " per m3";
    case 0x2E: return " per kg";
    case 0x2F: return " per K (Kelvin)";
    case 0x30: return " per kWh";
    case 0x31: return " per GJ";
    case 0x32: return " per kW";
    case 0x33: return " per (K*l) (Kelvin*liter)";
    case 0x34: return " per V (Volt)";
    case 0x35: return " per A (Ampere)";
    case 0x36: return "multiplied by sek";
    case 0x37: return "multiplied by sek / V";
    case 0x38: return "multiplied by sek / A";
    case 0x39: return "start date(/time) of";
    case 0x3A: return "VIF contains uncorrected unit instead of corrected unit";
    case 0x3B: return "Accumulation only if positive contributions";
    case 0x40: return "lower limit value";
    case 0x41: return "# of exceeds of lower limit";
    case 0x48: return "upper limit value";
    case 0x49: return "# of exceeds of upper limit";
    case 0x7D: return "Multiplicative correction factor: 103";
    case 0x7E: return "future value";
    case 0x7F: return "next VIFE's and data of this block are maufacturer specific";
    default: return "Reserved";
  }
}

std::string MbusVifesText(MbusRecord record) {
  const uint8_t v = MbusPrimaryVif(record);
  // After these two codes the next byte is the quantity's own code, already used by MbusVifInfoOf,
  // so it must not be read as a VIFE.
  if (v == 0x7B || v == 0x7D) return std::string();
  const size_t first = MbusDifCount(record);
  const size_t count = MbusVifCount(record);
  std::string text;
  wire::ByteReader reader = MbusReaderAt(record, first + 1);
  for (size_t i = first + 1; i < first + count; ++i) {
    const uint8_t vife = reader.U8();
    if (i > first + 1) text += ",";
    text += MbusVifeText(vife);
    // 7Fh hands the rest of the chain to the manufacturer, so the bytes after it have no standard
    // text.
    if ((vife & 0x7F) == 0x7F) break;
  }
  return text;
}

// The low nibble of the DIF chooses how the bytes are read, and the VIF adds the exponent or the
// date layout. "-" marks BCD with a nibble above 9, and "?" a field type without a number.
std::string MbusValueText(MbusRecord record) {
  const uint8_t field = MbusRecByte(record, 0) & 0x0F;
  const size_t start = MbusDataStart(record);
  const int e = MbusVifExponent(record);
  char text[64];
  if (field >= 1 && field <= 4) {
    // Four bytes are fetched whatever the field's width, so the date formats below can index b[0]
    // to b[3].
    const std::vector<uint8_t> b = MbusRecBytes(record, start, 4);
    const uint8_t v = MbusPrimaryVif(record);
    if (v == 0x6C) {
      // The year is split: its low three bits are the top of the first byte, its high four bits
      // the top of the second. 2Fh 33h gives day 15, month 3 and year 18h | 1 = 25.
      std::snprintf(text, sizeof text, "%02d/%02d/%02d", b[0] & 0x1F, b[1] & 0x0F, ((b[1] & 0xF0) >> 1) | (b[0] >> 5));
      return text;
    }
    if (v == 0x6D) {
      // Minutes and hours come first, then the same date layout in bytes 2 and 3: 1Eh 0Ah at the
      // start reads 10:30.
      std::snprintf(text, sizeof text, "%02d:%02d %02d/%02d/%02d", b[1] & 0x1F, b[0] & 0x3F, b[2] & 0x1F,
                    b[3] & 0x0F, ((b[3] & 0xF0) >> 1) | (b[2] >> 5));
      return text;
    }
    // Limited to the field's own width, because the other fetched bytes may belong to the next
    // record. Field 2 with 34h 12h gives 1234h, or 4660.
    const uint32_t raw = MbusLeToInt(std::span<const uint8_t>(b.data(), field));
    return MbusWhole(static_cast<int32_t>(raw), e);
  }
  if (field >= 9 && field <= 0x0C) {
    // 09h to 0Ch hold one to four BCD bytes, hence the 8 taken off.
    const std::vector<uint8_t> b = MbusRecBytes(record, start, field - 8u);
    uint32_t value = 0;
    // A dash keeps unreadable digits apart from a true 0, which MbusBcdToInt would also leave in
    // `value`.
    if (!MbusBcdToInt(b, &value)) return "-";
    return MbusWhole(value, e);
  }
  if (field == 6 || field == 7 || field == 0x0E) {
    // Field 7 is eight bytes wide; 6 and the twelve-digit BCD 0Eh are six.
    const std::vector<uint8_t> b = MbusRecBytes(record, start, field == 7 ? 8 : 6);
    int64_t value = 0;
    if (field == 0x0E) {
      if (!MbusBcdToInt64(b, &value)) return "-";
    } else {
      uint64_t raw = 0;
      // Assembled here because MbusLeToInt stops after four bytes.
      for (size_t i = b.size(); i-- > 0;) raw = (raw << 8) | b[i];
      value = static_cast<int64_t>(raw);
    }
    return MbusWhole(value, e);
  }
  if (field == 5) {
    const std::vector<uint8_t> b = MbusRecBytes(record, start, 4);
    const uint32_t bits = MbusLeToInt(b);
    float value = 0;
    // Copies the bit pattern into the float without converting the number. MbusLeToInt has already
    // put the bytes in order, so the result does not depend on the host's byte order.
    std::memcpy(&value, &bits, sizeof value);
    if (e != 0) return MbusScaled(value, e);
    // Without an exponent a real is shown in scientific form, 1.5 as "1.500E+00"; with one it gets
    // three fixed decimals from MbusScaled.
    std::snprintf(text, sizeof text, "%.3E", static_cast<double>(value));
    return text;
  }
  // Reached with the low nibble 0, 8, 0Dh or 0Fh.
  return "?";
}

// Tells whether the slave has a further telegram to send. The records have to be walked for this,
// since a 1Fh inside a value would otherwise be taken for the mark.
bool MbusMoreRecordsFollow(const MBUS_FRAME& answer) {
  // Twelve bytes are the fixed header alone, with no record behind it.
  if (answer.control_information != kMbusVariableData || answer.data_length <= 12) return false;
  const std::span<const uint8_t> data = answer.Data();
  size_t pos = 12;
  while (pos < data.size()) {
    const MbusRecord record = data.subspan(pos);
    const uint8_t dif = MbusRecByte(record, 0);
    // The first special DIF decides: 1Fh as the very last byte means more follows, anything else
    // means no.
    if (MbusSpecialDif(dif)) return pos + 1 == data.size() && dif == 0x1F;
    pos += MbusRecordLength(record);
  }
  return false;
}

// The cells are, in order, the name with its unit, the value, the function with the DIFEs, and the
// VIFE texts. The seven header rows appear even for short data, whose missing bytes read as 0.
std::vector<MbusRow> MbusTelegramRows(const MBUS_FRAME& answer) {
  std::vector<MbusRow> rows;
  const std::span<const uint8_t> data = answer.Data();
  for (int i = 0; i < 7; ++i) {
    MbusRow row;
    row.cells[0] = kMbusHeaderNames[i];
    row.cells[1] = MbusHeaderValue(data, i);
    rows.push_back(std::move(row));
  }
  size_t pos = 12;
  while (pos < data.size()) {
    const MbusRecord record = data.subspan(pos);
    MbusRow row;
    const uint8_t dif = MbusRecByte(record, 0);
    if (MbusSpecialDif(dif)) {
      // A special DIF with nothing behind it carries no data and becomes the notice of a following
      // packet.
      if (pos + 1 == data.size()) {
        row.cells[2] = "Следующий пакет данных";
      } else {
        const size_t dif_count = MbusDifCount(record);
        row.cells[0] = "VENDOR_SPECIFIC";
        row.cells[2] = "DIF=" + MbusRecHex(dif);
        row.cells[3] = "VIF=" + MbusRecHex(MbusRecByte(record, dif_count));
        // Skips the DIF chain and the VIF chain, so that the value cell shows just the
        // manufacturer's bytes.
        const size_t after = dif_count + MbusChainCount(record, dif_count);
        // The record's size serves as an upper limit; MbusHexRun stops at the end by itself.
        row.cells[1] = MbusHexRun(record, after, record.size(), ",");
      }
      rows.push_back(std::move(row));
      // Past this point record borders are unknown, so the walk cannot go on.
      break;
    }
    const std::string unit = MbusUnitText(record);
    row.cells[0] = MbusQuantityText(record) + (unit.empty() ? "" : "," + unit);
    row.cells[1] = MbusValueText(record);
    row.cells[2] = MbusFunctionText(record);
    // Asked first so that a record without DIFEs does not end in a stray comma.
    if (MbusDifCount(record) > 1) row.cells[2] += ", " + MbusDifesText(record);
    if (MbusVifCount(record) > 1) row.cells[3] = MbusVifesText(record);
    rows.push_back(std::move(row));
    pos += MbusRecordLength(record);
  }
  return rows;
}

// Writes the same walk as MbusTelegramRows in log form, with the raw bytes beside their meaning.
// `request_control` appears in the heading and does not affect the decoding.
std::vector<std::string> MbusLogAnalysis(const MBUS_FRAME& answer, uint8_t request_control) {
  const std::string stars(55, '*');
  std::vector<std::string> lines;
  lines.push_back(stars);
  lines.push_back("Анализ ответа на команду 0x" + MbusRecHex(request_control));
  // Bit 5 of the answer's C field is the access demand and bit 4 the data flow control.
  lines.push_back("Control.ACD=" + std::to_string((answer.control >> 5) & 1));
  lines.push_back("Control.DFC=" + std::to_string((answer.control >> 4) & 1));
  const std::span<const uint8_t> data = answer.Data();
  for (int i = 0; i < 7; ++i) lines.push_back(std::string(kMbusHeaderNames[i]) + ":" + MbusHeaderValue(data, i));
  size_t pos = 12;
  while (pos < data.size()) {
    const MbusRecord record = data.subspan(pos);
    const size_t dif_count = MbusDifCount(record);
    const size_t vif_count = MbusVifCount(record);
    // The DIF and VIF lines come before the test for a special DIF, so the record that ends the
    // walk is logged with them too.
    lines.push_back("DIF: " + MbusHexRun(record, 0, dif_count, "") + " " + MbusDifText(record) + " " +
                    MbusDifesText(record));
    std::string vif = "VIF: " + MbusHexRun(record, dif_count, vif_count, "") + " " + MbusQuantityText(record) +
                      ", " + MbusUnitText(record);
    const int e = MbusVifExponent(record);
    // Shown for information; the value on the DATA line has already been multiplied by this power.
    if (e != 0) vif += ", *10(" + std::to_string(e) + ")";
    if (vif_count > 1) vif += ", VIFE=" + MbusVifesText(record);
    lines.push_back(vif);
    if (MbusSpecialDif(MbusRecByte(record, 0))) {
      if (pos + 1 == data.size()) {
        lines.push_back("Запрос продолжения чтения");
      } else {
        std::string text = "VENDOR_SPECIFIC:";
        // Prints what remains after both chains, up to the end of the telegram.
        for (wire::ByteReader reader = MbusReaderAt(record, dif_count + vif_count); reader.remaining() > 0;)
          text += " " + MbusRecHex(reader.U8());
        lines.push_back(text);
      }
      break;
    }
    // The hex run starts right after the VIF chain, so for a plain-text VIF it shows the length
    // byte and characters before the data, matching what MbusDataLength counts.
    lines.push_back("DATA: " + MbusHexRun(record, dif_count + vif_count, MbusDataLength(record), "") +
                    " Значение:" + MbusValueText(record));
    pos += MbusRecordLength(record);
  }
  lines.push_back(stars);
  return lines;
}

}  // namespace heat
