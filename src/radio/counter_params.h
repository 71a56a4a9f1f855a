#pragma once
// Parameter values of received meter packets by kind number, and the texts
// of the counter state record read by radio.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "radio/received_packet.h"

namespace radio {

// Kind 4: reception level in dB; any other kind: CounterPacketParam.
bool GetPacketParam(const BUFFER_PACKET& packet, int32_t kind, double& value);
std::optional<double> CounterPacketParam(std::span<const uint8_t> packet, int32_t kind);

// The counter state record (44 bytes) read by radio.
struct COUNTER_STATE {
  uint8_t Bytes[44] = {};
};
std::string CounterLineStateText(const COUNTER_STATE& record, int channel);

}  // namespace radio
