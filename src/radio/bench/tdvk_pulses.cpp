#include "radio/bench/tdvk_pulses.h"

#include <cmath>

#include "foundation/typed_number.h"

namespace radio {

std::optional<int32_t> TdvkPulses(const std::string& weight_text, const std::string& reading_text) {
  // Each field holds one number alone ("1,5" or "1.5"); "1,5x" is no weight.
  const std::optional<double> weight = foundation::ReadFieldDecimal(weight_text, -kTdvkFieldLimit, kTdvkFieldLimit);
  const std::optional<double> reading = foundation::ReadFieldDecimal(reading_text, -kTdvkFieldLimit, kTdvkFieldLimit);
  if (!weight || !reading || *weight == 0) return std::nullopt;
  const double pulses = std::trunc(*reading / *weight);
  // A count beyond 32 bits would be written wrapped.
  if (!(pulses >= INT32_MIN && pulses <= INT32_MAX)) return std::nullopt;
  return static_cast<int32_t>(pulses);
}

}  // namespace radio
