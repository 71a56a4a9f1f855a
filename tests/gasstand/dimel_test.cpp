/*
 * Checks the DIMEL limit and mains rules as plain functions, with no window or line. A click on
 * the graph becomes a stage and a value, that edit together with the firmware version gives two
 * cell numbers, and these become the commands for the tester. The click itself knows no version,
 * so one edit lands in different cells on versions 3 and 4.
 */
#include "gasstand/dimel.h"

#include <gtest/gtest.h>

#include <set>

namespace gasstand {
namespace {

TEST(Dimel, LimitCellsByFirmwareVersion) {
  // A stage takes two cells, low byte first, and a table takes 32. Qmax of stage 15 is 96 + 2 * 15
  // = 126 on version 4, and 32 more, 158, on version 3.
  EXPECT_EQ(DimelLimitCells(3, DimelTable::Pmin, 0), (DimelCells{32, 33}));
  EXPECT_EQ(DimelLimitCells(4, DimelTable::Pmin, 0), (DimelCells{0, 1}));
  EXPECT_EQ(DimelLimitCells(4, DimelTable::Pmax, 0), (DimelCells{32, 33}));
  EXPECT_EQ(DimelLimitCells(4, DimelTable::Qmin, 1), (DimelCells{66, 67}));
  EXPECT_EQ(DimelLimitCells(4, DimelTable::Qmax, 15), (DimelCells{126, 127}));
  EXPECT_EQ(DimelLimitCells(3, DimelTable::Qmax, 15), (DimelCells{158, 159}));
  // The four tables of one version never share a cell.
  std::set<int> cells;
  for (DimelTable t : {DimelTable::Pmin, DimelTable::Pmax, DimelTable::Qmin, DimelTable::Qmax})
    for (int s = 0; s < kDimelStages; ++s) {
      cells.insert(DimelLimitCells(4, t, s).low);
      cells.insert(DimelLimitCells(4, t, s).high);
    }
  EXPECT_EQ(cells.size(), 128u);
}

TEST(Dimel, MainsColours) {
  // Keep at exactly 19700 leaves the colour to the previous reading, so a supply resting on that
  // edge does not flicker; the upper edge, 24200, has no such value.
  const struct {
    uint16_t hundredths;
    DimelColour colour;
  } cases[] = {
      {19699, DimelColour::Red},   {19700, DimelColour::Keep},   {19701, DimelColour::Yellow},
      {20900, DimelColour::Yellow}, {20901, DimelColour::Lime},  {23100, DimelColour::Lime},
      {23101, DimelColour::Yellow}, {24200, DimelColour::Yellow}, {24201, DimelColour::Red},
  };
  for (const auto& c : cases) EXPECT_EQ(DimelMainsColour(c.hundredths), c.colour) << c.hundredths;
}

TEST(Dimel, LimitClicks) {
  // The value is y times 100, but a small y becomes 0, and the cut-off depends on the table: 2.5
  // survives for Pmax while 4.4 is still 0 for Pmin.
  EXPECT_EQ(DimelLimitClick(DimelTable::Pmax, 3.0, 2.5)->value, 250);
  EXPECT_EQ(DimelLimitClick(DimelTable::Pmax, 3.0, 2.4)->value, 0);
  EXPECT_EQ(DimelLimitClick(DimelTable::Pmin, 3.0, 4.4)->value, 0);
  EXPECT_EQ(DimelLimitClick(DimelTable::Qmin, 3.0, 4.5)->value, 450);
  EXPECT_EQ(DimelLimitClick(DimelTable::Pmax, 3.4, 10)->stage, 3);
  EXPECT_EQ(DimelLimitClick(DimelTable::Pmax, 3.5, 10)->stage, 4);
  EXPECT_EQ(DimelLimitClick(DimelTable::Pmax, 15.49, 10)->stage, 15);
  // Rounding to 16 (or a click left of the axis) must not write outside the table.
  EXPECT_FALSE(DimelLimitClick(DimelTable::Pmax, 15.5, 10));
  EXPECT_FALSE(DimelLimitClick(DimelTable::Qmax, 16.0, 10));
  EXPECT_EQ(DimelLimitClick(DimelTable::Qmax, -0.6, 10)->stage, 0) << "cut toward zero";
  EXPECT_FALSE(DimelLimitClick(DimelTable::Qmax, -1.6, 10));

  const auto edit = DimelLimitClick(DimelTable::Pmax, 3.5, 2.5);
  ASSERT_TRUE(edit);
  // Each pair is data, then command: 100 selects a cell and 101 writes the byte into it. Pmax of
  // stage 4 starts at 32 + 2 * 4 = 40.
  const std::vector<DimelLineCommand> expected{{40, 100}, {250, 101}, {41, 100}, {0, 101}};
  EXPECT_EQ(DimelLimitWrites(4, DimelTable::Pmax, *edit), expected);
  EXPECT_EQ(DimelLimitWrites(3, DimelTable::Pmin, {0, 0x1234}),
            (std::vector<DimelLineCommand>{{32, 100}, {0x34, 101}, {33, 100}, {0x12, 101}}));
}

}  // namespace
}  // namespace gasstand
