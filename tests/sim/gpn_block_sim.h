#pragma once
// The ГПН tariff counter block for the line-bus model, written from its
// line commands: 20 counters (24h with n latches counter n and answers its
// low 16 bits, 23h its high 16 bits), the clock in packed BCD (2Fh minutes
// and seconds, 30h day and hour, 31h year and month; 32h..37h set second,
// minute, hour, day, month, year answering (NOT data, data), 38h answers
// (sum, 1)), the zones (21h hour, 22h minute, 2Bh..2Eh store zone 1..4
// when their data is hour + minute and echo both; 27h..2Ah read them), the
// error flags (3Bh reads, 3Dh reads and resets) and the counter clearing
// (0Ah with the address, then 40h with its complement).

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sim/line_blocks_sim.h"

namespace sim {

struct GpnModel {
  std::array<int32_t, 20> counters{};
  // BCD clock bytes: second, minute, hour, day, month, year.
  std::array<uint8_t, 6> clock{0x30, 0x15, 0x10, 0x17, 0x05, 0x24};
  std::array<std::pair<uint8_t, uint8_t>, 4> zones{{{7, 0}, {10, 30}, {17, 0}, {23, 0}}};
  uint8_t errors = 0;
  bool bad_complement = false;  // 32h..37h answer a wrong complement
  bool cleared = false;
  // Model state.
  int latched = 0;
  uint8_t hour = 0, minute = 0;
};

std::shared_ptr<BlockState> GpnBlock(uint8_t address, std::shared_ptr<GpnModel> model, uint8_t id = 91,
                                     uint16_t version = 0x0104);

}  // namespace sim
