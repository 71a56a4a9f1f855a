// Register answers of the LRG-DIN and ZB modules: any register image turned
// into the LRG-DIN grid (every firmware version, counting inputs, error
// temperatures, any float pair), the ZB date and speed texts, and the
// calibration current.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engineering/lrg_io_module.h"
#include "engineering/zbbus_io_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::array<uint16_t, engineering::kLrgRegisters> regs{};
  for (size_t i = 0; i < regs.size() && 2 * i + 1 < size; ++i)
    regs[i] = static_cast<uint16_t>((data[2 * i] << 8) | data[2 * i + 1]);
  const bool counters = size > 0 && (data[0] & 1);
  const bool second = size > 0 && (data[0] & 2);
  const auto grid = engineering::LrgGrid(regs, counters, second);
  if (grid.size() != 16 && grid.size() != 22 && grid.size() != 39) __builtin_trap();
  (void)engineering::LrgCurrentText(regs[11], regs[15], regs[13]);
  (void)engineering::ZbDateText(regs[11], regs[12]);
  (void)engineering::ZbSpeedBaud(regs[21]);
  return 0;
}
