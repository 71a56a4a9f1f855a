#pragma once
// The ЛЗИ talk unit (ИАЗ-ДН) on the line-bus model, written from its line
// commands: 1 answers the state bits in answer 1 (0x40 wait for answer,
// 0x01 speak, 0x02 listen, 0x10 call button); 5 sets the volume (memory
// byte 9); 8 switches the test sound (1 on, 0 off); 10 with data 1 answers
// the line voltage code in answer 2; 13 answers the microphone level in
// answer 2 (the signal while the test sound is on, the noise otherwise;
// answer 1 255 when it has no value); 19 measures the connector address and
// 20 answers it; 52 sets the talk mode (1, 2; 255 ends the call); 57 says
// the built-in phrase; 244 answers the receiver threshold code and 245 sets
// it; the memory commands 100 and 101 keep the stored data (volume 9,
// phrase interval 16, message length 17, serial number 32..35, production
// date 36..39). Change the model under the block state's lock.

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/line_blocks_sim.h"

namespace sim {

struct TalkUnitModel {
  uint8_t state = 0x00;
  uint8_t voltage_code = 200;
  uint8_t threshold_code = 24;
  uint8_t connector_address = 7;
  uint8_t signal = 60;
  uint8_t noise = 3;
  bool no_value = false;
  bool sound = false;
  std::vector<int> talk;  // data of every command 52
  int phrases = 0;
};

std::shared_ptr<BlockState> TalkUnitBlock(uint8_t address, std::shared_ptr<TalkUnitModel> model, uint8_t id = 119,
                                          uint16_t version = 0x0102);

// The controller's own answers at line address 0 for the unit's line
// measurements: model ID (255), variant (240), voltage (10, data 0) and
// current (10, data 3), low byte in answer 1.
struct TalkLineModel {
  uint8_t model_id = 3;
  uint8_t variant = 0;
  uint16_t voltage = 200 << 8;
  uint16_t current = 65000;
};
std::shared_ptr<BlockState> TalkLineController(std::shared_ptr<TalkLineModel> model);

}  // namespace sim
