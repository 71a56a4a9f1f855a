/*
 * Reads a heat meter's specifications, current values and archives over Modbus and lists them as
 * name and value rows. VistModbusSession fetches a block of registers with up to five attempts and
 * turns it into a VistImage, a big-endian byte image; the row functions then pick fields from it
 * at fixed byte offsets and append to the session's rows. Masks in the data decide which values
 * are present and are spelled out through the bit name tables. An archive record can be decoded
 * only with its archive header, which holds the mask and the decimals, so the header is read
 * first.
 */
#include "heat/vist_modbus.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "foundation/byte_reader.h"
#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/stored_choice.h"
#include "link/serial_modbus.h"
#include "link/controller_connection.h"

namespace {

// The index is the bit number in the system type mask. The dashes hold the places of bits 7, 15
// and 23, so that each channel's names start at a multiple of 8.
const char* const kVistTypeBits[32] = {
    "Объемный расход №1", "Массовый расход №1", "Температура №1", "Температура №1 – константа", "Давление №1",
    "Давление №1 – константа", "Скрывать ошибки по давлению 1", "–", "Объемный расход №2", "Массовый расход №2",
    "Температура №2", "Температура №2 – константа", "Давление №2", "Давление №2 – константа",
    "Скрывать ошибки по давлению 2", "–", "Объемный расход №3", "Массовый расход №3", "Температура №3",
    "Температура №3 – константа", "Давление №3", "Давление №3 – константа", "Скрывать ошибки по давлению №3", "–",
    "Корректировать малую dG", "Взвешивать температуры", "Температура №4 (окружающая)",
    "Температура №4 (окружающая)–константа", "Тепловая энергия", "Разность объемов", "Разность масс",
    "Разрешить dT < 0"};

// Indexed by bit number: eight bits for each of three channels, then the common errors from bit
// 24. The specification, the current errors and the archive records share this table.
const char* const kVistErrorBits[32] = {
    "Объемный расход №1 < min", "Объемный расход №1 > max", "Температура №1 – обрыв", "Температура №1 < min",
    "Температура №1 > max", "Давление №1 – обрыв", "Давление №1 < min", "Давление №1 > max",
    "Объемный расход №2 < min", "Объемный расход №2 > max", "Температура №2 – обрыв", "Температура №2 < min",
    "Температура №2 > max", "Давление №2 – обрыв", "Давление №2 < min", "Давление №2 > max",
    "Объемный расход №3 < min", "Объемный расход №3 > max", "Температура №3 – обрыв", "Температура №3 < min",
    "Температура №3 > max", "Давление №3 – обрыв", "Давление №3 < min", "Давление №3 > max", "dT < min", "Q < 0",
    "Температура №4 (окружающая) – обрыв", "Температура №4 < min", "Температура №4 > max", "Нештатный сброс",
    "Остановка счета", "Пропадание питания"};

// Indexed by bit number in parallel with kVistArchiveSizes; a change to one table needs the same
// change in the other.
const char* const kVistArchiveBits[23] = {"Время наработки",
                                          "Объем №1",
                                          "Объем №2",
                                          "Объем №3",
                                          "Масса №1",
                                          "Масса №2",
                                          "Масса №3",
                                          "Средняя температура №1",
                                          "Средняя температура №2",
                                          "Средняя температура №3",
                                          "Средняя температура №4 (окружающая)",
                                          "Среднее давление №1",
                                          "Среднее давление №2",
                                          "Среднее давление №3",
                                          "Тепловая энергия",
                                          "Ошибки, аналогичны <Критическим ошибкам> кроме Кррекция времени",
                                          "Время расхода < min",
                                          "Время расхода > max",
                                          "Время dT < min",
                                          "Время пропадания питания",
                                          "Зарезервировано",
                                          "Общее учтенное время",
                                          "Время простоя"};
// Bytes that each parameter takes in an archive record. With the 23 bits all set they add up to
// 53.
const int kVistArchiveSizes[23] = {1, 4, 4, 4, 4, 4, 4, 2, 2, 2, 2, 1, 1, 1, 4, 4, 1, 1, 1, 1, 3, 1, 1};

// A reading with `decimals` decimals, an exact half rounded away from zero.
std::string VistF(int decimals, double value) { return foundation::FormatFixedPoint(value, decimals); }

// The value is an index into the texts. One past the list is shown as a number with a note: with
// {"A4", "A3+"}, 1 gives "A3+" and 2 the unknown-value text.
std::string VistEnum(uint16_t value, std::initializer_list<const char*> texts) {
  if (value < texts.size()) return *(texts.begin() + value);
  return "Неизвестное значение:" + std::to_string(value);
}

// The factor for n decimals: 0 gives 1 and 2 gives 0.01.
double VistModbusTenth(unsigned n) { return std::pow(0.1, static_cast<double>(n)); }

// The image is read through a reader from `offset`: each byte past its end
// reads as 0 (a field cut by the end keeps the bytes that are there).
wire::ByteReader VistReaderAt(std::span<const uint8_t> bytes, size_t offset) {
  wire::ByteReader reader(bytes);
  reader.Skip(offset);
  return reader;
}

// The high byte is read in a statement of its own because C++ does not fix the order in which the
// two sides of '|' are evaluated, and each read moves the reader on.
uint16_t VistWordOf(wire::ByteReader& reader) {
  const uint8_t high = reader.U8();
  return static_cast<uint16_t>(high << 8 | reader.U8());
}

// The high word comes first, again read separately to fix the order: registers 0x0001 and 0x86A0
// give 100000.
uint32_t VistLongOf(wire::ByteReader& reader) {
  const uint32_t high = VistWordOf(reader);
  return high << 16 | VistWordOf(reader);
}

}  // namespace

namespace heat {

void VistModbusRows::Add(const std::string& name, const std::string& value, bool bold) {
  rows_.push_back(VistModbusRow{name, value, bold});
}

// Adds a bold row with the mask in hex, then a row with an empty name for each set bit that has a
// text. Mask 0x00000005 with the error names adds the rows for bits 0 and 2; set bits past the end
// of the names add nothing.
void VistModbusRows::AddMask(const std::string& name, uint32_t mask, std::span<const char* const> bit_names) {
  Add(name, foundation::CFormat("0x%08X", mask), true);
  for (size_t bit = 0; bit < 32 && bit < bit_names.size(); ++bit)
    if (mask & (1u << bit)) Add("", bit_names[bit]);
}

// Stores each register with its high byte first, so register r of the block lies at bytes 2r and
// 2r + 1. The offsets in the row functions count these bytes from the start of the block read, not
// registers, and may be odd.
VistImage VistImage::FromRegisters(std::span<const uint16_t> registers) {
  std::vector<uint8_t> bytes;
  bytes.reserve(registers.size() * 2);
  for (uint16_t r : registers) {
    bytes.push_back(static_cast<uint8_t>(r >> 8));
    bytes.push_back(static_cast<uint8_t>(r & 0xFF));
  }
  return VistImage(std::move(bytes));
}

uint8_t VistImage::Byte(size_t offset) const { return VistReaderAt(bytes_, offset).U8(); }
uint16_t VistImage::Word(size_t offset) const {
  wire::ByteReader reader = VistReaderAt(bytes_, offset);
  return VistWordOf(reader);
}
uint32_t VistImage::Long(size_t offset) const {
  wire::ByteReader reader = VistReaderAt(bytes_, offset);
  return VistLongOf(reader);
}
// The raw value is unsigned: 12345 with 2 decimals gives 123.45.
double VistImage::Scaled(size_t offset, unsigned decimals) const { return Long(offset) * VistModbusTenth(decimals); }
// Two 32-bit halves, the high one first, are joined unsigned and then read as a signed 64-bit
// value.
double VistImage::Scaled64(size_t offset, unsigned decimals) const {
  wire::ByteReader reader = VistReaderAt(bytes_, offset);
  const uint64_t high = VistLongOf(reader);
  const int64_t value = static_cast<int64_t>(high << 32 | VistLongOf(reader));
  return static_cast<double>(value) * VistModbusTenth(decimals);
}
// Stops at a zero byte, after n bytes or after 64, whichever comes first. Bytes past the image
// read as 0 and so end the text too. The bytes are passed on without any character conversion.
std::string VistImage::Text(size_t offset, size_t n) const {
  std::string text;
  wire::ByteReader reader = VistReaderAt(bytes_, offset);
  for (size_t i = 0; i < n && i < 64; ++i) {
    const uint8_t c = reader.U8();
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}
// Three words in a row, one per channel. The decimals only scale the raw value; the text has two
// places in any case, so 123 with 1 decimal shows as 12.30.
std::string VistImage::Triple(size_t offset, unsigned decimals) const {
  const double k = VistModbusTenth(decimals);
  return VistF(2, Word(offset) * k) + "   " + VistF(2, Word(offset + 2) * k) + "   " +
         VistF(2, Word(offset + 4) * k);
}

std::span<const char* const> VistSystemTypeBits() { return kVistTypeBits; }
std::span<const char* const> VistCriticalErrorBits() { return kVistErrorBits; }
std::span<const char* const> VistArchivedParamBits() { return kVistArchiveBits; }
int VistArchivedParamSize(int bit) { return bit >= 0 && bit < 23 ? kVistArchiveSizes[bit] : 0; }

std::string VistThermalConverterText(int code) {
  switch (code) {
    case 0: return "Pt100 W1.3910";
    case 1: return "Cu50 W1.4280";
    case 2: return "Pt100 W1.3850";
    default: return "Неизвестно";
  }
}

// Adds up the fields the mask selects, without the one byte that precedes them in a record; bits
// from 23 up are ignored. Mask 0x83 selects bits 0, 1 and 7 and gives 1 + 4 + 2 = 7.
int VistArchiveRecordSize(uint32_t mask) {
  int size = 0;
  for (int bit = 0; bit < 23; ++bit)
    if (mask & (1u << bit)) size += kVistArchiveSizes[bit];
  return size;
}

// Any number other than 1 or 2 gets the address of system 3, here and in VistArchiveSpecRegister,
// so the range has to be checked before the call, as ReadSystemSpec does.
uint16_t VistSystemSpecRegister(int system) { return system == 1 ? 99 : system == 2 ? 284 : 469; }
uint16_t VistArchiveSpecRegister(int system) { return system == 1 ? 654 : system == 2 ? 658 : 663; }

// Expects the block that starts at register 0. The number of heat systems it returns is byte 197,
// the last byte of the 99 registers that ReadCommonSpec asks for.
int VistCommonSpecRows(const VistImage& m, VistModbusRows& rows) {
  rows.Add("Общие спецификации прибора", "Значение", true);
  rows.Add("Тип (наименование) прибора", m.Text(25, 21));
  rows.Add("Заводской серийный номер прибора", m.Text(46, 21));
  rows.Add("Версия программного обеспечения", m.Text(4, 21));
  const int systems = m.Byte(197);
  rows.Add("Число теплосистем в приборе", std::to_string(systems));
  const size_t bases[3] = {105, 131, 157};
  // Setpoints are listed for at least one system, even if the meter reports none, and for no more
  // than the three that bases has offsets for.
  for (int n = 1; n <= 3 && n <= std::max(systems, 1); ++n) {
    const std::string head = "Т/с №" + std::to_string(n);
    // A system's setpoints are three triples of 6 bytes: temperature in hundredths, pressure in
    // tenths, then the pipe diameter in whole units.
    const size_t b = bases[n - 1];
    rows.Add(head + " Уставка по температуре [°C]", m.Triple(b, 2));
    rows.Add(head + " Уставка по давлению [ат]", m.Triple(b + 6, 1));
    rows.Add(head + " Уставка по диаметру условного прохода (ДУ) [мм]", m.Triple(b + 12, 0));
  }
  rows.Add("Отчетное число", std::to_string(m.Word(81)));
  rows.Add("Отчетный час", std::to_string(m.Word(83)));
  rows.Add("Интерфейс удаленного доступа", VistEnum(m.Word(89), {"RS-232", "RS-485", "Опция"}));
  rows.Add("Наличие модема", VistEnum(m.Word(93), {"Нет", "Есть"}));
  const uint16_t speed = m.Word(91);
  rows.Add("Скорость модемного порта", speed == 0 ? "9600" : speed == 1 ? "19200" : "-");
  rows.Add("Сетевой номер прибора (адрес MODBUS)", std::to_string(m.Word(95)));
  rows.Add("Подекадные итоги в протоколе", VistEnum(m.Word(97), {"Нет", "Есть"}));
  rows.Add("Формат бумаги", VistEnum(m.Word(85), {"A4", "A3+"}));
  rows.Add("Тип бумаги", VistEnum(m.Word(87), {"Рулон", "Лист"}));
  rows.Add("Порт для вывода на печать", VistEnum(m.Word(99), {"Принтерный", "Модемный"}));
  return systems;
}

// c is the byte offset of a channel's block within the system image. The fields reach up to c +
// 32, which makes a block 33 bytes long.
void VistChannelSpecRows(const VistImage& m, size_t c, VistModbusRows& rows) {
  rows.Add("Тип термопреобразователя", VistThermalConverterText(m.Byte(c)));
  // Bits 0 to 4 of this word each choose between two texts, so a row is added for a clear bit as
  // well.
  const uint16_t kind = m.Word(c + 1);
  rows.Add("Тип расходомера", (kind & 1) ? "Электромагнитный" : "Турбинный");
  rows.Add("", (kind & 2) ? "Есть отсечка по нижнему пределу" : "Нет отсечки по нижнему пределу");
  rows.Add("", (kind & 4) ? "Есть отсечка по верхнему пределу" : "Нет отсечки по верхнему пределу");
  rows.Add("", (kind & 8) ? "Нереверсивный расходомер" : "Реверсивный расходомер");
  rows.Add("", (kind & 16) ? "Не инвертировать поток" : "Инвертировать поток");
  rows.Add("Динамический диапазон расходомера", std::to_string(m.Word(c + 3)));
  // Byte c + 9 is the number of decimals for this limit, and it is also shown in its own row
  // below.
  rows.Add("Верхний предел по расходу [м3/ч]", VistF(1, m.Scaled(c + 5, m.Byte(c + 9))));
  rows.Add("Точность (число знаков после запятой)", std::to_string(m.Byte(c + 9)));
  // The byte is in tenths of a second, and the integer division drops the rest: 25 shows as 2.
  rows.Add("Постоянная времени для турбинного расходомера [с]", std::to_string(m.Byte(c + 29) / 10));
  rows.Add("Верхний предел по давлению [ат]", VistF(1, m.Byte(c + 30) * 0.1));
  rows.Add("Нижний токовый предел датчика давления [мА]", std::to_string(m.Byte(c + 31)));
  rows.Add("Верхний токовый предел датчика давления [мА]", std::to_string(m.Byte(c + 32)));
}

// m is the system's own block and a its archive block; offsets count from the start of each.
void VistSystemSpecRows(int system, const VistImage& m, const VistImage& a, VistModbusRows& rows) {
  rows.Add("Cпецификации теплосистемы №" + std::to_string(system), "", true);
  rows.Add("Название теплосистемы", m.Text(0, 12));
  rows.AddMask("Тип теплосистемы (набор параметров)", m.Long(12), kVistTypeBits);
  // The channel blocks follow one another 33 bytes apart, and the fourth converter's byte comes
  // right after them at 82 + 33 = 115.
  const size_t channels[3] = {16, 49, 82};
  for (int i = 0; i < 3; ++i) {
    rows.Add("Структура спецификаций канала №" + std::to_string(i + 1), "", true);
    VistChannelSpecRows(m, channels[i], rows);
  }
  rows.Add("Тип термопреобразователя №4", VistThermalConverterText(m.Byte(115)));
  rows.Add("Минимальная разница температур dT [°C]", VistF(2, m.Word(116) * 0.01));
  rows.Add("Точность тепловой мощности, тепловой энергии", std::to_string(m.Byte(118)));
  rows.Add("Формула вычисления тепловой энергии", std::to_string(m.Byte(119)));
  rows.AddMask("Критические ошибки останавливающие счет", m.Long(147), kVistErrorBits);
  rows.Add("Спецификации архивных файлов теплосистемы", "", true);
  rows.AddMask("Набор архивируемых параметров", a.Long(2), kVistArchiveBits);
  rows.Add("Предельное число записей в архиве", std::to_string(a.Word(6)));
  rows.Add("Длина архивной записи в байтах", std::to_string(a.Byte(8)));
}

// The time comes first in the block, bytes 0 to 2, and the date follows in bytes 3 to 5, though
// the date is listed first.
void VistClockRows(const VistImage& m, VistModbusRows& rows) {
  rows.Add("Текущие параметры", "", true);
  rows.Add("Текущая дата", foundation::CFormat("%02d/%02d/%02d", m.Byte(3), m.Byte(4), m.Byte(5)));
  rows.Add("Текущее время", foundation::CFormat("%02d:%02d:%02d", m.Byte(0), m.Byte(1), m.Byte(2)));
}

// Lists the archive's bookkeeping and running totals. The mask at byte 6 and the decimals at bytes
// 58 to 61 also govern how VistArchiveRecordRows decodes the records.
void VistArchiveHeaderRows(int system, const VistImage& h, VistModbusRows& rows) {
  rows.Add("Заголовок архивного файла теплосистемы " + std::to_string(system), "", true);
  rows.Add("Частота занесения данных", std::to_string(h.Byte(5)));
  rows.Add("Текущее число записей в архиве", std::to_string(h.Word(10)));
  rows.Add("Индекс будущей записи в архиве", std::to_string(h.Word(12)));
  rows.Add("Предельное число записей в архиве", std::to_string(h.Word(14)));
  rows.Add("Дата обновления архива", foundation::CFormat("%02d/%02d/%02d", h.Byte(19), h.Byte(20), h.Byte(21)));
  rows.Add("Время обновления архива", foundation::CFormat("%02d:%02d:%02d", h.Byte(16), h.Byte(17), h.Byte(18)));
  // Decimals of the three channels; a channel's volume and mass share the same number.
  const unsigned sets[3] = {h.Byte(58), h.Byte(59), h.Byte(60)};
  for (int i = 0; i < 3; ++i)
    rows.Add("Объем " + std::to_string(i + 1) + " нарастающим итогом [м3]",
             VistF(3, h.Scaled(22 + 4 * static_cast<size_t>(i), sets[i])));
  for (int i = 0; i < 3; ++i)
    rows.Add("Масса " + std::to_string(i + 1) + " нарастающим итогом [т]",
             VistF(3, h.Scaled(34 + 4 * static_cast<size_t>(i), sets[i])));
  rows.Add("Время наработки нарастающим итогом [ч]", VistF(2, h.Scaled(46, 2)));
  // The energy total is a 64-bit value at bytes 50 to 57, whereas an archive record holds its
  // energy in 32 bits.
  rows.Add("Тепловая энергия нарастающим итогом [Гкал]", VistF(3, h.Scaled64(50, h.Byte(61))));
  rows.AddMask("Набор архивируемых параметров", h.Long(6), kVistArchiveBits);
}

// Decodes a record whose layout depends on the header's mask: fields stand in bit order with no
// gaps for the missing ones. With mask 0x83 the operating time is at byte 1, volume 1 at byte 2
// and temperature 1 at byte 6. The header must come from the same archive as the record, or the
// offsets and decimals will not fit.
void VistArchiveRecordRows(int system, int record, const VistImage& h, const VistImage& d, VistModbusRows& rows) {
  const uint32_t mask = h.Long(6);
  const unsigned sets[3] = {h.Byte(58), h.Byte(59), h.Byte(60)};
  const unsigned energy = h.Byte(61);
  rows.Add("Запись " + std::to_string(record) + " архивного файла теплосистемы " + std::to_string(system), "", true);
  // The fields start after one leading byte, the same byte that ReadArchiveRecord adds to the
  // length it requests.
  size_t at = 1;
  for (int bit = 0; bit < 23; ++bit) {
    if (!(mask & (1u << bit))) continue;
    switch (bit) {
      case 0: rows.Add("Время наработки [ч]", VistF(2, d.Byte(at) * 0.01)); break;
      case 1:
      case 2:
      // Bits 1 to 3 are also the channel numbers; for the masses below, bit - 3 is the channel, so
      // bit 5 is mass 2 with the decimals sets[1].
      case 3: rows.Add("Объем " + std::to_string(bit) + " [м3]", VistF(3, d.Scaled(at, sets[bit - 1]))); break;
      case 4:
      case 5:
      case 6: rows.Add("Масса " + std::to_string(bit - 3) + " [т]", VistF(3, d.Scaled(at, sets[bit - 4]))); break;
      case 7:
      case 8:
      case 9:
        rows.Add("Средняя температура " + std::to_string(bit - 6) + " [°C]", VistF(1, d.Word(at) / 10.0));
        break;
      case 10: rows.Add("Средняя температура 4 (окружающая) [°C]", VistF(1, d.Word(at) / 10.0)); break;
      case 11:
      case 12:
      case 13:
        rows.Add("Среднее давление №" + std::to_string(bit - 10) + " [ат]", VistF(1, d.Byte(at) / 10.0));
        break;
      case 14: rows.Add("Тепловая энергия [Гкал]", VistF(3, d.Scaled(at, energy))); break;
      case 15:
        if (d.Long(at) == 0) {
          rows.Add("Критические ошибки", "Нет");
        } else {
          rows.AddMask("Критические ошибки", d.Long(at), kVistErrorBits);
        }
        break;
      case 16: rows.Add("Время расхода < min [ч]", VistF(2, d.Byte(at) / 100.0)); break;
      case 17: rows.Add("Время расхода > max [ч]", VistF(2, d.Byte(at) / 100.0)); break;
      case 18: rows.Add("Время dT < min [ч]", VistF(2, d.Byte(at) / 100.0)); break;
      case 19: rows.Add("Время пропадания питания [ч]", VistF(2, d.Byte(at) / 100.0)); break;
      // The reserved field gets no row, but its 3 bytes are still stepped over after the switch.
      case 20: break;
      case 21: rows.Add("Общее учтенное время [ч]", VistF(2, d.Byte(at) / 100.0)); break;
      case 22: rows.Add("Время простоя [ч]", VistF(2, d.Byte(at) / 100.0)); break;
      default: break;
    }
    // Runs for each present field, shown or not. A size that differs from the meter's layout would
    // shift the fields that follow.
    at += static_cast<size_t>(kVistArchiveSizes[bit]);
  }
}

// ---- the session ----

VistModbusSession::VistModbusSession(TZVDConnection* connection, SERIAL_LOG* log)
    : connection_(connection), log_(log) {}

// The report callback is optional; without one the failure shows only in the false result of the
// call.
void VistModbusSession::Fail(const std::string& text) {
  if (report) report(text);
}

// Runs between attempts: waits if a pause is set, then purges the adapter if there is a
// connection.
void VistModbusSession::Rest() {
  if (retry_pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(retry_pause_ms));
  if (connection_) connection_->AdapterPurge();
}

// Makes up to five attempts, one straight after another. *image is replaced only on success, and
// the failure is reported once, after the last attempt.
bool VistModbusSession::ReadHolding(uint16_t start, uint16_t count, VistImage* image) {
  COM_MODBUS modbus(address, timeout_ms, connection_);
  modbus.journal = log_;
  std::vector<uint16_t> registers(count);
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (modbus.read_holding_registers(start, count, registers.data())) {
      *image = VistImage::FromRegisters(registers);
      return true;
    }
  }
  Fail("Не удалось прочитать данные...");
  return false;
}

// The same quantity lies at a different address for each heat system, so the caller gives three
// start registers and the system number picks one. A number outside 1 to 3 returns false without a
// report.
bool VistModbusSession::ReadInputs(int system, uint16_t start1, uint16_t start2, uint16_t start3, uint16_t count,
                                   VistImage* image) {
  if (system < 1 || system > 3) return false;
  const uint16_t start = system == 1 ? start1 : system == 2 ? start2 : start3;
  COM_MODBUS modbus(address, timeout_ms, connection_);
  modbus.journal = log_;
  std::vector<uint16_t> registers(count);
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Rest runs before a repeat, not before the first attempt, so a read that succeeds at once has
    // no delay.
    if (attempt > 0) Rest();
    if (modbus.read_input_registers(start, count, registers.data())) {
      *image = VistImage::FromRegisters(registers);
      return true;
    }
  }
  Fail("Не удалось прочитать данные...");
  return false;
}

// Works like ReadInputs, for file records: up to five attempts with a rest between them, and
// *image is set only on success. The count is in 16-bit words, so the image has twice as many
// bytes.
bool VistModbusSession::ReadFileRecord(uint16_t file, uint16_t record, uint16_t words, VistImage* image) {
  COM_MODBUS modbus(address, timeout_ms, connection_);
  modbus.journal = log_;
  std::vector<uint16_t> registers(words);
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) Rest();
    if (modbus.read_file_record(file, record, words, registers.data())) {
      *image = VistImage::FromRegisters(registers);
      return true;
    }
  }
  Fail("Не удалось прочитать данные...");
  return false;
}

// Returns true at the first accepted write; a failure is reported once, after the fifth attempt.
bool VistModbusSession::WriteRegister(uint16_t reg, uint16_t value) {
  COM_MODBUS modbus(address, timeout_ms, connection_);
  modbus.journal = log_;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) Rest();
    if (modbus.write_single_register(reg, value)) return true;
  }
  Fail("Не удалось записать данные...");
  return false;
}

// The 99 registers make 198 bytes, just enough to include the system count in byte 197.
// heat_systems keeps its earlier value if the read fails.
bool VistModbusSession::ReadCommonSpec() {
  VistImage image;
  if (!ReadHolding(0, 99, &image)) return false;
  heat_systems = VistCommonSpecRows(image, rows);
  return true;
}

// Both blocks are read before any row is added, so a failed read leaves the rows as they were. The
// 76 registers give 152 bytes, enough for the error mask at bytes 147 to 150.
bool VistModbusSession::ReadSystemSpec(int system) {
  if (system < 1 || system > 3) return false;
  VistImage spec, archive;
  if (!ReadHolding(VistSystemSpecRegister(system), 76, &spec)) return false;
  if (!ReadHolding(VistArchiveSpecRegister(system), 5, &archive)) return false;
  VistSystemSpecRows(system, spec, archive, rows);
  return true;
}

// Reads one system's values in eight blocks and adds rows as it goes, so a failure part way leaves
// the title and the earlier rows in place. The start registers of the three systems are 1024
// apart, as in 256, 1280 and 2304. The image m is reused, so masks and decimals needed later have
// to be copied out before the next read replaces it.
bool VistModbusSession::ReadCurrent(int n) {
  rows.Add("Теплосистема " + std::to_string(n), "", true);
  VistImage m;
  if (!ReadInputs(n, 256, 1280, 2304, 4, &m)) return false;
  const auto error_mask = [&](const char* name, uint32_t mask) {
    if (mask == 0) {
      rows.Add(name, "НЕТ");
    } else {
      rows.AddMask(name, mask, kVistErrorBits);
    }
  };
  error_mask("Текущие ошибки", m.Long(0));
  error_mask("Ошибки за текущий час", m.Long(4));
  if (!ReadInputs(n, 512, 1536, 2560, 10, &m)) return false;
  // Presence bits of the current values: 0 to 2 volume flow, 3 to 5 mass flow, 6 to 9 temperature,
  // 10 to 12 pressure. This numbering differs from that of kVistTypeBits.
  const uint32_t f = m.Long(0);
  // Decimals of the three channels, used by the flows of the next block, and below them those of
  // the heat power, read later still.
  const unsigned sets[3] = {m.Word(4), m.Word(6), m.Word(8)};
  const unsigned power = m.Word(10);
  const char* const temperatures[4] = {"Температура 1 [°C]", "Температура 2 [°C]", "Температура 3 [°C]",
                                       "Температура 4 (окружающая)[°C]"};
  for (int i = 0; i < 4; ++i)
    if (f & (1u << (6 + i))) rows.Add(temperatures[i], VistF(2, m.Word(12 + 2 * static_cast<size_t>(i)) * 0.01));
  // Twelve registers hold six 32-bit values: three volume flows from byte 0 and three mass flows
  // from byte 12.
  if (!ReadInputs(n, 774, 1798, 2822, 12, &m)) return false;
  for (int i = 0; i < 3; ++i)
    if (f & (1u << i))
      rows.Add("Объемный расход №" + std::to_string(i + 1) + " [м3/ч]",
               VistF(3, m.Scaled(4 * static_cast<size_t>(i), sets[i])));
  for (int i = 0; i < 3; ++i)
    if (f & (1u << (3 + i)))
      rows.Add("Массовый расход №" + std::to_string(i + 1) + " [т/ч]",
               VistF(3, m.Scaled(12 + 4 * static_cast<size_t>(i), sets[i])));
  if (!ReadInputs(n, 546, 1570, 2594, 3, &m)) return false;
  for (int i = 0; i < 3; ++i)
    if (f & (1u << (10 + i)))
      rows.Add("Давление №" + std::to_string(i + 1) + " [ат]", VistF(1, m.Word(2 * static_cast<size_t>(i)) * 0.1));
  if (!ReadInputs(n, 800, 1824, 2848, 2, &m)) return false;
  rows.Add("Тепловая мощность [Гкал/ч]", VistF(3, m.Scaled(0, power)));
  if (!ReadInputs(n, 1024, 2048, 3072, 6, &m)) return false;
  // Presence bits of the hour's totals: 0 operating time, 1 to 3 volume, 4 to 6 mass, 7 energy.
  // Bit 7 means a temperature in the archive masks, so the archive tables do not apply here.
  const uint32_t h = m.Long(0);
  const unsigned hour_sets[3] = {m.Word(4), m.Word(6), m.Word(8)};
  const unsigned energy = m.Word(10);
  if (!ReadInputs(n, 1042, 2066, 3090, 12, &m)) return false;
  // The scaled volumes and masses are divided by 3600 before display: a raw 7200000 with 3
  // decimals is 7200 and shows as 2.000.
  for (int i = 0; i < 3; ++i)
    if (h & (1u << (1 + i)))
      rows.Add("Объем за текущий час №" + std::to_string(i + 1) + " [м3]",
               VistF(3, m.Scaled(4 * static_cast<size_t>(i), hour_sets[i]) / 3600));
  for (int i = 0; i < 3; ++i)
    if (h & (1u << (4 + i)))
      rows.Add("Масса за текущий час №" + std::to_string(i + 1) + " [т]",
               VistF(3, m.Scaled(12 + 4 * static_cast<size_t>(i), hour_sets[i]) / 3600));
  if (!ReadInputs(n, 1076, 2100, 3124, 3, &m)) return false;
  if (h & (1u << 7)) rows.Add("Тепловая энергия за текущий час [Гкал]", VistF(3, m.Scaled(0, energy) / 1200));
  if (h & 1u) rows.Add("Время наработки за текущий час [ч]", VistF(2, m.Byte(5) * 0.01 / 36));
  return true;
}

// The clock belongs to the whole meter, so the three start registers are the same. The first
// failed read ends the run, and rows already added stay.
bool VistModbusSession::ReadCurrentAll() {
  VistImage clock;
  if (!ReadInputs(1, 0, 0, 0, 3, &clock)) return false;
  VistClockRows(clock, rows);
  for (int n = 1; n <= 3; ++n)
    if (!ReadCurrent(n)) return false;
  return true;
}

// An archive is a file numbered from 0, so system 1 is file 0, and its record 0 is the header. The
// 48 words give 96 bytes, which cover the decimals at bytes 58 to 61.
bool VistModbusSession::ReadArchiveHeader(int system) {
  if (system < 1 || system > 3) return false;
  VistImage header;
  if (!ReadFileRecord(static_cast<uint16_t>(system - 1), 0, 48, &header)) return false;
  VistArchiveHeaderRows(system, header, rows);
  return true;
}

// Record numbers count from 0 and exclude the header. The header is read again on each call
// because the length and meaning of the data depend on its mask.
bool VistModbusSession::ReadArchiveRecord(int system, int record) {
  if (system < 1 || system > 3 || record < 0 || record > kVistMaxRecord) return false;
  VistImage header, data;
  if (!ReadFileRecord(static_cast<uint16_t>(system - 1), 0, 48, &header)) return false;
  const int size = VistArchiveRecordSize(header.Long(6));
  // Record 0 of the file is the header, hence record + 1. The word count covers size + 1 bytes
  // rounded up to whole words: size 7 asks for 4 words and size 8 for 5.
  if (!ReadFileRecord(static_cast<uint16_t>(system - 1), static_cast<uint16_t>(record + 1),
                      static_cast<uint16_t>((size + 2) / 2), &data))
    return false;
  VistArchiveRecordRows(system, record, header, data, rows);
  return true;
}

// Both halves go to register 0, the high one first: 0x00012345 is sent as 0x0001 and then 0x2345.
// The && keeps the low half from being sent when the high half failed.
bool VistModbusSession::WritePassword(uint32_t password) {
  return WriteRegister(0, static_cast<uint16_t>(password >> 16)) &&
         WriteRegister(0, static_cast<uint16_t>(password & 0xFFFF));
}

// A negative correction goes out in two's complement: -5 is written as 0xFFFB.
bool VistModbusSession::WriteCorrection(int16_t seconds) { return WriteRegister(2, static_cast<uint16_t>(seconds)); }

// Tests whether a device answers at the given address rather than the session's own. It makes a
// single attempt without journal or report, as silence is an ordinary result here, and passes no
// buffer because the register's content is not needed.
bool VistModbusSession::Probe(uint8_t slave) {
  if (connection_) connection_->AdapterPurge();
  COM_MODBUS modbus(slave, timeout_ms, connection_);
  return modbus.read_holding_registers(0, 1, nullptr);
}

VistModbusChoices LoadVistModbusChoices(const TFastIniFile& ini, const std::string& section,
                                        foundation::SavedFileCheck* check) {
  VistModbusChoices c;
  const foundation::StoredChoice password =
      foundation::ReadStoredChoice(ini, section, "Pass", 0, std::nullopt, 0, INT32_MAX, check);
  // Without a stored value the password stays empty, which keeps "none stored" apart from a stored
  // 0. The upper limit INT32_MAX passed above is the largest value the cast to int can hold.
  c.password = password.value ? std::optional<int>(static_cast<int>(*password.value)) : std::nullopt;
  // The upper limit is the one ReadArchiveRecord checks its record number against.
  c.record = static_cast<int>(foundation::ReadStoredNumber(ini, section, "RecNum", 0, 0, kVistMaxRecord, check));
  return c;
}

}  // namespace heat
