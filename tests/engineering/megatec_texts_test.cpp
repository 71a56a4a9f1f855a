// Megatec UPS texts: the "Q1" answer's fields, the memo with its status
// lines, and the test and shutdown commands made of what the operator typed.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engineering/megatec_ups.h"
#include "foundation/number_text.h"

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
  // Readings on an exact half of the tenth round away from zero (220.25 V
  // showed as 220.2 V).
  const auto halves = engineering::ParseMegatecQ1("(220.25 0.0 219.75 034 50.25 12.5 25.25 00000101");
  ASSERT_TRUE(halves);
  EXPECT_EQ(engineering::MegatecMemoText(*halves).rfind(
                "Входное напряжение: 220.3В\r\nВыходное напряжение: 219.8В\r\nЧастота: 50.3Гц\r\n"
                "Напряжение на батарее: 12.5В\r\nТемпература: 25.3 °C\r\n",
                0),
            0u);
  EXPECT_FALSE(engineering::ParseMegatecQ1(""));
  EXPECT_FALSE(engineering::ParseMegatecQ1("NAK"));
  EXPECT_FALSE(engineering::ParseMegatecQ1("(220.1 0.0 219.8 034 50.0 13.6 25.0"));  // seven fields
  EXPECT_FALSE(engineering::ParseMegatecQ1("(220.1 0.0 x"));
}

// The typed test minutes (1..99, whole) and shutdown delay (0.1..10, ','
// or '.'): the command of the number typed, or refused with the range; a
// number outside the range is never sent as the nearest end.
TEST(MegatecTexts, TestAndShutdownCommands) {
  const char* const sep = foundation::SystemDecimalSeparator() == ',' ? "," : ".";
  const std::string delay_range = std::string("от 0") + sep + "1 до 10" + sep + "0";
  const struct {
    bool shutdown;
    const char* typed;
    std::optional<std::string> command;
    std::string refusal;
  } cases[] = {
      {false, "5", "T05", ""},
      {false, " 10 ", "T10", ""},
      {false, "99", "T99", ""},
      {false, "1", "T01", ""},
      {false, "150", std::nullopt, "Значение «150» не принято: введите число от 1 до 99"},
      {false, "0", std::nullopt, "Значение «0» не принято: введите число от 1 до 99"},
      {false, "-3", std::nullopt, "Значение «-3» не принято: введите число от 1 до 99"},
      {false, "24,7", std::nullopt, "Значение «24,7» не принято: введите число от 1 до 99"},
      {false, "24.7", std::nullopt, "Значение «24.7» не принято: введите число от 1 до 99"},
      {false, "24,7x", std::nullopt, "Значение «24,7x» не принято: введите число от 1 до 99"},
      {false, "", std::nullopt, "Значение «» не принято: введите число от 1 до 99"},
      {true, "2", "S2.0", ""},
      {true, "2,5", "S2.5", ""},
      {true, "2.5", "S2.5", ""},
      {true, "0.1", "S0.1", ""},
      {true, "10", "S10.0", ""},
      {true, "0", std::nullopt, "Значение «0» не принято: введите число " + delay_range},
      {true, "25", std::nullopt, "Значение «25» не принято: введите число " + delay_range},
      {true, "24,7x", std::nullopt, "Значение «24,7x» не принято: введите число " + delay_range},
      {true, "1.5.2", std::nullopt, "Значение «1.5.2» не принято: введите число " + delay_range},
      {true, "nan", std::nullopt, "Значение «nan» не принято: введите число " + delay_range},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string refusal;
    EXPECT_EQ(c.shutdown ? engineering::MegatecShutdownCommand(c.typed, &refusal)
                         : engineering::MegatecTestCommand(c.typed, &refusal),
              c.command);
    EXPECT_EQ(refusal, c.refusal);
  }
}

}  // namespace
