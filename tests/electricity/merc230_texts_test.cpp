// The Mercury 230 window's text forms: address texts with passwords, the
// password's text, and the value formats of the answers.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "electricity/merc230_texts.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The address text is taken whole: the address one number 0..255, the
// password after the "," exactly six bytes; anything else is refused with
// the field's message, never read modulo 256 nor cut or filled up.
TEST(Merc230Texts, AddressTexts) {
  const Bytes kDefault = {0x05, 0x09, 0x03, 0x07, 0x01, 0x04};
  const struct {
    const char* text;
    std::optional<uint8_t> address;
    Bytes password;
    const char* refusal;
  } cases[] = {
      {"17", 17, kDefault, ""},
      {" 17 ", 17, kDefault, ""},
      {"0", 0, kDefault, ""},
      {"255", 255, kDefault, ""},
      {"0,x7 x4 x9 x1 x5 x8", 0, {0x07, 0x04, 0x09, 0x01, 0x05, 0x08}, ""},  // the menu's default text
      {"5,x05 x09 x03 x07 x01 x04", 5, kDefault, ""},
      {"17,x05x09x03x07x01x04", 17, kDefault, ""},  // the README's form
      {"5,x1 x2 x3 x4 x5 x6", 5, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, ""},
      {"5,x05 x09 x03 x07 x01 x04 ", 5, kDefault, ""},
      {"5,Xff xa0 x0 x1 x2 x3", 5, {0xFF, 0xA0, 0x00, 0x01, 0x02, 0x03}, ""},
      {"5,abcdef", 5, {'A', 'B', 'C', 'D', 'E', 'F'}, ""},  // upper-cased
      {"5,123456", 5, {'1', '2', '3', '4', '5', '6'}, ""},
      {"5,x1,2345", 5, {0x01, ',', '2', '3', '4', '5'}, ""},
      {"7,пароль", 7, {0xCF, 0xC0, 0xD0, 0xCE, 0xCB, 0xDC}, ""},  // Cyrillic, upper case in 1251
      {"300", std::nullopt, {}, "Сетевой адрес прибора: Значение «300» не принято: введите число от 0 до 255"},
      {"", std::nullopt, {}, "Сетевой адрес прибора: Значение «» не принято: введите число от 0 до 255"},
      {"abc", std::nullopt, {}, "Сетевой адрес прибора: Значение «abc» не принято: введите число от 0 до 255"},
      {"17x,123456", std::nullopt, {}, "Сетевой адрес прибора: Значение «17x» не принято: введите число от 0 до 255"},
      {"5,", std::nullopt, {}, "Пароль 2 уровня: Значение «» не принято"},
      {"5,12", std::nullopt, {}, "Пароль 2 уровня: Значение «12» не принято"},
      {"5,abcdefgh", std::nullopt, {}, "Пароль 2 уровня: Значение «abcdefgh» не принято"},
      {"5,1234567", std::nullopt, {}, "Пароль 2 уровня: Значение «1234567» не принято"},
      {"5,x05 x09 x03 x07 x01", std::nullopt, {}, "Пароль 2 уровня"},
      {"5,x05 x09 x03 x07 x01 x04 x00", std::nullopt, {}, "Пароль 2 уровня"},
      {"5,x105 x09 x03 x07 x01 x04", std::nullopt, {}, "Пароль 2 уровня"},  // no byte, not its low 8 bits
      {"5,x x09 x03 x07 x01 x04", std::nullopt, {}, "Пароль 2 уровня"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string refusal;
    const std::optional<electricity::SMerc230Address> a = electricity::ReadMerc230AddressText(c.text, &refusal);
    ASSERT_EQ(a.has_value(), c.address.has_value());
    if (a) {
      EXPECT_EQ(a->address, *c.address);
      EXPECT_EQ(Bytes(a->password, a->password + 6), c.password);
      EXPECT_TRUE(refusal.empty());
    } else {
      EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
    }
  }
  std::string refusal;
  electricity::ReadMerc230AddressText("5,12", &refusal);
  EXPECT_EQ(refusal,
            "Пароль 2 уровня: Значение «12» не принято: введите 6 символов или 6 байтов вида x05 "
            "(x05 x09 x03 x07 x01 x04)");
}

// A password text that is not six bytes leaves the bytes as they were.
TEST(Merc230Texts, RefusedPasswordKeepsTheBytes) {
  for (const char* text : {"", "x01 x02 x03", "1234567", "x01 x02 x03 x04 x05 x06 x07", "x123 x02 x03 x04 x05 x06"}) {
    SCOPED_TRACE(text);
    uint8_t password[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(ParseMerc230Password(text, password));
    EXPECT_EQ(Bytes(password, password + 6), Bytes(6, 9));
  }
}

TEST(Merc230Texts, PasswordToText) {
  EXPECT_EQ(Merc230PasswordToText(kMerc230DefaultPassword), "x05 x09 x03 x07 x01 x04");
  const uint8_t p[6] = {0xFF, 0, 0xA, 0x10, 0x7F, 0x80};
  const std::string text = Merc230PasswordToText(p);
  EXPECT_EQ(text, "xFF x00 x0A x10 x7F x80");
  EXPECT_EQ(text.size(), 23u);
  // The text reads back to the same bytes.
  uint8_t back[6] = {};
  ASSERT_TRUE(ParseMerc230Password(text, back));
  EXPECT_EQ(0, std::memcmp(back, p, 6));
}

// A password is six bytes exactly: a text that gives fewer or more is
// refused (the meter would get bytes the operator did not type).
TEST(Merc230Texts, PasswordOfSixBytesOnly) {
  struct Case {
    const char* text;
    bool taken;
    std::vector<uint8_t> bytes;  // when taken
  } cases[] = {
      {"123456", true, {'1', '2', '3', '4', '5', '6'}},
      {"x01 x02 x03 x04 x05 x06", true, {1, 2, 3, 4, 5, 6}},
      {"abcdx1Fz", true, {'A', 'B', 'C', 'D', 0x1F, 'Z'}},
      {"x0A x0B x0C x0D x0Eq", true, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 'Q'}},
      {"12345", false, {}},
      {"x01 x02 x03 x04 x05", false, {}},
      {"", false, {}},
      {"1234567", false, {}},
      {"x01 x02 x03 x04 x05 x06 x07", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t password[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(ParseMerc230Password(c.text, password), c.taken);
    if (c.taken) {
      EXPECT_EQ(std::vector<uint8_t>(password, password + 6), c.bytes);
    }
  }
}

TEST(Merc230Texts, ValueFormats) {
  EXPECT_EQ(electricity::FixedPointText(22905, 100), "229,05");
  EXPECT_EQ(electricity::FixedPointText(22917, 100), "229,17");
  EXPECT_EQ(electricity::FixedPointText(5007, 1000), "5,007");
  EXPECT_EQ(electricity::FixedPointText(7, 1000), "0,007");
  // Energy bytes b0 b1 b2 b3 = b1 b0 b3 b2 from the most significant.
  const uint8_t e[4] = {0x12, 0x00, 0x87, 0xD6};
  EXPECT_EQ(electricity::EnergyValue(e), 0x0012D687);
  const uint8_t negative[4] = {0xFF, 0xFF, 0xFB, 0xFF};
  EXPECT_EQ(electricity::EnergyValue(negative), -5);
  const uint8_t none[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // direction bits are cleared first
  EXPECT_EQ(electricity::LimitText(none), "НЕТ");
  const uint8_t limit[4] = {0x00, 0x00, 0x10, 0x27};  // 10000
  EXPECT_EQ(electricity::LimitText(limit), "100,00 ?");
  const uint8_t aux[4] = {0x11, 0xC1, 0x59, 0x02};  // address, high, low, middle
  EXPECT_EQ(electricity::AuxValue(aux, false), 0xC10259u);
  EXPECT_EQ(electricity::AuxValue(aux, true), 0x010259u);
}

// Fields cut short by the end of the answer have no value, never bytes
// read past it.
TEST(Merc230Texts, ShortFieldsHaveNoValue) {
  const Bytes energy = {0x12, 0x00, 0x87, 0xD6};
  const Bytes limit = {0x00, 0x00, 0x10, 0x27};
  const Bytes aux = {0x11, 0xC1, 0x59, 0x02};
  for (size_t n = 0; n < 4; ++n) {
    const Bytes e(energy.begin(), energy.begin() + static_cast<std::ptrdiff_t>(n));
    const Bytes l(limit.begin(), limit.begin() + static_cast<std::ptrdiff_t>(n));
    const Bytes a(aux.begin(), aux.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(electricity::EnergyValue(e), -1) << n;
    EXPECT_EQ(electricity::EnergyText(electricity::EnergyValue(e)), "НЕТ") << n;
    EXPECT_EQ(electricity::LimitText(l), "НЕТ") << n;
    EXPECT_EQ(electricity::AuxValue(a, false), 0u) << n;
  }
  EXPECT_EQ(electricity::EnergyValue(energy), 0x0012D687);
  EXPECT_EQ(electricity::LimitText(limit), "100,00 ?");
  EXPECT_EQ(electricity::AuxValue(aux, false), 0xC10259u);
  const Bytes record = {0x05, 0x04, 0x23, 0x31, 0x12, 0x26, 0x59, 0x59, 0x00, 0x01, 0x01, 0x27};
  for (const int size : {6, 12}) {
    for (int n = 0; n < size; ++n) {
      const Bytes cut(record.begin(), record.begin() + n);
      EXPECT_EQ(electricity::JournalRecordText(cut, size), "") << size << ": " << n;
    }
  }
}

TEST(Merc230Texts, CommandTexts) {
  EXPECT_EQ(electricity::EnergyText(-1), "НЕТ");
  EXPECT_EQ(electricity::EnergyText(1234005), "1234,005");
  EXPECT_EQ(electricity::EnergyText(40), "0,040");
  EXPECT_EQ(electricity::EnergyText(-5), "-0,005");
  for (int month = 1; month <= 12; ++month)
    EXPECT_EQ(electricity::SeasonByte(month), month >= 5 && month <= 10 ? 0 : 1) << month;

  const uint8_t records[12] = {0x05, 0x04, 0x23, 0x31, 0x12, 0x26, 0x59, 0x59, 0x00, 0x01, 0x01, 0x27};
  EXPECT_EQ(electricity::JournalRecordText(records, 6), "23:04:05  31/12/26");
  EXPECT_EQ(electricity::JournalRecordText(records, 12), "23:04:05  31/12/26 - 00:59:59  01/01/27");
  EXPECT_EQ(electricity::JournalRecordText(std::span<const uint8_t>(records, 11), 12), "");  // short record
  EXPECT_EQ(electricity::JournalRecordText(records, 7), "");

  // The new address: refused when equal, 0 or above 240, or when the text is
  // not one whole number; never read modulo 256 (256 is not address 0).
  const struct {
    const char* text;
    uint8_t old_address;
    uint8_t value;
    const char* refusal;
  } cases[] = {
      {"18", 17, 18, ""},
      {" 18 ", 17, 18, ""},
      {"17", 17, 0, "Новый адрес 17 должен отличаться от старого 17 !"},
      {"0", 17, 0, "Задан неверный адрес 0. Адрес должен быть от 1 до 240 !"},
      {"241", 17, 0, "Задан неверный адрес 241. Адрес должен быть от 1 до 240 !"},
      {"273", 17, 0, "Задан неверный адрес 273. Адрес должен быть от 1 до 240 !"},
      {"", 17, 0, "Значение «» не принято: введите число от 1 до 240"},
      {"1x", 240, 0, "Значение «1x» не принято: введите число от 1 до 240"},
      {"24,7", 17, 0, "Значение «24,7» не принято: введите число от 1 до 240"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t value = 99;
    EXPECT_EQ(electricity::NewAddressRefusal(c.text, c.old_address, &value), c.refusal);
    EXPECT_EQ(value, c.value);
  }
}

// The meter windows' typed whole-number fields (addresses, ratios, answer
// times): one number alone in the field's range, or refused with the range.
TEST(MeterField, TypedNumbersAreReadWholeAndRefusedOutsideTheirRange) {
  const struct {
    const char* text;
    uint32_t min, max;
    std::optional<uint32_t> value;
    const char* refusal;
  } cases[] = {
      {"24", 1, 240, 24u, ""},
      {" 240", 1, 240, 240u, ""},
      {"24,7", 1, 240, std::nullopt, "Значение «24,7» не принято: введите число от 1 до 240"},
      {"24.7", 1, 240, std::nullopt, "Значение «24.7» не принято: введите число от 1 до 240"},
      {"24,7x", 1, 240, std::nullopt, "Значение «24,7x» не принято: введите число от 1 до 240"},
      {"257", 1, 240, std::nullopt, "Значение «257» не принято: введите число от 1 до 240"},
      // A ratio of 65536 is refused, not read as 0.
      {"65536", 0, 65535, std::nullopt, "Значение «65536» не принято: введите число от 0 до 65535"},
      {"65535", 0, 65535, 65535u, ""},
      {"", 0, 65535, std::nullopt, "Значение «» не принято: введите число от 0 до 65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string refusal;
    EXPECT_EQ(electricity::ReadMeterField(c.text, c.min, c.max, &refusal), c.value);
    EXPECT_EQ(refusal, c.refusal);
  }
}

}  // namespace
