// Arbitrary bytes as impulse packets of the measured meter: the first half
// starts the measurement, the second ends it. Nothing is read past the
// bytes given, and a flow is only shown for a measured time above 0.1 s.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "gasverify/flow_measure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const std::span<const uint8_t> all(bytes);
  const uint32_t id = size >= 5 ? bytes[2] + (bytes[3] << 8) + (bytes[4] << 16) : 0;
  gasverify::FlowMeasure m(id);
  m.Start();
  m.AddPacket(all.first(size / 2), 1.25);
  m.AddPacket(all.subspan(size / 2), 1.5);
  m.AddPacket(all, 2);
  m.SetReference(size ? std::string(1, static_cast<char>('0' + bytes[0] % 10)) : "");
  if (!m.Texts().rashod.empty() && m.Seconds() <= 0.1) std::abort();
  m.SetCubicMetres(true);
  return 0;
}
