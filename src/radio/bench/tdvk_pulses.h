#pragma once
// The pulse count a TDV-K counter channel is set to: the meter reading
// divided by the pulse weight, both typed with a point or a comma.

#include <cstdint>
#include <optional>
#include <string>

namespace radio {

// The largest weight or reading taken (either sign).
inline constexpr double kTdvkFieldLimit = 1e12;

// Reading / weight truncated toward zero; nothing when the weight is 0,
// either text is not one number alone (a comma or a point as separator) or
// the count does not fit 32 bits.
std::optional<int32_t> TdvkPulses(const std::string& weight_text, const std::string& reading_text);

}  // namespace radio
