#pragma once
// The arithmetic of a link of the radio map: its colour by the received
// level, the box a line link covers and the triangle of the third drawing
// style. Points are in the map's coordinates.

#include <cstdint>

namespace radionet {

struct LinkPoint {
  int x = 0;
  int y = 0;
  bool operator==(const LinkPoint&) const = default;
};

struct LinkBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const LinkBox&) const = default;
};

// Colours as 0x00BBGGRR.
inline constexpr uint32_t kLinkBrightGreen = 0x00FF00;
inline constexpr uint32_t kLinkGreen = 0x008000;
inline constexpr uint32_t kLinkBlack = 0x000000;
inline constexpr uint32_t kLinkRed = 0x0000FF;
// A new link's colour: yellow.
inline constexpr uint32_t kLinkYellow = 0x00FFFF;

// Above -60 dB bright green, above -75 green, above -85 black, else red.
uint32_t LinkColorForLevel(double level);

// The centre of a tile: left + width div 2, top + height div 2.
LinkPoint TileCentre(int left, int top, int width, int height);

// The box around the segment widened by the pen width on every side, at
// least `min_width` x `min_height` and then centred on the segment.
LinkBox BoundsAround(LinkPoint a, LinkPoint b, int pen_width, int min_width, int min_height);

// The triangle link: half the base width (1 at -100 dB or below or for a
// level that is no number, 13 at -40 dB or above), its two base corners at
// the end point, perpendicular to the link, and its bounds.
int TriangleHalfWidth(double level);
struct LinkTriangle {
  LinkPoint a;
  LinkPoint b;
  LinkBox bounds;
};
LinkTriangle TriangleFor(LinkPoint start, LinkPoint end, double level);

}  // namespace radionet
