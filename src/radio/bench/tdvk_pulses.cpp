/*
 * Turns typed meter values into a pulse count and restores the remembered fields of the
 * counter-write dialog. The fields stay text as typed, and TdvkPulses does the numeric check and
 * the division.
 */
#include "radio/bench/tdvk_pulses.h"

#include <cmath>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"

namespace radio {

std::optional<int32_t> TdvkPulses(const std::string& weight_text, const std::string& reading_text) {
  // Each field holds one number alone ("1,5" or "1.5"); "1,5x" is no weight.
  const std::optional<double> weight = foundation::ReadFieldDecimal(weight_text, -kTdvkFieldLimit, kTdvkFieldLimit);
  const std::optional<double> reading = foundation::ReadFieldDecimal(reading_text, -kTdvkFieldLimit, kTdvkFieldLimit);
  if (!weight || !reading || *weight == 0) return std::nullopt;
  // Truncation drops the unfinished pulse: reading 10 with weight 1.5 is 6.67 and gives 6.
  const double pulses = std::trunc(*reading / *weight);
  // A count beyond 32 bits would be written wrapped.
  if (!(pulses >= INT32_MIN && pulses <= INT32_MAX)) return std::nullopt;
  return static_cast<int32_t>(pulses);
}

CounterWriteFields LoadCounterWriteFields(const TFastIniFile& ini, foundation::SavedFileCheck* check) {
  const char* s = kCounterWriteSection;
  CounterWriteFields fields;
  // A typed number of the block's identifier, or an empty field.
  const auto id_part = [&](const char* key, const std::string& fallback, int64_t max) {
    if (!ini.ValueExists(s, key)) return fallback;
    const std::string text = ini.ReadString(s, key, "");
    if (text.empty() || foundation::ReadFieldInteger(text, 0, max)) return text;
    if (check) check->RefuseIni(s, key);
    return std::string();
  };
  fields.year = id_part("Year", fields.year, 255);
  fields.number = id_part("Num", fields.number, 65535);
  fields.channel = static_cast<int>(foundation::ReadStoredNumber(ini, s, "Chan", 0, 0, 3, check));
  // These two are taken unchecked; TdvkPulses refuses text that is not a number.
  fields.weight = ini.ReadString(s, "Ves", fields.weight);
  fields.reading = ini.ReadString(s, "Units", fields.reading);
  return fields;
}

}  // namespace radio
