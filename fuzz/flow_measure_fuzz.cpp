// Arbitrary bytes as impulse packets of the measured meter: the first half
// starts the measurement, the second ends it. Nothing is read past the
// bytes given, and a flow is only shown for a measured time above 0.1 s.
// The bytes' text as typed corrections on the last packet: each field is
// taken as the meter's byte or refused, never wrapped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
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
  if (m.HasLastPacket()) {
    const auto& last = m.LastPacket();
    const std::array<std::string, 3> shown = gasverify::FlowCorrectionTexts(last);
    const std::string text(bytes.begin(), bytes.end());
    const std::array<std::string, 3> typed{text.substr(0, size / 3), shown[1], text.substr(size / 3)};
    const gasverify::FlowCorrectionWrite w = gasverify::ReadFlowCorrections(last, shown, typed);
    if (w.refusal.empty() && w.bytes[1] != last[22]) std::abort();
  }
  return 0;
}
