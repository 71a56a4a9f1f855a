/*
 * Builds block states whose command handlers answer from a model shared with the caller. GasBlock
 * sets up what the three kinds have in common, and each public function then adds handlers keyed
 * by command number. The handlers hold the model by shared pointer, so a change made to it from
 * outside shows in the next answer, and control values taken from the line can be read back.
 */
#include "sim/gas_sensor_sim.h"

namespace sim {

namespace {

using GasPair = std::pair<uint8_t, uint8_t>;

std::shared_ptr<BlockState> GasBlock(uint8_t address, uint8_t id, uint16_t version) {
  auto s = std::make_shared<BlockState>();
  s->address = address;
  s->id = id;
  s->version = version;
  s->memory.fill(0xFF);
  return s;
}

}  // namespace

std::shared_ptr<BlockState> NztBlock(uint8_t address, std::shared_ptr<NztModel> model, uint8_t id, uint16_t version) {
  auto s = GasBlock(address, id, version);
  s->handlers[1] = [model](BlockState&, uint8_t data) {
    model->control = data;
    return GasPair{model->status, model->temperature};
  };
  return s;
}

std::shared_ptr<BlockState> RvkBlock(uint8_t address, std::shared_ptr<RvkModel> model, uint8_t id, uint16_t version) {
  auto s = GasBlock(address, id, version);
  // Evaluated at answer time: command 1 sets the switch before calling it, so data 0 already
  // brings 0x81 in the same reply.
  auto state = [model] { return model->on ? model->state : uint8_t{0x81}; };
  s->handlers[1] = [model, state](BlockState&, uint8_t data) {
    model->on = data != 0;
    return GasPair{model->temperature, state()};
  };
  s->handlers[2] = [model](BlockState&, uint8_t data) {
    model->on = data != 0;
    // The unsigned copy keeps the two's complement pattern for the split: -5 tenths is 0xFFFB and
    // goes out as 0xFF, 0xFB.
    const auto bits = static_cast<uint16_t>(model->tenths);
    return GasPair{static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
  };
  s->handlers[3] = [model](BlockState&, uint8_t channel) {
    const uint16_t code = channel < 4 ? model->codes[channel] : 0;
    return GasPair{static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
  };
  s->handlers[4] = [state](BlockState&, uint8_t) { return GasPair{0, state()}; };
  return s;
}

std::shared_ptr<BlockState> CoBlock(uint8_t address, std::shared_ptr<CoModel> model, uint8_t id, uint16_t version) {
  auto s = GasBlock(address, id, version);
  s->handlers[10] = [model](BlockState&, uint8_t channel) {
    // Channels past the table answer code 0; code 1024 (0x0400) goes out as 0x00, 0x04.
    const uint16_t code = channel < 6 ? model->codes[channel] : 0;
    return GasPair{static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
  };
  return s;
}

}  // namespace sim
