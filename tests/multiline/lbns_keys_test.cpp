// The ЛБН-С key table's texts: keys and rows, keys found in typed texts and
// file lines, and the key list file written and read back.

#include "multiline/lbns_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using multiline::LbnsKey;

TEST(LbnsKeys, KeyAndRowTexts) {
  const LbnsKey key{0x01, 0xAB, 0x45, 0x23, 0x01, 0x00, 0x00, 0x5A};
  EXPECT_EQ(multiline::LbnsKeyText(key), "5A-0000012345AB-01");
  EXPECT_EQ(multiline::LbnsKeyRowText(26, key), "27 5A-0000012345AB-01");
  EXPECT_EQ(multiline::LbnsKeyRowText(3, key), " 4 5A-0000012345AB-01");
  EXPECT_EQ(multiline::LbnsKeyRowText(30, LbnsKey{}), "31 ");
  EXPECT_EQ(multiline::LbnsKeyRowText(0, multiline::ErasedLbnsKey()), " 1 ");
  // Only the family byte tells an empty slot.
  LbnsKey family_ff = key;
  family_ff[0] = 0xFF;
  EXPECT_TRUE(multiline::IsEmptyLbnsKey(family_ff));
  EXPECT_FALSE(multiline::IsEmptyLbnsKey(key));
}

TEST(LbnsKeys, KeysFoundInTexts) {
  struct Case {
    const char* text;
    bool found;
    LbnsKey key;
  } cases[] = {
      {"12. 5A-0000012345AB-01", true, {0x01, 0xAB, 0x45, 0x23, 0x01, 0x00, 0x00, 0x5A}},
      {"5a-0000012345ab-01 and more", true, {0x01, 0xAB, 0x45, 0x23, 0x01, 0x00, 0x00, 0x5A}},
      {"x FF-FFFFFFFFFFFF-FF", true, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"01-0000000000000-00", false, {}},  // thirteen middle digits
      {"01-00000000000-00", false, {}},    // eleven
      {"5G-0000012345AB-01", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    LbnsKey key{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(multiline::ParseLbnsKeyText(c.text, &key), c.found) << c.text;
    if (c.found) EXPECT_EQ(key, c.key) << c.text;
    else EXPECT_EQ(key, (LbnsKey{1, 2, 3, 4, 5, 6, 7, 8})) << "left as it was: " << c.text;
  }
  EXPECT_EQ(multiline::LbnsKeyTextOfRow("27 5A-0000012345AB-01"), "5A-0000012345AB-01");
  EXPECT_EQ(multiline::LbnsKeyTextOfRow("31 "), "FF-FFFFFFFFFFFF-FF");
  EXPECT_EQ(multiline::LbnsKeyTextOfRow("-строка для добавления ключей-"), "FF-FFFFFFFFFFFF-FF");
}

TEST(LbnsKeys, KeyFileWrittenAndReadBack) {
  const std::vector<std::string> rows = {" 1 5A-0000012345AB-01", " 2 ", " 3 <Идет запись...>",
                                         "-строка для добавления ключей-"};
  const std::string text = multiline::LbnsKeyFileText(rows);
  EXPECT_EQ(text,
            " 1. 5A-0000012345AB-01\n 2. FF-FFFFFFFFFFFF-FF\n 3. FF-FFFFFFFFFFFF-FF\n 4. FF-FFFFFFFFFFFF-FF\n");
  const std::vector<LbnsKey> keys = multiline::ParseLbnsKeyFile(text);
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0], (LbnsKey{0x01, 0xAB, 0x45, 0x23, 0x01, 0x00, 0x00, 0x5A}));
  for (size_t i = 1; i < keys.size(); ++i) EXPECT_EQ(keys[i], multiline::ErasedLbnsKey()) << i;

  // CR LF lines, a last line without its end, a line without a key, and a
  // line far longer than the usual ones: each line is one slot.
  const std::string mixed = "1. 5A-0000012345AB-01\r\nnothing here\r\n" + std::string(300, 'x') +
                            " 5A-0000012345AB-01\n4. 5A-0000012345AB-01";
  const std::vector<LbnsKey> read = multiline::ParseLbnsKeyFile(mixed);
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[1], multiline::ErasedLbnsKey());
  EXPECT_EQ(read[2], read[0]);
  EXPECT_EQ(read[3], read[0]);

  // More lines than slots: the slots' lines only.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "5A-0000012345AB-01\n";
  EXPECT_EQ(multiline::ParseLbnsKeyFile(many).size(), 255u);
  EXPECT_TRUE(multiline::ParseLbnsKeyFile("").empty());
}

}  // namespace
