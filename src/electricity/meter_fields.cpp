/*
 * Turns an operator's typed time-out into milliseconds or a refusal message; `refusal` must point
 * to a string.
 */
#include "electricity/meter_fields.h"

#include <algorithm>
#include <cstdint>

#include "devkit/stored_timeout.h"
#include "foundation/typed_number.h"

std::optional<int> electricity::ReadMeterTimeout(const std::string& text, int min_ms, std::string* refusal) {
  // Read from 0, so with min_ms 200 a typed 50 becomes 200 below.
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(text, 0, devkit::kLongestAnswerTimeoutMs);
  if (!typed) {
    *refusal = foundation::FieldRangeMessage(text, min_ms, devkit::kLongestAnswerTimeoutMs);
    return std::nullopt;
  }
  return std::max(min_ms, static_cast<int>(*typed));
}
