// Standalone SKU-02 heat meter (with the line's echo) on a pseudo-terminal, to open the window
// on by hand: prints the terminal's path (map it as a COM port in [PORTS]
// of "ormix.ini") and answers until Ctrl+C.
//
//   sku02_meter_sim [--number DECIMAL] [--fault WORD[:COUNT]]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sku02_meter_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::Sku02Meter::Fault;
  const sim::FaultWords<Fault> faults = sim::AllFaultWords<Fault>();
  sim::Sku02Meter meter;
  const auto usage = [&] {
    std::fprintf(stderr, "usage: sku02_meter_sim [--number DECIMAL] [--fault %s[:COUNT]]\n", faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--number") == 0 && i + 1 < argc) {
      meter.number = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      if (!sim::SetFaultFromSwitch(faults, argv[i + 1], meter)) return usage();
      ++i;
    } else {
      return usage();
    }
  }
  return sim::ServeOnPty([&](const char* name) { std::printf("sku02 %s number %u\n", name, meter.number); },
                         [&](int, const uint8_t* buf, size_t n) { return meter.Take(std::vector<uint8_t>(buf, buf + n)); });
}
