#pragma once
// The ЛБН-С block on the line-bus model: eight loops with their modes
// (parameters 1..8), the loop supply mode (9) and the temperature and lid
// alarms (10, 11) -- command 3 selects a parameter and answers its value in
// answer 2, command 4 writes the selected one; the loop states (command 2,
// two bits a loop), alarm and status bits (command 1), temperature
// (command 9, answer 1 signed), readings (command 10: data 0..7 the loops,
// answer 2 main and answer 1 second; 8 the supply code; 9 the loop
// supply), the smoke reset (11), the last key (16 with data 0..3: two key
// bytes each; 15 clears the key-read bit) and a memory of 256 cells
// (100/101). Its key table: 24 keys in memory (slot s at 64 + 8s), 231 in
// flash -- command 127 selects flash key k for reading (132 and 133 give its
// words 0, 2 and 1, 3 in turn) or the block of eight keys whose last key is
// k for writing (130 and 131 take its 64 bytes in turn, the block's last key
// first); command 17 gives the 1-based number of the last key touched in the
// table. Change the live values under the block state's lock.

#include <array>
#include <cstdint>
#include <memory>

#include "sim/line_blocks_sim.h"

namespace sim {

struct LbnsLive {
  std::array<uint8_t, 12> parameter{};  // 1..11 used
  uint8_t selected = 0;
  uint16_t loop_states = 0;
  uint8_t alarm_bits = 0;
  uint8_t status_bits = 0;
  int8_t temperature = 23;
  std::array<std::array<uint8_t, 2>, 10> reading{};  // {main, second}; 8 supply, 9 loop supply
  std::array<uint8_t, 8> last_key{};
  int resets = 0;
  // Flash keys 0..230 (and the slotless eighth position of the last block).
  std::array<std::array<uint8_t, 8>, 232> flash{};
  uint8_t flash_selected = 0;
  int flash_word = 0;
  int flash_byte = 0;
  // Reads or writes with the command of the wrong parity.
  int flash_misuse = 0;
  // Flash blocks written whole (64 bytes after their 127).
  int flash_blocks_written = 0;
};

struct LbnsBlock {
  std::shared_ptr<BlockState> state;
  std::shared_ptr<LbnsLive> live;
};

// A block at `address` (ID 191, which the line search takes for the ЛБН-С,
// kind 40; `version`): loops in mode 1, supply code
// 193, loop supply 200, loops reading 190 / 130, 23 °C, lid closed,
// memory 0xFF (no serial number) but cell 11 = 1 and cell 36 = 0x55; no
// keys (memory and flash erased).
LbnsBlock MakeLbnsBlock(uint8_t address, uint16_t version = 111);

}  // namespace sim
