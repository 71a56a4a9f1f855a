/*
 * Builds line-bus block states whose numbered handlers answer from a model. The handlers hold the
 * model through a shared pointer, so a test that keeps its own pointer can steer later answers and
 * read what commands left behind. Each handler returns its two answer bytes as a pair, and none of
 * them locks anything itself.
 */
#include "sim/talk_unit_sim.h"

#include <utility>

namespace sim {

namespace {
using TalkPair = std::pair<uint8_t, uint8_t>;
}  // namespace

std::shared_ptr<BlockState> TalkUnitBlock(uint8_t address, std::shared_ptr<TalkUnitModel> model, uint8_t id,
                                          uint16_t version) {
  auto s = std::make_shared<BlockState>();
  s->address = address;
  s->id = id;
  s->version = version;
  s->memory.fill(0xFF);
  s->memory[9] = 1;
  s->handlers[1] = [model](BlockState&, uint8_t) { return TalkPair{model->state, 0}; };
  s->handlers[5] = [model](BlockState& b, uint8_t data) {
    b.memory[9] = data;
    return TalkPair{data, 0};
  };
  s->handlers[8] = [model](BlockState&, uint8_t data) {
    // Only data 1 turns the sound on; another value turns it off, yet is still echoed.
    model->sound = data == 1;
    return TalkPair{data, 0};
  };
  s->handlers[10] = [model](BlockState&, uint8_t) { return TalkPair{0, model->voltage_code}; };
  s->handlers[13] = [model](BlockState&, uint8_t) {
    // With the default model the level is 60 after command 8 with data 1, and 3 otherwise.
    return TalkPair{model->no_value ? uint8_t{255} : uint8_t{0}, model->sound ? model->signal : model->noise};
  };
  s->handlers[19] = [](BlockState&, uint8_t) { return TalkPair{0, 0}; };
  s->handlers[20] = [model](BlockState&, uint8_t) { return TalkPair{0, model->connector_address}; };
  s->handlers[52] = [model](BlockState&, uint8_t data) {
    model->talk.push_back(data);
    return TalkPair{data, 0};
  };
  s->handlers[57] = [model](BlockState&, uint8_t) {
    ++model->phrases;
    return TalkPair{0, 0};
  };
  s->handlers[244] = [model](BlockState&, uint8_t) { return TalkPair{0, model->threshold_code}; };
  s->handlers[245] = [model](BlockState&, uint8_t data) {
    model->threshold_code = data;
    return TalkPair{0, data};
  };
  return s;
}

std::shared_ptr<BlockState> TalkLineController(std::shared_ptr<TalkLineModel> model) {
  auto s = std::make_shared<BlockState>();
  s->address = 0;
  // Copied once here, whereas the handlers below read the model at each answer.
  s->id = model->model_id;
  s->handlers[240] = [model](BlockState&, uint8_t) { return TalkPair{model->variant, 0}; };
  s->handlers[10] = [model](BlockState&, uint8_t data) {
    const uint16_t v = data == 3 ? model->current : model->voltage;
    // Low byte first: the default current 65000 is 0xFDE8 and goes out as 0xE8, 0xFD.
    return TalkPair{static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)};
  };
  return s;
}

}  // namespace sim
