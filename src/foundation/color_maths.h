#pragma once
// Colour arithmetic of the drawn controls, without any drawing: the row
// colours of the three gradients, the dark-colour test with its contrast
// colour, and the geometry of the colour line. A colour is a 32-bit value
// 0x00BBGGRR (red in the low byte); the top byte is ignored.

#include <cstdint>

namespace foundation {

inline constexpr uint32_t RgbColor(int r, int g, int b) {
  return (static_cast<uint32_t>(r) & 0xFF) | ((static_cast<uint32_t>(g) & 0xFF) << 8) |
         ((static_cast<uint32_t>(b) & 0xFF) << 16);
}
inline constexpr int RedOf(uint32_t c) { return static_cast<int>(c & 0xFF); }
inline constexpr int GreenOf(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
inline constexpr int BlueOf(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }

// Grey value of row y of the grey gradient: white at the top, one step every
// two rows, black from row 510 down.
int GrayGradientLevel(int y);
// Colour of row i of the fading fill: every component 3 lower per row, not
// below 0.
uint32_t FadingGradientRow(uint32_t color, int row);
// Colour of row y of the two-colour gradient of `height` rows: per component
// a + (b - a) * y / height in signed integer arithmetic (truncating). A
// height of 0 or less gives the top colour.
uint32_t TwoColorBlend(uint32_t top, uint32_t bottom, int y, int height);

}  // namespace foundation

// True when the colour's lightness ((largest + smallest) / 2 of the
// components scaled to 0..1) is below 0.75.
bool IsDarkColor(uint32_t color);
// White (0xFFFFFF) for a dark colour, black (0) otherwise.
uint32_t GetContrastColor(uint32_t color);

// Start and end of a colour line: four unsigned 16-bit fields.
struct LINEINFO {
  uint16_t x1 = 0;
  uint16_t y1 = 0;
  uint16_t x2 = 0;
  uint16_t y2 = 0;
};

struct TLinePoint {
  int x = 0;
  int y = 0;
  bool operator==(const TLinePoint&) const = default;
};

struct TLineBounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TLineBounds&) const = default;
};

namespace foundation {

// Bounds of a colour line in its parent: the points are exchanged first when
// start is right of end (so `start` and `end` may change); the box is widened
// by the pen width on every side.
TLineBounds ColorLineBounds(TLinePoint& start, TLinePoint& end, int pen_width);
// The line inside a control of width x height: falling from the upper left
// when start.y <= end.y, rising otherwise; `from` and `to` receive its ends.
void ColorLineEnds(const TLinePoint& start, const TLinePoint& end, int pen_width, int width, int height,
                   TLinePoint& from, TLinePoint& to);

}  // namespace foundation
