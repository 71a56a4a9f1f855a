// Standalone PSCh-3TA.04.1 meter on a pseudo-terminal, to open the meter
// window on by hand: prints the terminal's path (map it as a COM port in
// [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   psch3ta_meter_sim [--address N] [--password XXXXX]
//                     [--fault silent|wrong-checksum|wrong-address|short|garbled]
//
// The window's default connection text "963,28969" needs
// --address 963 --password 28969.

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/psch3ta_meter_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::Psch3taMeter::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
       {sim::FaultWord::kWrongAddress, Fault::kWrongAddress},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled}},
      {},
  };
  sim::Psch3taMeter meter;
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 999, &value)) {
      meter.address = static_cast<int>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc && std::strlen(argv[i + 1]) == 5) {
      meter.password = argv[++i];
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc && faults.Find(argv[i + 1])) {
      meter.fault = *faults.Find(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: psch3ta_meter_sim [--address N] [--password XXXXX] [--fault %s]\n",
                   faults.Usage().c_str());
      return 2;
    }
  }
  std::string pending;
  return sim::ServeOnPty(
      [&](const char* name) {
        std::printf("psch3ta %s address %d\n", name, meter.address);
      },
      [&](int master, const uint8_t* buf, size_t n) {
        pending.append(reinterpret_cast<const char*>(buf), n);
        if (pending.size() > 256) pending.erase(0, pending.size() - 64);
        const std::vector<uint8_t> out = meter.Take(pending);
        return out;
      });
}
