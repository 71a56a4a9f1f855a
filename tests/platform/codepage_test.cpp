#include "platform/codepage.h"

#include <gtest/gtest.h>

TEST(CodePage, RoundTripsCyrillicThroughBothCodePages) {
  const std::string text = "Указанный порт занят другим приложением ёЁ №";
  std::string b1251 = cp::Utf8ToCp1251(text);
  EXPECT_EQ(static_cast<unsigned char>(b1251[0]), 0xD3);  // 'У' in 1251
  EXPECT_EQ(cp::Cp1251ToUtf8(b1251), text);
  std::string b866 = cp::Utf8ToCp866("Привет");
  EXPECT_EQ(static_cast<unsigned char>(b866[0]), 0x8F);  // 'П' in 866
  EXPECT_EQ(cp::Cp866ToUtf8(b866), "Привет");
}

TEST(CodePage, UnmappableAndBrokenInputBecomesQuestionMarks) {
  EXPECT_EQ(cp::Utf8ToCp1251("a😀b"), "a?b");
  EXPECT_EQ(cp::Utf8ToCp1251(std::string("a\xC3") + "b"), "a?b");
  EXPECT_TRUE(cp::IsValidUtf8("Дом"));
  EXPECT_FALSE(cp::IsValidUtf8("\xC0\x80"));
  EXPECT_EQ(cp::Cp1251ToUtf8(""), "");
}
