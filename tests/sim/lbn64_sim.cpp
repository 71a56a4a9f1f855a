/*
 * Builds a block whose command handlers look up their answers in live values shared with the
 * caller, so a change shows in the next answer.
 */
#include "sim/lbn64_sim.h"

namespace sim {

Lbn64Block MakeLbn64Block(uint8_t address, uint16_t version) {
  Lbn64Block block{std::make_shared<BlockState>(), std::make_shared<Lbn64Live>()};
  BlockState& s = *block.state;
  s.address = address;
  s.id = 190;  // the ЛБН-64 concentrator (kind 36)
  s.version = version;
  s.memory.fill(0xFF);
  for (int cell = 10; cell <= 25; ++cell) s.memory[cell] = 0x00;
  block.live->reading.fill(100);
  // Each handler keeps its own shared pointer, so the values live as long as the handlers do.
  std::shared_ptr<Lbn64Live> live = block.live;
  s.handlers[1] = [live](BlockState&, uint8_t data) -> std::pair<uint8_t, uint8_t> {
    if (data < 8) return {live->namur_a[data], 0};
    if (data < 16) return {live->namur_b[data - 8], 0};
    // Data 21 reads channel 5; from 80 on the answer is zeros.
    if (data < 80) return {live->reading[data - 16], 0};
    return {0, 0};
  };
  s.handlers[2] = [live](BlockState&, uint8_t data) -> std::pair<uint8_t, uint8_t> {
    if (data >= 8) return {0, 0};
    return {live->fire[2 * data], live->fire[2 * data + 1]};
  };
  s.handlers[3] = [live](BlockState&, uint8_t data) -> std::pair<uint8_t, uint8_t> {
    if (data >= 4) return {0, 0};
    return {live->security[2 * data], live->security[2 * data + 1]};
  };
  return block;
}

}  // namespace sim
