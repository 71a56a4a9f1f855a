#pragma once
// Floats printed by a picture pattern of the kind the chart labels use:
// "0.#", "0.00#", "###,##0.###". Zeros after the point are decimals always
// shown, "#" after the point decimals shown when not zero; a "," in the
// integer part groups thousands with a blank. The point is the separator.
// The last decimal shown is rounded half away from zero on the number as
// it reads in decimal (2.5 shows "3", 0.125 with "0.00" "0.13").

#include <string>

namespace foundation {

std::string FormatFloatPattern(const std::string& pattern, double value);

// The value with exactly `decimals` decimals (none and no point for 0) and
// a point, rounded as FormatFloatPattern rounds: the pattern "0.00" for 2.
// The shown numbers' counterpart of printf's "%.*f", which rounds exact
// halves to even.
std::string FormatFixedPoint(double value, int decimals);

}  // namespace foundation
