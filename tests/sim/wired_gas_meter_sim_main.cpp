// Standalone IRBAS-UV gas meters on their wire, on a pseudo-terminal, to
// open the wired gas-meter window on by hand: prints the terminal's path
// (map it as a COM port in [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   wired_gas_meter_sim [--serial PP-NNNN]... [--echo]
//                       [--fault silent|wrong-checksum|short|garbled|wrong-address[:COUNT]]
//                       [--fault-after N]   (N whole answers before the fault)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_fault.h"
#include "sim/sim_program.h"
#include "sim/wired_gas_meter_sim.h"

int main(int argc, char** argv) {
  using Fault = sim::WiredGasMeter::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled},
       {sim::FaultWord::kWrongAddress, Fault::kWrongAddress}},
      {},
  };
  sim::WiredGasMeter meter;
  for (int i = 1; i < argc; ++i) {
    std::string word;
    long count = -1;
    unsigned prefix = 0, number = 0;
    if (std::strcmp(argv[i], "--serial") == 0 && i + 1 < argc &&
        std::sscanf(argv[i + 1], "%u-%u", &prefix, &number) == 2 && prefix < 256 && number < 65536) {
      meter.AddMeter(static_cast<uint8_t>(prefix), static_cast<uint16_t>(number));
      ++i;
    } else if (std::strcmp(argv[i], "--fault-after") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) >= 0) {
      meter.fault_after = std::atoi(argv[i + 1]);
      ++i;
    } else if (std::strcmp(argv[i], "--echo") == 0) {
      meter.echo = true;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
               sim::SplitFaultSwitch(argv[i + 1], &word, &count) && faults.Find(word)) {
      meter.fault = *faults.Find(word);
      meter.fault_count = static_cast<int>(count);
      ++i;
    } else {
      std::fprintf(stderr,
                   "usage: wired_gas_meter_sim [--serial PP-NNNN]... [--echo] [--fault %s[:COUNT]] [--fault-after N]\n",
                   faults.Usage().c_str());
      return 2;
    }
  }
  if (meter.meters.empty()) meter.AddMeter(12, 12345);
  std::string pending;
  return sim::ServeOnPty(
      [&](const char* name) {
        std::printf("wired gas meters %s:", name);
        for (const auto& [address, m] : meter.meters)
          std::printf(" %u-%u", static_cast<unsigned>(address >> 16), static_cast<unsigned>(address & 0xFFFF));
        std::printf("\n");
      },
      [&](int, const uint8_t* buf, size_t n) {
        pending.append(reinterpret_cast<const char*>(buf), n);
        if (pending.size() > 2048) pending.erase(0, pending.size() - 256);
        return meter.Take(pending);
      });
}
