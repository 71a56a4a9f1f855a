/*
 * Works out the colours, font flags and level-bar geometry of a packet grid cell from the
 * arguments alone; nothing is drawn or stored here. PacketGridCellLook settles the background from
 * the packet, then lets selection and the level column override it. LevelBarOf separately turns a
 * level into pixel edges and a colour.
 */
#include "radio/grid_look.h"

#include <algorithm>

#include "radio/levels.h"
#include "radio/packet_catalogue.h"

namespace radio {

GridCellLook PacketGridCellLook(int column, int row, bool newest_row, bool selected, std::span<const uint8_t> packet,
                                uint8_t level, bool relative) {
  GridCellLook look;
  look.centred = column == 0 || column == 1 || column == 3 || column == 5;
  look.text_left = column == 2 ? 5 : 3;
  if (row == 0 || column == 0) {
    look.bold = true;
    look.background = column == 0 && newest_row ? 0x00FF00 : 0xEFEFEF;
    look.text = 0;
    return look;
  }
  uint32_t c = packet.empty() ? 0xFFFFFF : PacketRowColor(packet);
  const uint8_t type = packet.size() > 1 ? packet[1] : 0;
  // Chosen before the selection branch, so on a selected row this colour becomes the text colour
  // instead of the background.
  if (column == 3 && (type == 'R' || type == 'r')) c = 0x91C8FF;
  if (selected) {
    look.background = 0xFF0000;
    look.text = c;
  } else {
    look.background = c;
    look.text = packet.empty() ? 0 : PacketTextColor(packet);
  }
  if (column == 2) {
    if (selected)
      look.text = relative ? 0xFFFFFF : 0x800080;
    else
      look.text = relative ? 0 : (level < 115 ? 0xFFFFFF : 0);
  }
  return look;
}

std::optional<LevelBar> LevelBarOf(int cell_left, int cell_width, uint8_t level, bool selected, bool relative,
                                   uint8_t reference, uint8_t full_scale) {
  if (level == 0 || full_scale == 0) return std::nullopt;
  const int l = std::min(level, full_scale);
  const int w = cell_width - 8;
  LevelBar bar;
  bar.color = selected ? 0x00FFFF : LevelColor(l);
  if (!relative) {
    bar.left = cell_left + 2;
    bar.right = cell_left + l * w / full_scale;
    return bar;
  }
  // Both edges use the same scale: cell_left 0, width 72 and full scale 128 put reference 32 at 16
  // and level 96 at 48, so the bar spans 16..48.
  const int r = cell_left + reference * w / full_scale;
  const int x = cell_left + l * w / full_scale;
  bar.left = std::min(r, x);
  bar.right = std::max(r, x);
  bar.reference_x = r;
  return bar;
}

}  // namespace radio
