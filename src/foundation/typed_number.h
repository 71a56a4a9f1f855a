#pragma once
// The number an operator typed, read under the rules its field has: which
// blanks may stand in front, whether a sign may, whether the hexadecimal
// ("0x", "x", "h" in front) and binary ("b" in front) forms are taken, and
// what a number too big for the field becomes (it wraps, saturates, reads as
// 0 or is refused).
//
//   foundation::NumberRules rules;           // decimal, 32-bit wrap
//   rules.prefixes = true;
//   const auto n = foundation::ParseTypedNumber("0x1F", rules);  // 31, hex

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

enum class Overflow {
  Wrap,      // arithmetic modulo 2^bits (a minus sign negates modulo 2^bits)
  Saturate,  // the nearest end of [min, max]
  Zero,      // 0
  Fail,      // refused: ok false
};

struct NumberRules {
  // Characters skipped in front of a decimal number ("" for none).
  std::string_view blanks = " \t";
  bool sign = true;
  // "0x"/"x"/"h" and "b" at the very start choose hexadecimal and binary.
  bool prefixes = false;
  // With prefixes: every character after the hexadecimal prefix is a digit
  // (one that is not reads as 0), and after "b" every character but a
  // space is a bit (anything but '0' is 1). Otherwise the number ends at the
  // first character that is not a digit of its base.
  bool lenient_digits = false;
  // Only the first `max_chars` characters of the text count.
  size_t max_chars = static_cast<size_t>(-1);
  Overflow overflow = Overflow::Wrap;
  int bits = 32;  // width of the wrap
  int64_t min = INT32_MIN;  // range of Saturate, Zero and Fail
  int64_t max = INT32_MAX;
};

struct TypedNumber {
  // The number; with the wrap rule its low `bits` bits, unsigned.
  int64_t value = 0;
  bool digits = false;  // at least one digit was read
  bool hex = false;     // read as hexadecimal
  bool ok = true;       // false: too big under the Fail rule (value 0)
  // The number fills the text: nothing but blanks after its last digit, so
  // a field that must hold a number alone can refuse a typing slip.
  bool whole = false;
};

TypedNumber ParseTypedNumber(std::string_view text, const NumberRules& rules);

// Rule sets of the program's fields.
// "0x1F", "h1F", "b101", " -12": the line-block and Modbus value fields
// (first 31 characters, lenient digits, 32-bit wrap).
NumberRules OperatorNumberRules();
// Like atol on a 32-bit long: blanks, sign, decimal; 0 when out of range.
NumberRules AtolRules();

// A value field's number under OperatorNumberRules() as a 32-bit integer;
// `hex` (when given) tells whether the text was read as hexadecimal.
int32_t ParseNumberText(const std::string& text, bool* hex);

// A field that must hold one number: blanks may stand around it, a sign in
// front; nothing else may be left over. These refuse (nullopt) an empty
// text, a text that is not a number alone and a number outside [min, max];
// they never wrap, saturate or cut a number short.
//
// A field's text without the blanks (spaces, tabs, line ends) around it.
std::string_view TrimField(std::string_view text);
// A whole number in decimal ("0x"/"h" hexadecimal with `hex_prefixes`).
std::optional<int64_t> ReadFieldInteger(std::string_view text, int64_t min, int64_t max,
                                        bool hex_prefixes = false);
// The forms a field takes besides decimal.
enum class FieldForms {
  kDecimal,
  kHex,          // "0x1F", "x1F", "h1F"
  kHexOrBinary,  // and "b101" (binary 5), where the field's own rules say so
};
std::optional<int64_t> ReadFieldInteger(std::string_view text, int64_t min, int64_t max, FieldForms forms);
// A decimal number typed with ',' or '.' as its separator, whatever the
// locale ("24,7", "24.7", "-0,5", "3"); no exponent, no thousands blanks.
std::optional<double> ReadFieldDecimal(std::string_view text, double min, double max);
// The operator's message for a refused field: "Значение «TEXT» не принято:
// введите число от MIN до MAX" (the range written with the user's decimal
// separator and at most `decimals` decimals).
std::string FieldRangeMessage(std::string_view text, double min, double max, int decimals = 0);
// Whether a text holds such a message (a window may put its field's name
// in front of it).
bool HoldsFieldRangeMessage(std::string_view text);
// The operator's message for a list typed longer than its field takes:
// "не более LIMIT ITEMS", `items` a noun in the genitive plural ("байтов",
// "каналов"); a window puts the field's name in front of it. Such a list is
// refused whole, never cut to its first LIMIT items.
std::string ListLimitMessage(size_t limit, std::string_view items);
// A text field that takes at most `limit` characters (a UTF-8 sequence
// counts as one): true when `text` fits; otherwise false and `refusal`
// (when given) holds "FIELD: не более LIMIT символов". Such a text is
// refused whole, never cut to its first LIMIT characters.
bool TextFitsField(std::string_view text, size_t limit, std::string_view field, std::string* refusal);

// The [DATA] texts of "params.ini": key `key`, or the default when the key,
// the section or the file is missing.
std::string ReadIniDataString(const std::string& key, const std::string& default_value);
// Writes key `key` of section [DATA] of "params.ini" (kept in memory until
// the program ends).
void WriteIniDataString(const std::string& key, const std::string& value);

}  // namespace foundation
