/*
 * Cuts typed or stored text into words, prefixes, hexadecimal numbers and bytes, and writes bytes
 * and IPv4 addresses back as text. The functions share no state, so calls can come in any order.
 * Those that compare or drop characters step through the text with `utf8::CharAt`, so a multi-byte
 * letter is handled whole. Most of the hexadecimal readers test with `IsHexDigit` before they
 * convert, because `HexCharToNibble` gives 0 for a non-digit as well as for '0'. `ReadHexField`
 * takes its blank trimming from typed_number.h, whose own parser uses the digit helpers here.
 */
#include "foundation/text_hex.h"

#include <QChar>

#include <algorithm>
#include <cstdio>

#include "foundation/typed_number.h"
#include "foundation/utf8_chars.h"

void StripBlanksOutsideQuotes(std::string& text, char stop, std::string_view remove_set) {
  std::string out;
  out.reserve(text.size());
  bool inside_quotes = false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    // A NUL ends the text as it would a C string.
    if (c == '\0' || c == '\r' || c == '\n' || c == stop) break;
    const std::string_view ch = utf8::CharAt(text, i);
    i += ch.size();
    if (c == '"') {
      // A quote switches the state; it is kept unless the set drops it.
      inside_quotes = !inside_quotes;
      // The state has already switched, so a quote that the set drops still protects the blanks
      // after it.
      if (remove_set.empty() || !utf8::SetContains(remove_set, ch)) out.push_back(c);
      continue;
    }
    if (!inside_quotes && (c == ' ' || c == '\t')) continue;
    // Unlike the blank rule above, this one also applies inside quotes.
    if (!remove_set.empty() && utf8::SetContains(remove_set, ch)) continue;
    out.append(ch);
  }
  // The result is built apart because `ch` is a view into `text`, which must stay unchanged during
  // the loop.
  text = std::move(out);
}

int MatchPrefixNoCase(std::string_view a, std::string_view b) {
  int compared = 0;
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const std::string_view ca = utf8::CharAt(a, i);
    const std::string_view cb = utf8::CharAt(b, j);
    // Code points are upper-cased rather than bytes, so Cyrillic letters match in either case too.
    if (QChar::toUpper(utf8::CodePoint(ca)) != QChar::toUpper(utf8::CodePoint(cb))) return 0;
    i += ca.size();
    j += cb.size();
    ++compared;
  }
  // "ab" against "abc" gives 2, the same as "ab" against "ab"; a caller that needs equal lengths
  // must check them itself.
  return compared;
}

int CountLeadingBlanks(std::string_view text) {
  int n = 0;
  while (static_cast<size_t>(n) < text.size() && (text[n] == ' ' || text[n] == '\t')) ++n;
  return n;
}

std::string ExtractWord(std::string_view text, int n, std::string_view delimiters) {
  if (n < 1) return {};
  int word = 0;
  size_t i = 0;
  while (i < text.size()) {
    // Skip a run of delimiters.
    while (i < text.size()) {
      const std::string_view ch = utf8::CharAt(text, i);
      if (!utf8::SetContains(delimiters, ch)) break;
      i += ch.size();
    }
    // Trailing delimiters must not count as an empty word: with ',' as delimiter, "a,,b," has "b"
    // as word 2 and nothing as word 3.
    if (i >= text.size()) break;
    const size_t start = i;
    while (i < text.size()) {
      const std::string_view ch = utf8::CharAt(text, i);
      if (utf8::SetContains(delimiters, ch)) break;
      i += ch.size();
    }
    if (++word == n) return std::string(text.substr(start, i - start));
  }
  return {};
}

// The mask keeps the index inside the digits, so callers may pass a whole byte to get its low
// digit.
char NibbleToHexChar(unsigned value) { return "0123456789ABCDEF"[value & 0x0F]; }

uint8_t HexCharToNibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return 0;
}

uint8_t HexCharsToByte(char high, char low) {
  return static_cast<uint8_t>((HexCharToNibble(high) << 4) | HexCharToNibble(low));
}

uint8_t HexDigitValue(uint8_t c) {
  const char digit = static_cast<char>(c);
  return IsHexDigit(digit) ? HexCharToNibble(digit) : c;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::optional<uint32_t> ReadHexField(std::string_view text, size_t max_digits) {
  std::string_view digits = foundation::TrimField(text);
  // Needs a character after the prefix: a bare "0x" keeps its 'x' and is refused by the digit
  // loop.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
  // At most 8 digits of 4 bits fit the 32-bit value, so the shifts below lose nothing. The prefix
  // is already gone and does not count.
  if (digits.empty() || digits.size() > std::min<size_t>(max_digits, 8)) return std::nullopt;
  uint32_t value = 0;
  for (const char c : digits) {
    if (!IsHexDigit(c)) return std::nullopt;
    value = value << 4 | HexCharToNibble(c);
  }
  return value;
}

std::string HexFieldRefusal(std::string_view text, size_t max_digits) {
  // Uses the same cap of 8 as `ReadHexField`, so the message states the limit that was applied;
  // change both together.
  return "Значение «" + std::string(foundation::TrimField(text)) + "» не принято: введите от 1 до " +
         std::to_string(std::min<size_t>(max_digits, 8)) + " шестнадцатеричных цифр (0..9, A..F)";
}

std::string BytesToHex(const uint8_t* bytes, size_t count) {
  std::string out;
  if (bytes == nullptr) return out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    out.push_back(NibbleToHexChar(bytes[i] >> 4));
    out.push_back(NibbleToHexChar(bytes[i]));
  }
  return out;
}

int HexToBytes(std::string_view text, uint8_t* buffer, size_t count) {
  // Dividing the length instead of doubling `count` avoids overflow for a huge count. Skipped
  // blanks use up length too, so the loop still checks what is left.
  if (buffer == nullptr || count == 0 || text.size() / 2 < count) return 0;
  size_t stored = 0;
  size_t i = 0;
  while (stored < count) {
    if (i < text.size() && text[i] == ' ') {
      ++i;
      continue;
    }
    // `i` never passes the end of the text, so this unsigned subtraction cannot wrap.
    if (text.size() - i < 2) return 0;
    if (!IsHexDigit(text[i]) || !IsHexDigit(text[i + 1])) return 0;
    buffer[stored++] = HexCharsToByte(text[i], text[i + 1]);
    i += 2;
  }
  return 1;
}

std::string IpAddressToText(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address & 0xFFu, (address >> 8) & 0xFFu,
                (address >> 16) & 0xFFu, (address >> 24) & 0xFFu);
  return text;
}

std::optional<std::vector<uint8_t>> HexTextToBytes(const std::string& text, size_t max) {
  const auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<uint8_t> bytes;
  int digits = 0;
  int value = 0;
  for (char c : text) {
    const int v = digit(c);
    if (v < 0) {
      // Closes a byte that has one digit. After a full pair `digits` is 0, so separators in a row
      // add nothing.
      if (digits > 0) bytes.push_back(static_cast<uint8_t>(value));
      digits = 0;
      value = 0;
    } else {
      value = value * 16 + v;
      if (++digits == 2) {
        bytes.push_back(static_cast<uint8_t>(value));
        digits = 0;
        value = 0;
      }
    }
    // Checking at each character stops an overlong text early; the digit still pending after the
    // loop needs the second check.
    if (bytes.size() > max) return std::nullopt;
  }
  if (digits > 0) bytes.push_back(static_cast<uint8_t>(value));
  if (bytes.size() > max) return std::nullopt;
  return bytes;
}

std::optional<std::vector<uint8_t>> CommaHexTextToBytes(std::string_view text, size_t max) {
  std::vector<uint8_t> bytes;
  uint8_t byte = 0;
  bool digit_seen = false;
  for (const char c : text) {
    if (c == ',') {
      if (bytes.size() == max) return std::nullopt;
      bytes.push_back(byte);
      byte = 0;
      digit_seen = false;
    } else if (IsHexDigit(c)) {
      // The cast drops the bits above the low 8: "333" goes 03, 33, then 333 cut to 33.
      byte = static_cast<uint8_t>(byte << 4 | HexCharToNibble(c));
      digit_seen = true;
    }
  }
  // "1," ends with no digit pending and gives only 01, while an empty text gives an empty list,
  // not a refusal.
  if (digit_seen) {
    if (bytes.size() == max) return std::nullopt;
    bytes.push_back(byte);
  }
  return bytes;
}

std::string CommaHexPacketRefusal() { return "Пакет: " + foundation::ListLimitMessage(kCommaHexPacketBytes, "байтов"); }
