// The flow bench fan on a pseudo-terminal, to try the fan window by hand:
// prints the terminal's path (map it as a COM port in [PORTS] of
// "ormix.ini") and answers every control byte until Ctrl+C.
//
//   fan_drive_sim [--fault silent|late|short|garbled[:COUNT]] [--late-ms MS]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/fan_drive_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::FanDriveSim::Fault;
  const sim::FaultWords<Fault> faults{{{sim::FaultWord::kSilent, Fault::kSilent},
                                       {sim::FaultWord::kLate, Fault::kLate},
                                       {sim::FaultWord::kShort, Fault::kShort},
                                       {sim::FaultWord::kGarbled, Fault::kGarbled}},
                                      {}};
  sim::FanDriveSim fan;
  fan.late_ms = 1000;
  for (int i = 1; i < argc; ++i) {
    long ms = 0;
    if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc && sim::SetFaultFromSwitch(faults, argv[i + 1], fan)) {
      ++i;
    } else if (std::strcmp(argv[i], "--late-ms") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 60000, &ms)) {
      fan.late_ms = static_cast<unsigned>(ms);
      ++i;
    } else {
      std::fprintf(stderr, "usage: fan_drive_sim [--fault %s[:COUNT]] [--late-ms MS]\n", faults.Usage().c_str());
      return 2;
    }
  }
  return sim::ServeOnPty([](const char* name) { std::printf("flow bench fan %s\n", name); },
                         [&](int, const uint8_t* buf, size_t n) { return fan.Take(std::vector<uint8_t>(buf, buf + n)); });
}
