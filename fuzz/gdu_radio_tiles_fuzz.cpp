// Arbitrary bytes as the last 'Y' packet of a GDU-31 sensor module, as its
// tile reads it: the reading and the hint come from the packet's own bytes
// only (a packet too short or of an unknown element type shows nothing and
// gives no hint), a shown reading always has a text, and every LED state
// gives one of the four colours.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "gas/gdu_radio_tiles.h"
#include "radio/block_id.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> packet(data, size);
  const gas::GduReading reading = gas::GduReadingOf(packet);
  if (reading.shown && reading.text.empty()) std::abort();
  if (!reading.shown && (!reading.text.empty() || reading.grey)) std::abort();
  const BLOCK_ID id{static_cast<uint16_t>(size > 0 ? data[0] : 0), static_cast<uint8_t>(size > 1 ? data[1] : 0)};
  const std::string hint = gas::GduTileHint(id, packet);
  if (reading.shown == hint.empty()) std::abort();
  if (size >= 2) {
    const std::string error = gas::DynamentErrorText(static_cast<uint16_t>(data[0] | data[1] << 8));
    if (error.size() != 3 || error.compare(0, 2, "Er") != 0) std::abort();
  }
  for (size_t i = 0; i < size && i < 8; ++i) {
    for (const bool lit : {false, true}) {
      const uint32_t colour = gas::KioLedColour(data[i], lit);
      if (colour != 0x00FF00 && colour != 0xFF0000 && colour != 0xFFFF00 && colour != 0x808080) std::abort();
    }
  }
  return 0;
}
