// Arbitrary bytes as the packets a key-fob tile takes: status messages and
// EPROM data ('O') whose count byte may promise more data than the packet
// holds. Every EPROM line names a byte the packet really carries, the tile's
// state stays within its countdowns, and the typed-text checks never let a
// value outside their ranges through.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "radio/fobs/key_fob_tile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  radio_fobs::KeyFobTile tile;
  std::tm now{};
  size_t at = 0;
  while (at < size) {
    const size_t n = std::min<size_t>(size - at, 1 + data[at] % 128);
    BUFFER_PACKET p;
    std::memcpy(p.Packet, data + at, n);
    p.Info.Level = data[at];
    at += n;
    if (p.Type() == 'O') {
      const auto view = radio_fobs::KeyFobEpromData(p.Bytes());
      if (view.title == "EPROM" && p.Length() >= 9 && view.lines.size() > static_cast<size_t>(p.Length() - 9))
        std::abort();
      if (view.title == "EPROM" && p.Length() < 9 && !view.lines.empty()) std::abort();
      tile.ShowEpromData(p, now);
    } else {
      tile.ShowMessage(p, now);
      if (tile.accelerometer != (p.Length() == 10)) std::abort();
      if (tile.CsvLine().size() < 20) std::abort();
    }
    tile.Tick();
    if (tile.button1 < 0 || tile.button1 > 3 || tile.button2 < 0 || tile.button2 > 3 || tile.led < 0) std::abort();
  }
  const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 24));
  if (const auto period = radio_fobs::KeyFobPeriodToSend(text); period && *period == 0) std::abort();
  if (const auto count = radio_fobs::KeyFobEpromReadCount(text); count && (*count < 1 || *count > 48)) std::abort();
  if (const auto line = radio_fobs::KeyFobCalibrationLineOf(text); line && line->address != 18 &&
                                                                 line->address != 20 && line->address != 22)
    std::abort();
  return 0;
}
