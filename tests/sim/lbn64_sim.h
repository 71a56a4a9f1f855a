#pragma once
// The ЛБН-64 concentrator on the line-bus model: 64 channels, each with an
// 8-bit loop reading, the NAMUR bits (two bytes a group of 8 channels), the
// fire states (two bits a channel) and the security states (one bit a
// channel), and a 256-cell memory (commands 100 select and read, 101 write
// the selected cell) holding the channel kinds at 10..25 and the loop
// thresholds at 34..49.
//
//   command 1, data g (0..7):     answer 1 = NAMUR bits A of channels 8g..8g+7
//   command 1, data 8 + g:        answer 1 = NAMUR bits B of the same group
//   command 1, data 16 + c:       answer 1 = the reading of channel c (0..63)
//   command 2, data g (0..7):     answers 1, 2 = fire bytes 2g and 2g + 1
//   command 3, data q (0..3):     answers 1, 2 = security bytes 2q and 2q + 1
//
// Change the live values under the block state's lock (Live()).

#include <array>
#include <cstdint>
#include <memory>

#include "sim/line_blocks_sim.h"

namespace sim {

struct Lbn64Live {
  std::array<uint8_t, 64> reading{};
  std::array<uint8_t, 8> namur_a{};
  std::array<uint8_t, 8> namur_b{};
  std::array<uint8_t, 16> fire{};
  std::array<uint8_t, 8> security{};
};

struct Lbn64Block {
  std::shared_ptr<BlockState> state;
  std::shared_ptr<Lbn64Live> live;
};

// A block at `address` (ID 190, which the line search takes for the ЛБН-64,
// kind 36): every channel a security loop (cells 10..25
// 0x00), readings 100, thresholds erased (0xFF), the other cells 0xFF.
Lbn64Block MakeLbn64Block(uint8_t address, uint16_t version = 0x0103);

}  // namespace sim
