// Standalone Megatec UPS on a pseudo-terminal, to open the UPS's registry
// window on by hand: prints the terminal's path (map it as a COM port in
// [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   megatec_ups_sim [--status TEXT] [--fault WORD[:COUNT]]
//
// --status replaces the "Q1" answer (without its carriage return).

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/megatec_ups_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::MegatecUps::Fault;
  const sim::FaultWords<Fault> faults{{{sim::FaultWord::kSilent, Fault::kSilent},
                                       {sim::FaultWord::kLate, Fault::kLate},
                                       {sim::FaultWord::kShort, Fault::kShort},
                                       {sim::FaultWord::kGarbled, Fault::kGarbled}},
                                      {}};
  sim::MegatecUps ups;
  const auto usage = [&] {
    std::fprintf(stderr, "usage: megatec_ups_sim [--status TEXT] [--fault %s[:COUNT]]\n", faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--status") == 0 && i + 1 < argc) {
      ups.status = argv[++i];
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      if (!sim::SetFaultFromSwitch(faults, argv[i + 1], ups)) return usage();
      ++i;
    } else {
      return usage();
    }
  }
  return sim::ServeOnPty([&](const char* name) { std::printf("megatec-ups %s\n", name); },
                         [&](int, const uint8_t* buf, size_t n) { return ups.Take(std::vector<uint8_t>(buf, buf + n)); });
}
