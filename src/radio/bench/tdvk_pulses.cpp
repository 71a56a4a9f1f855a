#include "radio/bench/tdvk_pulses.h"

#include <cmath>

#include "foundation/number_text.h"

namespace radio {

std::optional<int32_t> TdvkPulses(const std::string& weight_text, const std::string& reading_text) {
  const long double weight = TextToFloat(weight_text);
  if (weight == 0 || !std::isfinite(static_cast<double>(weight))) return std::nullopt;
  const long double pulses = std::trunc(TextToFloat(reading_text) / weight);
  // A count beyond 32 bits would be written wrapped.
  if (!(pulses >= INT32_MIN && pulses <= INT32_MAX)) return std::nullopt;
  return static_cast<int32_t>(pulses);
}

}  // namespace radio
