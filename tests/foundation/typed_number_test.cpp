// The typed-number rules of the program's fields.

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "foundation/number_text.h"
#include "foundation/typed_number.h"

namespace {

// With no blanks and no sign allowed, a leading space or minus ends the number before its first
// digit: " 1" and "-1" both give value 0 with `digits` false, and are not treated as overflow.
foundation::NumberRules Strict(foundation::Overflow overflow, int64_t min, int64_t max) {
  foundation::NumberRules rules;
  rules.blanks = "";
  rules.sign = false;
  rules.overflow = overflow;
  rules.min = min;
  rules.max = max;
  return rules;
}

// Leaves `overflow` at its default, which wraps. The value is kept modulo 2 to the power `bits`,
// so 65536 in 16 bits becomes 0 and 257 in 8 bits becomes 1.
foundation::NumberRules Wrap(int bits) {
  foundation::NumberRules rules;
  rules.blanks = "";
  rules.sign = false;
  rules.bits = bits;
  return rules;
}

TEST(TypedNumber, RulesTable) {
  using foundation::Overflow;
  // In binary text these rules skip a blank between digits but count a wrong digit: "b1 01" is
  // read as 101, which is 5, while "B1201" is read as 1101, which is 13.
  const foundation::NumberRules op = foundation::OperatorNumberRules();
  const foundation::NumberRules atol = foundation::AtolRules();
  // The default rules take a tab and a sign before the digits but not a newline, so "\n7" stops at
  // once with no digits. The atol rules do skip the newline.
  const foundation::NumberRules plain;
  const struct {
    const char* text;
    foundation::NumberRules rules;
    // Wider than 32 bits, so a wrapped negative shows as its unsigned value: -12 becomes
    // 4294967296 - 12 = 4294967284, or 0xFFFFFFF4. The atol rules keep the sign instead, as the
    // row with -2147483648 shows.
    int64_t value;
    // Tells a typed 0 from no number at all, since both give value 0. A prefix alone does not
    // count: "0x" has `hex` true and `digits` false.
    bool digits;
    bool hex;
    // Turns false under Overflow::Fail when the number is out of range. Text without digits still
    // has `ok` true, so a caller that needs a number must look at `digits` too.
    bool ok;
  } cases[] = {
      // Operator fields: prefixes, lenient digits, 31 characters, wrap.
      {"0x1F", op, 31, true, true, true},
      {"h1f", op, 31, true, true, true},
      {"X10", op, 16, true, true, true},
      {"0xZ1", op, 1, true, true, true},  // a character that is no digit reads as 0
      {"b1 01", op, 5, true, false, true},
      {"B1201", op, 13, true, false, true},  // anything but '0' is a bit 1
      {" -12", op, 0xFFFFFFF4, true, false, true},
      {"4294967297", op, 1, true, false, true},
      {"00000000000000000000000000000012", op, 1, true, false, true},  // 31 characters count
      {"", op, 0, false, false, true},
      {"0x", op, 0, false, true, true},
      // Blanks and sign, wrapping decimal.
      {"\t+7x", plain, 7, true, false, true},
      {"\n7", plain, 0, false, false, true},
      {"-1", plain, 0xFFFFFFFF, true, false, true},
      // Like atol: any white space, out of the 32-bit range reads as 0.
      {"\n 2147483647", atol, 2147483647, true, false, true},
      {"-2147483648", atol, -2147483648LL, true, false, true},
      {"2147483648", atol, 0, true, false, true},
      {"99999999999999999999999", atol, 0, true, false, true},
      {"abc", atol, 0, false, false, true},
      // No blanks, no sign; above the limit refused, saturated or zero.
      {"255", Strict(Overflow::Fail, 0, 255), 255, true, false, true},
      {"256", Strict(Overflow::Fail, 0, 255), 0, true, false, false},
      {" 1", Strict(Overflow::Fail, 0, 255), 0, false, false, true},
      {"-1", Strict(Overflow::Fail, 0, 255), 0, false, false, true},
      {"300", Strict(Overflow::Saturate, 0, 255), 255, true, false, true},
      {"300", Strict(Overflow::Zero, 0, 255), 0, true, false, true},
      // Wrap in a narrower field.
      {"65536", Wrap(16), 0, true, false, true},
      {"257", Wrap(8), 1, true, false, true},
      {"12a", Wrap(8), 12, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    const foundation::TypedNumber n = foundation::ParseTypedNumber(c.text, c.rules);
    EXPECT_EQ(n.value, c.value);
    EXPECT_EQ(n.digits, c.digits);
    EXPECT_EQ(n.hex, c.hex);
    EXPECT_EQ(n.ok, c.ok);
  }
}

TEST(TypedNumber, SaturateTakesTheNearEndForNegativeNumbers) {
  foundation::NumberRules rules;
  rules.overflow = foundation::Overflow::Saturate;
  rules.min = -100;
  rules.max = 100;
  // The sign picks the end of the range: -1000 goes to `min`, 1000 to `max`.
  EXPECT_EQ(foundation::ParseTypedNumber("-1000", rules).value, -100);
  EXPECT_EQ(foundation::ParseTypedNumber("1000", rules).value, 100);
  // 23 digits are more than an int64_t can hold, so the sign must survive an overflow of the
  // accumulator itself and not just of the range.
  EXPECT_EQ(foundation::ParseTypedNumber("-99999999999999999999999", rules).value, -100);
}

// `whole` needs at least one digit, so empty text, a lone blank and a lone sign are not whole. A
// blank between digits also breaks it: in "1 2" the 2 is left over after the number.
TEST(TypedNumber, WholeOnlyWhenBlanksAloneFollowTheDigits) {
  foundation::NumberRules rules;
  rules.blanks = " ";
  const struct {
    const char* text;
    bool whole;
  } cases[] = {{" 12 ", true}, {"+7", true}, {"-3", true}, {"12a", false}, {"1 2", false},
               {"", false},    {" ", false}, {"+", false}};
  for (const auto& c : cases)
    EXPECT_EQ(foundation::ParseTypedNumber(c.text, rules).whole, c.whole) << '"' << c.text << '"';
}

TEST(TypedNumber, OperatorTextAsA32BitNumber) {
  // Starts as true so that the check after the decimal text proves the call writes false, rather
  // than leaving the flag alone.
  bool hex = true;
  EXPECT_EQ(foundation::ParseNumberText("-1", &hex), -1);
  EXPECT_FALSE(hex);
  // All 32 bits are set, which as a signed 32-bit number is -1, the same result as for the typed
  // "-1". The flag is what tells the two apart.
  EXPECT_EQ(foundation::ParseNumberText("0xFFFFFFFF", &hex), -1);
  EXPECT_TRUE(hex);
  // A caller that does not need the hex flag may pass null.
  EXPECT_EQ(foundation::ParseNumberText("b11", nullptr), 3);
}


// A field's number is read whole or refused: both decimal separators, under
// any process locale, and never cut short, wrapped or saturated.
TEST(TypedNumber, FieldDecimalsTakeBothSeparatorsAndRefuseTheRest) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Digits may be missing on one side of the separator, so ",5" is 0.5 and "5," is 5, but a
  // separator alone is refused. The range of -100 to 100 used below turns away "100,5" and
  // "-100,5" rather than clamping them.
  const Case cases[] = {
      {"24,7", 24.7}, {"24.7", 24.7}, {" 24,7 ", 24.7}, {"-0,5", -0.5}, {"+3", 3.0},
      {"3", 3.0},     {",5", 0.5},    {"5,", 5.0},      {"24,7x", std::nullopt},
      {"24,7,1", std::nullopt},      {"2 4", std::nullopt}, {"", std::nullopt},
      {"  ", std::nullopt},          {"-", std::nullopt},   {",", std::nullopt},
      {"1e3", std::nullopt},         {"100,5", std::nullopt},  // above the range
      {"-100,5", std::nullopt},
  };
  // The process locale must not matter: a Russian desktop's comma included.
  const char* locales[] = {"C", "ru_RU.UTF-8"};
  for (const char* locale : locales) {
    // Copied into a string because the pointer from setlocale may be overwritten by the next call,
    // and the old name is needed to restore the locale.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // If the system does not have the locale, setlocale returns null and changes nothing, so the
    // pass then repeats the cases under the locale already set.
    std::setlocale(LC_NUMERIC, locale);
    for (const Case& c : cases) {
      const std::optional<double> got = foundation::ReadFieldDecimal(c.text, -100, 100);
      // Stops here on a mismatch, since the next line dereferences both optionals.
      ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text << " under " << locale;
      if (c.value) EXPECT_DOUBLE_EQ(*got, *c.value) << c.text << " under " << locale;
    }
    std::setlocale(LC_NUMERIC, before.c_str());
  }
}

TEST(TypedNumber, FieldIntegersAreRefusedOutsideTheirRangeNotWrapped) {
  struct Case {
    const char* text;
    bool hex;
    std::optional<int64_t> value;
  };
  // Both ends of the range are accepted: 0, and 255 as "hFF". In a byte that wraps, 256 would come
  // out as 0 and 300 as 44, which would look like valid entries; here they give no value.
  const Case cases[] = {
      {"255", false, 255},          {" 0 ", false, 0},           {"256", false, std::nullopt},
      {"300", false, std::nullopt}, {"-1", false, std::nullopt}, {"24,7", false, std::nullopt},
      {"12a", false, std::nullopt}, {"", false, std::nullopt},   {"0x1F", false, std::nullopt},
      {"0x1F", true, 31},           {"hFF", true, 255},          {"0x100", true, std::nullopt},
      {"b101", true, std::nullopt}, {"99999999999999999999", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<int64_t> got = foundation::ReadFieldInteger(c.text, 0, 255, c.hex);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (c.value) EXPECT_EQ(*got, *c.value) << c.text;
  }
}

// Binary only where the field's rules take it (the Modbus register
// address): the hexadecimal fields still refuse "b101", the decimal ones
// every prefix.
TEST(TypedNumber, BinaryFieldsTakeTheBPrefixOthersDoNot) {
  using foundation::FieldForms;
  struct Case {
    const char* text;
    FieldForms forms;
    std::optional<int64_t> value;
  };
  // The range applies to binary too: "b111111111" has nine ones, which is 511 and above 255.
  // "b102" is refused whole, unlike under the operator rules, where a wrong digit counts as a bit
  // 1.
  const Case cases[] = {
      {"b101", FieldForms::kHexOrBinary, 5},          {"B11", FieldForms::kHexOrBinary, 3},
      {" b0 ", FieldForms::kHexOrBinary, 0},          {"0x1F", FieldForms::kHexOrBinary, 31},
      {"17", FieldForms::kHexOrBinary, 17},           {"b102", FieldForms::kHexOrBinary, std::nullopt},
      {"b", FieldForms::kHexOrBinary, std::nullopt},  {"b111111111", FieldForms::kHexOrBinary, std::nullopt},
      {"b101", FieldForms::kHex, std::nullopt},       {"b101", FieldForms::kDecimal, std::nullopt},
      {"0x1F", FieldForms::kDecimal, std::nullopt},   {"0x1F", FieldForms::kHex, 31},
  };
  for (const Case& c : cases) {
    const std::optional<int64_t> got = foundation::ReadFieldInteger(c.text, 0, 255, c.forms);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (c.value) EXPECT_EQ(*got, *c.value) << c.text;
  }
}

TEST(TypedNumber, FieldRangeMessageNamesTheTextAndTheRange) {
  // The message quotes the text without its outer blanks.
  EXPECT_EQ(foundation::FieldRangeMessage(" 300 ", 0, 255),
            "Значение «300» не принято: введите число от 0 до 255");
  // The last argument is the number of decimals printed for both limits, so 2 appears with a zero
  // after the separator.
  const std::string decimals = foundation::FieldRangeMessage("x", 0.5, 2, 1);
  // Asked from the library instead of written as a comma, because the message follows the system's
  // setting.
  const char separator = foundation::SystemDecimalSeparator();
  EXPECT_EQ(decimals, std::string("Значение «x» не принято: введите число от 0") + separator + "5 до 2" +
                          separator + "0");
}

// A text longer than its field is refused whole with the field's name and
// limit; a Cyrillic letter is one character, not its two bytes.
TEST(TypedNumber, TextFitsFieldCountsCharactersAndNamesTheLimit) {
  struct Case {
    std::string text;
    size_t limit;
    bool fits;
  };
  // The limits are met exactly and passed by one. "абв" takes six bytes in UTF-8 and still fits a
  // limit of 3, while "абвг" does not.
  const std::vector<Case> cases = {
      {"", 3, true},        {"abc", 3, true},     {"abcd", 3, false},
      {"абв", 3, true},     {"абвг", 3, false},   {std::string(63, '7'), 63, true},
      {std::string(64, '7'), 63, false},
  };
  for (const Case& c : cases) {
    // The marker shows that a text that fits leaves the caller's string alone.
    std::string refusal = "untouched";
    EXPECT_EQ(foundation::TextFitsField(c.text, c.limit, "Адрес", &refusal), c.fits) << c.text;
    if (c.fits) {
      EXPECT_EQ(refusal, "untouched") << c.text;
    } else {
      EXPECT_EQ(refusal, "Адрес: не более " + std::to_string(c.limit) + " символов") << c.text;
    }
  }
  // The refusal text is optional; with null the answer is still false.
  EXPECT_FALSE(foundation::TextFitsField("abcd", 3, "Пароль", nullptr));
}

}  // namespace
