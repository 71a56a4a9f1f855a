// Automatic placement of the map's tiles: the density check, the grid's
// size and the two placement commands.

#include "radionet/map/auto_place.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "foundation/number_text.h"
#include "support/scripted_dialogs.h"

namespace radionet {
namespace {

PlacementTile PlaceBlock(uint32_t id, int left = 0, int top = 0, std::vector<PlacementReceiver> receivers = {}) {
  PlacementTile t;
  t.kind = 1;
  t.id = id;
  t.left = left;
  t.top = top;
  t.width = 50;
  t.height = 43;
  t.receivers = std::move(receivers);
  return t;
}

PlacementTile PlaceTdve(uint8_t number, int left = 0, int top = 0) {
  PlacementTile t;
  t.kind = kPlaceKindTdve;
  t.number = number;
  t.left = left;
  t.top = top;
  t.width = 50;
  t.height = 43;
  return t;
}

PlacementTile PlaceRtr(uint32_t id, std::vector<uint32_t> table, int left = 0, int top = 0) {
  PlacementTile t;
  t.kind = kPlaceKindRetransmitter;
  t.id = id;
  t.left = left;
  t.top = top;
  t.width = 50;
  t.height = 43;
  t.rtr_table = std::move(table);
  return t;
}

struct PlaceLines {
  std::vector<std::string> lines;
  PlacementLines sink() {
    return [this](const std::string& l) { lines.push_back(l); };
  }
};

PlacementQuestion PlaceNeverAsked() {
  return [](const std::string& text) {
    ADD_FAILURE() << "unexpected question: " << text;
    return false;
  };
}

// The node a placed tile stands on (its pixel position is the node's).
PlacementNode PlaceNodeOf(const PlacementTile& t, const PlacementResult& r) {
  for (int x = 0; x < r.nodes_x; ++x)
    for (int y = 0; y < r.nodes_y; ++y)
      if (x * r.area_width / r.nodes_x + 8 == t.left && y * r.area_height / r.nodes_y + 8 == t.top) return {x, y};
  return {};
}

double PlaceDistance(PlacementNode a, PlacementNode b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(AutoPlaceTest, FortyDefaultTilesOnEightHundredBySixHundredGiveDensityAndElevenByEightGrid) {
  std::vector<PlacementTile> tiles;
  for (int i = 0; i < 4; ++i) tiles.push_back(PlaceTdve(static_cast<uint8_t>(i + 1)));
  for (int i = 0; i < 6; ++i) tiles.push_back(PlaceRtr(0x0B0000u + 100 + i, {0}));
  for (int i = 0; i < 30; ++i) tiles.push_back(PlaceBlock(0x0B0000u + 1 + i, 0, 0, {{0, 1}, {0, 1}}));
  ASSERT_EQ(tiles.size(), 40u);
  PlaceLines lines;
  PlacementRandom random(12345);
  const PlacementResult r = AutoPlaceRetransmitters(tiles, {800, 600}, random, lines.sink(), PlaceNeverAsked());
  ASSERT_TRUE(r.ran);
  EXPECT_NEAR(r.density, 12000.0 / 2150.0, 1e-9);
  EXPECT_EQ(r.nodes_x, 11);
  EXPECT_EQ(r.nodes_y, 8);
  EXPECT_FALSE(r.area_shrunk);
  const std::string sep(1, foundation::SystemDecimalSeparator());
  EXPECT_EQ(lines.lines, (std::vector<std::string>{"Коэффициент плотности: 5" + sep + "58",
                                                   "Узлов расстановки по горизонтали: 11",
                                                   "Узлов расстановки по вертикали: 8"}));
  // Every TDV-E and retransmitter stands on its own node; radio blocks stay.
  std::set<std::pair<int, int>> nodes;
  for (const PlacementTile& t : tiles) {
    if (t.kind == 1) {
      EXPECT_FALSE(t.moved);
      continue;
    }
    ASSERT_TRUE(t.moved);
    const PlacementNode n = PlaceNodeOf(t, r);
    ASSERT_TRUE(n.valid()) << t.left << "," << t.top;
    EXPECT_TRUE(nodes.insert({n.x, n.y}).second) << "two tiles on node " << n.x << "," << n.y;
    if (t.kind == kPlaceKindTdve) {
      // Near the centre: nx/2 - 2*nx/9 .. 2*nx/8 + nx/2.
      EXPECT_GE(n.x, 11 / 2 - 2 * 11 / 9);
      EXPECT_LE(n.x, 2 * 11 / 8 + 11 / 2);
      EXPECT_GE(n.y, 8 / 2 - 2 * 8 / 9);
      EXPECT_LE(n.y, 2 * 8 / 8 + 8 / 2);
    }
  }
  // The same seed lays the map out the same way.
  std::vector<PlacementTile> again = tiles;
  for (PlacementTile& t : again) t.left = t.top = 0;
  PlacementRandom same(12345);
  AutoPlaceRetransmitters(again, {800, 600}, same, nullptr, PlaceNeverAsked());
  for (size_t i = 0; i < tiles.size(); ++i) {
    EXPECT_EQ(again[i].left, tiles[i].left);
    EXPECT_EQ(again[i].top, tiles[i].top);
  }
}

TEST(AutoPlaceTest, DensityLimitsAskAndShrinkAsDocumented) {
  struct Case {
    const char* what;
    int tiles;
    PlacementArea area;
    int answer;  // 0: no question expected
    bool ran;
    bool shrunk;
  };
  // One tile is 50 x 43 = 2150 square pixels.
  const Case cases[] = {
      {"exactly 5.0 asks nothing", 2, {215, 100}, 0, true, false},
      {"below 5.0, answered No", 2, {214, 100}, IDNO, false, false},
      {"below 5.0, answered Yes", 2, {214, 100}, IDYES, true, false},
      {"exactly 25.0 keeps the area", 1, {215, 250}, 0, true, false},
      {"above 25.0 shrinks the area", 1, {430, 250}, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScriptedDialogs dialogs;
    if (c.answer) dialogs.Expect("Слишком высокая плотность блоков", c.answer);
    std::vector<PlacementTile> tiles;
    for (int i = 0; i < c.tiles; ++i) tiles.push_back(PlaceBlock(static_cast<uint32_t>(i + 1)));
    int started = 0;
    const PlacementResult r = AutoPlaceBlocks(tiles, c.area, nullptr, nullptr, [&started] { ++started; });
    EXPECT_EQ(r.ran, c.ran);
    EXPECT_EQ(started, c.ran ? 1 : 0) << "the wait cursor comes after the question";
    EXPECT_EQ(r.area_shrunk, c.shrunk);
    if (c.answer) {
      ASSERT_EQ(dialogs.Shown().size(), 1u);
      EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");
      EXPECT_EQ(dialogs.Shown()[0].text,
                "Слишком высокая плотность блоков...Уменьшите размер блоков...\nВыполнить расстановку?...");
      EXPECT_EQ(dialogs.Shown()[0].flags & 0xF, static_cast<unsigned>(MB_YESNO));
    }
    if (c.shrunk) {
      // Density 50: factor 0.5, so exactly half, never below half.
      EXPECT_EQ(r.area_width, 215);
      EXPECT_EQ(r.area_height, 125);
    } else if (c.ran) {
      EXPECT_EQ(r.area_width, c.area.width);
    }
  }
}

TEST(AutoPlaceTest, NothingToPlaceWithoutTilesOrWithoutARadioBlockToTakeTheSizeFrom) {
  std::vector<PlacementTile> none;
  EXPECT_FALSE(AutoPlaceBlocks(none, {800, 600}, nullptr, PlaceNeverAsked()).ran);
  std::vector<PlacementTile> only_masters = {PlaceTdve(1, 5, 5), PlaceRtr(7, {})};
  PlacementRandom random(1);
  EXPECT_FALSE(AutoPlaceRetransmitters(only_masters, {800, 600}, random, nullptr, PlaceNeverAsked()).ran);
  EXPECT_FALSE(only_masters[0].moved);
  EXPECT_EQ(only_masters[0].left, 5);
  // An area with no room at all (a map narrower than its tool bar).
  std::vector<PlacementTile> one = {PlaceBlock(1)};
  EXPECT_FALSE(AutoPlaceBlocks(one, PlacementAreaOfMap(40, 60, 300), nullptr, PlaceNeverAsked()).ran);
}

TEST(AutoPlaceTest, GridFindsSnapsAndWeighsNodes) {
  PlacementGrid grid;
  grid.width = 100;
  grid.height = 100;
  grid.nodes_x = 4;
  grid.nodes_y = 4;
  EXPECT_TRUE(grid.IsOccupied(0, 0)) << "without arrays every node counts as taken";
  grid.Allocate();
  EXPECT_FALSE(grid.IsOccupied(0, 0));
  EXPECT_TRUE(grid.IsOccupied(4, 0));
  EXPECT_TRUE(grid.IsOccupied(-1, 0));
  // Key 0 is a free node: the first of the scan order (x outer, y inner).
  grid.SetNode(0, 0, 9);
  EXPECT_EQ(grid.FindNode(0).x, 0);
  EXPECT_EQ(grid.FindNode(0).y, 1);
  grid.SetNode(0, 0, 0);  // a TDV-E numbered 0 leaves its node free
  EXPECT_FALSE(grid.IsOccupied(0, 0));
  // Nodes lie at x * W / nx + 8: 8, 33, 58, 83.
  const PlacementNode snapped = grid.SnapToNode(60, 40, 5);
  EXPECT_EQ(snapped.x, 2);
  EXPECT_EQ(snapped.y, 1);
  EXPECT_EQ(grid.KeyAt(2, 1), 5u);
  EXPECT_FALSE(grid.SnapToNode(108, 40, 6).valid()) << "px - 8 >= W";
  EXPECT_EQ(grid.FindNode(6).x, -1);
  // Nearest free node to (2,1): (2,1) itself is taken, four neighbours are
  // at distance 1; the first in scan order wins ((1,1)).
  grid.ClearWeights();
  grid.AddDistances({2, 1});
  const PlacementNode nearest = grid.NearestFreeNode();
  EXPECT_EQ(nearest.x, 1);
  EXPECT_EQ(nearest.y, 1);
  grid.Release();
  EXPECT_FALSE(grid.NearestFreeNode().valid());
}

TEST(AutoPlaceTest, RetransmittersGoNearTheirTableAndRadioBlocksNearTheirReceivers) {
  // Retransmitter 11-2 lists only the TDV-E: it goes next to TDV-E 1. Two
  // retransmitters with empty tables go to random free nodes.
  std::vector<PlacementTile> tiles = {PlaceTdve(1),
                                      PlaceRtr(0x0B0002, {0}),
                                      PlaceRtr(0x0B0003, {}),
                                      PlaceRtr(0x0B0004, {}),
                                      PlaceBlock(0x0B0010, 3, 3)};
  PlacementRandom random(7);
  const PlacementResult r = AutoPlaceRetransmitters(tiles, {400, 400}, random, nullptr, PlaceNeverAsked());
  ASSERT_TRUE(r.ran);
  const PlacementNode tdve = PlaceNodeOf(tiles[0], r);
  ASSERT_TRUE(tdve.valid());
  EXPECT_DOUBLE_EQ(PlaceDistance(PlaceNodeOf(tiles[1], r), tdve), 1.0);
  std::set<std::pair<int, int>> used = {{tdve.x, tdve.y}, {PlaceNodeOf(tiles[1], r).x, PlaceNodeOf(tiles[1], r).y}};
  for (int i : {2, 3}) {
    ASSERT_TRUE(tiles[i].moved);
    const PlacementNode n = PlaceNodeOf(tiles[i], r);
    ASSERT_TRUE(n.valid());
    EXPECT_TRUE(used.insert({n.x, n.y}).second);
  }
  EXPECT_FALSE(tiles[4].moved);
  EXPECT_EQ(tiles[4].left, 3);

  // Blocks: the TDV-E and the retransmitter keep their places; a block
  // heard by both goes between them; a block whose receivers are not on
  // the map stays; entry 0 (the best receiver) counts for nothing.
  const PlacementTile tdve_tile = tiles[0];
  const PlacementTile rtr_tile = tiles[1];
  std::vector<PlacementTile> blocks_map = {
      tdve_tile, rtr_tile,
      PlaceBlock(0x0B0020, 1, 1, {{0, 1}, {0, 1}, {0x0B0002, 0}}),
      PlaceBlock(0x0B0021, 2, 2, {{0, 1}, {0x0B0999, 0}, {0, 9}}),
      PlaceBlock(0x0B0022, 3, 3, {{0, 1}})};
  const PlacementResult b = AutoPlaceBlocks(blocks_map, {400, 400}, nullptr, PlaceNeverAsked());
  ASSERT_TRUE(b.ran);
  EXPECT_FALSE(blocks_map[0].moved);
  EXPECT_FALSE(blocks_map[1].moved);
  ASSERT_TRUE(blocks_map[2].moved);
  const PlacementNode placed = PlaceNodeOf(blocks_map[2], b);
  // Both neighbours' nodes are taken; the nearest free node touches both.
  EXPECT_LT(PlaceDistance(placed, tdve), 1.5);
  EXPECT_LT(PlaceDistance(placed, PlaceNodeOf(rtr_tile, b)), 1.5);
  EXPECT_FALSE(blocks_map[3].moved);
  EXPECT_EQ(blocks_map[3].left, 2);
  EXPECT_FALSE(blocks_map[4].moved);
}

}  // namespace
}  // namespace radionet
