#pragma once
// What the tiles of the GDU-31 radio window show, apart from the widgets:
// the reading text of a sensor module from its last 'Y' packet, the tile's
// hint, the colour of an indication module's LED in a blink phase, and the
// layout of the tiles on their tab.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "radio/block_id.h"

namespace gas {

struct GduReading {
  bool shown = false;  // false: an unknown element type (no text, no hint)
  std::string text;
  bool grey = false;   // alarm simulation; otherwise red
};
// The reading label of a sensor tile from the first 20 bytes of its last
// 'Y' packet.
GduReading GduReadingOf(std::span<const uint8_t> packet);
// "Er" and the digit of the first DYNAMENT status bit set (bits 0, 2, 6,
// 7, 11..15 give 1..9; none 0).
std::string DynamentErrorText(uint16_t state);
// The tile's hint, lines split by LF; empty for an unknown element type.
std::string GduTileHint(BLOCK_ID id, std::span<const uint8_t> packet);

// Colour 0x00RRGGBB of an LED with state `code` in blink phase `lit`.
uint32_t KioLedColour(uint8_t code, bool lit);

struct TilePlace {
  int left = 0;
  int top = 0;
};
// Places of `count` tiles of w × h on a sheet of client width `sheet_width`.
std::vector<TilePlace> ArrangeTiles(int count, int w, int h, int sheet_width);

}  // namespace gas
