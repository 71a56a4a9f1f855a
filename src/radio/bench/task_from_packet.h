#pragma once
// The settings commands the packet viewer offers for a TDV-K or Irbas-UV
// service packet: a block without a valid serial number first gets one (the
// next number from the maker's list when the operator wants it); otherwise
// its parameter set and password are edited and the changes queued as
// tasks. The two dialogs are hooks the workbench fills with its windows;
// the questions go through the dialog seam.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "radio/packet_format.h"
#include "radio/received_packet.h"

namespace radio {

class RadioTaskQueue;

// What the serial number dialog returns on OK.
struct TaskIdChoice {
  uint32_t new_id = 0;  // packed: year in bits 16..23, number in bits 0..15
  RETRANS_ADDR retrans{};
};

// What the TDV-K settings dialog returns on OK: the first 20 bytes of the
// service packet with the edited fields, the password and the route.
struct TaskParamsChoice {
  std::vector<uint8_t> params;
  std::string password;
  RETRANS_ADDR retrans{};
};

struct TaskFromPacketDialogs {
  // TAskId with the proposed identifier and the retransmitter; nothing on
  // cancel.
  std::function<std::optional<TaskIdChoice>(uint32_t proposed, const RETRANS_ADDR&)> AskNewId;
  // TTdvkPar filled from the packet; nothing on cancel.
  std::function<std::optional<TaskParamsChoice>(std::span<const uint8_t> packet, const std::string& password,
                                                const RETRANS_ADDR&)>
      AskParams;
  // The next free serial number of the maker's list (kind 0); nothing when
  // it cannot be had.
  std::function<std::optional<uint32_t>()> NextSerialFromFtp;
};

// The sender of `packet` has no valid serial number yet: FF-FFFF, 0-0,
// year 1 number 0 or year 2 number 0.
bool HasNoSerialNumber(std::span<const uint8_t> packet);

// Queues the commands; returns how many tasks were queued.
int AddTaskFromPacket(RadioTaskQueue& queue, const TTDVE& route, std::span<const uint8_t> packet,
                      const RETRANS_ADDR& retrans, const TaskFromPacketDialogs& dialogs);

}  // namespace radio
