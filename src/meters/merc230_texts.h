#pragma once
// The text forms of the Mercury 230 window: the address text the callers
// pass ("<address>[,<password>]"), the level-2 password's text forms (also
// used by the radio counter windows), and the value formats of the meter's
// answers.

#include <cstdint>
#include <string>

// The level-2 password used when the address text carries none.
inline constexpr uint8_t kMerc230DefaultPassword[6] = {0x05, 0x09, 0x03, 0x07, 0x01, 0x04};

// Reads the password text into the six bytes: upper-cased first (Cyrillic
// letters of the 1251 code page included); "X" begins a hexadecimal byte,
// any other character is one byte of its code; never more than six bytes
// are stored, and bytes after the last one read keep what they held.
// Always true. `text` is UTF-8 (the program's texts); its characters are
// taken in the 1251 code page the meter's password uses.
bool ParseMerc230Password(const std::string& text, uint8_t* password);
// "x05 x09 x03 x07 x01 x04": six "x" and two upper-case digits, joined by
// blanks.
std::string Merc230PasswordToText(const uint8_t* password);

namespace meters {

// The address text of the Mercury 230 window: the leading decimal number
// modulo 256 (an empty or non-numeric text gives 0) and, after the first
// ",", the password read over the default one.
struct SMerc230Address {
  uint8_t address = 0;
  uint8_t password[6] = {};
};
SMerc230Address ParseMerc230AddressText(const std::string& text);

// value / scale, ",", value mod scale with as many digits as scale has
// zeros (scale 100 or 1000): 22905 / 100 -> "229,05".
std::string FixedPointText(int64_t value, int scale);
// The signed 32-bit value of an energy field b0 b1 b2 b3: b1 b0 b3 b2 from
// the most significant byte, in watt-hours.
int32_t EnergyValue(const uint8_t* bytes);
// "НЕТ" for the value 0x3FFFFFFF of the field (top two bits of b1 cleared),
// else its fixed-point text with scale 100 followed by " ?".
std::string LimitText(const uint8_t* bytes);
// A three-byte value of the auxiliary-parameter request: byte1 * 65536 +
// byte3 * 256 + byte2; `masked` clears the direction bits of byte 1.
uint32_t AuxValue(const uint8_t* answer, bool masked);

}  // namespace meters
