// Standalone СВ-200 flow meter (or, with --vt200, ВТ-200 heat calculator) as
// a Modbus RTU slave on a pseudo-terminal, to open the window on by hand:
// prints the terminal's path (map it as a COM port in [PORTS] of
// "ormix.ini") and answers until Ctrl+C.
//
//   sv200_meter_sim [--vt200] [--address N] [--busy N] [--fault WORD[:COUNT]]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_fault.h"
#include "sim/sim_program.h"
#include "sim/sv200_meter_sim.h"

int main(int argc, char** argv) {
  using Fault = sim::Sv200Meter::Fault;
  const sim::FaultWords<Fault> faults = sim::AllFaultWords<Fault>();
  bool vt200 = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--vt200") == 0) vt200 = true;
  sim::Sv200Meter meter(vt200);
  const auto usage = [&] {
    std::fprintf(stderr, "usage: sv200_meter_sim [--vt200] [--address N] [--busy N] [--fault %s[:COUNT]]\n",
                 faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--vt200") == 0) continue;
    if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc) {
      meter.address = static_cast<uint8_t>(std::strtoul(argv[i + 1], nullptr, 10));
      ++i;
    } else if (std::strcmp(argv[i], "--busy") == 0 && i + 1 < argc) {
      meter.busy_selections = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      if (!sim::SetFaultFromSwitch(faults, argv[i + 1], meter)) return usage();
      ++i;
    } else {
      return usage();
    }
  }
  return sim::ServeOnPty(
      [&](const char* name) { std::printf("%s %s address %d\n", vt200 ? "vt200" : "sv200", name, meter.address); },
      [&](int, const uint8_t* buf, size_t n) { return meter.Take(std::vector<uint8_t>(buf, buf + n)); });
}
