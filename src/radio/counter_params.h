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

// The counter state record (44 bytes) read by radio: bytes 12..14 the
// identifier, 16..31 four float channel values, 32..35 channel flags (bit 0
// in use, bit 1 line fault, bit 2 break), 36..39 seconds since 1970 (0 =
// none), 40 state bits, 41 battery in 0.1 V. The rest belongs to the
// reading window.
struct COUNTER_STATE {
  uint8_t Bytes[44] = {};
};
static_assert(sizeof(COUNTER_STATE) == 44);

std::string CounterLineStateText(const COUNTER_STATE& record, int channel);
std::string CounterChannelValueText(const COUNTER_STATE& record, int channel);
std::string InternalTamperText(const COUNTER_STATE& record);
std::string ExternalTamperText(const COUNTER_STATE& record);
std::string CaseOpenText(const COUNTER_STATE& record);
std::string SabotageText(const COUNTER_STATE& record);
// Seconds of the record since 1970-01-01 00:00 (UTC); 0 = none.
int64_t CounterRecordSeconds(const COUNTER_STATE& record);
// Time, date, or both of the record in the user's short formats; "-" when
// the record has no time.
std::string CounterRecordTimeText(const COUNTER_STATE& record);
std::string CounterRecordDateText(const COUNTER_STATE& record);
std::string CounterRecordDateTimeText(const COUNTER_STATE& record);
std::string CounterRecordIdText(const COUNTER_STATE& record);
std::string CounterBatteryText(const COUNTER_STATE& record);

}  // namespace radio
