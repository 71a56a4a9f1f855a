// Megatec UPS texts: the "Q1" answer's fields, the memo with its status
// lines, and the test and shutdown commands made of what the operator typed.

#include <gtest/gtest.h>

#include <string>

#include "engineering/megatec_ups.h"

namespace {

TEST(MegatecTexts, StatusAnswerAndMemo) {
  const auto s = engineering::ParseMegatecQ1("(220.1 0.0 219.8 034 50.0 13.6 25.0 00000101");
  ASSERT_TRUE(s);
  EXPECT_FLOAT_EQ(s->input, 220.1f);
  EXPECT_FLOAT_EQ(s->output, 219.8f);
  EXPECT_EQ(s->load, 34);
  EXPECT_FLOAT_EQ(s->battery, 13.6f);
  EXPECT_EQ(s->flags, "00000101");
  EXPECT_EQ(engineering::MegatecMemoText(*s),
            "Входное напряжение: 220.1В\r\nВыходное напряжение: 219.8В\r\nЧастота: 50.0Гц\r\n"
            "Напряжение на батарее: 13.6В\r\nТемпература: 25.0 °C\r\n\r\n"
            "Статус ИБП: on-line\r\nИдет тест\r\nПищалка включена\r\n");
  const auto standby = engineering::ParseMegatecQ1("(208.4 140.0 208.4 100 59.9 2.05 35.0 11011010");
  ASSERT_TRUE(standby);
  const std::string memo = engineering::MegatecMemoText(*standby);
  EXPECT_EQ(memo.find("Статус ИБП: on-line"), std::string::npos);  // fifth character 1
  EXPECT_NE(memo.find("Питание от батарей\r\nБатарея разряжена\r\nПерегрузка\r\nИБП выключается\r\n"),
            std::string::npos);
  EXPECT_FALSE(engineering::ParseMegatecQ1(""));
  EXPECT_FALSE(engineering::ParseMegatecQ1("NAK"));
  EXPECT_FALSE(engineering::ParseMegatecQ1("(220.1 0.0 219.8 034 50.0 13.6 25.0"));  // seven fields
  EXPECT_FALSE(engineering::ParseMegatecQ1("(220.1 0.0 x"));
}

TEST(MegatecTexts, TestAndShutdownCommands) {
  const std::pair<const char*, const char*> tests[] = {
      {"5", "T05"}, {"150", "T99"}, {"99", "T99"}, {"0", "T01"}, {"-3", "T01"}, {" 10 ", "T10"}};
  for (const auto& [typed, command] : tests) EXPECT_EQ(engineering::MegatecTestCommand(typed), command) << typed;
  for (const char* bad : {"x", "", "5x", "1.5"}) EXPECT_FALSE(engineering::MegatecTestCommand(bad)) << bad;
  const std::pair<const char*, const char*> delays[] = {
      {"0", "S0.1"}, {"25", "S10.0"}, {"2", "S2.0"}, {"2,5", "S2.5"}, {"0.3", "S0.3"}};
  for (const auto& [typed, command] : delays) EXPECT_EQ(engineering::MegatecShutdownCommand(typed), command) << typed;
  for (const char* bad : {"x", "", "1.5.2", "nan"}) EXPECT_FALSE(engineering::MegatecShutdownCommand(bad)) << bad;
}

}  // namespace
