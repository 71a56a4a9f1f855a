// Row colours of the gradients, the contrast colour and the colour line's
// geometry, from the worked examples of the controls that use them.

#include <gtest/gtest.h>

#include "foundation/color_maths.h"

// Each grey step covers two rows: the level is 255 - row / 2 in whole numbers, held at 0 from
// there on. Row 200 gives 255 - 100 = 155, and row 598 would give -44 without the floor.
TEST(ColorMaths, GreyGradientRows) {
  struct Case { int row; int grey; };
  for (const Case& c : {Case{1, 255}, Case{2, 254}, Case{200, 155}, Case{509, 1}, Case{510, 0}, Case{598, 0}})
    EXPECT_EQ(foundation::GrayGradientLevel(c.row), c.grey) << "row " << c.row;
}

TEST(ColorMaths, FadingFillReachesBlackComponentByComponent) {
  // Every row takes 3 off each component, and each stops at 0 by itself. Blue goes 16 - 15 = 1 at
  // row 5 and ends at row 6, while red lasts until row 16.
  const uint32_t start = foundation::RgbColor(48, 32, 16);
  EXPECT_EQ(foundation::FadingGradientRow(start, 0), start);
  EXPECT_EQ(foundation::FadingGradientRow(start, 1), foundation::RgbColor(45, 29, 13));
  EXPECT_EQ(foundation::BlueOf(foundation::FadingGradientRow(start, 5)), 1);
  EXPECT_EQ(foundation::BlueOf(foundation::FadingGradientRow(start, 6)), 0);
  EXPECT_EQ(foundation::GreenOf(foundation::FadingGradientRow(start, 10)), 2);
  EXPECT_EQ(foundation::GreenOf(foundation::FadingGradientRow(start, 11)), 0);
  EXPECT_EQ(foundation::RedOf(foundation::FadingGradientRow(start, 15)), 3);
  EXPECT_EQ(foundation::FadingGradientRow(start, 16), 0u);
  EXPECT_EQ(foundation::FadingGradientRow(start, 99), 0u);
  EXPECT_EQ(foundation::FadingGradientRow(0xFFFFFFFF, 1), foundation::RgbColor(252, 252, 252)) << "top byte ignored";
}

TEST(ColorMaths, TwoColorBlendTruncatesTowardsZero) {
  // Colours are 0xBBGGRR, so 0xFF0000 is blue. Red and green go 255 - 255 * 50 / 100, where 127.5
  // is cut to 127 and leaves 128.
  EXPECT_EQ(foundation::TwoColorBlend(0xFFFFFF, 0xFF0000, 50, 100), foundation::RgbColor(128, 128, 255));
  EXPECT_EQ(foundation::TwoColorBlend(0xFFFFFF, 0xFF0000, 99, 100), foundation::RgbColor(3, 3, 255))
      << "never quite the bottom colour";
  // Rising component: 0 + 255 * 1 / 3 = 85.
  EXPECT_EQ(foundation::TwoColorBlend(0x000000, 0x0000FF, 1, 3), foundation::RgbColor(85, 0, 0));
  // A row count of 0 must be caught before the division.
  EXPECT_EQ(foundation::TwoColorBlend(0x123456, 0xFFFFFF, 5, 0), 0x123456u) << "no rows: top colour";
}

TEST(ColorMaths, ContrastColourOfExamples) {
  struct Case { uint32_t color; bool dark; };
  for (const Case& c : {Case{0x808080, true}, Case{0xC0C0C0, false}, Case{0x00FF00, true}, Case{0xFFFFFF, false},
                        Case{0x000000, true}, Case{0xFF000000u | 0xC0C0C0, false}}) {
    // Full green alone still counts as dark, so the brightest component does not decide. The top
    // byte must not change the answer either.
    EXPECT_EQ(IsDarkColor(c.color), c.dark) << std::hex << c.color;
    EXPECT_EQ(GetContrastColor(c.color), c.dark ? 0xFFFFFFu : 0u) << std::hex << c.color;
  }
}

TEST(ColorMaths, ColorLineBoundsAndEnds) {
  struct Case {
    TLinePoint start, end;
    int pen;
    TLinePoint start_after, end_after;
    TLineBounds bounds;
    TLinePoint from, to;
  };
  // The ends are ordered by x, and the pen widens the box on each side: 20 - 2 = 18 and 80 + 2 * 2
  // = 84.
  const Case cases[] = {
      {{100, 50}, {20, 10}, 2, {20, 10}, {100, 50}, {18, 8, 84, 44}, {2, 2}, {82, 42}},
      {{10, 50}, {100, 10}, 1, {10, 50}, {100, 10}, {9, 9, 92, 42}, {1, 41}, {91, 1}},
      {{0, 0}, {0, 0}, 0, {0, 0}, {0, 0}, {0, 0, 0, 0}, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    // Copies, because ColorLineBounds may swap the ends in place; ColorLineEnds then needs them in
    // that new order.
    TLinePoint s = c.start, e = c.end;
    const TLineBounds b = foundation::ColorLineBounds(s, e, c.pen);
    EXPECT_EQ(s, c.start_after);
    EXPECT_EQ(e, c.end_after);
    EXPECT_EQ(b, c.bounds);
    TLinePoint from, to;
    foundation::ColorLineEnds(s, e, c.pen, b.width, b.height, from, to);
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to);
  }
}
