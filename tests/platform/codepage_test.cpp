#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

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

// 1251 to UTF-8 goes by a table: every byte converts as the C library's
// converter has it, the one byte it lacks (0x98) as '?', and so does a text
// of every byte at once.
TEST(CodePage, Cp1251TableMatchesTheLibraryConverterForEveryByte) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string all;
  std::string expected_all;
  int unmapped = 0;
  for (int b = 0; b < 256; ++b) {
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    char* src = in;
    size_t src_left = 1;
    char* dst = out;
    size_t dst_left = sizeof out;
    const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const std::string expected = r == static_cast<size_t>(-1) ? std::string("?") : std::string(out, dst);
    if (r == static_cast<size_t>(-1)) ++unmapped;
    EXPECT_EQ(cp::Cp1251ToUtf8(std::string_view(in, 1)), expected) << "byte " << b;
    all.push_back(static_cast<char>(b));
    expected_all += expected;
  }
  iconv_close(cd);
  EXPECT_EQ(unmapped, 1);
  EXPECT_EQ(cp::Cp1251ToUtf8(all), expected_all);
  EXPECT_EQ(cp::Cp1251ToUtf8(std::string("a\x98" "b\0c", 5)), std::string("a?b\0c", 5));
}
