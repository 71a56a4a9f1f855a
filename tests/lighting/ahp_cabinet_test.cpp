// The lighting cabinet's display kinds, the slave address of the opener's
// text and the year-month word, without a cabinet.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "foundation/typed_number.h"
#include "lighting/ahp_cabinet.h"

namespace {

using lighting::AhpFormatValue;

// The image is indexed by register number, so a case sets its register and formats it in place
// without a session.
TEST(AhpCabinetTexts, DisplayKinds) {
  std::vector<uint16_t> image(lighting::kAhpRegisters, 0);
  // The low word comes first: 0xFFFE, 0xFFFF make 0xFFFFFFFE, which is -2 when signed.
  image[1] = 0xFFFE, image[2] = 0xFFFF;  // -2
  // Two fields to a word: 0x1F17 is day 31, hour 23, and 0x3B3A is 59 minutes, 58 seconds.
  image[4] = 0x0001, image[5] = 0x1F17, image[6] = 0x3B3A;
  struct Case {
    int kind;
    uint16_t reg, value;
    const char* text;
  };
  // A code past the end of its list is shown as the bare number, as with 4 for kind 6.
  const Case cases[] = {
      {1, 3, 65535, "65535"},          {6, 16, 3, "Мегафон (3)"},  {6, 16, 4, "4"},
      {7, 31, 0, "Открыта"},           {8, 32, 4, "КЗ на шлейфе (4)"}, {8, 32, 5, "5"},
      {9, 34, 0, "Нет"},               {10, 41, 0, "Отсутствует"}, {10, 41, 2, "2"},
  };
  for (const Case& c : cases) {
    image[c.reg] = c.value;
    EXPECT_EQ(AhpFormatValue(image, c.kind, c.reg), c.text) << c.kind << " " << c.value;
  }
  EXPECT_EQ(AhpFormatValue(image, 2, 1), "-2");
  EXPECT_EQ(AhpFormatValue(image, 3, 4), "31/01/2000 23:59:58");
  // Meter values are formatted as numbers only while register 34 says that the meter is online.
  image[34] = 1;
  const float volts = -0.04f;
  uint32_t bits = 0;
  std::memcpy(&bits, &volts, 4);
  image[50] = static_cast<uint16_t>(bits), image[51] = static_cast<uint16_t>(bits >> 16);
  // -0.04 rounds to zero at one decimal; comparing the last three characters leaves the sign open.
  EXPECT_EQ(AhpFormatValue(image, 11, 50).substr(AhpFormatValue(image, 11, 50).size() - 3), "0.0");
  // The last registers of the image are never read past.
  EXPECT_EQ(AhpFormatValue(image, 5, static_cast<uint16_t>(lighting::kAhpRegisters - 1)), "0000000000000000000");
  EXPECT_EQ(lighting::AhpParamTable().size(), 41u);
}

// 263 mod 256 is 7, so a wrapped address would reach another cabinet.
TEST(AhpCabinetTexts, SlaveAddressIsNeverWrapped) {
  EXPECT_EQ(lighting::AhpSlaveOfText("7"), 7);
  EXPECT_EQ(lighting::AhpSlaveOfText("255"), 255);
  EXPECT_EQ(lighting::AhpSlaveOfText("0"), 0);
  EXPECT_EQ(lighting::AhpSlaveOfText("263"), std::nullopt) << "263 is not slave 7";
  EXPECT_EQ(lighting::AhpSlaveOfText("7x"), std::nullopt) << "7x is not slave 7";
  EXPECT_EQ(lighting::AhpSlaveOfText("abc"), std::nullopt) << "no number is not slave 0, the broadcast";
  EXPECT_EQ(lighting::AhpSlaveOfText(""), std::nullopt);
  // An empty refusal means that the address is accepted.
  EXPECT_EQ(lighting::AhpSlaveRefusal("7"), "");
  EXPECT_EQ(lighting::AhpSlaveRefusal("7x"), "Адрес шкафа АХП: " + foundation::FieldRangeMessage("7x", 0, 255));
}

// The high byte is the year since 2000 and the low byte the month.
TEST(AhpCabinetTexts, YearMonthWord) {
  EXPECT_EQ(lighting::AhpYearMonthWord(2019, 12), (2019 - 2000) * 256 + 12);
  EXPECT_EQ(lighting::AhpYearMonthWord(2000, 1), 0x0001);
  EXPECT_EQ(lighting::AhpYearMonthWord(2099, 12), 99 * 256 + 12);
}

}  // namespace
