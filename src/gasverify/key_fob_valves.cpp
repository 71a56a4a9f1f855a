/*
 * Tracks for each bench place whether a queued valve-open command is still outstanding, and reads
 * the key fob number. OpenValve moves a place's two ticks with each packet, and ValvesReady holds
 * a run back while a placed meter is pending.
 */
#include "gasverify/key_fob_valves.h"

#include "foundation/typed_number.h"

namespace gasverify {

uint32_t ValveMachine::Now() const { return tick_ ? tick_() : 0; }

void ValveMachine::OpenValve(int place, std::span<const uint8_t> packet, const TTDVE& route, MeterRadio* radio) {
  if (place < 1 || place > kBenchPlaces || packet.size() <= kValveStatusByte) return;
  ValveTimes& t = times_[place];
  const uint8_t status = packet[kValveStatusByte];
  const uint32_t now = Now();
  if (status & kValveOpenBit) {
    t = {};
    return;
  }
  if (!(status & kSupplyWaitBit)) {
    // The unsigned difference survives a tick wrap: from 0xFFFFFFF6 to 10 is 20 ms. Clearing an
    // expired command lets this same packet queue it again.
    if (t.command != 0 && static_cast<uint32_t>(now - t.command) > kValveRequeueMs) t = {};
    if (t.command != 0) return;
    if (!radio || !radio->Present()) return;
    const uint32_t id = packet[2] | packet[3] << 8 | static_cast<uint32_t>(packet[4]) << 16;
    radio->QueueGasValve(route, id, false);
    // A tick of 0 would read as "no command": the next one stands in.
    t.command = now != 0 ? now : 1;
    t.wait = 0;
    return;
  }
  if (t.command == 0) return;
  if (t.wait == 0) {
    t.wait = now != 0 ? now : 1;
    return;
  }
  // Time is checked only when a packet arrives, so a silent meter stays pending until Clear.
  if (static_cast<uint32_t>(now - t.wait) <= kValveWaitMs) return;
  t = {};
}

bool ValvesReady(bool option, const std::array<bool, kBenchPlaces + 1>& placed, const ValveMachine& valves) {
  if (!option) return true;
  for (int place = 1; place <= kBenchPlaces; ++place)
    if (placed[place] && valves.Pending(place)) return false;
  return true;
}

std::optional<uint32_t> ReadKeyFobNumber(const std::string& text, std::string* refusal) {
  foundation::NumberRules rules;
  rules.sign = false;
  rules.overflow = foundation::Overflow::Fail;
  rules.min = 0;
  rules.max = 0xFFFFFFFFLL;
  rules.bits = 64;
  const foundation::TypedNumber n = foundation::ParseTypedNumber(text, rules);
  if (!n.ok) {
    if (refusal) *refusal = foundation::FieldRangeMessage(text, 0, 0xFFFFFFFFLL);
    return std::nullopt;
  }
  // Without digits the result is 0, which KeyFobMatches accepts for any fob.
  return n.digits ? static_cast<uint32_t>(n.value) : 0u;
}

}  // namespace gasverify
