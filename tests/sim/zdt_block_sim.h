#pragma once
// The ЗДТ key reader block for the line-bus model, written from its line
// commands: 24 key cells (the block keeps 5 unless its ID is 72); cell n's
// base address `address[n - 1]` (8 + 9 (n - 1) at first) with its key's 8
// bytes after it, its status in memory 224 + n - 1. Command 102 with n
// answers (base address, status) and selects the status for command 101;
// 100 selects and answers a memory byte as every block does; 1 takes the
// LED mode (kept in `led`) and answers the number of the key on the reader
// (`on_reader`, 0: none) in answer 2.

#include <array>
#include <cstdint>
#include <memory>

#include "sim/line_blocks_sim.h"

namespace sim {

struct ZdtModel {
  std::array<uint8_t, 24> address{};
  uint8_t on_reader = 0;
  int led = -1;
  ZdtModel() {
    for (int n = 0; n < 24; ++n) address[static_cast<size_t>(n)] = static_cast<uint8_t>(8 + 9 * n);
  }
};

std::shared_ptr<BlockState> ZdtBlock(uint8_t address, std::shared_ptr<ZdtModel> model, uint8_t id = 72,
                                     uint16_t version = 0x0105);

}  // namespace sim
