/*
 * Reads numbers typed into fields and words the messages for refused input. `ParseTypedNumber` is
 * the core for whole numbers: it picks the base from the prefix, gathers digits through
 * `Accumulate` and then applies the overflow rule. `ParseNumberText` calls it with lenient rules
 * and takes what it gets, while `ReadFieldInteger` trims the text first and insists that the
 * number fills it. `ReadFieldDecimal` scans for itself, since the core knows no fractions. The
 * last two functions reach the shared `ParamsIni` object, which may be null.
 */
#include "foundation/typed_number.h"

#include <cmath>
#include <cstdio>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/text_hex.h"
#include "foundation/utf8_chars.h"

namespace foundation {

namespace {

int DigitValue(char c, int base) {
  // -1 marks a non-digit, which `HexCharToNibble` alone would report as 0. The base test then
  // refuses digits too large for it, such as 'A' (10) in decimal.
  const int v = IsHexDigit(c) ? HexCharToNibble(c) : -1;
  return v < base ? v : -1;
}

// Accumulates a digit: modulo 2^bits under the wrap rule, else exactly
// while it fits (`huge` set once it does not).
void Accumulate(uint64_t* value, bool* huge, int base, int digit, const NumberRules& rules) {
  if (rules.overflow == Overflow::Wrap) {
    // Shifting a 64-bit one by 64 is undefined, so full width gets its own mask. Masking after
    // each digit leaves the same low bits as masking once at the end.
    const uint64_t mask = rules.bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << rules.bits) - 1;
    *value = (*value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit)) & mask;
    return;
  }
  if (*huge) return;
  constexpr uint64_t kTop = uint64_t{1} << 62;
  *value = *value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  if (*value >= kTop) *huge = true;
}

}  // namespace

TypedNumber ParseTypedNumber(std::string_view full_text, const NumberRules& rules) {
  // The limit counts bytes, and `whole` is judged on the shortened text, not on what was cut off.
  const std::string_view text = full_text.substr(0, rules.max_chars);
  TypedNumber out;
  uint64_t value = 0;
  bool huge = false;
  bool negative = false;
  size_t i = 0;
  int base = 10;
  if (rules.prefixes && !text.empty()) {
    // A prefix counts only at the very first character: with prefixes on, " 0x1F" is read as
    // decimal and stops at the 'x' with value 0.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      base = 16;
      i = 2;
    } else if (text[0] == 'x' || text[0] == 'X' || text[0] == 'h' || text[0] == 'H') {
      base = 16;
      i = 1;
    } else if (text[0] == 'b' || text[0] == 'B') {
      base = 2;
      i = 1;
    }
  }
  out.hex = base == 16;
  // Blanks and a sign are taken only in decimal. After a hexadecimal prefix a '-' is an ordinary
  // non-digit: "h-1" under lenient rules reads as 01.
  if (base == 10) {
    while (i < text.size() && rules.blanks.find(text[i]) != std::string_view::npos) ++i;
    if (rules.sign && i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  }
  for (; i < text.size(); ++i) {
    int digit = DigitValue(text[i], base);
    if (digit < 0) {
      if (!rules.lenient_digits || base == 10) break;
      if (base == 2 && text[i] == ' ') continue;
      // Lenient reading goes on past a wrong character: "0x1G" gives 0x10, and "b102" gives binary
      // 101, which is 5.
      digit = base == 2 ? 1 : 0;
    }
    out.digits = true;
    Accumulate(&value, &huge, base, digit, rules);
  }
  size_t rest = i;
  while (rest < text.size() && rules.blanks.find(text[rest]) != std::string_view::npos) ++rest;
  // Requiring a digit keeps an empty text, a lone sign or a bare prefix from counting as a whole
  // number.
  out.whole = out.digits && rest == text.size();
  if (rules.overflow == Overflow::Wrap) {
    const uint64_t mask = rules.bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << rules.bits) - 1;
    // Negation is done unsigned and then masked, so "-1" with 32 bits gives 4294967295, not -1.
    out.value = static_cast<int64_t>((negative ? 0 - value : value) & mask);
    return out;
  }
  const int64_t signed_value = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  if (!huge && signed_value >= rules.min && signed_value <= rules.max) {
    out.value = signed_value;
    return out;
  }
  switch (rules.overflow) {
    case Overflow::Saturate:
      out.value = negative ? rules.min : rules.max;
      break;
    case Overflow::Fail:
      out.ok = false;
      // A refused number also gets value 0, as under the Zero rule; only `ok` tells them apart.
      [[fallthrough]];
    default:
      out.value = 0;
      break;
  }
  return out;
}

NumberRules OperatorNumberRules() {
  NumberRules rules;
  rules.prefixes = true;
  rules.lenient_digits = true;
  rules.max_chars = 31;
  return rules;
}

NumberRules AtolRules() {
  NumberRules rules;
  rules.blanks = " \t\n\v\f\r";
  rules.overflow = Overflow::Zero;
  return rules;
}

int32_t ParseNumberText(const std::string& text, bool* hex) {
  const TypedNumber number = ParseTypedNumber(text, OperatorNumberRules());
  if (hex) *hex = number.hex;
  // Brings the sign back from the unsigned 32-bit result: "-12" arrives as 4294967284 and leaves
  // as -12, and "0xFFFFFFFF" becomes -1.
  return static_cast<int32_t>(static_cast<uint32_t>(number.value));
}

namespace {

constexpr std::string_view kFieldBlanks = " \t\r\n";

}  // namespace

std::string_view TrimField(std::string_view text) {
  const size_t first = text.find_first_not_of(kFieldBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kFieldBlanks);
  // The result is a view into the caller's text and is valid only while that text lives.
  return text.substr(first, last - first + 1);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<int64_t> ReadFieldInteger(std::string_view text, int64_t min, int64_t max,
                                        bool hex_prefixes) {
  return ReadFieldInteger(text, min, max, hex_prefixes ? FieldForms::kHex : FieldForms::kDecimal);
}

std::optional<int64_t> ReadFieldInteger(std::string_view text, int64_t min, int64_t max, FieldForms forms) {
  const std::string_view field = TrimField(text);
  NumberRules rules;
  rules.blanks = "";
  rules.prefixes = forms != FieldForms::kDecimal;
  rules.overflow = Overflow::Fail;
  rules.min = min;
  rules.max = max;
  const TypedNumber number = ParseTypedNumber(field, rules);
  // Binary ("b101") only where the field takes it.
  if (forms == FieldForms::kHex && !field.empty() && (field[0] == 'b' || field[0] == 'B')) return std::nullopt;
  // Digits are read strictly here, so "12a" stops at the 'a', is not whole and is refused rather
  // than read as 12.
  if (!number.ok || !number.whole) return std::nullopt;
  return number.value;
}

std::optional<double> ReadFieldDecimal(std::string_view text, double min, double max) {
  const std::string_view field = TrimField(text);
  std::string normal;
  size_t i = 0;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) normal += field[i++];
  bool digits = false;
  bool separator = false;
  for (; i < field.size(); ++i) {
    const char c = field[i];
    if (IsDigit(c)) {
      digits = true;
      // The text is rebuilt with '.' for either separator. A second separator is refused, so
      // "1,234.5" fails while "1,234" reads as 1.234.
      normal += c;
    } else if ((c == ',' || c == '.') && !separator) {
      separator = true;
      normal += '.';
    } else {
      return std::nullopt;
    }
  }
  // One digit on either side of the separator is enough: "5," and ",5" pass, but "-" and "," do
  // not.
  if (!digits) return std::nullopt;
  char* end = nullptr;
  const double value = CStrtod(normal.c_str(), &end);
  // A very long run of digits can overflow to infinity, which is refused whatever the range.
  if (!std::isfinite(value) || value < min || value > max) return std::nullopt;
  return value;
}

std::string FieldRangeMessage(std::string_view text, double min, double max, int decimals) {
  auto format = [decimals](double v) {
    // The limits are rounded for display: 24.7 with 0 decimals is shown as 25, so fractional
    // limits need enough `decimals`.
    std::string s = CFormat("%.*f", decimals, v);
    if (decimals > 0) {
      const char separator = SystemDecimalSeparator();
      for (char& c : s)
        if (c == '.') c = separator;
    }
    return s;
  };
  return "Значение «" + std::string(TrimField(text)) + "» не принято: введите число от " + format(min) +
         " до " + format(max);
}

bool HoldsFieldRangeMessage(std::string_view text) {
  // These fragments must stay identical to those in `FieldRangeMessage`. The text of
  // `HexFieldRefusal` opens the same way but lacks the second fragment, so it is not recognised.
  const size_t opening = text.find("Значение «");
  return opening != std::string_view::npos &&
         text.find("» не принято: введите число от ", opening) != std::string_view::npos;
}

std::string ListLimitMessage(size_t limit, std::string_view items) {
  return "не более " + std::to_string(limit) + " " + std::string(items);
}

bool TextFitsField(std::string_view text, size_t limit, std::string_view field, std::string* refusal) {
  size_t chars = 0;
  // Steps over whole UTF-8 sequences, so a two-byte Cyrillic letter counts once against the limit.
  for (size_t pos = 0; pos < text.size(); pos += utf8::CharLength(text, pos)) ++chars;
  // `refusal` is left as it was when the text fits.
  if (chars <= limit) return true;
  if (refusal) *refusal = std::string(field) + ": " + ListLimitMessage(limit, "символов");
  return false;
}

std::string ReadIniDataString(const std::string& key, const std::string& default_value) {
  if (!ParamsIni) return default_value;
  return ParamsIni->ReadString("DATA", key, default_value);
}

void WriteIniDataString(const std::string& key, const std::string& value) {
  // With no `ParamsIni` object the value is dropped, and the caller is not told.
  if (ParamsIni) ParamsIni->WriteString("DATA", key, value);
}

}  // namespace foundation
