/*
 * Turns a meter's kind and tile size into control positions, and a level byte into a bar width.
 * Both functions compute from their arguments alone and share no state.
 */
#include "radio/counters/tile_layout.h"

#include <algorithm>

#include "radio/counters/meter_tile.h"

namespace radio_counters {

// A large tile keeps the struct's defaults for a kind without a case; a small one replaces most of
// them.
TileLayout TileLayoutFor(uint8_t kind, bool large) {
  TileLayout l;
  if (large) {
    l.paint_box = {10, 155, 113, 17};
    switch (kind) {
      case kKindIrbas: l.id_top = 84, l.volume_top = 100, l.temp_top = 116; break;
      case kKindLobus: l.id_top = 70, l.volume_top = 86, l.temp_top = 102; break;
      case kKindOvk: l.id_top = 100, l.volume_top = 116, l.temp_top = 132; break;
      case kKindValve: l.id_top = 28, l.volume_top = 68, l.temp_top = 116; break;
      case kKindKermo: l.id_top = 35, l.volume_top = 100, l.temp_top = 116; break;
      default: break;
    }
    return l;
  }
  l.font_size = 8;
  l.width = 69;
  l.height = 100;
  l.ok_left = 19;
  l.ok_top = 1;
  l.paint_box = {1, 80, 67, 16};
  l.rssi_left = 49;
  l.rssi_top = 4;
  l.id_width = 69;
  l.id_top = kind == kKindValve ? 56 : 44;
  l.value_width = 69;
  l.values_visible = false;
  if (kind == kKindMerc203) l.id_color = kTileWhite;
  return l;
}

int LevelBarWidth(uint8_t level, int width) {
  // For level 119 and width 67, 67 x 89 / 90 gives 66, capped to 65.
  int c = std::min<int>(level, 119) - 30;
  if (c < 0) c = 1;
  return std::min(width * c / 90, width - 2);
}

}  // namespace radio_counters
