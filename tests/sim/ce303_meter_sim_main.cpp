// Standalone CE303 meter on a pseudo-terminal, to open the meter window on
// by hand: prints the terminal's path (map it as a COM port in [PORTS] of
// "ormix.ini") and answers until Ctrl+C.
//
//   ce303_meter_sim [--address TEXT] [--fault silent|wrong-checksum|short|garbled|wrong-parity[:COUNT]]

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/ce303_meter_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::Ce303Meter::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled}},
      {{"wrong-parity", Fault::kWrongParity}},
  };
  sim::Ce303Meter meter;
  for (int i = 1; i < argc; ++i) {
    std::string word;
    long count = -1;
    if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc) {
      meter.address = argv[++i];
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
               sim::SplitFaultSwitch(argv[i + 1], &word, &count) && faults.Find(word)) {
      meter.fault = *faults.Find(word);
      meter.fault_count = static_cast<int>(count);
      ++i;
    } else {
      std::fprintf(stderr, "usage: ce303_meter_sim [--address TEXT] [--fault %s[:COUNT]]\n",
                   faults.Usage().c_str());
      return 2;
    }
  }
  std::string pending;
  return sim::ServeOnPty(
      [&](const char* name) { std::printf("ce303 %s address %s\n", name, meter.address.c_str()); },
      [&](int, const uint8_t* buf, size_t n) {
        pending.append(reinterpret_cast<const char*>(buf), n);
        if (pending.size() > 2048) pending.erase(0, pending.size() - 256);
        return meter.Take(pending);
      });
}
