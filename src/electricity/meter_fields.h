#pragma once
// The answer time-out an operator types into a meter window: one whole
// number of milliseconds, nothing left over, no longer than a window's
// exchange may wait. A time-out below the window's least is raised to it;
// anything else (a sign, a fraction, a leftover, a number above the longest)
// is refused with the window's range and nothing is stored.

#include <optional>
#include <string>

namespace electricity {

// The time-out in ms typed as `text`, at least `min_ms`; otherwise nullopt
// and `refusal` holds the message with the range [min_ms, longest].
std::optional<int> ReadMeterTimeout(const std::string& text, int min_ms, std::string* refusal);

}  // namespace electricity
