#pragma once
// The ZIB-5XX controllers' own texts and records: the 32-byte channel
// record of a ZIB-xxx controller and its list, the names of its parameter
// and data types, the text descriptions' layout, the run-time and date-time
// values of the table, the heating schemes of a ZIB-500 regulator, and the
// check and coding of a value the operator writes to a channel.
//
// Register contents are kept as bytes in the order they travel (the high
// byte of each register first) and numbers are read from there
// little-endian: the controller keeps its values so.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engineering {

// One channel record, 32 bytes in byte-image order.
struct ZIB_GK_Record {
  static constexpr size_t kSize = 32;
  std::array<uint8_t, kSize> bytes{};

  ZIB_GK_Record() = default;
  // The first 32 bytes (missing ones stay 0).
  explicit ZIB_GK_Record(std::span<const uint8_t> data);

  uint16_t addressRead() const;
  uint16_t addressWrite() const;
  // Bytes 4..26 up to the first zero (at most 22 characters), from code
  // page 1251.
  std::string name() const;
  uint8_t paramType() const { return bytes[27]; }
  uint8_t dataType() const { return bytes[28]; }
  uint16_t mask() const;
  uint8_t access() const { return bytes[31]; }
  bool readable() const { return (bytes[31] & 1) != 0; }
  bool writable() const { return (bytes[31] & 2) != 0; }
  // Parameter types 1 and 2: the input or output wired to bit n (0..15) of
  // the value, 0 when the bit is not used.
  int8_t BitMap(int n) const;
};

// The records of a controller, in the order read.
class ZIB_GK_Record_LIST {
 public:
  void Add(const ZIB_GK_Record& record) { items_.push_back(record); }
  // Null outside 0 .. count - 1.
  const ZIB_GK_Record* Get(int index) const;
  void Delete(int index);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }

 private:
  std::vector<ZIB_GK_Record> items_;
};

std::string ZIB_GK_Record_ParamTypeName(uint8_t type);
std::string ZIB_GK_Record_DataTypeName(uint8_t type);
// Registers read for a record (the mask for strings; 0 for unknown types).
uint16_t ZIB_GK_Record_RegisterCount(const ZIB_GK_Record& record);
std::string ZIB_GK_Record_AccessText(uint8_t access);
// "RW  Переменная, Слово".
std::string ZIB_GK_Record_TypeText(const ZIB_GK_Record& record);

// Text of bytes up to the first zero, at most `limit` bytes, from 1251.
std::string ZibText(std::span<const uint8_t> bytes, size_t limit);
// A description read with function 20, laid out for the table:
// A;B;C -> "A, [B];C", A;B -> "A, [B]", A;;B -> "A ;B", "A;" unchanged.
std::string FormatDescription(const std::string& text);
// Seconds as "1 дн. 1 ч 1 м 1 c" (a Latin c for the seconds).
std::string RunTimeText(uint32_t seconds);

// The date-time value of 8 bytes (day, month, year LE, seconds, minutes,
// hours, spare): the value text and the column-4 text, which is the
// difference to `now_seconds` (seconds since the epoch, local time) or
// "Ошибка в данных !!!" for a date out of range.
struct ZibDateTime {
  std::string value;
  std::string discrepancy;
  bool valid = false;
};
ZibDateTime DecodeDateTime(std::span<const uint8_t> bytes, int64_t now_seconds);
// The computer's local time as the controller keeps it (8 bytes).
std::array<uint8_t, 8> CurrentTimeRecord();
// Local time in seconds since the epoch, as DecodeDateTime compares it.
int64_t LocalNowSeconds();

// Heating schemes of a ZIB-500 regulator's circuits.
std::string SchemeName(uint16_t code);
inline bool IsHeatingScheme(uint16_t code) { return (code >= 1 && code <= 6) || code == 10; }
inline bool IsHotWaterScheme(uint16_t code) { return code == 7 || code == 8; }
inline bool IsVentilationScheme(uint16_t code) { return code == 9; }
inline bool IsSchemeInUse(uint16_t code) { return code >= 1 && code <= 10; }

// A value typed for a channel, checked and coded.
enum class ZibWriteCheck {
  kOk,
  kBadValue,     // "Введено недопустимое значение..."
  kTooLong,      // "Слишком длинная строка...\nДлина не более N..."
  kUnsupported,  // "Тип данных не поддерживается..."
};
struct ZibWritePlan {
  bool coil = false;       // function 5 (data type "Бит")
  bool on = false;
  uint16_t registers = 0;  // function 16: how many registers of `bytes`
  std::array<uint8_t, 80> bytes{};
  // The confirmation question; empty: none is asked (strings).
  std::string confirm;
  // The box text of a refusal.
  std::string message;
};
ZibWriteCheck PlanZibWrite(const ZIB_GK_Record& record, const std::string& typed, ZibWritePlan* plan);

}  // namespace engineering
