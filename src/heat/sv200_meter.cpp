/*
 * Talks Modbus RTU to two heat instruments and turns their registers into window texts. The device
 * methods build on each other: the archive readers check the record number or date and pack it,
 * select_and_read writes it until the meter stops answering busy and reads the record back from
 * the same register, and exchange frames and checks each request. The text functions below need no
 * connection: they work on register values already read, held for the ВТ-200 in Vt200Registers and
 * described row by row in its two tables. Failures travel as -1 with the reason in error_text,
 * which the instrument's calls share.
 */
#include "heat/sv200_meter.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"
#include "foundation/float_pattern.h"
#include "foundation/typed_number.h"
#include "foundation/message_log.h"
#include "foundation/number_text.h"
#include "heat/tem104_meter.h"
#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "link/serial_modbus.h"

namespace {

// The largest function 4 answer is 3 leading bytes, 255 data bytes (the count is one byte) and 2
// CRC bytes, 260 in all.
constexpr int kSv200AnswerCapacity = 260;

using heat::Vt200Kind;

// Each row gives its first register, and the kind decides how many it spans: a float or an hours
// row takes two, the date and time row three (24 to 26). Register numbers therefore have gaps, and
// the last row, 0x1322, also needs 0x1323 to be held.
const heat::VT200_PARAM kVt200Current[] = {
    {0, Vt200Kind::kSigned, "Номер версии программного обеспечения", ""},
    {1, Vt200Kind::kType, "Тип прибора", ""},
    {2, Vt200Kind::kSigned, "Номер прибора", ""},
    {3, Vt200Kind::kFloat, "Количество теплоты, итоговое значение", "Гкал"},
    {5, Vt200Kind::kFloat, "Масса по подающему трубопроводу, итоговое значение", "т"},
    {7, Vt200Kind::kFloat, "Масса по обратному трубопроводу, итоговое значение", "т"},
    {9, Vt200Kind::kFloat, "Объем по подающему трубопроводу, итоговое значение ", "м^3"},
    {11, Vt200Kind::kFloat, "Объем по обратному трубопроводу, итоговое значение ", "м^3"},
    {13, Vt200Kind::kFloat, "Температура в подающем, значение на момент опроса", "°C"},
    {15, Vt200Kind::kFloat, "Температура в обратном, значение на момент опроса", "°C"},
    {17, Vt200Kind::kFloat, "Давление в подающем, значение на момент опроса", "МПа"},
    {19, Vt200Kind::kFloat, "Давление в обратном, значение на момент опроса", "МПа"},
    {21, Vt200Kind::kErrors, "Ошибки", ""},
    {22, Vt200Kind::kHours, "Время наработки", "ч."},
    {24, Vt200Kind::kDateTime, "Текущее время", ""},
    {28, Vt200Kind::kFloat, "Объем по третьему трубопроводу, итоговое значение ", "м3"},
    {30, Vt200Kind::kFloat, "Температура в третьем трубопроводе, значение на момент опроса", "°C"},
    {32, Vt200Kind::kFloat, "Давление в третьем трубопроводе, значение на момент опроса", "МПа"},
    {34, Vt200Kind::kFloat, "Расход по массе (Мпод-Mобр), итоговое значение", "т"},
    {36, Vt200Kind::kFloat, "Расход по объему (Vпод-Vобр), итоговое значение", "м3"},
    {39, Vt200Kind::kFloat, "Текущий  массовый расход по подающему трубопроводу", "т/час"},
    {41, Vt200Kind::kFloat, "Текущий  массовый расход по обратному трубопроводу", "т/час"},
    {43, Vt200Kind::kFloat, "Текущий  объемный расход по третьему трубопроводу", "м3/час"},
    {0x1300, Vt200Kind::kFloat, "Rot, номинальное сопротивление термодатчика", "Ом"},
    {0x1302, Vt200Kind::kFloat, "Kg1, вес импульса расходомера 1", "м3"},
    {0x1304, Vt200Kind::kFloat, "Kg2, вес импульса расходомера 2", "м3"},
    {0x1306, Vt200Kind::kFloat, "Ph, верхнее значение давления", "МПа"},
    {0x1308, Vt200Kind::kFloat, "Po1, образцовое сопротивление канала измерения давления", "Ом"},
    {0x130A, Vt200Kind::kFloat, "Po2, образцовое сопротивление канала измерения давления", "Ом"},
    {0x130C, Vt200Kind::kFloat, "G1min, минимальное значение расхода по подающему трубопроводу", "м3/ч"},
    {0x130E, Vt200Kind::kFloat, "G1max, максимальное значение расхода по подающему трубопроводу", "м3/ч"},
    {0x1310, Vt200Kind::kFloat, "G2min, минимальное значение расхода по обратному трубопроводу", "м3/ч"},
    {0x1312, Vt200Kind::kFloat, "G2max, максимальное значение расхода по обратному трубопроводу", "м3/ч"},
    {0x1314, Vt200Kind::kFloat, "Tx, договорное значение температуры холодной воды", "°C"},
    {0x1316, Vt200Kind::kFloat, "T1dog, договорное значение температуры по подающему трубопроводу", "°C"},
    {0x1318, Vt200Kind::kFloat, "T2dog, договорное значение температуры по обратному трубопроводу", "°C"},
    {0x131A, Vt200Kind::kFloat, "P1dog, договорное значение давления в подающем трубопроводе", "МПа"},
    {0x131C, Vt200Kind::kFloat, "P2dog, договорное значение давления в обратном трубопроводе", "МПа"},
    {0x131E, Vt200Kind::kSigned, "StatusTC, режим работы ", ""},
    {0x131F, Vt200Kind::kSigned, "NumbWt, конфигурация схемы теплопотребления", ""},
    {0x1320, Vt200Kind::kSigned, "DayRas, расчетный день", ""},
    {0x1321, Vt200Kind::kSigned, "HourRas, расчетный час", ""},
    {0x1322, Vt200Kind::kFloat, "Po3, образцовое сопротивление канала измерения давления ", "Ом"},
};

// The rows cover 0x1100 to 0x113D without gaps, two registers each, which is the 62 registers
// read_archive_date asks for. A row added past the end needs that count raised too, or its value
// reads as 0.
const heat::VT200_PARAM kVt200Archive[] = {
    {0x1100, Vt200Kind::kDate, "Дата", ""},
    {0x1102, Vt200Kind::kFloat, "Количество теплоты, за сутки", ""},
    {0x1104, Vt200Kind::kFloat, "Масса по подающему трубопроводу, за сутки", "т"},
    {0x1106, Vt200Kind::kFloat, "Масса по обратному трубопроводу, за сутки", "т"},
    {0x1108, Vt200Kind::kFloat, "Температура в подающем, среднее за сутки", "°C"},
    {0x110A, Vt200Kind::kFloat, "Температура в обратном, среднее за сутки", "°C"},
    {0x110C, Vt200Kind::kFloat, "Давление в подающем, среднее за сутки", "МПа"},
    {0x110E, Vt200Kind::kFloat, "Давление в обратном, среднее за сутки", "МПа"},
    {0x1110, Vt200Kind::kHours, "Время  наработки за сутки", "ч."},
    {0x1112, Vt200Kind::kHours, "Время завышения расхода, за сутки", "ч."},
    {0x1114, Vt200Kind::kHours, "Время занижения расхода, за сутки", "ч."},
    {0x1116, Vt200Kind::kHours, "Время занижения dt, за сутки", "ч."},
    {0x1118, Vt200Kind::kFloat, "Количество теплоты (итоговое на начало суток)", "Гкал"},
    {0x111A, Vt200Kind::kFloat, "Масса по подающему трубопроводу (итоговое на начало суток)", "т"},
    {0x111C, Vt200Kind::kFloat, "Масса по обратному трубопроводу (итоговое на начало суток)", "т"},
    {0x111E, Vt200Kind::kHours, "Время  наработки (итоговое на начало суток)", "ч."},
    {0x1120, Vt200Kind::kFloat, "Разность масс положительная, за сутки", "т"},
    {0x1122, Vt200Kind::kFloat, "Разность масс отрицательная, за сутки", "т"},
    {0x1124, Vt200Kind::kFloat, "Объем по третьему трубопроводу (итоговое на начало суток)", "м^3"},
    {0x1126, Vt200Kind::kFloat, "Объем по третьему трубопроводу, за сутки", "м^3"},
    {0x1128, Vt200Kind::kFloat, "Температура в третьем трубопроводе, среднее за сутки", "°C"},
    {0x112A, Vt200Kind::kFloat, "Давление в третьем трубопроводе, среднее за сутки", "MПа"},
    {0x112C, Vt200Kind::kFloat, "Расход по массе (Mпод-Mобр), за сутки", "т"},
    {0x112E, Vt200Kind::kFloat, "Объем по подающему трубопроводу, за сутки", "м^3"},
    {0x1130, Vt200Kind::kFloat, "Объем по обратному трубопроводу, за сутки", "м^3"},
    {0x1132, Vt200Kind::kFloat, "Расход объемный (Vпод-Vобр)", "м^3"},
    {0x1134, Vt200Kind::kFloat, "Количество теплоты (итоговое на конец суток)", "Гкал"},
    {0x1136, Vt200Kind::kFloat, "Масса по подающему трубопроводу (итоговое на конец суток)", "т"},
    {0x1138, Vt200Kind::kFloat, "Масса по обратному трубопроводу (итоговое на конец суток)", "т"},
    {0x113A, Vt200Kind::kFloat, "Объем по третьему трубопроводу (итоговое на конец суток)", "м^3"},
    {0x113C, Vt200Kind::kHours, "Время  наработки (итоговое на конец суток)", "ч."},
};

// Indexed by bit number in the low byte of the first error register, so the order is part of the
// meaning: bit 3 is the T1 sensor. All three error tables need exactly eight entries, because the
// loops run over bits 0 to 7.
const char* const kVt200ErrorsFirst[8] = {
    "расход теплоносителя меньше нижнего значения", "расход теплоносителя больше верхнего значения",
    "разность температур меньше нижнего предела",   "датчик температуры Т1 неисправен",
    "датчик температуры Т2 неисправен",             "ошибка чтения EEPROM(RAM)",
    "датчик давления неисправен",                   "разряд батареи"};
const char* const kVt200ErrorsSecond[8] = {
    "датчик давления Р1 неисправен",  "датчик давления Р2 неисправен",     "датчик давления Р3 неисправен",
    "датчик температуры Т3 неисправен", "расход G3 меньше нижнего значения", "зарезервирован",
    "зарезервирован",                 "зарезервирован"};
const char* const kSv200Errors[8] = {"зарезервирован",
                                     "сбой EEPROM",
                                     "нет сигнала ПЭП-1",
                                     "нет сигнала ПЭП-2",
                                     "ошибочное значение расхода по 1 каналу",
                                     "ошибочное значение расхода по 2 каналу",
                                     "зарезервирован",
                                     "отсутствует напряжение питания ~220В"};

// Copying the bytes keeps the bit pattern, where a cast would convert the integer's value and a
// pointer cast would break the aliasing rules. 0x3FC00000 becomes 1.5.
float Sv200BitsToFloat(uint32_t bits) {
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The separator goes in only when something is already there, so callers can add parts in a loop
// without tracking the first one.
void Sv200Join(std::string& text, const char* part) {
  if (!text.empty()) text += ", ";
  text += part;
}

// Modbus gives single devices the addresses 1 to 247; 0 is its broadcast address, which no device
// answers.
const heat::decimal_address_rule kSv200Address = {1, 247, "Адрес должен быть десятичным числом от 1 до 247\r\n", "1",
                                                  "247"};

// The halves come back as int, so they can go straight into %d formats and sums such as the year
// plus 2000 without wrapping at 8 bits.
int Sv200Hi(uint16_t v) { return v >> 8; }
int Sv200Lo(uint16_t v) { return v & 0xFF; }

}  // namespace

uint16_t heat::Sv200Crc16(std::span<const uint8_t> bytes) { return ModbusCrc16(bytes.data(), bytes.size()); }

// Builds the whole request in sending order. Reading 4 registers from register 4 at address 1
// gives 01 04 00 04 00 04 and then the two CRC bytes.
std::vector<uint8_t> heat::Sv200Frame(uint8_t address, uint8_t function, std::span<const uint8_t> data) {
  std::vector<uint8_t> frame;
  frame.reserve(data.size() + 4);
  frame.push_back(address);
  frame.push_back(function);
  for (uint8_t b : data) frame.push_back(b);
  // The CRC is taken before its own bytes are appended, so it covers address, function and data
  // only.
  const uint16_t crc = Sv200Crc16(frame);
  // Modbus RTU sends the CRC low byte first, unlike the register values, which go high byte first:
  // a CRC of 0x1234 leaves as 34 12.
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

// Judges by length alone whether an answer has fully arrived; exchange checks the CRC and the
// contents afterwards. An answer with a function other than 4, 6 or 16 never counts as complete.
bool heat::Sv200AnswerComplete(std::span<const uint8_t> answer) {
  const size_t n = answer.size();
  if (n < 2) return false;
  // The top bit of the function byte marks an exception: address, function, code and two CRC
  // bytes. It is tested first because such an answer has no byte count.
  if (answer[1] & 0x80) return n >= 5;
  // The length test must stand before the read of byte 2, which may not have arrived yet. Four
  // registers give a byte count of 8, so the answer is complete at 13 bytes.
  if (answer[1] == 4) return n > 2 && n >= static_cast<size_t>(answer[2]) + 5;
  if (answer[1] == 6 || answer[1] == 16) return n >= 8;
  return false;
}

std::string heat::Sv200ExceptionText(int code) {
  static const char* const kTexts[5] = {"OK", "ILLEGAL FUNCTION", "ILLEGAL DATA ADDRESS", "ILLEGAL DATA VALUE",
                                        "SLAVE DEVICE FAILURE"};
  // The double remainder keeps the index within 0 to 4 for negative codes as well: -1 gives -1,
  // then 4.
  return kTexts[((code % 5) + 5) % 5];
}

// The first register is the hours as a whole number, the second holds minutes high and seconds
// low: 123 and 0x1E05 give "123:30:05". Two digits are only the minimum width, so large hour
// counts are not cut.
std::string heat::Sv200HoursText(uint16_t a, uint16_t b) {
  return foundation::CFormat("%02d:%02d:%02d", static_cast<int>(a), Sv200Hi(b), Sv200Lo(b));
}

// Each register packs two plain binary fields, high byte first: 0x0F03, 0x180A and 0x1E05 give
// "15/03/2024 10:30:05". The fields are not checked against the calendar, so an impossible date is
// printed as it stands.
std::string heat::Sv200DateTimeText(uint16_t a, uint16_t b, uint16_t c) {
  return foundation::CFormat("%02d/%02d/%04d %02d:%02d:%02d", Sv200Hi(a), Sv200Lo(a), Sv200Hi(b) + 2000, Sv200Lo(b),
                             Sv200Hi(c), Sv200Lo(c));
}

std::string heat::Sv200TypeText(uint8_t type) {
  std::string text;
  // The mask removes bits 0x10, 0x40 and 0x80, which are option flags handled below, so one model
  // matches with any options. Type 0x62 gives 0x22, the two-channel small bore, and its 0x40 bit
  // adds the hourly archive.
  switch (type & 0x2F) {
    case 0x22: text = "двухканальный, ДУ=20-200мм"; break;
    case 0x23: text = "двухканальный, ДУ=200-2000мм"; break;
    case 0x24: text = "одноканальный, ДУ=20-200мм"; break;
    case 0x25: text = "одноканальный, ДУ=200-2000мм"; break;
    default: break;
  }
  std::string options;
  if (type & 0x10) Sv200Join(options, "c часовым, суточным и месячным архивом");
  if (type & 0x40) Sv200Join(options, "c часовым архивом");
  if (type & 0x80) Sv200Join(options, "c поддержкой токового или частотного выхода");
  if (!options.empty()) text += " " + options;
  return text;
}

// Only the low eight bits are looked at. 0x0006 sets bits 1 and 2 and lists the EEPROM failure and
// the missing ПЭП-1 signal in that order.
std::string heat::Sv200ErrorText(uint16_t errors) {
  std::string text;
  for (int bit = 0; bit < 8; ++bit)
    if (errors & (1u << bit)) Sv200Join(text, kSv200Errors[bit]);
  return text.empty() ? "все ок" : text;
}

// Fifteen digits show the stored value rather than a rounded one: a 32-bit float 0.1 widened to
// double prints as 0.100000001490116.
std::string heat::Sv200NumberText(double value) { return foundation::CFormat("%.15g", value); }

// The low half comes first here, the reverse of Vt200FloatText: low 0 and high 0x3FC0 give 1.5.
// Swapping the arguments still yields a number, just a wrong one.
std::string heat::Sv200FloatText(uint16_t low, uint16_t high) {
  return Sv200NumberText(Sv200BitsToFloat((uint32_t{high} << 16) | low));
}

// ---- ВТ-200 ----

std::span<const heat::VT200_PARAM> heat::Vt200CurrentParams() { return kVt200Current; }
std::span<const heat::VT200_PARAM> heat::Vt200ArchiveParams() { return kVt200Archive; }

// A block is known by its first register. Setting it again replaces all its values, so a shorter
// new block leaves nothing of the old one behind; another first register adds a block beside the
// others.
void heat::Vt200Registers::SetBlock(uint16_t first, std::span<const uint16_t> values) {
  for (auto& [start, held] : blocks_) {
    if (start == first) {
      held.assign(values.begin(), values.end());
      return;
    }
  }
  blocks_.emplace_back(first, std::vector<uint16_t>(values.begin(), values.end()));
}

// The offset within the block is the index: with a block from 0x1300, register 0x1302 is element
// 2. Should blocks overlap, the one added first answers.
uint16_t heat::Vt200Registers::At(uint16_t reg) const {
  for (const auto& [start, held] : blocks_)
    if (reg >= start && reg - start < static_cast<int>(held.size())) return held[reg - start];
  // A register not held cannot be told from one that holds 0, so callers must load the blocks
  // before they trust a zero.
  return 0;
}

std::string heat::Vt200TypeText(uint16_t v) {
  switch (v) {
    case 0x30: return "Измерение тепла по одному контуру: 2 массы, 2 температуры, 2 давления";
    case 0x31:
      return "Измерение тепла по одному контуру: 2 массы, 2 температуры, 2 давления, отрица-тельная/положительная "
             "разности масс";
    case 0x32: return "Измерение тепла по одному контуру: 2 массы,3 объема, 3 температуры, 3 давления";
    case 0x33: return "Измерение тепла по одному контуру: 2 массы, 1 объем, 3 температуры, 3 давления";
    case 0x34: return "Измерение тепла по четырем контурам";
    case 0x35: return "Измерение тепла по одному контуру: 2 массы, 2 температуры, 4 давления";
    default: return foundation::CFormat("Неизвестный прибор (%02x)", static_cast<unsigned>(v));
  }
}

// Joins the faults of both registers into one list, those of the first register leading. The high
// bytes take no part, and the all-clear text appears only when both low bytes are zero.
std::string heat::Vt200ErrorText(uint16_t reg21, uint16_t reg32) {
  std::string text;
  for (int bit = 0; bit < 8; ++bit)
    if (Sv200Lo(reg21) & (1 << bit)) Sv200Join(text, kVt200ErrorsFirst[bit]);
  for (int bit = 0; bit < 8; ++bit)
    if (Sv200Lo(reg32) & (1 << bit)) Sv200Join(text, kVt200ErrorsSecond[bit]);
  return text.empty() ? "все ок" : text;
}

std::string heat::FormatFloatTrimmed(double value) {
  // Two decimals at most, an exact half rounded away from zero; no "-0".
  return foundation::FormatFloatPattern("0.##", value);
}

// Gives decimal hours, not a clock text. Minutes sit in the low byte of the second register and
// seconds in the high one: 5 and 0x001E are 5 h 30 min, 19800 seconds, shown as 5.5 with the
// locale-free pattern's digits.
std::string heat::Vt200HoursText(uint16_t k, uint16_t k1) {
  const double seconds = Sv200Lo(k) * 3600.0 + Sv200Lo(k1) * 60.0 + Sv200Hi(k1);
  return FormatFloatTrimmed(seconds / 3600.0);
}

// The high half comes first, so a row's own register supplies the upper 16 bits and the next one
// the lower.
std::string heat::Vt200FloatText(uint16_t high, uint16_t low) {
  return FormatFloatTrimmed(Sv200BitsToFloat((uint32_t{high} << 16) | low));
}

// Day and month are the halves of the first register, year and hour of the second, minute and
// second of the third: 0x0F03, 0x180A and 0x1E05 give 15.03.2024 10:30:05.
std::string heat::Vt200DateTimeText(uint16_t k, uint16_t k1, uint16_t k2) {
  const QDate date(2000 + Sv200Hi(k1), Sv200Lo(k), Sv200Hi(k));
  const QTime time(Sv200Lo(k1), Sv200Hi(k2), Sv200Lo(k2));
  // Registers that form no real date or time give an empty text. All zeros end here too, since day
  // 0 and month 0 do not exist.
  if (!date.isValid() || !time.isValid()) return {};
  return QDateTime(date, time).toString("dd.MM.yyyy hh:mm:ss").toStdString();
}

// The year is in the low byte of the second register here, while Vt200DateTimeText takes it from
// the high byte: 0x0F03 and 0x0018 give 15.03.2024. The two layouts are not interchangeable.
std::string heat::Vt200DateText(uint16_t k, uint16_t k1) {
  const QDate date(2000 + Sv200Lo(k1), Sv200Lo(k), Sv200Hi(k));
  if (!date.isValid()) return {};
  return date.toString("dd.MM.yyyy").toStdString();
}

// The row's kind picks the decoder and how many following registers go into it. A new kind needs a
// case here, or its rows show an empty value.
std::string heat::Vt200ValueText(const Vt200Registers& regs, const VT200_PARAM& row) {
  const uint16_t k = row.reg;
  switch (row.kind) {
    case Vt200Kind::kSigned: return std::to_string(static_cast<int16_t>(regs.At(k)));
    case Vt200Kind::kFloat: return Vt200FloatText(regs.At(k), regs.At(static_cast<uint16_t>(k + 1)));
    case Vt200Kind::kType: return Vt200TypeText(regs.At(k));
    case Vt200Kind::kErrors: return Vt200ErrorText(regs.At(21), regs.At(32));
    case Vt200Kind::kHours: return Vt200HoursText(regs.At(k), regs.At(static_cast<uint16_t>(k + 1)));
    case Vt200Kind::kDateTime:
      return Vt200DateTimeText(regs.At(k), regs.At(static_cast<uint16_t>(k + 1)), regs.At(static_cast<uint16_t>(k + 2)));
    case Vt200Kind::kDate: return Vt200DateText(regs.At(k), regs.At(static_cast<uint16_t>(k + 1)));
  }
  return {};
}

std::array<uint8_t, 4> heat::Vt200DateBytes(const QDate& date) {
  // Adding 48 to the year's low byte equals subtracting 2000 once cut to 8 bits, because 2000 + 48
  // is 2048, a multiple of 256. For 2024 the low byte is 232, the sum 280, and 24 is kept. This
  // holds only for years Vt200DateSelectable accepts.
  return {static_cast<uint8_t>(date.day()), static_cast<uint8_t>(date.month()),
          static_cast<uint8_t>((date.year() & 0xFF) + 48), 0};
}

// Validity is tested along with the year, so a null date is refused before its fields are packed.
bool heat::Vt200DateSelectable(const QDate& date) {
  return date.isValid() && date.year() >= kVt200FirstYear && date.year() <= kVt200LastYear;
}

// ---- the instrument ----

device_SV200::device_SV200() : decimal_address_meter(kSv200Address) { type = heat::kSv200InstrumentType; }

// The link counts as working when a small read of four registers from register 4 passes every
// check of exchange; the values themselves are dropped.
int32_t device_SV200::test_link(device_transceiver* t, std::string* text) {
  uint16_t registers[4] = {};
  const std::string before = error_text;
  if (read_input_registers(t, 4, 4, registers) == 0) return kStatusAnswered;
  // An exception answer comes back from exchange without a new error_text. When the text has not
  // changed, the transceiver's own text is used if it has one.
  if (error_text == before && !t->error_text.empty()) error_text = t->error_text;
  if (text) *text = error_text;
  return kStatusNoAnswer;
}

bool device_SV200::read_serial(device_transceiver*, std::string*) { return true; }

// Sends one request and checks the answer in a fixed order: sender and function, exception,
// length, CRC, and for writes the echo. On entry *count is the room in `answer`, on success the
// bytes copied; on any failure or exception it keeps its old value, so the result must be tested
// first.
int device_SV200::exchange(device_transceiver* t, uint8_t function, std::span<const uint8_t> data, uint8_t* answer,
                           int* count) {
  if (data.size() >= 255) {
    error_text = "Слишком много байтов для передачи - " + std::to_string(data.size());
    return -1;
  }
  // The address is loaded once, so the request and the check of the answer's sender use the same
  // value even if another thread changes it meanwhile.
  const uint8_t addr = static_cast<uint8_t>(address.load());
  const std::vector<uint8_t> frame = heat::Sv200Frame(addr, function, data);
  uint8_t buffer[kSv200AnswerCapacity] = {};
  const int32_t got = t->transact(frame.data(), static_cast<int32_t>(frame.size()), buffer, kSv200AnswerCapacity,
                                  &heat::Sv200AnswerComplete, answer_ms);
  if (got <= 0) {
    error_text = t->error_text;
    return -1;
  }
  const std::span<const uint8_t> received(buffer, static_cast<size_t>(got));
  wire::ByteReader reader(received);
  const uint8_t from = reader.U8();
  const uint8_t answered = reader.U8();
  // The exception bit is masked off for this comparison, so a refusal of this very function passes
  // on to the branch below.
  if (!reader.ok() || from != addr || (answered & 0x7F) != function) {
    error_text = "Неправильный ответ от прибора";
    return -1;
  }
  // An exception answer is checked as every other answer: a code taken
  // from a garbled one (code 0 above all) would read as success over an
  // empty register block.
  if (answered & 0x80) {
    if (const std::optional<uint8_t> code = ModbusExceptionCode(received)) return *code;
    // Five bytes with a wrong CRC are reported as a checksum error; a shorter exception answer,
    // which has no room for a CRC, as a wrong answer.
    error_text = received.size() >= 5 && !ModbusCrcMatches(received.first(5)) ? "Неправильная контрольная сумма"
                                                                               : "Неправильный ответ от прибора";
    return -1;
  }
  // `start` and `length` place the data, and their sum is where the CRC begins. For both write
  // functions that is byte 6, since a function 16 answer is treated as having no data to return.
  size_t length = 0, start = 0;
  switch (answered) {
    case 4:
      length = received.size() > 2 ? received[2] : 0;
      start = 3;
      break;
    case 6:
      length = 4;
      start = 2;
      break;
    case 16:
      length = 0;
      start = 6;
      break;
    default: error_text = "Неизвестная команда - " + std::to_string(answered); return -1;
  }
  // This must come before the CRC bytes are indexed: a byte count claiming more than was received
  // would otherwise read outside the received bytes.
  if (received.size() < start + length + 2) {
    error_text = "Неправильная контрольная сумма";
    return -1;
  }
  const size_t crc_at = start + length;
  const uint16_t crc = static_cast<uint16_t>(received[crc_at] | (received[crc_at + 1] << 8));
  // Bytes after the CRC are ignored, as the sum covers exactly the part before it.
  if (crc != heat::Sv200Crc16(received.first(crc_at))) {
    error_text = "Неправильная контрольная сумма";
    return -1;
  }
  // A write is answered with its register and value (function 6) or its
  // start and count (function 16): the answer of another write (a late one
  // of the selection before) is not this one's.
  if ((answered == 6 || answered == 16) &&
      (data.size() < 4 || !std::equal(data.begin(), data.begin() + 4, received.begin() + 2))) {
    error_text = "Ответ не соответствует запросу";
    return -1;
  }
  if (answer && count && *count > 0) {
    // The copy is cut to the caller's room without an error, so a caller that needs a full answer
    // has to compare *count itself, as read_input_registers does.
    const int n = std::min(static_cast<int>(length), *count);
    std::copy_n(received.begin() + static_cast<std::ptrdiff_t>(start), n, answer);
    *count = n;
  } else if (count) {
    *count = 0;
  }
  return 0;
}

// Packs start and count high byte first and reads with function 4. `out` must have room for
// `count` values and is written only when the whole read succeeds.
int device_SV200::read_input_registers(device_transceiver* t, uint16_t start, uint16_t count, uint16_t* out) {
  const uint8_t data[4] = {static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start),
                           static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
  std::vector<uint8_t> answer(kSv200AnswerCapacity);
  int got = static_cast<int>(answer.size());
  const int result = exchange(t, 4, data, answer.data(), &got);
  // Exception codes are folded into -1 here, so callers of this method cannot tell a refusal from
  // a lost answer by the result.
  if (result != 0) return -1;
  // A correct answer may still carry fewer registers than asked; 17 registers need 34 bytes.
  // Without this test the missing ones would be passed on as zeros from the cleared buffer.
  if (got < 2 * count) {
    error_text = "Неверный ответ от прибора";
    return -1;
  }
  // Modbus sends each register high byte first: 12 34 becomes 0x1234 on any host.
  for (int i = 0; i < count; ++i) out[i] = static_cast<uint16_t>((answer[2 * i] << 8) | answer[2 * i + 1]);
  return 0;
}

// Selection and reading are two separate requests, and the record read is whatever the meter has
// selected at that moment. Another selection on the same meter between the two would change the
// result.
int device_SV200::select_and_read(device_transceiver* t, uint8_t function, std::span<const uint8_t> data,
                                  uint16_t count, uint16_t* out, const std::atomic<bool>* stop) {
  // Starting at the busy code lets the loop make its first write; any other result ends it.
  int result = 6;
  for (int tries = 0; result == 6; ++tries) {
    // Tested before each write, so at most 50 are sent and a stop request takes effect between
    // exchanges, not during one. Both cases report the meter as busy.
    if ((stop && stop->load()) || tries >= heat::kSv200BusyRepeats) {
      error_text = "Прибор занят";
      return -1;
    }
    int copied = 0;
    result = exchange(t, function, data, nullptr, &copied);
  }
  // A failed write keeps its own text: the transceiver's text is empty
  // after a wrong answer, which would read as success.
  if (result == -1) return -1;
  // The remaining codes are exceptions other than busy. Repeating the write is left to the caller,
  // and the text names the refusal.
  if (result != 0) {
    error_text = heat::Sv200ExceptionText(result);
    return -1;
  }
  return read_input_registers(t, heat::kSv200ArchiveRegister, count, out);
}

int device_SV200::read_archive_record(device_transceiver* t, int index, uint16_t* out,
                                      const std::atomic<bool>* stop) {
  // A number the register cannot hold selects no record (never its low 16
  // bits, which would name another one).
  if (index < 0 || index > heat::kSv200LastArchiveIndex) {
    error_text = "Запись №" + std::to_string(index) + ": " +
                 foundation::FieldRangeMessage(std::to_string(index), 0, heat::kSv200LastArchiveIndex);
    return -1;
  }
  // Function 6 carries the register and then the value, each high byte first: record 300 is sent
  // as 11 00 01 2C.
  const uint8_t data[4] = {static_cast<uint8_t>(heat::kSv200ArchiveRegister >> 8),
                           static_cast<uint8_t>(heat::kSv200ArchiveRegister & 0xFF), static_cast<uint8_t>(index >> 8),
                           static_cast<uint8_t>(index)};
  // `out` must hold 17 registers, the size of one СВ-200 record.
  return select_and_read(t, 6, data, 17, out, stop);
}

int device_VT200::read_archive_date(device_transceiver* t, const QDate& date, uint16_t* out,
                                    const std::atomic<bool>* stop) {
  // A year the selection's year byte cannot hold selects no record (never
  // its low byte, which names another year).
  if (!heat::Vt200DateSelectable(date)) {
    error_text = "Год: " + foundation::FieldRangeMessage(std::to_string(date.year()), heat::kVt200FirstYear,
                                                         heat::kVt200LastYear);
    return -1;
  }
  const std::array<uint8_t, 4> day = heat::Vt200DateBytes(date);
  // Function 16 needs the start register, the number of registers (2) and the number of bytes (4)
  // before the values. 15 March 2024 ends the data with 0F 03 18 00.
  const uint8_t data[9] = {static_cast<uint8_t>(heat::kSv200ArchiveRegister >> 8),
                           static_cast<uint8_t>(heat::kSv200ArchiveRegister & 0xFF), 0, 2, 4, day[0], day[1], day[2],
                           day[3]};
  // `out` must hold 62 registers, which fit Vt200Registers as one block starting at 0x1100.
  return select_and_read(t, 16, data, 62, out, stop);
}

void heat::RegisterRegistryHeatMeters() {
  instruments::RegisterDeviceClass(kTem104InstrumentType, []() -> rs_device* { return new device_TEM104(); });
  instruments::RegisterDeviceClass(kSv200InstrumentType, []() -> rs_device* { return new device_SV200(); });
  // The base constructor first sets the СВ-200 type and the derived one then overwrites it, so the
  // finished object carries the number it is registered under.
  instruments::RegisterDeviceClass(kVt200InstrumentType, []() -> rs_device* { return new device_VT200(); });
}
