// Standalone UV700 lift board on a pseudo-terminal, to open the
// board window on by hand: prints the terminal's path (map it as a
// COM port in [PORTS] of "ormix.ini", or put it behind a line adapter with
// socat) and answers until Ctrl+C.
//
//   uv700_board_sim [--node N] [--completion CC] [--late-ms N]
//                   [--fault silent|late|wrong-checksum|wrong-address|short|garbled|
//                            lost-byte|lost-two-bytes|gained-byte|other-command[:COUNT]]

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/uv700_board_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::Uv700BoardSim::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kLate, Fault::kLate},
       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled},
       {sim::FaultWord::kWrongAddress, Fault::kWrongAddress}},
      {{"lost-byte", Fault::kLostByte}, {"lost-two-bytes", Fault::kLostTwoBytes}, {"gained-byte", Fault::kGainedByte}, {"other-command", Fault::kOtherCommand}},
  };
  sim::Uv700BoardSim panel;  // the board
  // Standing on floor 2 with the doors closed.
  panel.registers[226] = 0x0200;
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    std::string word;
    long count = -1;
    if (std::strcmp(argv[i], "--node") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 99, &value)) {
      panel.node = static_cast<uint8_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--completion") == 0 && i + 1 < argc && std::strlen(argv[i + 1]) == 2) {
      panel.completion = argv[++i];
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
      std::fprintf(stderr, "usage: uv700_board_sim [--node N] [--completion CC] [--late-ms N] [--fault %s[:COUNT]]\n",
                   faults.Usage().c_str());
      return 2;
    }
  }
  return sim::ServeOnPty(
      [&](const char* name) {
        std::printf("uv700 %s node %u\n", name, static_cast<unsigned>(panel.node));
      },
      [&](int master, const uint8_t* buf, size_t n) {
        const std::vector<uint8_t> out = panel.Feed({buf, n});
        return out;
      });
}
