#pragma once
// The server address of an IRBAS-UV (ЭТ) or O-VK meter written from its
// tile. The 52-byte block goes as two EPROM writes of 26 bytes (bytes
// 26..51 with the check byte first, then bytes 0..25); when one of them
// lands and the other does not, the meter holds half an address whose
// check byte does not fit. So once both writes have ended the block is
// read back, and the operator is told the address was written only when
// both halves were acknowledged and the meter holds the text written;
// otherwise a box says the address may be half-written and what the meter
// holds now. A second write of the address to the same block of the same
// meter waits until the first has been read back and told. When a write of
// the address is deleted (its tile, a clear of the queue, the workbench's
// close) nothing more goes: a box tells it only when the other half had
// been confirmed, and the writes waiting behind are not sent, each saying
// so in a box.

#include <cstdint>
#include <string>

#include "radio/packet_format.h"

namespace radio {
class RadioTaskQueue;
}

namespace radio_counters {

struct ServerAddressWrite {
  TTDVE info;
  uint32_t id = 0;
  radio::RETRANS_ADDR route{};
  uint8_t base = 128;  // 67 for firmware 1..20
  std::string text;    // at most 50 characters
};

// The caption of the write tasks and of the boxes.
inline constexpr const char* kServerAddressTaskText = "IP адрес сервера...";

// Queues the two writes (the read-back follows when they have ended);
// false when nothing could be queued.
bool QueueServerAddressWrite(radio::RadioTaskQueue& queue, const ServerAddressWrite& write);

}  // namespace radio_counters
