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
// The longest fade of a FADER step, seconds: the controller takes the fade
// time in milliseconds in one 16-bit register.
inline constexpr double kDmxLongestFade = 65.535;

// The time of day in days (the fraction of a day), or nullopt and the
// refusal of the first part out of its range.
std::optional<double> ReadDmxTypedTime(const std::string& text, std::string* refusal);
// The decimals a range message shows for the longest pause: none for whole
// seconds, milliseconds for a FADER's 65,535.
inline int DmxPauseDecimals(double longest) { return longest == static_cast<double>(static_cast<int64_t>(longest)) ? 0 : 3; }
// The pause in seconds, 0..`longest`.
std::optional<double> ReadDmxTypedPause(const std::string& text, std::string* refusal,
                                        double longest = kDmxLongestPause);
// The zero-based frame index of a GOTO step from the frame number typed
// (1-based; 0 or less is frame 1).
std::optional<int32_t> ReadDmxTypedTarget(const std::string& text, std::string* refusal);

}  // namespace lighting
