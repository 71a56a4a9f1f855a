// Standalone VELGUR-020 regulators on a pseudo-terminal, to open the
// regulator's window on by hand: prints the terminal's path (map it as a
// COM port in [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   velgur_regulator_sim [--address N]... [--fault WORD[:COUNT]]
//
// One regulator at address 5 unless addresses are given.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_fault.h"
#include "sim/sim_program.h"
#include "sim/velgur_regulator_sim.h"

int main(int argc, char** argv) {
  using Fault = sim::VelgurRegulators::Fault;
  const sim::FaultWords<Fault> faults{{{sim::FaultWord::kSilent, Fault::kSilent},
                                       {sim::FaultWord::kLate, Fault::kLate},
                                       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
                                       {sim::FaultWord::kShort, Fault::kShort},
                                       {sim::FaultWord::kGarbled, Fault::kGarbled}},
                                      {}};
  sim::VelgurRegulators regulators;
  bool own_addresses = false;
  const auto usage = [&] {
    std::fprintf(stderr, "usage: velgur_regulator_sim [--address N]... [--fault %s[:COUNT]]\n", faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc) {
      long a = 0;
      if (!sim::ParseNumber(argv[i + 1], 0, 31, &a)) return usage();
      if (!own_addresses) regulators.addresses.clear();
      own_addresses = true;
      regulators.addresses.insert(static_cast<uint8_t>(a));
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      if (!sim::SetFaultFromSwitch(faults, argv[i + 1], regulators)) return usage();
      ++i;
    } else {
      return usage();
    }
  }
  return sim::ServeOnPty([&](const char* name) { std::printf("velgur %s\n", name); },
                         [&](int, const uint8_t* buf, size_t n) {
                           return regulators.Take(std::vector<uint8_t>(buf, buf + n));
                         });
}
