#pragma once
// The parameter an operator types for one step of a DMX script: a time of
// day "hh:nn:ss" (or "hh:nn", "hh"), a pause in seconds (',' or '.', the
// unit "c" that the dialog shows may stay after the number) or the number of
// the frame a GOTO step continues with. Each is read whole; a part outside
// its range is refused with the range, never taken as 0 or cut short.

#include <cstdint>
#include <optional>
#include <string>

namespace lighting {

// The longest pause of a step, seconds (one day).
inline constexpr double kDmxLongestPause = 86400;

// The time of day in days (the fraction of a day), or nullopt and the
// refusal of the first part out of its range.
std::optional<double> ReadDmxTypedTime(const std::string& text, std::string* refusal);
// The pause in seconds, 0..kDmxLongestPause.
std::optional<double> ReadDmxTypedPause(const std::string& text, std::string* refusal);
// The zero-based frame index of a GOTO step from the frame number typed
// (1-based; 0 or less is frame 1).
std::optional<int32_t> ReadDmxTypedTarget(const std::string& text, std::string* refusal);

}  // namespace lighting
