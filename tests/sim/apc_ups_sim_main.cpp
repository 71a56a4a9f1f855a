// Standalone APC Smart-UPS on a pseudo-terminal, to open the UPS window on
// by hand: prints the terminal's path (map it as a COM port in [PORTS] of
// "ormix.ini") and answers until Ctrl+C.
//
//   apc_ups_sim [--alert C] [--fault WORD[:COUNT]]
//
// --alert sends the alert character C once, before the first answer.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/apc_ups_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::ApcUps::Fault;
  const sim::FaultWords<Fault> faults{{{sim::FaultWord::kSilent, Fault::kSilent},
                                       {sim::FaultWord::kLate, Fault::kLate},
                                       {sim::FaultWord::kShort, Fault::kShort},
                                       {sim::FaultWord::kGarbled, Fault::kGarbled}},
                                      {}};
  sim::ApcUps ups;
  const auto usage = [&] {
    std::fprintf(stderr, "usage: apc_ups_sim [--alert C] [--fault %s[:COUNT]]\n", faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--alert") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
      ups.alerts.push_back(argv[i + 1][0]);
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      if (!sim::SetFaultFromSwitch(faults, argv[i + 1], ups)) return usage();
      ++i;
    } else {
      return usage();
    }
  }
  return sim::ServeOnPty([&](const char* name) { std::printf("apc-ups %s\n", name); },
                         [&](int, const uint8_t* buf, size_t n) { return ups.Take(std::vector<uint8_t>(buf, buf + n)); });
}
