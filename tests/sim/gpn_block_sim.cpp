/*
 * Builds a tariff counter block as a table of command handlers that share one model. Each handler
 * takes the command's data byte and returns two answer bytes. The handlers hold the model by
 * shared pointer, so a caller that keeps its own pointer sees what the commands wrote and can
 * change the state between them. Some commands depend on earlier ones: a zone store uses the hour
 * and minute set before it, and the high half of a counter follows the last latched index.
 */
#include "sim/gpn_block_sim.h"

namespace sim {

std::shared_ptr<BlockState> GpnBlock(uint8_t address, std::shared_ptr<GpnModel> model, uint8_t id, uint16_t version) {
  using Pair = std::pair<uint8_t, uint8_t>;
  auto s = std::make_shared<BlockState>();
  s->address = address;
  s->id = id;
  s->version = version;
  s->memory.fill(0xFF);
  auto& h = s->handlers;
  h[0x0A] = [model, address](BlockState&, uint8_t data) { return Pair{0, data == address ? 1 : 0}; };
  h[0x40] = [model, address](BlockState&, uint8_t data) {
    // Without the cast the complement would be a negative int and never equal a byte. Address 5
    // needs data 0xFA.
    if (data != static_cast<uint8_t>(~address)) return Pair{0, 0};
    model->counters.fill(0);
    model->cleared = true;
    return Pair{0, 1};
  };
  h[0x21] = [model](BlockState&, uint8_t data) {
    model->hour = data;
    return Pair{0, 0};
  };
  h[0x22] = [model](BlockState&, uint8_t data) {
    model->minute = data;
    return Pair{0, 0};
  };
  h[0x24] = [model](BlockState&, uint8_t n) {
    // An index of 20 or more falls back to counter 0, which keeps both halves' reads in bounds.
    model->latched = n < 20 ? n : 0;
    const auto v = static_cast<uint32_t>(model->counters[static_cast<size_t>(model->latched)]);
    return Pair{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  };
  h[0x23] = [model](BlockState&, uint8_t) {
    const auto v = static_cast<uint32_t>(model->counters[static_cast<size_t>(model->latched)]);
    return Pair{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16)};
  };
  for (int z = 0; z < 4; ++z) {
    h[static_cast<uint8_t>(0x27 + z)] = [model, z](BlockState&, uint8_t) { return model->zones[static_cast<size_t>(z)]; };
    h[static_cast<uint8_t>(0x2B + z)] = [model, z](BlockState&, uint8_t data) {
      // Hour 7 and minute 30 are stored only with data 37; other data leaves the zone alone, yet
      // the answer is the same.
      if (data == static_cast<uint8_t>(model->hour + model->minute))
        model->zones[static_cast<size_t>(z)] = {model->hour, model->minute};
      return Pair{model->hour, model->minute};
    };
  }
  h[0x2F] = [model](BlockState&, uint8_t) { return Pair{model->clock[1], model->clock[0]}; };
  h[0x30] = [model](BlockState&, uint8_t) { return Pair{model->clock[3], model->clock[2]}; };
  h[0x31] = [model](BlockState&, uint8_t) { return Pair{model->clock[5], model->clock[4]}; };
  for (int k = 0; k < 6; ++k)
    h[static_cast<uint8_t>(0x32 + k)] = [model, k](BlockState&, uint8_t data) {
      model->clock[static_cast<size_t>(k)] = data;
      const auto complement = static_cast<uint8_t>(~data ^ (model->bad_complement ? 1 : 0));
      return Pair{complement, data};
    };
  h[0x38] = [](BlockState&, uint8_t data) { return Pair{data, 1}; };
  h[0x3B] = [model](BlockState&, uint8_t) { return Pair{0, model->errors}; };
  h[0x3D] = [model](BlockState&, uint8_t) {
    // Copied before the reset, so the answer still carries the old flags.
    const uint8_t flags = model->errors;
    model->errors = 0;
    return Pair{0, flags};
  };
  return s;
}

}  // namespace sim
