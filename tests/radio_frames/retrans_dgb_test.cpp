// The lines of a retransmitter's ДГБ Kenit unit from its state record, with
// the decimal separator given (',' of a Russian desktop, '.' elsewhere).

#include "radio/retrans_dgb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Turns raw bytes of a unit's state into display lines, first line by line and then for a whole
// twelve-byte record. Two-byte charge and current come low byte first, and a voltage byte of zero
// yields no line instead of a division by zero.
TEST(RetransDgb, BatteryLinesScaleTheirBytes) {
  struct Case {
    std::string got;
    std::string want;
  };
  // Charge 96, 71 is 71 * 256 + 96 = 18272, 99 % of 18400. Current 24, 252 is -1000 as a signed
  // 16-bit number, an eighth of which is -125.00. Voltage goes as 316 / byte, so 255 gives 1.24.
  const Case cases[] = {
      {radio::DgbBatteryChargeLine(96, 71), "Заряд АКБ: 99 %"},
      {radio::DgbBatteryChargeLine(0xE0, 0x47), "Заряд АКБ: 100 %"},  // 18400
      {radio::DgbBatteryCurrentLine(24, 252, ','), "Ток через АКБ: -125,00 мА"},
      {radio::DgbBatteryCurrentLine(8, 0, ','), "Ток через АКБ: 1,00 мА"},
      {radio::DgbBatteryCurrentLine(24, 252, '.'), "Ток через АКБ: -125.00 мА"},
      {radio::DgbBatteryTemperatureLine(1, 254), "Температура АКБ: -2.5 С"},
      {radio::DgbBatteryTemperatureLine(0, 25), "Температура АКБ: 25.0 С"},
      {radio::DgbBatteryVoltageLines(255, ',').at(0), "Напряжение АКБ: 1,24 В"},
      {radio::DgbBatteryVoltageLines(1, '.').at(0), "Напряжение АКБ: 316.00 В"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_TRUE(radio::DgbBatteryVoltageLines(0, ',').empty());
  EXPECT_TRUE(radio::DgbInputVoltageLines(10, 20, 0, ',').empty());
  EXPECT_EQ(radio::DgbChannelLines(2), (std::vector<std::string>{"Канал 1: Откл.", "Канал 2: Вкл."}));
}

TEST(RetransDgb, StateRecordGivesTitleAndLinesInOrder) {
  // The version is stored minor part first: 3, 2 reads 2.3. Temperature keeps its point even when
  // the separator is a comma.
  const std::vector<uint8_t> record{96, 71, 255, 1, 24, 252, 1, 254, 255, 0, 3, 2};
  EXPECT_EQ(radio::DgbTitle(record), "Параметры ДГБ V2.3");
  EXPECT_EQ(radio::DgbStateLines(record, ','),
            (std::vector<std::string>{"Версия ПО: 2.3", "Заряд АКБ: 99 %", "Напряжение АКБ: 1,24 В",
                                      "Ток через АКБ: -125,00 мА", "Температура АКБ: -2.5 С",
                                      "Напр. на входе 1: 1,24 В", "Напр. на входе 2: 0,00 В", "Канал 1: Вкл.",
                                      "Канал 2: Откл."}));
  EXPECT_TRUE(radio::DgbStateLines(std::vector<uint8_t>(11, 1), ',').empty());
}
