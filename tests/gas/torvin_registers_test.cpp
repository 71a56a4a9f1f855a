// ТОРВИН-Д register scaling, state codes, serial-number digits and the task
// queue of the window.

#include <gtest/gtest.h>

#include <string>

#include "gas/torvin_registers.h"

namespace {

using namespace gas;

TEST(TorvinRegisters, PressureInThreeUnits) {
  // Unit 1 divides the register by 10 and unit 2 by 100. Unit 0 gives 1013.2 * 0.75006 = 759.96,
  // so its tolerance leaves room for the rounding of that factor.
  EXPECT_DOUBLE_EQ(PressureInUnit(10132, 1), 1013.2);
  EXPECT_NEAR(PressureInUnit(10132, 2), 101.32, 1e-9);
  EXPECT_NEAR(PressureInUnit(10132, 0), 759.96, 0.005);
  EXPECT_NEAR(PressureInUnit(10132, 7), 759.96, 0.005);  // any other code is mm Hg
  // A state code reads as 0, and so does the pressure chip's temperature.
  EXPECT_EQ(PressureInUnit(0xFFF8, 1), 0.0);
  EXPECT_EQ(PressureChipCelsius(0xFFFF, 215), 0.0);
  // The pressure word only decides whether the temperature counts; the value itself is 215 / 10.
  EXPECT_DOUBLE_EQ(PressureChipCelsius(10132, 215), 21.5);
}

TEST(TorvinRegisters, HumidityAndTemperatures) {
  // Full scale is 16384, so 8192 is half of it. For the temperature, half of a 165 degree span
  // that starts at -40 gives 82.5 - 40 = 42.5.
  EXPECT_DOUBLE_EQ(HumidityPercent(8192), 50.0);
  EXPECT_DOUBLE_EQ(HumidityChipCelsius(8192, 8192), 42.5);
  // A state code in the first word zeroes the result although the second word holds a valid
  // reading.
  EXPECT_EQ(HumidityChipCelsius(0xFFFA, 8192), 0.0);
  // 0x0190 is 400 steps of 0.0625 degrees.
  EXPECT_DOUBLE_EQ(Ds18b20Celsius(0x0190), 25.0);
  // No sign extension: a negative reading is a large positive value.
  EXPECT_DOUBLE_EQ(Ds18b20Celsius(0xFF60), 0xFF60 * 0.0625);
  EXPECT_EQ(Ds18b20Celsius(0x8000), 0.0);
  EXPECT_EQ(TorvinVersionText(0x0102), "1.2");
}

TEST(TorvinRegisters, StateTexts) {
  struct Row {
    std::optional<std::string> (*text)(uint16_t);
    uint16_t word;
    const char* expected;  // null: a measured value
  };
  // Neighbouring words pin the limits: 0xFFF8 is still a state for one chip while 0xFFF7 is a
  // measurement, and likewise 0xFFFA and 0xFFF9 for another.
  const Row rows[] = {
      {Ds18b20StateText, 0x8000, "Ещё не прочитан"},   {Ds18b20StateText, 0xD000, "Плата неисправна"},
      {Ds18b20StateText, 0x0190, nullptr},             {Ms5540cStateText, 0xFFFD, "Нет микр. датчика"},
      {Ms5540cStateText, 0xFFF8, "Обновите ПО"},       {Ms5540cStateText, 0xFFF7, nullptr},
      {Cc2d23sStateText, 0xFFFA, "Нет подтверждения ACK"}, {Cc2d23sStateText, 0xFFF9, nullptr},
  };
  for (const Row& row : rows) {
    const auto text = row.text(row.word);
    if (row.expected == nullptr)
      EXPECT_FALSE(text.has_value()) << row.word;
    else
      EXPECT_EQ(text.value_or(""), row.expected) << row.word;
  }
}

TEST(TorvinRegisters, SerialDigitTexts) {
  struct Row {
    uint64_t number;
    const char* serial_text;
    const char* hex_text;
  };
  // Leading zeros are dropped in the serial text, and the dash follows the second digit even when
  // nothing comes after it.
  const Row rows[] = {
      {12345678, "12-345678", "12345678"}, {0, "0", "00000000"}, {5, "5", "00000005"},
      {12, "12-", "00000012"},             {123, "12-3", "00000123"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(NibblesToSerialText(NumberToNibbles(row.number)), row.serial_text) << row.number;
    EXPECT_EQ(NibblesToHexText(NumberToNibbles(row.number)), row.hex_text) << row.number;
  }
  // There are eight cells, so the ninth digit from the right is lost.
  EXPECT_EQ(NibblesToHexText(NumberToNibbles(123456789)), "23456789");
  // A mask cell of 15 is shown as its hexadecimal digit.
  TorvinSerial mask = NumberToNibbles(3);
  // Cell 7 is the leftmost digit and cell 0 the last.
  mask[7] = 15;
  EXPECT_EQ(NibblesToHexText(mask), "F0000003");
}

TEST(TorvinRegisters, SerialTextIsItsLeadingNumber) {
  struct Row {
    const char* text;
    const char* hex;
  };
  // Parsing stops at the first character that is no digit, so a dashed serial text does not
  // convert back: "12-345678" gives 12. Longer numbers keep their last eight digits.
  const Row rows[] = {
      {"12-345678", "00000012"}, {"  00000123", "00000123"}, {"", "00000000"},     {"abc", "00000000"},
      {"-5", "00000000"},        {"123456789", "23456789"},  {"12345678901234", "78901234"},
  };
  for (const Row& row : rows) EXPECT_EQ(NibblesToHexText(SerialTextToNibbles(row.text)), row.hex) << row.text;
}

TEST(TorvinRegisters, RegisterWordsAndUnpacking) {
  const TorvinSerial cells = NumberToNibbles(12345678);
  // Each decimal digit fills four bits, so the words read like the number itself in hexadecimal.
  EXPECT_EQ(NibblesLowWord(cells), 0x5678);
  EXPECT_EQ(NibblesHighWord(cells), 0x1234);
  EXPECT_TRUE(NibblesEqual(SerialOfWords(0x5678, 0x1234), cells));
  EXPECT_TRUE(NibblesEqual(UnpackNibbles({0x78, 0x56, 0x34, 0x12}), cells));
  EXPECT_FALSE(NibblesEqual(SerialOfWords(0x5679, 0x1234), cells));
  TorvinSerial wide{};
  // Unmasked, bit 4 would spill into the next digit and give 0x001F.
  wide[0] = 0x1F;  // masked to 4 bits
  EXPECT_EQ(NibblesLowWord(wide), 0x000F);
}

TEST(TorvinTasks, SerialNumberWriteQueuesUnlocksBeforeEachHalf) {
  TORVIND_TASK_LIST list;
  // Serial number 0 is refused before anything is queued.
  EXPECT_FALSE(QueueSerialNumberWrite(list, 5, NumberToNibbles(0)));
  EXPECT_EQ(list.Count(), 0u);
  ASSERT_TRUE(QueueSerialNumberWrite(list, 5, NumberToNibbles(12345678)));
  // Tasks come out in the order they were queued; each half needs its own unlock word directly
  // before it.
  const std::pair<uint16_t, uint16_t> expected[] = {
      {kTorvinRegUnlock, TORVIND_UNLOCK_SERIAL_LOW}, {kTorvinRegSerialLow, 0x5678},
      {kTorvinRegUnlock, TORVIND_UNLOCK_SERIAL_HIGH}, {kTorvinRegSerialHigh, 0x1234}};
  for (const auto& [reg, value] : expected) {
    TorvinDTask task;
    ASSERT_TRUE(list.TakeFirst(task));
    EXPECT_EQ(task.slave, 5);
    EXPECT_EQ(task.kind, kTorvinTaskWrite);
    EXPECT_EQ(task.count, 1);
    EXPECT_EQ(task.first, reg);
    EXPECT_EQ(task.values[0], value);
  }
  TorvinDTask none;
  EXPECT_FALSE(list.TakeFirst(none));
  // The loop emptied the list, so Clear needs a fresh task to drop.
  QueueReadTask(list, 7, 1026, 3);
  list.Clear();
  EXPECT_FALSE(list.TakeFirst(none));
}

}  // namespace
