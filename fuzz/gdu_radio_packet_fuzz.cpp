// The GDU-31 module packets a radio block passes on (any bytes): every
// reader either refuses the frame or gives fields lying inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "gas/gdu_radio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> p(data, size);
  if (const auto d = gas::ReadGduSensorPacket(p)) {
    if (size < gas::kGduSensorBytesKept) std::abort();
  }
  (void)gas::FormatGdPercent(p);
  (void)gas::SensorTypeText(p);
  if (const auto k = gas::ReadGduKioStatePacket(p))
    for (const auto led : k->leds)
      if (led > 7) std::abort();
  (void)gas::ReadGduAckPacket(p);
  if (const auto e = gas::ReadGduEpromPacket(p))
    if (e->bytes.size() + 9 > size) std::abort();
  if (const auto s = gas::ReadGduStreamPacket(p))
    if (s->data.size() + 8 != size || s->control > 0x7F) std::abort();
  for (const auto& rec : gas::GduValidDateRecords(p))
    if (!gas::GduDateRecordValid(rec)) std::abort();
  return 0;
}
