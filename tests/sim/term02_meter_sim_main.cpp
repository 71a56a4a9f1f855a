// Standalone ТЭРМ-02 heat meter on a pseudo-terminal, to open the window on
// by hand: prints the terminal's path (map it as a COM port in [PORTS] of
// "ormix.ini") and answers until Ctrl+C.
//
//   term02_meter_sim [--old] [--one-request] [--address N] [--fault WORD[:COUNT]]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_fault.h"
#include "sim/sim_program.h"
#include "sim/term02_meter_sim.h"

int main(int argc, char** argv) {
  using Fault = sim::Term02Meter::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kLate, Fault::kLate},
       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled}},
      {},
  };
  bool old_version = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--old") == 0) old_version = true;
  sim::Term02Meter meter(old_version);
  const auto usage = [&] {
    std::fprintf(stderr, "usage: term02_meter_sim [--old] [--one-request] [--address N] [--fault %s[:COUNT]]\n",
                 faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--old") == 0) continue;
    if (std::strcmp(argv[i], "--one-request") == 0) {
      meter.one_request = true;
      continue;
    }
    if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc) {
      meter.address = static_cast<uint16_t>(std::strtoul(argv[i + 1], nullptr, 10));
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      if (!sim::SetFaultFromSwitch(faults, argv[i + 1], meter)) return usage();
      ++i;
    } else {
      return usage();
    }
  }
  return sim::ServeOnPty(
      [&](const char* name) { std::printf("term02 %s address %u\n", name, static_cast<unsigned>(meter.address)); },
      [&](int, const uint8_t* buf, size_t n) { return meter.Take(std::vector<uint8_t>(buf, buf + n)); });
}
