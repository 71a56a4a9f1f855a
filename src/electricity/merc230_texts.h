#pragma once
// The text forms of the Mercury 230 window: the address text the callers
// pass ("<address>[,<password>]"), the level-2 password's text forms (also
// used by the radio counter windows), and the value formats of the meter's
// answers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <optional>
#include <string>

// The level-2 password used when the address text carries none.
inline constexpr uint8_t kMerc230DefaultPassword[6] = {0x05, 0x09, 0x03, 0x07, 0x01, 0x04};

// Reads the password text into the six bytes: upper-cased first (Cyrillic
// letters of the 1251 code page included); "X" and one or two hexadecimal
// digits is one byte of that value (one blank after it parts it from the
// next), any other character one byte of its code: "x05 x09 x03 x07 x01
// x04", "x5x9x3x7x1x4", "123456", "пароль". The text must give exactly six
// bytes: a shorter or longer one, an "X" without digits or with more than
// two is refused (false, `password` unchanged), never cut to six bytes or
// filled up. `text` is UTF-8 (the program's texts); its characters are
// taken in the 1251 code page the meter's password uses.
bool ParseMerc230Password(const std::string& text, std::span<uint8_t, 6> password);
// "x05 x09 x03 x07 x01 x04": six "x" and two upper-case digits, joined by
// blanks.
std::string Merc230PasswordToText(std::span<const uint8_t, 6> password);

namespace electricity {

// The address text of the Mercury 230 window: the network address, one
// whole decimal number 0..255 (blanks around it allowed), and after the
// first "," a password of exactly six bytes (ParseMerc230Password); without
// a "," the default password. Anything else is refused: nullopt, and
// `refusal` (when given) the operator's message naming the field; an
// address is never read modulo 256 nor a password cut or filled up.
struct SMerc230Address {
  uint8_t address = 0;
  uint8_t password[6] = {};
};
std::optional<SMerc230Address> ReadMerc230AddressText(const std::string& text, std::string* refusal = nullptr);
// A refused password's message: "Значение «TEXT» не принято: введите 6
// символов или 6 байтов вида x05 (x05 x09 x03 x07 x01 x04)".
std::string Merc230PasswordRefusal(const std::string& text);

// value / scale, ",", value mod scale with as many digits as scale has
// zeros (scale 100 or 1000): 22905 / 100 -> "229,05".
std::string FixedPointText(int64_t value, int scale);
// The signed 32-bit value of an energy field b0 b1 b2 b3 (the first four
// bytes of `field`): b1 b0 b3 b2 from the most significant byte, in
// watt-hours. A field shorter than four bytes has no value: -1.
int32_t EnergyValue(std::span<const uint8_t> field);
// "НЕТ" for the value 0x3FFFFFFF of the field (top two bits of b1 cleared)
// and for a field shorter than four bytes, else its fixed-point text with
// scale 100 followed by " ?".
std::string LimitText(std::span<const uint8_t> field);
// A three-byte value of the auxiliary-parameter request's answer (address,
// byte1, byte2, byte3, CRC): byte1 * 65536 + byte3 * 256 + byte2; `masked`
// clears the direction bits of byte 1. An answer shorter than four bytes
// gives 0.
uint32_t AuxValue(std::span<const uint8_t> answer, bool masked);

// An accumulated energy in watt-hours as kilowatt-hours: "НЕТ" for -1 (no
// value), else the fixed-point text with scale 1000 (1234005 -> "1234,005").
std::string EnergyText(int32_t value);
// The season byte of the clock request: 1 (winter time) in January..April
// and November..December, 0 in May..October.
uint8_t SeasonByte(int month);
// The eight data bytes of the clock request 03 0C: seconds, minutes, hours,
// weekday (1 Monday .. 7 Sunday), day, month, year - 2000 (all but the
// weekday in BCD) and the season byte.
std::array<uint8_t, 8> ClockBytes(const std::tm& now);
// One journal record of 6 or 12 bytes (BCD time stamps: seconds, minutes,
// hours, day, month, year): "hh:mm:ss  DD/MM/YY", for 12 bytes followed by
// " - " and the second stamp. Fewer bytes than the record needs give "".
std::string JournalRecordText(std::span<const uint8_t> record, int record_size);

// The operator's new address for the address change: the text holds one
// whole decimal number. Empty when it is acceptable; otherwise the refusal
// ("must differ", "1 to 240", or the field's range for a text that is no
// number alone, never read modulo 256).
std::string NewAddressRefusal(const std::string& text, uint8_t old_address, uint8_t* new_address);
// A whole number an operator typed into a meter window's field of
// [min, max]; otherwise nullopt and `refusal` holds the message with the
// range (foundation::FieldRangeMessage).
std::optional<uint32_t> ReadMeterField(const std::string& text, uint32_t min, uint32_t max, std::string* refusal);

}  // namespace electricity
