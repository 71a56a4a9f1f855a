/*
 * Turns touch-memory key codes and names into text and back. Typed text is meant to pass
 * IsDs1990CodeText, with Ds1990CodeRefusal as the answer otherwise, because the parser itself
 * accepts anything and reads gaps as 0. Parsing and formatting both put byte 7 first, so they
 * mirror each other.
 */
#include "site/ds1990_key.h"

#include <cstring>

#include "foundation/text_hex.h"
#include "foundation/touch_memory.h"
#include "platform/codepage.h"

namespace {
constexpr size_t kTextLimit = 31;
constexpr size_t kCodeDigits = 16;
}  // namespace

void SDs1990Key::SetName(const std::string& utf8) {
  const std::string cp = cp::Utf8ToCp1251(utf8);
  // Clearing the whole field removes the tail of a longer old name and leaves the last byte as the
  // terminator.
  std::memset(name, 0, sizeof name);
  std::memcpy(name, cp.data(), cp.size() < kNameSize - 1 ? cp.size() : kNameSize - 1);
}

bool IsValidDs1990Code(const uint8_t code[8]) { return IsValidKeyCode(code); }

bool ParseDs1990Code(uint8_t code[8], std::string_view text) {
  auto digit = [&](size_t position) { return position < text.size() ? HexCharToNibble(text[position]) : 0; };
  for (size_t i = 0; i < 8; ++i) {
    // Byte 0 comes from characters 14 and 15, byte 7 from 0 and 1; the text "01" alone therefore
    // sets byte 7 to 1 and the rest to 0.
    const size_t high = kCodeDigits - 2 - 2 * i;
    code[i] = static_cast<uint8_t>(digit(high) * 16 + digit(high + 1));
  }
  // The code is already overwritten when the answer is false.
  return IsValidDs1990Code(code);
}

bool IsDs1990CodeText(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // Only the form is judged here, not the code's validity. ParseDs1990Code skips no blanks, so a
  // leading one would shift its digits.
  if (text.size() != kCodeDigits) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string Ds1990CodeRefusal(std::string_view text) {
  return "Значение «" + std::string(text) + "» не принято: введите код ключа из 16 шестнадцатеричных цифр (0..9, A..F)";
}

SDs1990Key Ds1990KeyFromText(std::string_view text) {
  SDs1990Key key;
  ParseDs1990Code(key.code, text.substr(0, kTextLimit));
  return key;
}

std::string Ds1990CodeToHex(const uint8_t code[8]) {
  std::string out;
  out.reserve(kCodeDigits);
  for (int i = 7; i >= 0; --i) {
    out.push_back(NibbleToHexChar(code[i] >> 4));
    out.push_back(NibbleToHexChar(code[i]));
  }
  return out;
}

std::string Ds1990KeyToText(const SDs1990Key& key) {
  const std::string hex = Ds1990CodeToHex(key.code);
  if (!IsValidDs1990Code(key.code)) return hex + " - нет";
  // The length is bounded by the field, so a name without a terminator is not read past its end.
  const size_t length = strnlen(key.name, SDs1990Key::kNameSize);
  if (length == 0) return hex + " - Ключ без имени";
  return hex + " - " + cp::Cp1251ToUtf8(std::string_view(key.name, length));
}
