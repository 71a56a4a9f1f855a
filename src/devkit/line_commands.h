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

}  // namespace devkit::line_command
