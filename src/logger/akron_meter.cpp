/*
 * Builds the request frames for the meter, checks the answers and turns their bytes into display
 * texts. A caller sends a frame from one of the request functions, gets the expected size from
 * AkronAnswerLength, runs one of the two check functions and only then passes the answer to a row
 * or archive function. Those functions skip the first three bytes and test only that enough data
 * is there, not the slave, function or CRC. Row numbers tie the parts together: they index the
 * name table and tell the logger functions which field to fill.
 */
#include "logger/akron_meter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "editors/contact_filter_meter_records.h"
#include "foundation/byte_reader.h"
#include "foundation/checksums.h"
#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/stored_choice.h"

namespace logger {

namespace {

// The CRC is computed before anything is appended, so it covers just the frame's own bytes. A CRC
// of 0x1234 is sent as 0x34, 0x12, the order in which AkronCarriedCrc reads it back.
std::vector<uint8_t> WithCrc(std::vector<uint8_t> frame) {
  const uint16_t crc = ModbusCrc16(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

// 0x59 gives 5 * 10 + 9 = 59. Digits above 9 are not refused: 0x1F gives 10 + 15 = 25.
int Bcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0F); }

// Copies the bit pattern instead of converting the number, so 0x3F800000 becomes 1.0. The result
// may be NaN or infinite, which FloatText filters out.
float FloatOf(uint32_t bits) {
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A float in the pattern, or nothing when it is no finite number (the
// conversion that ends a group).
std::optional<std::string> FloatText(const char* pattern, double value, char point) {
  if (!std::isfinite(value)) return std::nullopt;
  std::string text = foundation::FormatFloatPattern(pattern, value);
  for (char& c : text)
    if (c == '.') c = point;
  return text;
}

// Pads with zeros to at least `digits`: 0x1A with 4 digits gives "001A". The buffer has room for
// the full 8 digits of a 32-bit value.
std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// The index here is the row number that the row functions below emit, with the header at 0.
// Inserting or reordering an entry means changing those numbers and the cases in the logger
// functions too.
const AkronRowName kAkronRowNames[kAkronRows] = {
    {"Функция", "Параметр"},
    {"USER 101", "Тип прибора"},
    {"USER 101", "Версия ПО"},
    {"USER 101", "Заводской номер"},
    {"USER 102", "Скорость V, м/cек"},
    {"USER 102", "Расход Q, м3/ч"},
    {"USER 102", "Объём U, м3"},
    {"USER 102", "Множитель объёма Pu"},
    {"USER 102", "Время работы, мин"},
    {"USER 102", "Код неисправности"},
    {"USER 103", "H max, м"},
    {"USER 103", "Q max, м3/ч"},
    {"USER 103", "Pu"},
    {"F3.REG_4_5", "Амплитуда, мВ"},
    {"F3.REG_6_7", "Неотмасштабированный положительный объём"},
    {"F3.REG_8_9", "Неотмасштабированный отрицательный объём"},
    {"F3.REG_A_B", "Время наработки (интегрирования расхода), мин"},
    {"F3.REG_C", "Служебные байты"},
    {"F3.REG_D_E", "Неотмасштабированное итоговое"},
    {"F3.REG_F_LO", "Ku – масштаб. множитель объёма"},
    {"F3.REG_F_HI", "Код ошибки"},
    {"F3.REG_10_11", "Время (час:мин:сек)"},
    {"F3.REG_11", "День недели"},
    {"F3.REG_12_13", "Дата/месяц/год"},
    {"F3.REG_13", "Индекс амплитуды"},
};

// Works out the answer length from the request alone: the function is its second byte and, for the
// archive, the record count is its fifth. An archive request for 3 records gives 8 * 3 + 5 = 29. A
// request too short to hold these bytes gives 0.
size_t AkronRecordAnswerLength(std::span<const uint8_t> request) {
  wire::ByteReader r(request);
  r.Skip(1);
  const uint8_t function = r.U8();
  if (!r.ok()) return 0;
  if (function == kAkronArchive) {
    r.Skip(2);
    const uint8_t count = r.U8();
    return r.ok() ? AkronAnswerLength(function, count) : 0;
  }
  return AkronAnswerLength(function);
}

bool AkronRecordCrcOk(std::span<const uint8_t> answer) { return AkronCrcOk(answer); }

}  // namespace

const devkit::ProtocolRecord kAkronProtocol = {"Акрон-01", AkronRecordAnswerLength, kAkronErrorLength,
                                               AkronRecordCrcOk};

std::vector<uint8_t> AkronRequest(uint8_t slave, uint8_t function) { return WithCrc({slave, function}); }

// Asks for 0x14 = 20 registers starting at 0, both numbers high byte first, unlike the record
// number in the archive request.
std::vector<uint8_t> AkronRegisterRequest(uint8_t slave) {
  return WithCrc({slave, kAkronRegisters, 0x00, 0x00, 0x00, 0x14});
}

// Record 300 (0x012C) is sent as 0x2C, 0x01.
std::vector<uint8_t> AkronArchiveRequest(uint8_t slave, uint16_t record, uint8_t count) {
  return WithCrc({slave, kAkronArchive, static_cast<uint8_t>(record & 0xFF), static_cast<uint8_t>(record >> 8), count});
}

// Each length is three leading bytes, the data and two CRC bytes. For the registers that is 3 + 20
// * 2 + 2 = 45, for the current values 3 + 18 + 2 = 23. The count matters only for the archive, at
// 8 bytes a record.
size_t AkronAnswerLength(uint8_t function, size_t count) {
  switch (function) {
    case kAkronIdentity: return 11;
    case kAkronCurrent: return 23;
    case kAkronLimits: return 14;
    case kAkronRegisters: return 45;
    case kAkronArchive: return 8 * count + 5;
    default: return 0;
  }
}

uint16_t AkronCarriedCrc(std::span<const uint8_t> answer) {
  if (answer.size() < 2) return 0;
  wire::ByteReader r(answer.subspan(answer.size() - 2));
  return r.U16Le();
}

bool AkronCrcOk(std::span<const uint8_t> answer) {
  // Two bytes would be a CRC with nothing before it, so at least one covered byte is required.
  if (answer.size() < 3) return false;
  return ModbusCrc16(answer.data(), answer.size() - 2) == AkronCarriedCrc(answer);
}

std::optional<uint8_t> AkronErrorCode(std::span<const uint8_t> answer, uint8_t slave, uint8_t function) {
  // A garbled error answer names no error of the meter.
  if (answer.size() != kAkronErrorLength || !AkronCrcOk(answer)) return std::nullopt;
  wire::ByteReader r(answer);
  const uint8_t from = r.U8();
  const uint8_t echoed = r.U8();
  const uint8_t code = r.U8();
  // An error answer echoes the function with 0x80 added: 101 (0x65) comes back as 0xE5, and 3 as
  // 0x83. The cast keeps the sum within a byte for comparison.
  if (!r.ok() || from != slave || echoed != static_cast<uint8_t>(function + 0x80)) return std::nullopt;
  return code;
}

// Does not check the length beyond the first two bytes, so the caller must have received the full
// answer. The slave is compared before the CRC, so a corrupted slave byte is reported as a wrong
// slave.
std::string AkronWindowCheck(std::span<const uint8_t> answer, uint8_t slave, uint8_t function) {
  wire::ByteReader r(answer);
  const uint8_t from = r.U8();
  const uint8_t echoed = r.U8();
  if (!r.ok()) return "Нет ответа от счётчика ...";
  const std::string slave_error = "Ошибка в ответе: Slave=" + std::to_string(from);
  const std::string function_error =
      "Ошибка номера функции: " + std::to_string(echoed) + " вместо " + std::to_string(function);
  if (from != slave) return slave_error;
  if (function == kAkronRegisters) {
    if (echoed != function) return function_error;
    if (!AkronCrcOk(answer)) return "Ошибка CRC";
    return {};
  }
  if (!AkronCrcOk(answer)) return "Ошибка CRC";
  if (echoed != function) return function_error;
  return {};
}

std::string AkronLoggerCheck(std::span<const uint8_t> answer, uint8_t slave, uint8_t function, size_t expected) {
  const size_t count = answer.size();
  if (count == 0) return "Нет ответа от прибора...";
  wire::ByteReader r(answer);
  const uint8_t from = r.U8();
  if (from != slave) return "Ошибка в ответе: Slave=" + std::to_string(from);
  // Tested before the length, because a 5-byte error answer would otherwise be reported as too
  // short. Every path in this branch returns a text, so an answer of this size never counts as
  // good, whatever `expected` is.
  if (count == kAkronErrorLength) {
    if (!AkronCrcOk(answer)) return "Ошибка CRC: " + Hex(AkronCarriedCrc(answer), 4);
    const uint8_t echoed = r.U8();
    const uint8_t code = r.U8();
    if (echoed & 0x80) return "Exclusive Error " + std::to_string(code);
    return "Ошибка в ответе";
  }
  if (count < expected)
    return "Получено мало байтов: " + std::to_string(count) + " вместо: " + std::to_string(expected);
  if (count != expected) return "Принято байтов " + std::to_string(count) + " вместо " + std::to_string(expected);
  if (!AkronCrcOk(answer)) return "Ошибка CRC: " + Hex(AkronCarriedCrc(answer), 4);
  const uint8_t echoed = r.U8();
  if (echoed != function)
    return "Ошибка номера функции: " + std::to_string(echoed) + " вместо " + std::to_string(function);
  return {};
}

// A row outside the table gets the header entry, so the index never leaves the array.
const AkronRowName& AkronRow(int row) {
  return kAkronRowNames[row >= 0 && row < kAkronRows ? row : 0];
}

// The version byte holds two numbers, one in each half: 0x12 becomes "1.2". The serial number is
// shown as signed, so FF FF FF FF gives -1. A short answer gives no rows at all.
AkronRowTexts AkronIdentityRows(std::span<const uint8_t> answer) {
  wire::ByteReader r(answer);
  r.Skip(3);
  const uint8_t type = r.U8();
  const uint8_t version = r.U8();
  const int32_t serial = static_cast<int32_t>(r.U32Le());
  if (!r.ok()) return {};
  return {{1, std::to_string(type)},
          {2, std::to_string(version >> 4) + "." + std::to_string(version & 0x0F)},
          {3, std::to_string(serial)}};
}

AkronRowTexts AkronCurrentRows(std::span<const uint8_t> answer, char point) {
  wire::ByteReader r(answer);
  r.Skip(3);
  const float velocity = FloatOf(r.U32Le());
  const float flow = FloatOf(r.U32Le());
  // These four bytes lie between the flow and the unit byte and are not used here; the volume text
  // comes from AkronScaledValue, which is given the whole answer.
  r.Skip(4);
  const uint8_t unit = r.U8();
  const int32_t minutes = static_cast<int32_t>(r.U32Le());
  const uint8_t fault = r.U8();
  if (!r.ok()) return {};
  AkronRowTexts rows;
  const auto v = FloatText("0.000", velocity, point);
  // A value that is not finite ends the group, including the integers behind it: with a bad flow
  // only row 4 is returned, and the minutes and fault code are missing too.
  if (!v) return rows;
  rows.emplace_back(4, *v);
  const auto q = FloatText("0.000", flow, point);
  if (!q) return rows;
  rows.emplace_back(5, *q);
  const auto u = FloatText("0.000", AkronScaledValue(answer.data(), answer.size()), point);
  if (!u) return rows;
  rows.emplace_back(6, *u);
  rows.emplace_back(7, std::to_string(unit));
  rows.emplace_back(8, std::to_string(minutes));
  rows.emplace_back(9, std::to_string(fault));
  return rows;
}

// Follows the same rule as the current values: a bad H max gives no rows, and a bad Q max leaves
// only row 10.
AkronRowTexts AkronLimitsRows(std::span<const uint8_t> answer, char point) {
  wire::ByteReader r(answer);
  r.Skip(3);
  const float h = FloatOf(r.U32Le());
  const float q = FloatOf(r.U32Le());
  const uint8_t pu = r.U8();
  if (!r.ok()) return {};
  AkronRowTexts rows;
  const auto ht = FloatText("0.000", h, point);
  if (!ht) return rows;
  rows.emplace_back(10, *ht);
  const auto qt = FloatText("0.000", q, point);
  if (!qt) return rows;
  rows.emplace_back(11, *qt);
  rows.emplace_back(12, std::to_string(pu));
  return rows;
}

// The data is copied so that register n starts at d[2 * n]: the amplitude in registers 4 and 5 is
// at offset 8, the operating time in A and B at 20. Registers 0 to 3 are not shown.
AkronRowTexts AkronRegisterRows(std::span<const uint8_t> answer, char point) {
  wire::ByteReader r(answer);
  r.Skip(3);
  uint8_t d[40] = {};
  if (!r.Read(d)) return {};
  // Low byte first: 78 56 34 12 reads as 0x12345678. Each byte is widened before its shift, since
  // a byte promoted to int could overflow when shifted by 24.
  const auto u32 = [&d](int at) {
    return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
           static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
  };
  AkronRowTexts rows;
  const auto amplitude = FloatText("0.000", FloatOf(u32(8)), point);
  if (!amplitude) return rows;
  rows.emplace_back(13, *amplitude);
  rows.emplace_back(14, "0x" + Hex(u32(12), 8));
  rows.emplace_back(15, "0x" + Hex(u32(16), 8));
  rows.emplace_back(16, std::to_string(u32(20)));
  rows.emplace_back(17, "0x" + Hex(static_cast<uint32_t>(d[24]) | static_cast<uint32_t>(d[25]) << 8, 4));
  rows.emplace_back(18, std::to_string(static_cast<int32_t>(u32(26))));
  rows.emplace_back(19, std::to_string(d[30]));
  rows.emplace_back(20, std::to_string(d[31]));
  char text[48];
  // The bytes are stored as seconds, minutes, hours and printed in reverse: 0x30, 0x15, 0x08 gives
  // "08:15:30".
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", Bcd(d[34]), Bcd(d[33]), Bcd(d[32]));
  rows.emplace_back(21, text);
  rows.emplace_back(22, std::to_string(d[35]));
  // Day, month and year are already in print order. The year is a two-digit BCD number counted
  // from 2000, so 0x05, 0x11, 0x24 gives "05:11:2024". The buffer can be reused because the row
  // above holds its own copy of the text.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", Bcd(d[36]), Bcd(d[37]), Bcd(d[38]) + 2000);
  rows.emplace_back(23, text);
  rows.emplace_back(24, std::to_string(d[39]));
  return rows;
}

// Only fields whose row is present are written. If the group stopped early, the others keep what
// `values` held before, so a caller that reuses the structure can see older texts beside new ones.
void AkronLoggerCurrent(std::span<const uint8_t> answer, AkronLoggerValues& values, char point) {
  for (const auto& [row, text] : AkronCurrentRows(answer, point)) {
    switch (row) {
      case 4: values.velocity = text + " м/c"; break;
      case 5: values.flow = text + " м3/ч"; break;
      case 6: values.volume = text + " м3"; break;
      case 7: values.multiplier = text; break;
      case 8: values.minutes = text; break;
      case 9: values.fault = text; break;
      default: break;
    }
  }
}

// Identity rows come all together or not at all, so these three fields are either all replaced or
// all left as they were.
void AkronLoggerIdentity(std::span<const uint8_t> answer, AkronLoggerValues& values) {
  for (const auto& [row, text] : AkronIdentityRows(answer)) {
    if (row == 1) values.type = text;
    if (row == 2) values.version = text;
    if (row == 3) values.serial = text;
  }
}

// Lines are numbered from `first`: with 100 and two records they start "100. " and "101. ".
// Reading stops at the first record the answer cannot fill, so fewer than `count` lines may come
// back.
std::vector<std::string> AkronArchiveLines(std::span<const uint8_t> answer, uint32_t first, size_t count) {
  std::vector<std::string> lines;
  wire::ByteReader r(answer);
  r.Skip(3);
  for (size_t i = 0; i < count; ++i) {
    const std::span<const uint8_t> record = r.Take(kAkronDayRecordSize);
    if (!r.ok()) break;
    lines.push_back(std::to_string(first + i) + ". " + FormatAkronDayRecord(record.data(), record.size()));
  }
  return lines;
}

int LoadAkronSpeedItem(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck* check) {
  return static_cast<int>(foundation::ReadStoredNumber(ini, section, "Baud", 3, 0, 3, check));
}

}  // namespace logger
