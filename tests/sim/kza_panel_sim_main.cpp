// Standalone КЗА remote control panel on a pseudo-terminal, to open the
// panel's direct test on by hand: prints the terminal's path (map it as a
// COM port in [PORTS] of "ormix.ini", or put it behind a line adapter with
// socat) and answers until Ctrl+C.
//
//   kza_panel_sim [--status BYTE] [--late-ms N]
//                 [--fault silent|late|wrong-checksum|short|garbled[:COUNT]]

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/kza_panel_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::KzaPanelSim::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kLate, Fault::kLate},
       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled}},
      {},
  };
  sim::KzaPanelSim panel;
  // A few signals and channels on, so the grids show both states.
  panel.signal_bits[0] = 0xFA;
  panel.controls[0] = 0xFE;
  panel.run_minutes[0] = 125;
  panel.counters[0] = 7;
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    std::string word;
    long count = -1;
    if (std::strcmp(argv[i], "--status") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 255, &value)) {
      panel.status = static_cast<uint8_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--late-ms") == 0 && i + 1 < argc &&
               sim::ParseNumber(argv[i + 1], 0, 60000, &value)) {
      panel.late_ms = static_cast<int>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
               sim::SplitFaultSwitch(argv[i + 1], &word, &count) && faults.Find(word)) {
      panel.fault = *faults.Find(word);
      panel.fault_count = static_cast<int>(count);
      ++i;
    } else {
      std::fprintf(stderr, "usage: kza_panel_sim [--status BYTE] [--late-ms N] [--fault %s[:COUNT]]\n",
                   faults.Usage().c_str());
      return 2;
    }
  }
  return sim::ServeOnPty(
      [&](const char* name) {
        std::printf("kza %s\n", name);
      },
      [&](int master, const uint8_t* buf, size_t n) {
        const std::vector<uint8_t> out = panel.Feed({buf, n});
        return out;
      });
}
