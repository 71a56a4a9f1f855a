// Standalone Wehrle "Энергоучет-1" meter on a pseudo-terminal, to open the window
// on by hand: prints the terminal's path (map it as a COM port in [PORTS]
// of "ormix.ini") and answers until Ctrl+C.
//
//   wehrle_meter_sim [--address DECIMAL] [--two] [--fault WORD[:COUNT]]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/wehrle_meter_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::WehrleMeter::Fault;
  const sim::FaultWords<Fault> faults = sim::AllFaultWords<Fault>();
  sim::WehrleMeter meter;
  const auto usage = [&] {
    std::fprintf(stderr, "usage: wehrle_meter_sim [--address DECIMAL] [--two] [--fault %s[:COUNT]]\n", faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc) {
      meter.address = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
      ++i;
    } else if (std::strcmp(argv[i], "--two") == 0) {
      meter.two = true;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      if (!sim::SetFaultFromSwitch(faults, argv[i + 1], meter)) return usage();
      ++i;
    } else {
      return usage();
    }
  }
  return sim::ServeOnPty([&](const char* name) { std::printf("wehrle %s address %u\n", name, meter.address); },
                         [&](int, const uint8_t* buf, size_t n) { return meter.Take(std::vector<uint8_t>(buf, buf + n)); });
}
