/*
 * Builds a BlockState whose handlers act as a serial port joined to a device callback. The
 * handlers share one DrbfBridgePort, so a test that keeps the pointer sees the mode, the bytes
 * sent and the bytes waiting. A byte sent goes to the device at once and the answer queues up in
 * the receive buffer, which the read commands drain from the front.
 */
#include "sim/drbf_bridge_sim.h"

namespace sim {

std::shared_ptr<BlockState> DrbfBridgeBlock(uint8_t address, std::shared_ptr<DrbfBridgePort> port,
                                            SerialDevice device) {
  using BridgeAnswer = std::pair<uint8_t, uint8_t>;
  auto s = std::make_shared<BlockState>();
  s->address = address;
  s->id = 57;
  s->version = 150;
  s->handlers[10] = [port](BlockState&, uint8_t data) {
    port->mode = data;
    return BridgeAnswer{1, data};
  };
  s->handlers[11] = [port](BlockState&, uint8_t) { return BridgeAnswer{1, port->mode}; };
  s->handlers[8] = [port](BlockState&, uint8_t data) {
    if (data == 2) {
      const size_t n = port->received.size();
      // With 300 bytes waiting the answers are 44 and 1, as 300 = 1 x 256 + 44.
      return BridgeAnswer{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    }
    return BridgeAnswer{0, 0};
  };
  for (uint8_t command : {uint8_t{12}, uint8_t{13}})
    s->handlers[command] = [port](BlockState&, uint8_t) {
      if (port->received.empty()) return BridgeAnswer{0, 0x02};
      const uint8_t b = port->received.front();
      port->received.erase(port->received.begin());
      return BridgeAnswer{b, 0};
    };
  for (uint8_t command : {uint8_t{14}, uint8_t{15}})
    s->handlers[command] = [port, device](BlockState&, uint8_t data) {
      port->sent.push_back(data);
      const uint8_t byte[1] = {data};
      // The device gets one byte per call, so a callback that needs a whole frame must gather the
      // bytes itself.
      const std::vector<uint8_t> answer = device(byte);
      port->received.insert(port->received.end(), answer.begin(), answer.end());
      return BridgeAnswer{1, 0};
    };
  s->handlers[61] = [port](BlockState&, uint8_t) {
    port->received.clear();
    return BridgeAnswer{0, 0};
  };
  s->handlers[62] = [](BlockState&, uint8_t) { return BridgeAnswer{0, 0}; };
  return s;
}

}  // namespace sim
