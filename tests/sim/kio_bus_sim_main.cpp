// Standalone line of KIO modules (ГДУ-31) over Modbus RTU on a
// pseudo-terminal, to open "Сигнализаторы ГДУ-31" on by hand: prints the
// terminal's path (map it as a COM port in [PORTS] of "ormix.ini") and
// answers until Ctrl+C.
//
//   kio_bus_sim [--module ADDRESS:PREFIX-NUMBER]... [--fault WORD[:COUNT]]
//
// Without --module the line holds one module at address 5 with the serial
// 12-012345.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/kio_bus_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::KioBus::Fault;
  const sim::FaultWords<Fault> faults = sim::AllFaultWords<Fault>();
  sim::KioBus bus;
  const auto usage = [&] {
    std::fprintf(stderr, "usage: kio_bus_sim [--module ADDRESS:PREFIX-NUMBER]... [--fault %s[:COUNT]]\n",
                 faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc) {
      unsigned address = 0, prefix = 0, number = 0;
      if (std::sscanf(argv[i + 1], "%u:%u-%u", &address, &prefix, &number) != 3 || address > 247) return usage();
      bus.modules.push_back(sim::KioModule::Make(static_cast<uint8_t>(address), prefix, number));
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      if (!sim::SetFaultFromSwitch(faults, argv[i + 1], bus)) return usage();
      ++i;
    } else {
      return usage();
    }
  }
  if (bus.modules.empty()) bus.modules.push_back(sim::KioModule::Make(5, 12, 12345));
  return sim::ServeOnPty([&](const char* name) { std::printf("kio-bus %s modules %zu\n", name, bus.modules.size()); },
                         [&](int, const uint8_t* buf, size_t n) { return bus.Take(std::vector<uint8_t>(buf, buf + n)); });
}
