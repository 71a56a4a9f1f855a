#pragma once
// A ДРБФ line adapter on the line-bus model whose serial port is wired to a
// device simulator, for the windows that reach an outside device through
// the adapter's pass-through: line command 10 sets the port's mode byte and
// 11 reads it back (answer 2), 14/15 send a byte out of the port (answer 1
// = 1: taken) and the device's answer bytes arrive in the receive buffer at
// once, 12/13 take a received byte (answer 2 bit 1: nothing there), 8 with
// data 2 the received count (answer 1 low, answer 2 high) and with data 3
// the bytes still to send (always 0), 61 empties the receive buffer, 62
// marks a frame. Identity ID 57, version 150.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "sim/line_blocks_sim.h"

namespace sim {

using SerialDevice = std::function<std::vector<uint8_t>(std::span<const uint8_t> bytes)>;

struct DrbfBridgePort {
  uint8_t mode = 0;
  std::vector<uint8_t> received;
  std::vector<uint8_t> sent;
};

std::shared_ptr<BlockState> DrbfBridgeBlock(uint8_t address, std::shared_ptr<DrbfBridgePort> port,
                                            SerialDevice device);

}  // namespace sim
