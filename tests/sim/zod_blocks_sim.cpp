/*
 * Builds the line-bus blocks as BlockState objects whose handlers turn a command's data byte into
 * the two answer bytes. A block's handlers capture its model by shared pointer, so a test that
 * keeps the pointer can change the answers and read back what was sent. Settings that live in
 * block memory are written there instead. No lock is taken here around the models.
 */
#include "sim/zod_blocks_sim.h"

namespace sim {

namespace {
using Pair = std::pair<uint8_t, uint8_t>;
}  // namespace

std::shared_ptr<BlockState> ZodBlock(uint8_t address, std::shared_ptr<ZodModel> model, uint8_t id,
                                     uint16_t version) {
  auto s = std::make_shared<BlockState>();
  s->address = address;
  s->id = id;
  s->version = version;
  s->memory.fill(0xFF);
  s->memory[9] = 1;
  s->memory[10] = 7;
  // The complement of the threshold code 7 in byte 10; command 245 keeps the two bytes paired in
  // the same way.
  s->memory[11] = 0xF8;
  s->memory[15] = 2;
  s->memory[16] = 0xFF;
  s->handlers[3] = [](BlockState&, uint8_t) { return Pair{0, 0}; };
  s->handlers[5] = [](BlockState& b, uint8_t data) {
    b.memory[9] = data;
    return Pair{0, 0};
  };
  s->handlers[8] = [model](BlockState&, uint8_t data) {
    model->measuring = data;
    return Pair{0, 0};
  };
  s->handlers[10] = [model](BlockState&, uint8_t data) { return data == 1 ? Pair{0, model->voltage} : Pair{0, 0}; };
  // A level can be read repeatedly, since reading does not clear `measuring`. A start with data
  // other than 1 gives the noise level.
  s->handlers[11] = [model](BlockState&, uint8_t) {
    if (model->measuring < 0) return Pair{255, 0};
    return Pair{0, model->measuring == 1 ? model->signal : model->noise};
  };
  s->handlers[16] = [model](BlockState&, uint8_t) { return Pair{model->state, model->key_waiting ? 1 : 0}; };
  s->handlers[17] = [](BlockState& b, uint8_t data) {
    b.memory[15] = data;
    return Pair{0, 0};
  };
  s->handlers[18] = [model](BlockState&, uint8_t data) {
    model->relay = data;
    return Pair{0, 0};
  };
  s->handlers[19] = [model](BlockState&, uint8_t) {
    model->key_waiting = false;
    return Pair{0, 0};
  };
  s->handlers[20] = [model](BlockState&, uint8_t part) {
    // The key has 8 bytes, so part 3 (bytes 6 and 7) is the last; the check keeps the index inside
    // the array.
    if (part > 3) return Pair{0, 0};
    return Pair{model->key[2 * part], model->key[2 * part + 1]};
  };
  s->handlers[240] = [model](BlockState&, uint8_t) { return Pair{model->capability, 0}; };
  s->handlers[245] = [](BlockState& b, uint8_t code) {
    b.memory[10] = code;
    // The cast drops the high bits that integer promotion adds: code 0x12 stores 0xED.
    b.memory[11] = static_cast<uint8_t>(~code);
    return Pair{0, 0};
  };
  return s;
}

std::shared_ptr<BlockState> ControllerPower(uint8_t voltage, uint16_t current) {
  auto s = std::make_shared<BlockState>();
  s->id = 3;
  s->version = 0x0203;
  s->answers_by_data[{10, 0}] = {0, voltage};
  s->answers_by_data[{10, 3}] = {static_cast<uint8_t>(current & 0xFF), static_cast<uint8_t>(current >> 8)};
  return s;
}

// Blocks built with the same model share its state and measurement, but each has its own memory.
std::shared_ptr<BlockState> ZodvBlock(uint8_t address, std::shared_ptr<ZodvModel> model, uint8_t id,
                                      uint16_t version) {
  auto s = std::make_shared<BlockState>();
  s->address = address;
  s->id = id;
  s->version = version;
  s->memory.fill(0xFF);
  s->memory[224] = 32;
  s->handlers[1] = [model](BlockState&, uint8_t) { return Pair{model->state1, model->state2}; };
  s->handlers[2] = [model](BlockState&, uint8_t) { return Pair{model->outputs, model->temperature}; };
  s->handlers[3] = [model](BlockState&, uint8_t) { return Pair{model->days[0], model->days[1]}; };
  s->handlers[4] = [model](BlockState&, uint8_t) { return Pair{model->minutes, model->hours}; };
  s->handlers[5] = [model](BlockState&, uint8_t data) {
    // The uptime's seconds, and the volume when it carries one.
    if (data != 0) model->volume = data;
    return Pair{model->seconds, 0};
  };
  s->handlers[7] = [model](BlockState&, uint8_t data) {
    model->outputs = data;
    return Pair{0, 0};
  };
  s->handlers[8] = [model](BlockState&, uint8_t data) {
    model->measuring = data;
    // Each start reloads the countdown, so a restart in mid-measurement waits the full number of
    // reads again.
    model->busy_left = model->busy_results;
    return Pair{0, 0};
  };
  s->handlers[13] = [model](BlockState&, uint8_t) {
    // With `busy_results` 2 the first two reads answer 255 and count 2, 1, 0; the third gives the
    // level. A count of -1 is never lowered, so it stays busy.
    if (model->measuring < 0 || model->busy_left != 0) {
      if (model->busy_left > 0) --model->busy_left;
      return Pair{255, 0};
    }
    return Pair{0, model->measuring == 1 ? model->result : model->silence};
  };
  s->handlers[57] = [](BlockState&, uint8_t) { return Pair{0, 0}; };
  return s;
}

}  // namespace sim
