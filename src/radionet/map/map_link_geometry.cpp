/*
 * Computes a map link's colour, covering box and triangle from its end points and level, with no
 * shared state; TriangleFor sizes its base through TriangleHalfWidth.
 */
#include "radionet/map/map_link_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace radionet {

// The limits themselves fall to the weaker colour: exactly -60 is plain green. NaN fails each test
// and ends red.
uint32_t LinkColorForLevel(double level) {
  if (level > -60) return kLinkBrightGreen;
  if (level > -75) return kLinkGreen;
  if (level > -85) return kLinkBlack;
  return kLinkRed;
}

LinkPoint TileCentre(int left, int top, int width, int height) { return {left + width / 2, top + height / 2}; }

namespace {

// One axis of BoundsAround: the start and the extent.
void Extent(int p1, int p2, int pen, int minimum, int& start, int& size) {
  const int low = std::min(p1, p2);
  const int g = std::max(p1, p2) - low + 2 * pen;
  if (g < minimum) {
    size = minimum;
    // Points 10 and 10, pen 2, minimum 9: g is 4 and start is 10 - 2 - 2 = 6, the odd unit going
    // to the far end.
    start = low - pen - (minimum - g) / 2;
  } else {
    size = g;
    start = low - pen;
  }
}

}  // namespace

LinkBox BoundsAround(LinkPoint a, LinkPoint b, int pen_width, int min_width, int min_height) {
  LinkBox r;
  Extent(a.x, b.x, pen_width, min_width, r.left, r.width);
  Extent(a.y, b.y, pen_width, min_height, r.top, r.height);
  return r;
}

int TriangleHalfWidth(double level) {
  if (!(level >= -100)) level = -100;  // also a level that is no number
  if (level > -40) level = -40;
  return static_cast<int>((level + 100) * 0.2 + 1);
}

LinkTriangle TriangleFor(LinkPoint start, LinkPoint end, double level) {
  const int c = TriangleHalfWidth(level);
  LinkTriangle t;
  // A vertical link would divide by zero in the slope below.
  if (start.x == end.x) {
    t.a = {end.x - c, end.y};
    t.b = {end.x + c, end.y};
    t.bounds = {t.a.x, std::min(start.y, end.y), 2 * c + 1, std::abs(start.y - end.y) + 1};
    return t;
  }
  // For (0,0) to (40,30) with c = 5: s is 0.75, l is 4, h is -3, so the corners are (43,26) and
  // (37,34).
  const float s = static_cast<float>(start.y - end.y) / static_cast<float>(start.x - end.x);
  const float l = static_cast<float>(c) / std::sqrt(s * s + 1.0f);
  const float h = -s * l;
  t.a = {static_cast<int>(static_cast<float>(end.x) - h), static_cast<int>(static_cast<float>(end.y) - l)};
  t.b = {static_cast<int>(static_cast<float>(end.x) + h), static_cast<int>(static_cast<float>(end.y) + l)};
  // The base corners can stick out past both ends, so all four points count.
  const int left = std::min({start.x, end.x, t.a.x, t.b.x});
  const int right = std::max({start.x, end.x, t.a.x, t.b.x});
  const int top = std::min({start.y, end.y, t.a.y, t.b.y});
  const int bottom = std::max({start.y, end.y, t.a.y, t.b.y});
  t.bounds = {left, top, right - left + 1, bottom - top + 1};
  return t;
}

}  // namespace radionet
