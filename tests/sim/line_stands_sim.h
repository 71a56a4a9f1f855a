#pragma once
// The production test stands that sit on a controller's line, as the line
// bus model (line_bus_sim.h) carries them:
//   - the DIMEL ballast tester (ID 43): firmware version (248), lamp type
//     (11 read, 12 set), start (2), mains voltage (3), test state (1: error
//     bits, stage), 12 V supply (210), P and Q of a stage (5, 7), and its
//     limit cells (100 selects and reads a cell, 101 writes the selected one);
//   - the TURON stand (ID 46): place cells (100/101), two 1-Wire sensor
//     inputs driven bit by bit (120 reset: 0 when sensors answer, 128 when
//     none; 122 a byte; 123 reads a bit, the wired AND of the sensors still
//     in the search, its complement on the second read; 121 writes the bit
//     and drops the sensors that differ; 125 closes), and its block
//     commands through the FNV-M master (43 state block, 41, 40);
//   - the electrical safety stand (ID 49): identification (255) with the
//     model in answer 2 (204: the second model).
// Each model is shared with the test, which reads what the program sent;
// the line bus calls in under its own lock (a test changes a model while
// the program talks to it through LineBusSim::WithDevice). A silent DIMEL
// or TURON still hears every command (kept in `received`) and answers none;
// a TURON whose blocks are silent keeps the block commands and answers none.

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sim/fnv_m_sim.h"
#include "sim/line_bus_sim.h"

namespace sim {

struct DimelModel {
  uint8_t version = 4;
  uint8_t lamp_type = 0;
  std::array<uint8_t, 256> cells{};
  uint8_t selected = 0;
  uint16_t mains = 22000;  // 0.01 V
  uint8_t errors = 0;
  uint8_t stage = 0;
  uint16_t supply = 23488;
  std::array<uint16_t, 16> p{};
  std::array<uint16_t, 16> q{};
  int starts = 0;
  std::vector<uint8_t> set_types;
  // Cells whose reads go unanswered.
  std::vector<uint8_t> silent_cells;
  bool silent = false;
  // Every command received: (data, command).
  std::vector<std::pair<uint8_t, uint8_t>> received;
};
LineDevice DimelDevice(std::shared_ptr<DimelModel> model);

using OneWireCode = std::array<uint8_t, 8>;
struct TuronModel {
  std::array<uint8_t, 256> cells{};
  uint8_t selected = 0;
  std::array<std::vector<OneWireCode>, 2> inputs;
  std::vector<OneWireCode> active;
  int position = 0;
  int reads = 0;
  int closes = 0;
  std::vector<uint8_t> state_block;  // the answer of block command 43
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> blocks;  // block commands received
  std::vector<std::pair<uint8_t, uint8_t>> received;
  // Cells whose reads go unanswered.
  std::vector<uint8_t> silent_cells;
  bool silent = false;         // no line command answered
  bool blocks_silent = false;  // no block command answered
};
LineDevice TuronDevice(std::shared_ptr<TuronModel> model);
FnvMSim::BlockDevice TuronBlocks(std::shared_ptr<TuronModel> model);
// A DS1820 code: family 0x10, the serial, its 1-Wire CRC.
OneWireCode Ds1820Code(std::array<uint8_t, 6> serial);

struct SafetyStandModel {
  uint8_t model = 204;
  int identifications = 0;
};
LineDevice SafetyStandDevice(std::shared_ptr<SafetyStandModel> model);

}  // namespace sim
