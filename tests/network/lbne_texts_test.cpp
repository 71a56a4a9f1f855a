// What the ЛБН-Е test window shows of a state: resistances, temperature,
// supply, relay hints, loop labels and the ranges over a loop's bar.

#include "network/lbne_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace network;

TEST(LbneTexts, ResistanceTemperatureSupplyAndSerialNumber) {
  EXPECT_EQ(LoopResistanceText(255), "R=Обрыв");
  EXPECT_EQ(LoopResistanceText(0), "R=0 ом");
  // x = v * 20.346 / 255, R = x * 1000 / (20.346 - x).
  EXPECT_EQ(LoopResistance(211), 4795u);
  // The text cuts digits off and does not round: 4795 ohms show as 4к7, not 4к8. Below a thousand
  // the last digit becomes zero, so code 120, about 888.9 ohms, shows as 880.
  EXPECT_EQ(LoopResistanceText(211), "R=4к7");
  // By the formula code 240 is 16000 ohms on paper, but the floating-point result falls just short
  // of it and is cut, hence 15к9. A change to the arithmetic or its precision can move this text.
  EXPECT_EQ(LoopResistanceText(240), "R=15к9");
  EXPECT_EQ(LoopResistanceText(120), "R=880 ом");
  EXPECT_EQ(LoopResistanceText(3), "R=10 ом");
  EXPECT_EQ(LoopResistanceText(250), "R=Обрыв");  // 49999 ohms
  EXPECT_EQ(LoopResistance(251), 65535u);          // x = 20.027, beyond 20

  // Two raw values are conditions, not temperatures, and must be caught before the conversion.
  EXPECT_EQ(LbneTemperatureText(0x8000), "Т: не прочитан...");
  EXPECT_EQ(LbneTemperatureText(0xC000), "Т: Ошибка 85 градусов...");
  // Other readings are signed sixteenths of a degree: 25 * 16 + 8 = 408 gives 25.5.
  EXPECT_EQ(LbneTemperatureText(25 * 16 + 8), "Т: 25.5°C");
  // The raw value is -161, or -10.0625 degrees, which rounds to -10.1. The sign must survive the
  // unsigned 16-bit parameter.
  EXPECT_EQ(LbneTemperatureText(static_cast<uint16_t>(-10 * 16 - 1)), "Т: -10.1°C");
  EXPECT_EQ(LbneTemperatureText(1), "Т: 0.1°C");

  // A previous value of 0 means there is nothing to smooth yet, so the new reading is taken whole.
  EXPECT_EQ(LbneSupplyFilter(0, 200), 200);
  // Each step drops a sixteenth of the old value and adds a sixteenth of the new one, both in
  // whole numbers: 200 / 16 = 12 and 40 / 16 = 2, giving 190.
  EXPECT_EQ(LbneSupplyFilter(200, 40), 200 - 12 + 2);
  EXPECT_EQ(LbneSupplyText(255), "U=+22.8 В");
  // Full scale 255 is 22.8 V, so 20 is 20 * 22.8 / 255 = 1.79 V, rounded to 1.8 and padded to two
  // digits before the point.
  EXPECT_EQ(LbneSupplyText(20), "U=+01.8 В");
  EXPECT_EQ(LbneSerialNumberText(1, 22, 255), "Сер.номер: 1-22-255");
}

// Relay n, counted from 0, has its loop mask in byte n and its program in byte n + 4. An index
// past the four relays gives an empty hint.
TEST(LbneTexts, RelayHints) {
  std::array<uint8_t, 24> block{};
  block[1] = 0x05;  // relay 2: loops 1 and 3
  block[5] = 0x82;  // "Тревога", kind bits ignored
  block[6] = 40;    // relay 3: beyond the list
  block[2] = 0xFF;
  block[4] = 1;     // relay 1: access control, mask ignored
  block[0] = 0x01;
  EXPECT_EQ(LbneRelayHint(block, 1), "Реле2\nПрограмма:Тревога\n Шлейф 1\n Шлейф 3");
  EXPECT_EQ(LbneRelayHint(block, 2), "Реле3\nПрограмма:Не используется");
  EXPECT_EQ(LbneRelayHint(block, 0), "Реле1\nПрограмма:Контроль доступа");
  EXPECT_EQ(LbneRelayHint(block, 4), "");
}

TEST(LbneTexts, LoopLabelsByType) {
  struct Case {
    bool zones_new;
    int type;
    bool alarm, fault;
    const char* text;
    uint32_t background;
  };
  // The first flag picks between two sets of labels, so the same type reads differently: type 0
  // with a fault is "Неисправен" in one set and a green "Замкнут" in the other. With alarm and
  // fault both set, type 4 shows the fault, and type 7 shows as off whatever the flags say.
  const Case cases[] = {
      {false, 0, false, true, "Неисправен", 0xFF8080}, {false, 3, true, false, "Срабатывание", 0xFF0000},
      {false, 5, false, false, "Норма", 0x00FF00},     {true, 0, true, false, "Разомкнут", 0xFF0000},
      {true, 0, false, true, "Замкнут", 0x00FF00},     {true, 1, false, false, "Разомкнут", 0x00FF00},
      {true, 2, true, false, "Тревога", 0xFF0000},     {true, 4, true, true, "Неисправен", 0xFF8080},
      {true, 5, false, false, "Норма", 0x00FF00},      {true, 7, true, true, "ВЫКЛЮЧЕН", 0x808080},
  };
  for (const Case& c : cases) {
    const LoopLabel l = LbneLoopLabel(c.zones_new, c.type, c.alarm, c.fault);
    EXPECT_EQ(l.text, c.text) << c.zones_new << c.type << c.alarm << c.fault;
    EXPECT_EQ(l.background, c.background) << c.text;
  }
  EXPECT_TRUE(LbneNegativeRangeShown(true, 5, true));
  EXPECT_FALSE(LbneNegativeRangeShown(true, 5, false));
  EXPECT_FALSE(LbneNegativeRangeShown(false, 5, true));
}

TEST(LbneTexts, RangesOverTheBar) {
  // Width 255: codes are pixels.
  LoopRanges r = LbneLoopRanges(255, 60, 212, 132, 5, 4);
  // For this type the third threshold divides the bar: the alarm range runs from 60 to 132 and the
  // normal range from 132 to 212.
  EXPECT_EQ(r.normal_left, 132);
  EXPECT_EQ(r.normal_width, 80);
  EXPECT_EQ(r.alarm_left, 60);
  EXPECT_EQ(r.alarm_width, 72);
  r = LbneLoopRanges(255, 100, 50, 0, 2, 3);  // old firmware, crossed thresholds
  EXPECT_FALSE(r.alarm_shown);
  EXPECT_EQ(r.normal_left, 100);
  // The span would be 50 - 100 = -50 pixels; the width is held at 1 so that the range stays
  // drawable.
  EXPECT_EQ(r.normal_width, 1);
  // At twice the width a code covers two pixels. Type 0 splits the bar at the third threshold
  // alone: 100 becomes pixel 200, and the alarm range takes the remaining 310. The thresholds 10
  // and 20 have no effect.
  r = LbneLoopRanges(510, 10, 20, 100, 0, 4);
  EXPECT_EQ(r.normal_width, 200);
  EXPECT_EQ(r.alarm_left, 200);
  EXPECT_EQ(r.alarm_width, 310);
  r = LbneLoopRanges(255, 10, 20, 100, 6, 4);
  EXPECT_EQ(r.background, 0x808080u);
  EXPECT_FALSE(r.alarm_shown);
  // An unknown type asks the caller to leave the bar as it is.
  EXPECT_TRUE(LbneLoopRanges(255, 0, 0, 0, 9, 4).unchanged);
}

}  // namespace

namespace {

TEST(LbneTexts, LinkQualityAndCounterRecord) {
  // These results fit 100 * (second + 1) / first: 100 * 2 / 1 = 200 and 100 * 4 / 4 = 100. The
  // result may exceed 100, and a first argument of 0 gives 0 instead of a division by zero.
  EXPECT_EQ(network::LbneLinkQuality(1, 1), 200u);
  EXPECT_EQ(network::LbneLinkQuality(4, 3), 100u);
  EXPECT_EQ(network::LbneLinkQuality(10, 0), 10u);
  EXPECT_EQ(network::LbneLinkQuality(0, 0), 0u);
  std::vector<uint8_t> counters(91);
  // Counter 7 takes bytes 28 to 31, lowest byte first, and its stopped flag is byte 32 + 7 = 39.
  counters[28] = 0x78, counters[29] = 0x56, counters[30] = 0x34, counters[31] = 0x12;
  counters[39] = 1;
  EXPECT_EQ(network::LbneCounterValue(counters, 7), 0x12345678u);
  EXPECT_TRUE(network::LbneCounterStopped(counters, 7));
  EXPECT_FALSE(network::LbneCounterStopped(counters, 0));
  // Thirty bytes end in the middle of counter 7, so the value is 0 and not a number made from half
  // a counter.
  EXPECT_EQ(network::LbneCounterValue(std::span<const uint8_t>(counters).first(30), 7), 0u);
  const std::pair<int, std::pair<std::string, std::string>> states[] = {
      {0, {"Получение значений шлейфов...", ""}},
      {2, {"Счетчики шлейфов изменились...", "Сохранение в EPROM через 9 секунд..."}},
      {3, {"?", "?"}}};
  // Byte 89 holds the seconds that the text of state 2 quotes, so it is set before the loop puts
  // the states in byte 88.
  counters[89] = 9;
  for (const auto& [state, texts] : states) {
    counters[88] = static_cast<uint8_t>(state);
    EXPECT_EQ(network::LbneCounterSavingTexts(counters), texts);
  }
  std::vector<uint8_t> state(62);
  state[0] = 1, state[8] = 9, state[13] = 1;
  // Byte 13 is the high byte of the last counter, so its 1 counts as 256. The 9 in byte 8 appears
  // in no counter.
  EXPECT_EQ(network::LbneSerialCounters(state), (std::array<uint32_t, 7>{1, 0, 0, 0, 0, 0, 256}));
}

}  // namespace

namespace {

TEST(LbneTexts, TypedHexBlocksRegistersAndCounterValues) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"1,,FF", {0x01, 0x00, 0xFF}},
      {"ABC", {0xBC}},          // older digits fall off
      {"a1, 2 ,x3", {0xA1, 0x02, 0x03}},  // lower case, blanks and other characters ignored
      {"1,2,", {0x01, 0x02}},   // nothing after the last comma
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(network::LbneParseHexBlock(c.text), c.bytes) << c.text;
  // At most 254 bytes: more are refused whole, never cut to the first 254.
  std::string many;
  // The trailing comma adds no byte, so this text is exactly at the limit of 254.
  for (int i = 0; i < 254; ++i) many += "7,";
  EXPECT_EQ(network::LbneParseHexBlock(many), std::vector<uint8_t>(254, 0x07));
  EXPECT_EQ(network::LbneParseHexBlock(many + "7"), std::nullopt);
  // Now 300 bytes, a count whose low eight bits are just 44; the refusal must still hold.
  for (int i = 0; i < 46; ++i) many += "7,";
  EXPECT_EQ(network::LbneParseHexBlock(many), std::nullopt);

  // A typed register is 1 to 4 hexadecimal digits, or none: never cut to
  // its last digits, nor read past a character that is no digit.
  const struct {
    const char* text;
    std::optional<uint16_t> value;
  } registers[] = {{"1234", 0x1234}, {" ff ", 0x00FF}, {"0", 0},          {"FFFF", 0xFFFF},
                   {"12345", std::nullopt}, {"ff-z", std::nullopt}, {"", std::nullopt}, {"0x12", std::nullopt},
                   {"-1", std::nullopt}, {"1 2", std::nullopt}};
  // Blanks around the digits are accepted, blanks between them are not.
  for (const auto& r : registers) EXPECT_EQ(network::LbneParseHexRegister(r.text), r.value) << r.text;
  EXPECT_EQ(network::LbneHexRegisterRefusal("12345"),
            "Значение «12345» не принято: введите шестнадцатеричное число от 0 до FFFF");
  // The value is above the signed 32-bit range but fits an unsigned one; 4294967296 below is the
  // first that does not.
  EXPECT_EQ(network::LbneParseCounterValue("4000000000"), std::optional<uint32_t>(4000000000u));
  EXPECT_EQ(network::LbneParseCounterValue(" 0 "), std::optional<uint32_t>(0u));
  // A typed value that is no counter value is refused, not written as 0.
  for (const char* typed : {"abc", "12a", "99999999999", "4294967296", "-1", "", "1,5"})
    EXPECT_FALSE(network::LbneParseCounterValue(typed).has_value()) << typed;
}

TEST(LbneTexts, JournalTimesColumnsAndKeyTexts) {
  EXPECT_EQ(network::LbneJournalTimeText(0), "00:00:00 01/01/2000");
  // A leap day checks both directions of the conversion against each other.
  const uint32_t s = network::LbneSecondsSince2000(2024, 2, 29, 13, 5, 9);
  EXPECT_EQ(network::LbneJournalTimeText(s), "13:05:09 29/02/2024");
  EXPECT_EQ(network::LbneSecondsSince2000(2000, 1, 2, 0, 0, 1), 86401u);
  // A date before the epoch stops at 0 and does not wrap to a huge count.
  EXPECT_EQ(network::LbneSecondsSince2000(1999, 12, 31, 0, 0, 0), 0u);
  // Flag columns: ДТ bit 15, ETH 12, P1..P4 8..11, inputs 0..7; RS232 and
  // RS485 stay empty.
  EXPECT_STREQ(network::LbneJournalTitle(2), "ДТ");
  EXPECT_EQ(network::LbneJournalFlagBit(2), 15);
  // -1 marks a column that has no flag.
  EXPECT_EQ(network::LbneJournalFlagBit(3), -1);
  EXPECT_EQ(network::LbneJournalFlagBit(4), -1);
  EXPECT_EQ(network::LbneJournalFlagBit(5), 12);
  EXPECT_EQ(network::LbneJournalFlagBit(9), 11);
  EXPECT_EQ(network::LbneJournalFlagBit(10), 0);
  EXPECT_EQ(network::LbneJournalFlagBit(17), 7);
  EXPECT_STREQ(network::LbneJournalTitle(17), "Вх8");

  // The age is in tenths of a second, and 255 is the ceiling of the byte, so it reads as "more
  // than" and not as 25.5.
  EXPECT_EQ(network::LbneLastKeyAge(255), "Более 25 секунд назад...");
  EXPECT_EQ(network::LbneLastKeyAge(37), "3.7 сек назад...");
  const uint8_t erased[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(network::LbneKeyLine(erased), "FFFFFFFFFFFFFFFF - нет");
  const uint8_t bad_crc[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  // The bytes are printed from last to first, so the first byte of the array ends the number.
  EXPECT_EQ(network::LbneKeyLine(bad_crc), "0807060504030201 - нет");
}

}  // namespace
