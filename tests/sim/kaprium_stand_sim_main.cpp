// Standalone KAPRIUM stand controller on a pseudo-terminal, to run the stand
// window against by hand: prints the terminal's path (map it as a COM port
// in [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   kaprium_stand_sim [--codes T1,T2,P] [--buttons FLAGS] [--fault WORD[:COUNT]]
//
// FLAGS: the button byte held in every answer (1 START 1, 2 START 2, 4 STOP).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/kaprium_stand_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  const sim::FaultWords<sim::KapriumStand::Fault> faults = sim::KapriumStand::Words();
  sim::KapriumStand stand;
  const auto usage = [&] {
    std::fprintf(stderr, "usage: kaprium_stand_sim [--codes T1,T2,P] [--buttons FLAGS] [--fault %s[:COUNT]]\n",
                 faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--codes") == 0 && i + 1 < argc) {
      unsigned t1 = 0, t2 = 0, p = 0;
      if (std::sscanf(argv[i + 1], "%u,%u,%u", &t1, &t2, &p) != 3 || t1 > 65535 || t2 > 65535 || p > 65535)
        return usage();
      stand.SetCodes(static_cast<uint16_t>(t1), static_cast<uint16_t>(t2), static_cast<uint16_t>(p));
      ++i;
    } else if (std::strcmp(argv[i], "--buttons") == 0 && i + 1 < argc) {
      stand.HoldButtons(static_cast<uint8_t>(std::strtoul(argv[i + 1], nullptr, 0) & 7), -1);
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      sim::KapriumStand::Fault fault{};
      struct {
        sim::KapriumStand::Fault fault;
        int fault_count;
      } switch_result{};
      if (!sim::SetFaultFromSwitch(faults, argv[i + 1], switch_result)) return usage();
      fault = switch_result.fault;
      stand.SetFault(fault, switch_result.fault_count);
      ++i;
    } else {
      return usage();
    }
  }
  return sim::ServeOnPty([&](const char* name) { std::printf("kaprium %s\n", name); },
                         [&](int, const uint8_t* buf, size_t n) { return stand.Take(std::vector<uint8_t>(buf, buf + n)); });
}
