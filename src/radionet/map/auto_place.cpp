/*
 * Lays map tiles out on a grid of nodes over the free map area. Both commands take the same path:
 * PreparePlacement sizes the grid and may ask the user, Allocate creates the two arrays, the
 * devices that others refer to are marked first, and each remaining tile goes to the free node
 * with the smallest summed distance to its related devices. The occupancy array holds device keys
 * (a TDV-E number or a block id), so a tile placed earlier can be found by later ones. The weights
 * are scratch values and must be cleared before each tile.
 */
#include "radionet/map/auto_place.h"

#include <cmath>
#include <limits>

#include "foundation/dialog_seam.h"
#include "foundation/number_text.h"

namespace radionet {

namespace {

constexpr int kPlaceNodeMargin = 8;
// The grid never grows beyond this many nodes across (an area a few pixels
// high would otherwise need an enormous one).
constexpr int kPlaceMaxNodesAcross = 4096;

// Any kind other than 5 and 6 counts as a radio block, so an unknown kind code is laid out as
// well.
bool PlaceIsRadioBlock(const PlacementTile& t) { return t.kind != kPlaceKindRetransmitter && t.kind != kPlaceKindTdve; }

bool PlaceAskThroughSeam(const std::string& text) {
  DialogRequest request;
  request.caption = "ВНИМАНИЕ";
  request.text = text;
  request.flags = MB_YESNO;
  return foundation::RunDialog(request).button == IDYES;
}

void PlaceMoveTileToNode(PlacementTile& tile, const PlacementGrid& grid, PlacementNode node) {
  tile.left = grid.PixelX(node.x);
  tile.top = grid.PixelY(node.y);
  tile.moved = true;
}

PlacementResult PlaceResultOf(const PlacementGrid& grid, bool ran, bool shrunk) {
  PlacementResult r;
  r.ran = ran;
  r.area_shrunk = shrunk;
  r.area_width = grid.width;
  r.area_height = grid.height;
  r.nodes_x = grid.nodes_x;
  r.nodes_y = grid.nodes_y;
  r.density = grid.density;
  return r;
}

}  // namespace

// A negative node count is taken as 0; the arrays are then empty and allocated() stays false. Key
// 0 means a free node.
void PlacementGrid::Allocate() {
  const size_t n = static_cast<size_t>(nodes_x > 0 ? nodes_x : 0) * static_cast<size_t>(nodes_y > 0 ? nodes_y : 0);
  occupancy_.assign(n, 0);
  weights_.assign(n, 0.0f);
}

void PlacementGrid::Release() {
  occupancy_.clear();
  occupancy_.shrink_to_fit();
  weights_.clear();
  weights_.shrink_to_fit();
}

bool PlacementGrid::IsOccupied(int x, int y) const {
  if (!allocated() || !Inside(x, y)) return true;
  return occupancy_[Index(x, y)] != 0;
}

// Replaces whatever key the node held, and key 0 would free it; a position outside the grid is
// ignored.
void PlacementGrid::SetNode(int x, int y, uint32_t key) {
  if (allocated() && Inside(x, y)) occupancy_[Index(x, y)] = key;
}

uint32_t PlacementGrid::KeyAt(int x, int y) const {
  return allocated() && Inside(x, y) ? occupancy_[Index(x, y)] : 0;
}

// Since key 0 marks a free node, a search for 0 finds the first free node rather than nothing.
PlacementNode PlacementGrid::FindNode(uint32_t key) const {
  if (!allocated()) return {};
  for (int x = 0; x < nodes_x; ++x)
    for (int y = 0; y < nodes_y; ++y)
      if (occupancy_[Index(x, y)] == key) return {x, y};
  return {};
}

void PlacementGrid::ClearWeights() {
  for (float& w : weights_) w = 0.0f;
}

// Adds to the weights instead of setting them, so one call per related device builds a sum.
// Distances count node steps, not pixels: with devices at (0, 0) and (4, 0), node (2, 0) weighs 4
// and node (2, 3) about 7.21.
void PlacementGrid::AddDistances(PlacementNode from) {
  if (!allocated()) return;
  for (int i = 0; i < nodes_x; ++i)
    for (int j = 0; j < nodes_y; ++j) {
      const float dx = static_cast<float>(from.x - i);
      const float dy = static_cast<float>(from.y - j);
      weights_[Index(i, j)] += std::sqrt(dx * dx + dy * dy);
    }
}

PlacementNode PlacementGrid::NearestFreeNode() const {
  PlacementNode best;
  float best_weight = std::numeric_limits<float>::infinity();
  if (!allocated()) return best;
  for (int x = 0; x < nodes_x; ++x)
    for (int y = 0; y < nodes_y; ++y) {
      const size_t i = Index(x, y);
      if (occupancy_[i] != 0) continue;
      // The first free node is taken whatever its weight. Equal weights therefore go to the
      // smallest x, then the smallest y.
      if (!best.valid() || weights_[i] < best_weight) {
        best = {x, y};
        best_weight = weights_[i];
      }
    }
  return best;
}

// With a width of 800 and 16 nodes, node 3 lies at 3 * 800 / 16 + 8 = 158 pixels.
int PlacementGrid::PixelX(int x) const { return nodes_x > 0 ? x * width / nodes_x + kPlaceNodeMargin : kPlaceNodeMargin; }
int PlacementGrid::PixelY(int y) const { return nodes_y > 0 ? y * height / nodes_y + kPlaceNodeMargin : kPlaceNodeMargin; }

PlacementNode PlacementGrid::SnapToNode(int px, int py, uint32_t key) {
  if (!allocated() || width <= 0 || height <= 0) return {};
  if (px - kPlaceNodeMargin >= width || py - kPlaceNodeMargin >= height) return {};
  // Integer division gives the node at or before the pixel. With a width of 800 and 16 nodes, px =
  // 200 gives 192 * 16 / 800 = 3; node 3 lies at 158 and node 4 at 208, so the right neighbour
  // wins by distance.
  const int c = (px - kPlaceNodeMargin) * nodes_x / width;
  const int d = (py - kPlaceNodeMargin) * nodes_y / height;
  const PlacementNode candidates[4] = {{c, d}, {c + 1, d}, {c, d + 1}, {c + 1, d + 1}};
  PlacementNode best;
  double best_distance = 0;
  for (const PlacementNode& n : candidates) {
    // For a tile in the last column or row the right or lower neighbours lie outside the grid.
    if (!Inside(n.x, n.y)) continue;
    const double dx = static_cast<double>(PixelX(n.x) - px);
    const double dy = static_cast<double>(PixelY(n.y) - py);
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (!best.valid() || distance < best_distance) {
      best = n;
      best_distance = distance;
    }
  }
  if (best.valid()) SetNode(best.x, best.y, key);
  return best;
}

PlacementArea PlacementAreaOfMap(int tab_client_width, int tool_bar_width, int tab_client_height) {
  return {tab_client_width - tool_bar_width - kPlaceNodeMargin, tab_client_height - kPlaceNodeMargin};
}

bool PreparePlacement(const std::vector<PlacementTile>& tiles, PlacementArea area, PlacementGrid& grid,
                      const PlacementLines& lines, const PlacementQuestion& ask) {
  // Starting afresh means an early return leaves zeros for whatever was not yet computed, and the
  // callers copy these into their result.
  grid = PlacementGrid();
  if (tiles.empty()) return false;
  const PlacementTile* sample = nullptr;
  // The loop runs to the end, so the last radio block in the list gives the sample size.
  for (const PlacementTile& t : tiles)
    if (PlaceIsRadioBlock(t)) sample = &t;
  if (!sample) return false;
  // A tile without a size or a map without a free area cannot be laid out
  // (the density and the grid would divide by zero).
  if (sample->width <= 0 || sample->height <= 0 || area.width <= 0 || area.height <= 0) return false;
  grid.width = area.width;
  grid.height = area.height;
  const long long count = static_cast<long long>(tiles.size());
  // All tiles count here, not just radio blocks, and 64-bit arithmetic keeps the product from
  // overflowing. An area of 1000 x 600 with 20 tiles leaves 30000 pixels each; a 50 x 30 sample
  // then gives a density of 20.
  const long long free_per_tile = static_cast<long long>(grid.height) * grid.width / count;
  grid.density = static_cast<double>(free_per_tile) / (static_cast<double>(sample->width) * sample->height);
  if (lines) lines("Коэффициент плотности: " + FormatFloat2(static_cast<float>(grid.density)));
  if (grid.density < 5.0) {
    const std::string question =
        "Слишком высокая плотность блоков...Уменьшите размер блоков...\nВыполнить расстановку?...";
    const bool yes = ask ? ask(question) : PlaceAskThroughSeam(question);
    if (!yes) return false;
  }
  // Both sides shrink by 25 / density, but to no less than half. At density 40, 1000 x 600 becomes
  // 625 x 375; at density 100 the factor 0.25 is held at 500 x 300. The density itself keeps its
  // first value.
  if (grid.density > 25.0) {
    const double f = 25.0 / grid.density;
    const int w = static_cast<int>(grid.width * f);
    const int h = static_cast<int>(grid.height * f);
    grid.width = w < grid.width / 2 ? grid.width / 2 : w;
    grid.height = h < grid.height / 2 ? grid.height / 2 : h;
    grid.shrunk = true;
    // A side of one pixel shrinks to 0, and the row count below divides by the width.
    if (grid.width <= 0 || grid.height <= 0) return false;
  }
  int nx = 1;
  int ny = 0;
  // Columns are added until there are two nodes per tile, with rows following the area's
  // proportions. For 20 tiles on 1000 x 600, 8 columns give 4 rows (32 nodes) and 9 give 5 (45
  // nodes), which covers the 40 wanted.
  do {
    ++nx;
    ny = static_cast<int>(static_cast<double>(nx) * grid.height / grid.width);
  } while (static_cast<long long>(nx) * ny < 2 * count && nx < kPlaceMaxNodesAcross);
  // On a very flat area the column limit can end the search before one whole row fits.
  if (ny <= 0) return false;
  grid.nodes_x = nx;
  grid.nodes_y = ny;
  if (lines) {
    lines("Узлов расстановки по горизонтали: " + std::to_string(nx));
    lines("Узлов расстановки по вертикали: " + std::to_string(ny));
  }
  return true;
}

PlacementResult AutoPlaceRetransmitters(std::vector<PlacementTile>& tiles, PlacementArea area, PlacementRandom& random,
                                        const PlacementLines& lines, const PlacementQuestion& ask,
                                        const std::function<void()>& started) {
  // Cleared before the checks, so a refused placement leaves no tile marked as moved.
  for (PlacementTile& t : tiles) t.moved = false;
  PlacementGrid grid;
  if (!PreparePlacement(tiles, area, grid, lines, ask)) return PlaceResultOf(grid, false, false);
  const bool shrunk = grid.shrunk;
  if (started) started();
  grid.Allocate();
  const int nx = grid.nodes_x;
  const int ny = grid.nodes_y;

  // TDV-E tiles go first because the retransmission tables refer to them: their keys must be in
  // the grid before distances are summed. A tile whose draws all fail stays out of the grid.
  for (PlacementTile& t : tiles) {
    if (t.kind != kPlaceKindTdve) continue;
    for (int draw = 0; draw < kTdvePlacementDraws; ++draw) {
      const int r1 = static_cast<int>(random.Next() % 3);
      const int r2 = static_cast<int>(random.Next() % 3);
      const int r3 = static_cast<int>(random.Next() % 3);
      const int r4 = static_cast<int>(random.Next() % 3);
      // The draws push the node right and left of the middle. With nx = 18, x runs from 9 - 4 = 5
      // to 9 + 4 = 13.
      const int x = r1 * nx / 8 + nx / 2 - r2 * nx / 9;
      const int y = r3 * ny / 8 + ny / 2 - r4 * ny / 9;
      if (grid.IsOccupied(x, y)) continue;
      grid.SetNode(x, y, t.number);
      PlaceMoveTileToNode(t, grid, {x, y});
      break;
    }
  }

  for (PlacementTile& t : tiles) {
    if (t.kind != kPlaceKindRetransmitter) continue;
    grid.ClearWeights();
    int counted = 0;
    for (uint32_t entry : t.rtr_table) {
      // Entry 0 is looked up as TDV-E number 1. Devices that are not on the grid, such as
      // retransmitters later in the list, add nothing.
      const PlacementNode node = grid.FindNode(entry != 0 ? entry : 1u);
      if (!node.valid()) continue;
      grid.AddDistances(node);
      ++counted;
    }
    // With no device found all weights are 0 and the search would just give the first free node,
    // so a random one is drawn instead.
    PlacementNode chosen = counted > 0 ? grid.NearestFreeNode() : PlacementNode{};
    if (!chosen.valid()) {
      const long long draws = static_cast<long long>(nx) * ny - 1;
      for (long long d = 0; d < draws; ++d) {
        // The factor runs from 1 to 98 percent, which keeps the node inside the grid: with nx =
        // 10, x goes from 0 to 9.
        const int x = static_cast<int>((random.Next() % 98 + 1) * nx * 0.01);
        const int y = static_cast<int>((random.Next() % 98 + 1) * ny * 0.01);
        if (!grid.IsOccupied(x, y)) {
          chosen = {x, y};
          break;
        }
      }
    }
    if (!chosen.valid()) continue;
    grid.SetNode(chosen.x, chosen.y, t.id);
    PlaceMoveTileToNode(t, grid, chosen);
  }

  PlacementResult result = PlaceResultOf(grid, true, shrunk);
  grid.Release();
  return result;
}

PlacementResult AutoPlaceBlocks(std::vector<PlacementTile>& tiles, PlacementArea area, const PlacementLines& lines,
                                const PlacementQuestion& ask, const std::function<void()>& started) {
  for (PlacementTile& t : tiles) t.moved = false;
  PlacementGrid grid;
  if (!PreparePlacement(tiles, area, grid, lines, ask)) return PlaceResultOf(grid, false, false);
  const bool shrunk = grid.shrunk;
  if (started) started();
  grid.Allocate();

  // These tiles only mark the node nearest to where they stand. One outside the area is not marked
  // and so attracts no blocks.
  for (const PlacementTile& t : tiles) {
    if (t.kind == kPlaceKindTdve) grid.SnapToNode(t.left, t.top, t.number);
    else if (t.kind == kPlaceKindRetransmitter) grid.SnapToNode(t.left, t.top, t.id);
  }

  for (PlacementTile& t : tiles) {
    if (!PlaceIsRadioBlock(t)) continue;
    grid.ClearWeights();
    int counted = 0;
    for (size_t i = 1; i < t.receivers.size(); ++i) {
      const PlacementReceiver& r = t.receivers[i];
      // The key must match the pass above, which marks retransmitters by id and TDV-E tiles by
      // number.
      const PlacementNode node = grid.FindNode(r.id != 0 ? r.id : r.master);
      if (!node.valid()) continue;
      grid.AddDistances(node);
      ++counted;
    }
    // Unlike a retransmitter, a block with no receiver on the grid keeps its place.
    if (counted == 0) continue;
    const PlacementNode chosen = grid.NearestFreeNode();
    if (!chosen.valid()) continue;
    // Marking the node at once keeps the next block from taking it.
    grid.SetNode(chosen.x, chosen.y, t.id);
    PlaceMoveTileToNode(t, grid, chosen);
  }

  PlacementResult result = PlaceResultOf(grid, true, shrunk);
  grid.Release();
  return result;
}

}  // namespace radionet
