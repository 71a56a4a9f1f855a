#pragma once
// How a cell of the workbench's packet grid looks when the grid is
// coloured: its background and text colours (0x00BBGGRR), its font and
// alignment, and the level bar of the level column, absolute or relative
// to the level line.

#include <cstdint>
#include <optional>
#include <span>

namespace radio {

struct GridCellLook {
  uint32_t background = 0xFFFFFF;
  uint32_t text = 0;
  bool bold = false;
  bool centred = false;
  int text_left = 3;  // pixels from the cell's left edge when not centred
};

// `packet`: the row's stored packet (empty for the title row and column 0).
GridCellLook PacketGridCellLook(int column, int row, bool newest_row, bool selected, std::span<const uint8_t> packet,
                                uint8_t level, bool relative);

struct LevelBar {
  int left = 0;
  int right = 0;  // right > left when there is a bar
  uint32_t color = 0;
  std::optional<int> reference_x;  // the level line, when relative
};

// The bar of `level` in a cell from `cell_left`, `cell_width` wide: nothing
// for level 0 or full scale 0; a level above full scale is full scale.
std::optional<LevelBar> LevelBarOf(int cell_left, int cell_width, uint8_t level, bool selected, bool relative,
                                   uint8_t reference, uint8_t full_scale);

}  // namespace radio
