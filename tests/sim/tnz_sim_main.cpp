// Standalone TNZ heating-cable controller on a pseudo-terminal (Modbus RTU),
// to open the controller window on by hand: prints the terminal's path (map
// it as a COM port in [PORTS] of "ormix.ini") and answers until Ctrl+C.
// Line 1 has three sensors in its table, line 2 two; a search of any line
// finds the sensors of line 1 and one more.
//
//   tnz_sim [--slave N] [--fault WORD[:COUNT]]

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_fault.h"
#include "sim/sim_program.h"
#include "sim/tnz_sim.h"

namespace {

sim::TnzController::Code TnzMainCode(uint8_t serial) {
  sim::TnzController::Code code{0x28, serial, 0x11, 0x22, 0x33, 0x44, 0x00, 0};
  uint8_t crc = 0;
  for (int i = 0; i < 7; ++i) {
    uint8_t byte = code[i];
    for (int b = 0; b < 8; ++b) {
      const bool mix = ((crc ^ byte) & 1) != 0;
      crc = static_cast<uint8_t>(crc >> 1);
      if (mix) crc ^= 0x8C;
      byte = static_cast<uint8_t>(byte >> 1);
    }
  }
  code[7] = crc;
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  using Fault = sim::TnzController::Fault;
  const sim::FaultWords<Fault> faults = sim::AllFaultWords<Fault>();
  sim::TnzController controller;
  const auto usage = [&] {
    std::fprintf(stderr, "usage: tnz_sim [--slave N] [--fault %s[:COUNT]]\n", faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--slave") == 0 && has_value && sim::ParseNumber(argv[i + 1], 1, 247, &value)) {
      controller.slave = static_cast<uint8_t>(value);
      controller.SetHolding(8192, static_cast<uint16_t>(value));
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && has_value) {
      std::string word;
      long count = 0;
      if (!sim::SplitFaultSwitch(argv[i + 1], &word, &count) || !faults.Find(word)) return usage();
      controller.fault = *faults.Find(word);
      controller.fault_count = static_cast<int>(count);
      ++i;
    } else {
      return usage();
    }
  }
  controller.SetTable(0, {TnzMainCode(1), TnzMainCode(2), TnzMainCode(3)});
  controller.SetTemperatures(0, {345, -2032, 0});
  controller.SetTable(1, {TnzMainCode(4), TnzMainCode(5)});
  controller.SetTemperatures(1, {-160, 800});
  for (int line = 0; line < 16; ++line)
    controller.SetFound(line, {TnzMainCode(1), TnzMainCode(2), TnzMainCode(3), TnzMainCode(9)}, {345, -2032, 0, 520});
  return sim::ServeOnPty([&](const char* name) { std::printf("tnz %s slave %u\n", name, controller.slave); },
                         [&](int, const uint8_t* buf, size_t n) { return controller.Take(std::vector<uint8_t>(buf, buf + n)); });
}
