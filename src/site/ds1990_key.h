#pragma once
// The record of a Dallas 1-Wire touch-memory key that the block windows keep
// in their key lists: the 8-byte ROM code as the key sends it (family code,
// serial number, CRC-8) and the operator's name for it. The text form of a
// code is 16 hexadecimal digits, byte 7 first.

#include <cstdint>
#include <string>
#include <string_view>

#pragma pack(push, 1)
struct SDs1990Key {
  static constexpr size_t kNameSize = 64;
  uint8_t code[8] = {};
  char name[kNameSize] = {};  // 1251, zero-terminated, at most 63 characters

  // The name from UTF-8, cut to 63 bytes of 1251.
  void SetName(const std::string& utf8);
};
#pragma pack(pop)
static_assert(sizeof(SDs1990Key) == 72);

// A zero record with the code parsed from the first 31 characters of the
// text (its validity is the caller's check).
SDs1990Key Ds1990KeyFromText(std::string_view text);
// Byte i from characters 14-2i and 15-2i; positions past the end of the text
// and characters that are no hexadecimal digit count as 0. True when the
// code is valid.
bool ParseDs1990Code(uint8_t code[8], std::string_view text);
// Whether a typed key code is one: exactly 16 hexadecimal digits (blanks
// around them ignored), so that no character counts as 0 and no short code
// is padded into another one; and the refusal that names what is wanted.
bool IsDs1990CodeText(std::string_view text);
std::string Ds1990CodeRefusal(std::string_view text);
bool IsValidDs1990Code(const uint8_t code[8]);
std::string Ds1990CodeToHex(const uint8_t code[8]);
// The list line in UTF-8: "<hex> - <name>", "<hex> - Ключ без имени" or
// "<hex> - нет" for an invalid code.
std::string Ds1990KeyToText(const SDs1990Key& key);
