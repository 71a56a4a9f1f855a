// Arbitrary bytes as a water meter's current reading and daily record: any
// length is read within its bounds, and a daily record's text is "нет" or a
// date and a value with three decimals.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editors/contact_filter_meter_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const double value = AkronScaledValue(data, size);
  if (size < kAkronCurrentRecordSize && value != 0.0) std::abort();
  if (value < 0.0) std::abort();
  const std::string day = FormatAkronDayRecord(data, size);
  if (day != "нет") {
    // Digits that are no BCD give wider numbers, but the shape stays.
    if (size < kAkronDayRecordSize || day.size() < 16 || day.find('/') < 2 || day.find(' ') == std::string::npos) {
      std::abort();
    }
    if (day[day.size() - 4] != '.') std::abort();
  }
  return 0;
}
