#include "sim/lbns_sim.h"

namespace sim {

LbnsBlock MakeLbnsBlock(uint8_t address, uint16_t version) {
  LbnsBlock block{std::make_shared<BlockState>(), std::make_shared<LbnsLive>()};
  BlockState& s = *block.state;
  s.address = address;
  s.id = 40;
  s.version = version;
  s.memory.fill(0xFF);
  s.memory[11] = 1;
  s.memory[36] = 0x55;
  LbnsLive& live = *block.live;
  for (int n = 1; n <= 8; ++n) live.parameter[n] = 1;
  for (int i = 0; i < 8; ++i) live.reading[i] = {190, 130};
  live.reading[8] = {193, 0};
  live.reading[9] = {200, 0};
  std::shared_ptr<LbnsLive> l = block.live;
  using Pair = std::pair<uint8_t, uint8_t>;
  s.handlers[1] = [l](BlockState&, uint8_t) -> Pair { return {l->alarm_bits, l->status_bits}; };
  s.handlers[2] = [l](BlockState&, uint8_t) -> Pair {
    return {static_cast<uint8_t>(l->loop_states & 0xFF), static_cast<uint8_t>(l->loop_states >> 8)};
  };
  s.handlers[3] = [l](BlockState&, uint8_t data) -> Pair {
    l->selected = data;
    return {data, data < 12 ? l->parameter[data] : uint8_t{0}};
  };
  s.handlers[4] = [l](BlockState&, uint8_t data) -> Pair {
    if (l->selected >= 1 && l->selected <= 11) l->parameter[l->selected] = data;
    return {l->selected, data};
  };
  s.handlers[9] = [l](BlockState&, uint8_t) -> Pair { return {static_cast<uint8_t>(l->temperature), 0}; };
  s.handlers[10] = [l](BlockState&, uint8_t data) -> Pair {
    if (data > 9) return {0, 0};
    return {l->reading[data][1], l->reading[data][0]};
  };
  s.handlers[11] = [l](BlockState&, uint8_t) -> Pair {
    ++l->resets;
    return {0, 0};
  };
  s.handlers[15] = [l](BlockState&, uint8_t) -> Pair {
    l->status_bits &= static_cast<uint8_t>(~0x40);
    return {0, 0};
  };
  s.handlers[16] = [l](BlockState&, uint8_t data) -> Pair {
    if (data > 3) return {0, 0};
    return {l->last_key[2 * data], l->last_key[2 * data + 1]};
  };
  return block;
}

}  // namespace sim
