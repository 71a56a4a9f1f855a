#pragma once
// The DIN-rail line adapter's 102-byte record as its settings window edits
// it: the values of the window's controls, how the record fills them and
// how they are written back into bytes 0..99 (the version bytes 100..101
// stay). Typed numbers and addresses are checked before anything changes:
// a value outside its field is refused, never wrapped.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace network {

struct DinPortValues {
  int type = 0;  // 0 TCP, 1 UDP, 2 the maker's UDP, 3 console (RS-232 only)
  std::string baud, port, delay;
  int parity = 0;  // None, Even, Odd, Space, Mark
  int flow = 0;    // None, RTS/CTS, XON-XOFF
  int data_bits = 0;  // 0: 8, 1: 7
  int stop_bits = 0;  // 0: 1, 1: 2
};

struct DinFormValues {
  std::string text, serial, ip, mask, gateway, mac;
  bool dhcp = false, network_discovery = false;
  std::array<std::string, 4> net_ip, net_mask;
  std::array<bool, 4> net_on{};
  bool relay = false;
  DinPortValues rs232, rs485;
  int version_major = 0, version_minor = 0;
};

// The line format byte: parity in bits 0..3, flow in 4..5, seven data bits
// in bit 6, two stop bits in bit 7.
uint8_t DinLineFormat(const DinPortValues& port);

// From a record of at least 102 bytes (shorter input leaves zeros).
DinFormValues DinFormFromRecord(std::span<const uint8_t> record);
// Rewrites bytes 0..99 of `record` (102 bytes) from the controls: "" when
// done, otherwise the operator's message for the first refused value (an
// address that is not a dotted quad, a speed, port or delay outside its
// field), and the record is left as it was.
std::string DinRecordFromForm(const DinFormValues& form, std::span<uint8_t> record);
// The controls the operator changed (`form` against the record `shown` the
// window was filled from) written into `present`, the adapter's record as
// read just before the write: a control left alone, and every byte and bit
// no control shows, stays as the adapter holds it now. "" when done,
// otherwise DinRecordFromForm's refusal and `present` is left as it was.
std::string DinChangesOver(const DinFormValues& form, std::span<const uint8_t> shown, std::span<uint8_t> present);

}  // namespace network
