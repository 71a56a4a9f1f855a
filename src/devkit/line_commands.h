#pragma once
// The command numbers of the blocks on a controller's line (the command
// byte of a line exchange). Every line-block unit names its command here;
// none keeps a number of its own.

#include <cstdint>

namespace devkit::line_command {

// Identity.
inline constexpr uint8_t kReadId = 255;       // a1 = type identifier (also the "does it answer" ask)
inline constexpr uint8_t kReadVersion = 248;  // a1, a2 = version, low byte first
inline constexpr uint8_t kPing = 2;           // the second "does it answer" ask of the search
inline constexpr uint8_t kSetAddress = 254;   // data = the new address

// Memory of the block.
inline constexpr uint8_t kSelectByte = 100;   // data = the memory address
inline constexpr uint8_t kWriteByte = 101;    // data = the byte for the selected address
inline constexpr uint8_t kClearCounters[] = {30, 31, 32, 33};
inline constexpr uint8_t kClearChannel = 34;

// Images (firmware and sound) written byte by byte.
inline constexpr uint8_t kStartSound = 128;
inline constexpr uint8_t kStartFirmware = 129;
inline constexpr uint8_t kWriteEven = 130;
inline constexpr uint8_t kWriteOdd = 131;
inline constexpr uint8_t kVerifyEven = 132;
inline constexpr uint8_t kVerifyOdd = 133;
// Ends an image or a settings write: the block restarts.
inline constexpr uint8_t kRestart = 247;

// The lift dispatch block: its communication controller answers these
// itself and relays a byte channel to the lift controller behind it.
namespace lift {
inline constexpr uint8_t kPowerRestart = 3;     // data 32, then 0: the lift controller's power off and on
inline constexpr uint8_t kQuery = 4;            // data = the query code; a1 = the value, a2 bit 0 = valid
inline constexpr uint8_t kLineVoltage = 7;      // a1 = one raw sample
inline constexpr uint8_t kSpeedSample = 10;     // a1 = value, a2 = flags
inline constexpr uint8_t kSafetySample = 11;    // a1 = inverted value, a2 = flags
inline constexpr uint8_t kOpenChannel = 19;
inline constexpr uint8_t kChannelEven = 20;     // 20 and 21 alternate; a1 = the output byte, a2 bit 0 = valid
inline constexpr uint8_t kChannelOdd = 21;
inline constexpr uint8_t kWordAddressHigh = 120;  // reads a program word: a1 low, a2 high
inline constexpr uint8_t kWordAddressLow = 121;
inline constexpr uint8_t kWordValueHigh = 122;    // writes the selected program word
inline constexpr uint8_t kWordValueLow = 123;
inline constexpr uint8_t kReadThreshold = 244;  // a2 = the line receiver's threshold index
inline constexpr uint8_t kWriteThreshold = 245; // data = the threshold index
}  // namespace lift

}  // namespace devkit::line_command
