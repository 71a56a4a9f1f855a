// Rates and frequencies shown in steps of a thousand; the temperature byte.

#include "radio/value_texts.h"

#include <gtest/gtest.h>

#include <utility>

TEST(RadioValueTexts, FrequencyAndDataRate) {
  struct Case {
    double hz;
    const char* text;
  } cases[] = {{433920000, "433.92 МГц"}, {999, "999.000 Гц"}, {1500, "1.5 КГц"}, {2000, "2 КГц"},
               {868000000, "868 МГц"}};
  for (const auto& c : cases) EXPECT_EQ(radio::FrequencyText(c.hz), c.text) << c.hz;
  EXPECT_EQ(radio::DataRateText(38400), "38.400 kbps");
  EXPECT_EQ(radio::DataRateText(1000), "1000.000 bps");
  EXPECT_EQ(radio::DataRateText(-2400000), "-2.400 mbps");
  // An exact half of the last decimal rounds away from zero.
  const struct {
    double bps;
    const char* text;
  } halves[] = {{1000.5, "1.001 kbps"}, {1234.5, "1.235 kbps"}, {0.0625, "0.063 bps"}, {-0.0625, "-0.063 bps"}};
  for (const auto& c : halves) EXPECT_EQ(radio::DataRateText(c.bps), c.text) << c.bps;
}

// One text for a temperature byte wherever a radio window shows one.
TEST(RadioValueTexts, TemperatureCodes) {
  const std::pair<uint8_t, const char*> cases[] = {{85, "Не удалось прочитать"}, {128, "Нет датчика"},
                                                   {129, "Ошибка CRC"},           {130, "Датчик закорочен"},
                                                   {0xF6, "-10 °C"},              {21, "21 °C"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(radio::TemperatureCodeText(code), text) << int{code};
}
