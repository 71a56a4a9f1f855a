#pragma once
// Where the controls of a meter tile stand for its kind and size, and the
// width of its level bar.

#include <cstdint>

namespace radio_counters {

struct TileRect {
  int left = 0, top = 0, width = 0, height = 0;
};

struct TileLayout {
  int font_size = 10;
  int width = 136, height = 175;
  int ok_left = 54, ok_top = 3;
  TileRect paint_box;
  int rssi_left = 112, rssi_top = 14;
  int id_left = 1, id_width = 136, id_top = 64;
  int value_left = 1, value_width = 136, volume_top = 80, temp_top = 96;
  bool values_visible = true;
  uint32_t id_color = 0;  // 0x00BBGGRR
};

TileLayout TileLayoutFor(uint8_t kind, bool large);

// The bar of a level byte in a box `width` wide: c = min(level, 119) - 30
// (1 when negative; 0 stays 0), width x c / 90, at most width - 2.
int LevelBarWidth(uint8_t level, int width);

}  // namespace radio_counters
