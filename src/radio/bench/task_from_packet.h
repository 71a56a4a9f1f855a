#pragma once
// The settings commands the packet viewer offers for a TDV-K or Irbas-UV
// service packet: a block without a valid serial number first gets one (the
// next number from the maker's list when the operator wants it); otherwise
// its parameter set and password are edited and the changes queued as
// tasks (the parameter record is read again just before its write, which
// the workbench queues). The two dialogs and that write are hooks the
// workbench fills; the questions go through the dialog seam.

#include <array>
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
// service packet with the edited fields, the password and the route; and
// the same bytes as the dialog gave them before the operator's edit (empty:
// the packet's own), a value it cannot show as it is being given back
// otherwise.
struct TaskParamsChoice {
  std::vector<uint8_t> params;
  std::string password;
  RETRANS_ADDR retrans{};
  std::vector<uint8_t> shown;
};

// The parameter record to write: its 8 bytes as shown and as edited (time-out,
// attempts, the period with its complements, inputs-used flags, service
// period), where it lies in the EPROM, the task's text.
struct TaskParamsWrite {
  TTDVE route;
  uint32_t id = 0;
  RETRANS_ADDR retrans{};
  uint8_t address = 0;
  std::array<uint8_t, 8> shown{};
  std::array<uint8_t, 8> edited{};
  std::string text;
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
  // Queues the parameter record's write. The packet may be old: the record
  // is read again just before the write, which carries what the block holds
  // then with only the fields the operator changed; false when nothing was
  // queued. Without it no record is written.
  std::function<bool(const TaskParamsWrite&)> WriteParams;
};

// The sender of `packet` has no valid serial number yet: FF-FFFF, 0-0,
// year 1 number 0 or year 2 number 0.
bool HasNoSerialNumber(std::span<const uint8_t> packet);

// Queues the commands; returns how many tasks were queued.
int AddTaskFromPacket(RadioTaskQueue& queue, const TTDVE& route, std::span<const uint8_t> packet,
                      const RETRANS_ADDR& retrans, const TaskFromPacketDialogs& dialogs);

}  // namespace radio
