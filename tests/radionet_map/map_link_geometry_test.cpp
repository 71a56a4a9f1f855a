// The link arithmetic of the radio map: colours by level at the band
// edges, the triangle's half base width and corners, and the box of a line.

#include "radionet/map/map_link_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using radionet::LinkPoint;
using radionet::LinkBox;

TEST(MapLinkGeometry, ColourFollowsTheLevelBands) {
  const struct {
    double level;
    uint32_t colour;
  } cases[] = {
      {-40, 0x00FF00}, {-59.9, 0x00FF00}, {-60, 0x008000}, {-74.9, 0x008000}, {-75, 0x000000},
      {-84.9, 0x000000}, {-85, 0x0000FF},  {-120, 0x0000FF},
  };
  for (const auto& c : cases) EXPECT_EQ(radionet::LinkColorForLevel(c.level), c.colour) << c.level;
}

TEST(MapLinkGeometry, TriangleHalfWidthRunsFromOneToThirteen) {
  const struct {
    double level;
    int half;
  } cases[] = {{-120, 1}, {-100, 1}, {-30, 13}, {-40, 13}, {-70, 7}, {-85, 4},
               {std::numeric_limits<double>::quiet_NaN(), 1}};
  for (const auto& c : cases) EXPECT_EQ(radionet::TriangleHalfWidth(c.level), c.half) << c.level;
}

TEST(MapLinkGeometry, VerticalTriangleHasAHorizontalBaseAtTheEnd) {
  const radionet::LinkTriangle t = radionet::TriangleFor({100, 20}, {100, 120}, -70);
  EXPECT_EQ(t.a, (LinkPoint{93, 120}));
  EXPECT_EQ(t.b, (LinkPoint{107, 120}));
  EXPECT_EQ(t.bounds, (LinkBox{93, 20, 15, 101}));
}

TEST(MapLinkGeometry, HorizontalTriangleHasAVerticalBaseAndBoundsHoldingAllCorners) {
  const radionet::LinkTriangle t = radionet::TriangleFor({10, 50}, {110, 50}, -30);
  EXPECT_EQ(t.a, (LinkPoint{110, 37}));
  EXPECT_EQ(t.b, (LinkPoint{110, 63}));
  EXPECT_EQ(t.bounds, (LinkBox{10, 37, 101, 27}));
  // A slanted link: the base is perpendicular to it, half width 7.
  const radionet::LinkTriangle s = radionet::TriangleFor({0, 0}, {100, 100}, -70);
  const double dx = s.b.x - s.a.x;
  const double dy = s.b.y - s.a.y;
  EXPECT_NEAR(dx + dy, 0, 2);  // perpendicular to (1, 1)
  EXPECT_NEAR(std::hypot(dx, dy), 14, 2);
}

TEST(MapLinkGeometry, LineBoxIsWidenedByThePenAndAtLeastTheLabel) {
  // Wide enough: the segment plus the pen on each side.
  EXPECT_EQ(radionet::BoundsAround({10, 20}, {110, 70}, 1, 0, 0), (LinkBox{9, 19, 102, 52}));
  EXPECT_EQ(radionet::BoundsAround({110, 70}, {10, 20}, 2, 0, 0), (LinkBox{8, 18, 104, 54}));
  // A short vertical link gets the label's width, centred on it.
  EXPECT_EQ(radionet::BoundsAround({50, 10}, {50, 60}, 1, 32, 16), (LinkBox{50 - 1 - 15, 9, 32, 52}));
  EXPECT_EQ(radionet::TileCentre(4, 4, 50, 43), (LinkPoint{29, 25}));
}

}  // namespace
