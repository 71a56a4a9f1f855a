#pragma once
// The three gas-sensing blocks of the line for the line-bus model, written
// from their line commands:
// - НЗТ1 methane alarm (ID 20): command 1 takes the control bits (bit 1
//   the sensor test, bit 0 the sensor's power off) and answers the status
//   bits and the temperature (°C, signed);
// - РВК methane analyser (ID 24): commands 1 and 2 take the sensor switch (data 1
//   on, 0 off); 2 answers the concentration in tenths (signed 16 bits, high
//   byte first), 3 with a channel 0..3 the channel's 10-bit code (high byte
//   first), 1 the temperature and the state value (0x81 while off), 4 the
//   state value alone in answer 2;
// - CO sensor (ID 210): command 10 with a channel 0..5 answers the channel's
//   code, low byte first; 255 answers as every block does.
// Change a model under the block state's lock.

#include <array>
#include <cstdint>
#include <memory>

#include "sim/line_blocks_sim.h"

namespace sim {

struct NztModel {
  uint8_t status = 0x00;
  uint8_t temperature = 22;
  int control = -1;  // the last control bits taken
};
std::shared_ptr<BlockState> NztBlock(uint8_t address, std::shared_ptr<NztModel> model, uint8_t id = 20,
                                     uint16_t version = 0x0103);

struct RvkModel {
  bool on = true;
  int16_t tenths = 125;  // 12.5 %
  std::array<uint16_t, 4> codes{512, 100, 1000, 1023};
  uint8_t temperature = 0xFB;  // -5 °C
  uint8_t state = 0x00;        // the state value while on
};
std::shared_ptr<BlockState> RvkBlock(uint8_t address, std::shared_ptr<RvkModel> model, uint8_t id = 24,
                                     uint16_t version = 0x0102);

struct CoModel {
  std::array<uint16_t, 6> codes{1024, 10, 200, 300, 400, 500};
};
// A channel that is out: the block's unanswered_by_data {10, channel}.
std::shared_ptr<BlockState> CoBlock(uint8_t address, std::shared_ptr<CoModel> model, uint8_t id = 210,
                                    uint16_t version = 0x0101);

}  // namespace sim
