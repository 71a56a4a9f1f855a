// Standalone ГОуФ-2 control unit on a pseudo-terminal, to open the control
// unit window on by hand: prints the terminal's path (map it as a COM port
// in [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   gouf2_unit_sim [--tp] [--address N] [--unit N]... [--late-ms MS]
//                  [--fault silent|late|wrong-checksum|wrong-address|short|garbled[:COUNT]]
//
// --tp speaks the two-wire ТП frames instead of RS-485; --unit adds a
// further unit on the line that answers the search.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/gouf2_unit_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  const sim::FaultWords<sim::Gouf2Fault> faults{
      {{sim::FaultWord::kSilent, sim::Gouf2Fault::kSilent},
       {sim::FaultWord::kLate, sim::Gouf2Fault::kLate},
       {sim::FaultWord::kWrongChecksum, sim::Gouf2Fault::kWrongChecksum},
       {sim::FaultWord::kWrongAddress, sim::Gouf2Fault::kWrongAddress},
       {sim::FaultWord::kShort, sim::Gouf2Fault::kShort},
       {sim::FaultWord::kGarbled, sim::Gouf2Fault::kGarbled}},
      {},
  };
  bool tp = false;
  long address = 3, late_ms = 1500, count = -1;
  std::vector<uint8_t> others;
  sim::Gouf2Fault fault = sim::Gouf2Fault::kNone;
  bool bad = false;
  for (int i = 1; i < argc && !bad; ++i) {
    long value = 0;
    if (std::strcmp(argv[i], "--tp") == 0) {
      tp = true;
    } else if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc &&
               sim::ParseNumber(argv[i + 1], 0, 254, &address)) {
      ++i;
    } else if (std::strcmp(argv[i], "--unit") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 254, &value)) {
      others.push_back(static_cast<uint8_t>(value));
      ++i;
    } else if (std::strcmp(argv[i], "--late-ms") == 0 && i + 1 < argc &&
               sim::ParseNumber(argv[i + 1], 0, 60000, &late_ms)) {
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      std::string word;
      if (!sim::SplitFaultSwitch(argv[++i], &word, &count) || !faults.Find(word)) {
        bad = true;
      } else {
        fault = *faults.Find(word);
        if (tp && fault == sim::Gouf2Fault::kWrongAddress) bad = true;  // ТП frames carry no address
      }
    } else {
      bad = true;
    }
  }
  if (bad) {
    std::fprintf(stderr,
                 "usage: gouf2_unit_sim [--tp] [--address N] [--unit N]... [--late-ms MS]\n"
                 "                      [--fault %s[:COUNT]]\n",
                 faults.Usage().c_str());
    return 2;
  }
  sim::Gouf2UnitSim unit(tp);
  unit.address = static_cast<uint8_t>(address);
  unit.other_units = others;
  unit.fault = fault;
  unit.fault_count = static_cast<int>(count);
  unit.late_ms = static_cast<int>(late_ms);
  return sim::ServeOnPty(
      [&](const char* name) {
        std::printf("gouf2 %s %s address %ld\n", tp ? "ТП" : "RS485", name, address);
      },
      [&](int master, const uint8_t* buf, size_t n) {
        const std::vector<uint8_t> out = unit.Feed(std::vector<uint8_t>(buf, buf + n));
        return out;
      });
}
