/*
 * Builds a key reader block whose commands 102 and 1 work on a model shared with the caller, so
 * both see the LED mode and the key on the reader.
 */
#include "sim/zdt_block_sim.h"

namespace sim {

std::shared_ptr<BlockState> ZdtBlock(uint8_t address, std::shared_ptr<ZdtModel> model, uint8_t id, uint16_t version) {
  using Pair = std::pair<uint8_t, uint8_t>;
  auto s = std::make_shared<BlockState>();
  s->address = address;
  s->id = id;
  s->version = version;
  s->memory.fill(0);
  s->handlers[102] = [model](BlockState& b, uint8_t n) {
    if (n < 1 || n > 24) return Pair{0, 0};
    // Cell 24 selects byte 247, the highest reached here.
    b.selected = static_cast<uint8_t>(224 + n - 1);
    return Pair{model->address[static_cast<size_t>(n - 1)], b.memory[b.selected]};
  };
  s->handlers[1] = [model](BlockState&, uint8_t data) {
    model->led = data;
    return Pair{0, model->on_reader};
  };
  return s;
}

}  // namespace sim
