// Standalone USPD concentrator with a CE6827M1 meter behind it on a
// pseudo-terminal, to open the meter window on by hand: prints the
// terminal's path (map it as a COM port in [PORTS] of "ormix.ini") and
// answers until Ctrl+C.
//
//   ce6827_uspd_sim [--address N] [--password N]
//                   [--fault silent|wrong-checksum|short|garbled[:COUNT]]

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/ce6827_uspd_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::Ce6827UspdMeter::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled}},
      {},
  };
  sim::Ce6827UspdMeter meter;
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    std::string word;
    if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 255, &value)) {
      meter.ram[40] = meter.eprom[605] = static_cast<uint8_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc &&
               sim::ParseNumber(argv[i + 1], 0, 255, &value)) {
      meter.ram[41] = meter.eprom[606] = static_cast<uint8_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
               sim::SplitFaultSwitch(argv[i + 1], &word, &value) && faults.Find(word)) {
      meter.fault = *faults.Find(word);
      meter.fault_count = std::strchr(argv[i + 1], ':') ? static_cast<int>(value) : -1;
      ++i;
    } else {
      std::fprintf(stderr, "usage: ce6827_uspd_sim [--address N] [--password N] [--fault %s[:COUNT]]\n",
                   faults.Usage().c_str());
      return 2;
    }
  }
  std::string pending;
  return sim::ServeOnPty(
      [&](const char* name) { std::printf("ce6827 %s address %d\n", name, meter.ram[40]); },
      [&](int, const uint8_t* buf, size_t n) {
        pending.append(reinterpret_cast<const char*>(buf), n);
        if (pending.size() > 512) pending.erase(0, pending.size() - 128);
        return meter.Take(pending);
      });
}
