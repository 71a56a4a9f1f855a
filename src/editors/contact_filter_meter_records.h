#pragma once
// The contact hubs' filter bits, and the value records of a water meter read
// over its own serial protocol: a current reading (value in bytes 11..14,
// unit code in byte 15) and a daily record (value in bytes 0..3, unit code
// in byte 4, day, month and year - 2000 in BCD in bytes 5..7, day 0xFF for
// no record). Values are 32-bit little-endian.

#include <cstddef>
#include <cstdint>
#include <string>

// Bits of a contact hub's filter byte.
inline constexpr uint8_t kContactFilterBit = 0x20;  // "Фильтр контактов"
inline constexpr uint8_t kSmokeFilterBit = 0x40;    // "Фильтр дыма"

// Sizes of the two records.
inline constexpr size_t kAkronCurrentRecordSize = 16;
inline constexpr size_t kAkronDayRecordSize = 8;

// The current reading of a record of `size` bytes: the value times the unit
// code's factor (0: 0.001, 1: 0.01, 2: 0.1, 4: 10, 5: 100, any other 1).
// A record shorter than kAkronCurrentRecordSize reads as 0.
double AkronScaledValue(const uint8_t* record, size_t size = kAkronCurrentRecordSize);

// "нет" when the day byte is 0xFF; otherwise "dd/mm/yyyy" and the daily
// value with three decimals. A record shorter than kAkronDayRecordSize
// gives "нет".
std::string FormatAkronDayRecord(const uint8_t* record, size_t size = kAkronDayRecordSize);

namespace editors {

// The factor of a unit code.
double AkronUnitFactor(uint8_t unit_code);
// The daily value of a daily record (0 for a short record).
double AkronDayValue(const uint8_t* record, size_t size = kAkronDayRecordSize);

}  // namespace editors
