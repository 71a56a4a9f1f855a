/*
 * Works out gradient colours, a contrast colour and line geometry, and draws nothing itself.
 * ColorLineBounds gives the box around a line with a pen-width margin, and ColorLineEnds places
 * the line inside a box of that size. ColorLineEnds looks only at the y order, so its points must
 * already run left to right, as ColorLineBounds leaves them by swapping the caller's own points.
 */
#include "foundation/color_maths.h"

#include <algorithm>
#include <utility>

#include "foundation/text_file_functions.h"

int foundation::GrayGradientLevel(int y) {
  if (y < 0) return 255;
  // One level is lost every two rows: y = 3 gives 254, and from y = 510 on the result is 0.
  return 255 - std::min(y / 2, 255);
}

uint32_t foundation::FadingGradientRow(uint32_t color, int row) {
  const long step = 3L * std::max(row, 0);
  auto fade = [step](int c) { return static_cast<int>(std::max(0L, c - step)); };
  return foundation::RgbColor(fade(foundation::RedOf(color)), fade(foundation::GreenOf(color)),
                              fade(foundation::BlueOf(color)));
}

uint32_t foundation::TwoColorBlend(uint32_t top, uint32_t bottom, int y, int height) {
  if (height <= 0) return top & 0xFFFFFF;
  auto blend = [y, height](int a, int b) {
    // The product is widened before the division to avoid int overflow. From 100 to 200 at y = 1
    // of 4 this gives 125.
    return static_cast<int>(a + static_cast<long long>(b - a) * y / height);
  };
  return foundation::RgbColor(blend(foundation::RedOf(top), foundation::RedOf(bottom)),
                              blend(foundation::GreenOf(top), foundation::GreenOf(bottom)),
                              blend(foundation::BlueOf(top), foundation::BlueOf(bottom)));
}

bool IsDarkColor(uint32_t color) {
  double hue = 0, saturation = 0, lightness = 0;
  ColorToHSL(color & 0xFFFFFF, &hue, &saturation, &lightness);
  return lightness < 0.75;
}

uint32_t GetContrastColor(uint32_t color) { return IsDarkColor(color) ? 0xFFFFFFu : 0u; }

TLineBounds foundation::ColorLineBounds(TLinePoint& start, TLinePoint& end, int pen_width) {
  if (start.x > end.x) std::swap(start, end);
  const int p = pen_width;
  TLineBounds b;
  b.left = start.x - p;
  b.width = end.x - start.x + 2 * p;
  if (start.y <= end.y) {
    b.top = start.y - p;
    b.height = end.y - start.y + 2 * p;
  } else {
    b.top = end.y - p;
    b.height = start.y - end.y + 2 * p;
  }
  return b;
}

void foundation::ColorLineEnds(const TLinePoint& start, const TLinePoint& end, int pen_width, int width, int height,
                               TLinePoint& from, TLinePoint& to) {
  const int p = pen_width;
  // For (10,50) to (40,20) with pen 2 the box is 34 by 34, and the ends are (2,32) and (32,2).
  if (start.y > end.y) {
    from = {p, height - p};
    to = {width - p, p};
  } else {
    from = {p, p};
    to = {width - p, height - p};
  }
}
