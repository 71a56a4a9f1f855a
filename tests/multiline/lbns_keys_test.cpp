// The ЛБН-С key table's texts: keys and rows, keys found in typed texts and
// file lines, and the key list file written and read back.

#include "multiline/lbns_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/saved_file_check.h"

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
  // Read back: the key's check byte is the CRC-8 of its other bytes.
  const std::string valid = "F1-0000012345AB-01";
  const std::string back = multiline::LbnsKeyFileText({" 1 " + valid, " 2 "});
  std::vector<LbnsKey> keys;
  foundation::SavedFileCheck check("keys.txt", back);
  ASSERT_TRUE(multiline::ReadLbnsKeyFile(back, check, &keys)) << check.error();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], (LbnsKey{0x01, 0xAB, 0x45, 0x23, 0x01, 0x00, 0x00, 0xF1}));
  EXPECT_EQ(keys[1], multiline::ErasedLbnsKey());

  // CR LF lines, a last line without its end, bare keys without their
  // numbers: each line is one slot.
  const std::string mixed = "1. " + valid + "\r\n" + valid + "\r\n  3.FF-FFFFFFFFFFFF-FF  \n4. " + valid;
  foundation::SavedFileCheck mixed_check("keys.txt", mixed);
  ASSERT_TRUE(multiline::ReadLbnsKeyFile(mixed, mixed_check, &keys)) << mixed_check.error();
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[1], keys[0]);
  EXPECT_EQ(keys[2], multiline::ErasedLbnsKey());
  EXPECT_EQ(keys[3], keys[0]);

  // A line without a key, or with the example's wrong check byte, refuses
  // the file naming its line; the keys are left as they were.
  for (const std::string& bad : {std::string("nothing here"), std::string(300, 'x') + " " + valid,
                                 std::string("5A-0000012345AB-01")}) {
    const std::string file = "1. " + valid + "\n" + bad + "\n";
    foundation::SavedFileCheck bad_check("keys.txt", file);
    std::vector<LbnsKey> kept{multiline::ErasedLbnsKey()};
    EXPECT_FALSE(multiline::ReadLbnsKeyFile(file, bad_check, &kept));
    EXPECT_EQ(bad_check.error().rfind("Файл keys.txt не загружен: неверное значение в строке 2: ", 0), 0u)
        << bad_check.error();
    EXPECT_EQ(kept.size(), 1u);
  }

  // More lines than slots: the slots' lines only.
  std::string many;
  for (int i = 0; i < 300; ++i) many += valid + "\n";
  foundation::SavedFileCheck many_check("keys.txt", many);
  ASSERT_TRUE(multiline::ReadLbnsKeyFile(many, many_check, &keys));
  EXPECT_EQ(keys.size(), 255u);
  foundation::SavedFileCheck empty_check("keys.txt", "");
  ASSERT_TRUE(multiline::ReadLbnsKeyFile("", empty_check, &keys));
  EXPECT_TRUE(keys.empty());
}

}  // namespace
