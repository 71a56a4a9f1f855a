// Standalone ТЭМ-104 heat meter on a pseudo-terminal, to open the window on
// by hand: prints the terminal's path (map it as a COM port in [PORTS] of
// "ormix.ini") and answers until Ctrl+C.
//
//   tem104_meter_sim [--address N] [--fault WORD[:COUNT]]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_fault.h"
#include "sim/sim_program.h"
#include "sim/tem104_meter_sim.h"

int main(int argc, char** argv) {
  using Fault = sim::Tem104Meter::Fault;
  const sim::FaultWords<Fault> faults = sim::AllFaultWords<Fault>();
  sim::Tem104Meter meter;
  for (int n = 0; n < 5; ++n) {
    std::vector<uint8_t> record(64, 0);
    record[0] = 0x12;
    record[1] = static_cast<uint8_t>(0x10 + n);
    record[2] = 0x03;
    record[3] = 0x24;
    meter.SetRecord(n, record);
  }
  const auto usage = [&] {
    std::fprintf(stderr, "usage: tem104_meter_sim [--address N] [--fault %s[:COUNT]]\n", faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc) {
      meter.address = static_cast<uint8_t>(std::strtoul(argv[i + 1], nullptr, 10));
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      if (!sim::SetFaultFromSwitch(faults, argv[i + 1], meter)) return usage();
      ++i;
    } else {
      return usage();
    }
  }
  return sim::ServeOnPty([&](const char* name) { std::printf("tem104 %s address %d\n", name, meter.address); },
                         [&](int, const uint8_t* buf, size_t n) { return meter.Take(std::vector<uint8_t>(buf, buf + n)); });
}
