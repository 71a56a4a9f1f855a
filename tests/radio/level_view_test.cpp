// How levels are shown: the level line typed in dB, moved by its keys and
// dragged in the level column, the difference of a packet to it, the
// column's units and the noise requests every 51 ticks.

#include "radio/level_view.h"

#include <gtest/gtest.h>

TEST(LevelView, LevelLineFromDecibelsKeysAndColumnPosition) {
  EXPECT_EQ(radio::LevelLineCodeFromDb(-60), 98);
  EXPECT_EQ(radio::LevelLineCodeFromDb(-97), 34);
  EXPECT_EQ(radio::LevelLineCodeFromDb(-46), 123);
  // -45 dB or more (a text that is no number reads as 0) is ignored.
  EXPECT_FALSE(radio::LevelLineCodeFromDb(-45));
  EXPECT_FALSE(radio::LevelLineCodeFromDb(0));

  const struct {
    int code;
    char key;
    int expected;  // -1: not a level line key
  } keys[] = {{128, '+', 128}, {30, '-', 30}, {60, '/', 81}, {128, '/', 81}, {40, '*', 99},
              {90, '+', 91},   {90, '-', 89}, {200, '-', 128}, {90, 'a', -1}};
  for (const auto& k : keys) {
    const auto code = radio::LevelLineKey(k.code, k.key);
    EXPECT_EQ(code ? *code : -1, k.expected) << k.code << " " << k.key;
  }

  // Columns 0 and 1 of 40 and 100 pixels, the level column 136 wide.
  EXPECT_EQ(radio::LevelCodeFromX(140, 40, 100, 136), 0);
  EXPECT_EQ(radio::LevelCodeFromX(204, 40, 100, 136), 64);
  EXPECT_EQ(radio::LevelCodeFromX(268, 40, 100, 136), 128);
  EXPECT_FALSE(radio::LevelCodeFromX(200, 40, 100, 8));
}

TEST(LevelView, DifferenceToTheLineUnitsAndNoiseTicks) {
  EXPECT_EQ(radio::LevelDifferenceText(113, 34), "  / +45.0");
  EXPECT_EQ(radio::LevelDifferenceText(34, 113), "  / -45.0");
  EXPECT_EQ(radio::LevelDifferenceText(98, 98), "  / 0.0");

  EXPECT_EQ(radio::LevelHeader(0), " Уровень, дБ");
  EXPECT_EQ(radio::LevelHeader(1), " Уровень, дБ");
  EXPECT_EQ(radio::LevelHeader(2), " Уровень, В");
  EXPECT_EQ(radio::LevelHeader(3), " Уровень, ед");
  EXPECT_EQ(radio::LevelModeOf(7), 0);
  EXPECT_EQ(radio::LevelModeOf(-1), 0);

  radio::NoiseRequestTicks ticks;
  std::vector<int> asked;
  for (int tick = 1; tick <= 110; ++tick)
    if (ticks.Tick()) asked.push_back(tick);
  EXPECT_EQ(asked, (std::vector<int>{51, 102}));
}
