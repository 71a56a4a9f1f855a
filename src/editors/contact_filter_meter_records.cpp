/*
 * Decodes water meter records through a bounds-checked byte reader. Both record kinds store a
 * 32-bit value followed by its unit code, so one helper scales either once the reader stands on
 * the value. The day formatter adds the BCD date.
 */
#include "editors/contact_filter_meter_records.h"

#include <cmath>
#include <cstdio>

#include "foundation/byte_reader.h"

namespace {

// Two BCD digits as tens * 10 + units.
int FromBcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0F); }

// A 32-bit value and the unit code after it, scaled.
double ScaledAt(wire::ByteReader& reader) {
  const uint32_t value = reader.U32Le();
  const uint8_t unit = reader.U8();
  // The reader is checked only after both reads, so a record cut anywhere before the unit code
  // gives 0.
  return reader.ok() ? value * editors::AkronUnitFactor(unit) : 0.0;
}

}  // namespace

double editors::AkronUnitFactor(uint8_t unit_code) {
  switch (unit_code) {
    case 0: return 0.001;
    case 1: return 0.01;
    case 2: return 0.1;
    case 4: return 10.0;
    case 5: return 100.0;
    default: return 1.0;
  }
}

double AkronScaledValue(const uint8_t* record, size_t size) {
  wire::ByteReader reader(record, size);
  reader.Skip(11);
  return ScaledAt(reader);
}

double editors::AkronDayValue(const uint8_t* record, size_t size) {
  wire::ByteReader reader(record, size);
  return ScaledAt(reader);
}

std::string FormatAkronDayRecord(const uint8_t* record, size_t size) {
  wire::ByteReader reader(record, size);
  reader.Skip(5);
  const uint8_t day = reader.U8();
  const uint8_t month = reader.U8();
  const uint8_t year = reader.U8();
  // A record too short for its date takes the same way out as an empty day.
  if (!reader.ok() || day == 0xFF) return "нет";
  // The value with a point and three decimals whatever the locale says.
  const long long thousandths = std::llround(editors::AkronDayValue(record, size) * 1000.0);
  char text[64];
  // Integer parts keep the point fixed: 1234 with unit code 1 is 12.34, hence 12340 thousandths,
  // printed as 12.340.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %lld.%03lld", FromBcd(day), FromBcd(month), 2000 + FromBcd(year),
                thousandths / 1000, thousandths % 1000);
  return text;
}
