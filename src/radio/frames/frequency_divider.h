#pragma once
// Carrier frequencies of the 433 MHz transceivers (the TDV-E receivers and
// the radio blocks) as the equipment keeps them: a 12-bit divider d, the
// frequency (d x 0.00025 + 43) x 10 MHz, that is 430 MHz + d x 2.5 kHz.
// The transceiver takes 97..3902; 1568 (433.920 MHz) is the system's
// standard frequency.

#include <cstdint>
#include <string>

namespace radio_frames {

inline constexpr uint16_t kMinDivider = 97;
inline constexpr uint16_t kMaxDivider = 3902;
inline constexpr uint16_t kStandardDivider = 1568;

// Below 97: 97; above 3902: 3902.
uint16_t ClampDivider(uint16_t divider);
double DividerToMHz(uint16_t divider);
// The frequency with three decimals and `separator`, e.g. "433.920".
std::string MHzText(double mhz, char separator);
// MHzText of the divider + " МГц".
std::string FrequencyText(uint16_t divider, char separator);

}  // namespace radio_frames
