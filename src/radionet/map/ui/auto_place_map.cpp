/*
 * Runs the automatic placements on a map window. Each entry point copies the tiles into plain
 * records, lets the placement change the copies, and then moves the real tiles to the chosen
 * places. Copies and tiles are matched by position alone, so the tile list must keep its order
 * between the two steps. Report lines go straight to the map's message list while the placement
 * runs.
 */
#include "radionet/map/ui/auto_place_map.h"

#include <QListWidget>
#include <QWidget>

#include <optional>
#include <vector>

#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "radionet/map/ui/map_window.h"
#include "radionet/map/ui/radio_block_tile.h"

namespace radionet_ui {

namespace {

// One record per tile, in the order of TileList; AutoPlaceApply relies on that order to find the
// tile again.
std::vector<radionet::PlacementTile> AutoPlaceTilesOf(const TFormMap& map) {
  std::vector<radionet::PlacementTile> tiles;
  tiles.reserve(map.TileList.size());
  for (const TFrameRadioBlock* t : map.TileList) {
    radionet::PlacementTile p;
    p.kind = t->DeviceType;
    p.number = t->MasterIndex;
    p.id = t->BlockId.Value();
    p.left = t->x();
    p.top = t->y();
    p.width = t->width();
    p.height = t->height();
    for (const FK_RTR_ENTRY& e : t->RtrTable) p.rtr_table.push_back(e.Id.Value());
    for (const FK_RECEIVER& r : t->Receivers) p.receivers.push_back({r.Retransmitter.Value(), r.MasterIndex});
    tiles.push_back(std::move(p));
  }
  return tiles;
}

// The area the placement may use: the map's free area less its 8-pixel margin.
radionet::PlacementArea AutoPlaceAreaOf(const TFormMap& map) { return {map.MapWidth() - 8, map.MapHeight() - 8}; }

// The returned function holds the map by reference, so it must not be kept longer than the map.
radionet::PlacementLines AutoPlaceLinesOf(TFormMap& map) {
  return [&map](const std::string& line) { map.ListBox1->addItem(foundation::U(line)); };
}

void AutoPlaceApply(TFormMap& map, const std::vector<radionet::PlacementTile>& tiles,
                    const radionet::PlacementResult& result) {
  // A placement that did not run leaves tiles, links and the Modified flag as they were.
  if (!result.ran) return;
  // The frame starts at 8,8, the same margin that AutoPlaceAreaOf takes off the map's width and
  // height.
  if (result.area_shrunk) {
    map.ShapeSelect->setGeometry(8, 8, result.area_width, result.area_height);
    map.ShapeSelect->show();
    map.ShapeSelect->raise();
  }
  for (size_t i = 0; i < tiles.size() && i < map.TileList.size(); ++i)
    if (tiles[i].moved) map.TileList[i]->move(tiles[i].left, tiles[i].top);
  // Links are updated once, after the last move, so they are drawn from the final tile positions.
  map.UpdateAllLinks();
  map.Modified = true;
}

}  // namespace

radionet::PlacementRandom& MapPlacementRandom() {
  // The generator keeps its state between calls, so a second placement in the same run continues
  // the sequence instead of repeating the first layout.
  static radionet::PlacementRandom random(1);
  return random;
}

radionet::PlacementResult MapAutoPlaceRetransmitters(TFormMap& map) {
  return MapAutoPlaceRetransmitters(map, MapPlacementRandom());
}

radionet::PlacementResult MapAutoPlaceRetransmitters(TFormMap& map, radionet::PlacementRandom& random) {
  std::vector<radionet::PlacementTile> tiles = AutoPlaceTilesOf(map);
  // Empty until the placement calls the function given to it, so a placement that does not call it
  // shows no wait cursor. Once set, the cursor lasts to the end of this function and so covers the
  // moving of the tiles too.
  std::optional<TWaitCursor> wait;
  const radionet::PlacementResult result = radionet::AutoPlaceRetransmitters(
      tiles, AutoPlaceAreaOf(map), random, AutoPlaceLinesOf(map), nullptr, [&wait] { wait.emplace(); });
  AutoPlaceApply(map, tiles, result);
  return result;
}

radionet::PlacementResult MapAutoPlaceBlocks(TFormMap& map) {
  std::vector<radionet::PlacementTile> tiles = AutoPlaceTilesOf(map);
  std::optional<TWaitCursor> wait;
  const radionet::PlacementResult result = radionet::AutoPlaceBlocks(tiles, AutoPlaceAreaOf(map), AutoPlaceLinesOf(map),
                                                                     nullptr, [&wait] { wait.emplace(); });
  AutoPlaceApply(map, tiles, result);
  return result;
}

}  // namespace radionet_ui
