// Standalone KTF-1 lift control board on a pseudo-terminal, to open the
// board window on by hand: prints the terminal's path (map it as a COM port
// in [PORTS] of "ormix.ini", or put it behind a line adapter with socat) and
// answers until Ctrl+C.
//
//   ktf1_board_sim [--stops N] [--passwords A,B] [--fault silent|late|short|garbled[:COUNT]]
//                  [--late-ms N] [--overflow]

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/ktf1_board_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::Ktf1BoardSim::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kLate, Fault::kLate},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled}},
      {{"overflow", Fault::kOverflow}},
  };
  sim::Ktf1BoardSim board;
  for (int i = 1; i < argc; ++i) {
    long value = 0, second = 0;
    std::string word;
    long count = -1;
    if (std::strcmp(argv[i], "--stops") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 255, &value)) {
      board.eprom[37] = static_cast<uint8_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--passwords") == 0 && i + 1 < argc &&
               std::sscanf(argv[i + 1], "%ld,%ld", &value, &second) == 2) {
      board.eprom[48] = static_cast<uint8_t>(value);
      board.eprom[49] = static_cast<uint8_t>(second);
      ++i;
    } else if (std::strcmp(argv[i], "--late-ms") == 0 && i + 1 < argc &&
               sim::ParseNumber(argv[i + 1], 0, 60000, &value)) {
      board.late_ms = static_cast<int>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--overflow") == 0) {
      board.fault = Fault::kOverflow;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
               sim::SplitFaultSwitch(argv[i + 1], &word, &count) && faults.Find(word)) {
      board.fault = *faults.Find(word);
      board.fault_count = static_cast<int>(count);
      ++i;
    } else {
      std::fprintf(stderr,
                   "usage: ktf1_board_sim [--stops N] [--passwords A,B] [--late-ms N] [--overflow]\n"
                   "                      [--fault %s[:COUNT]]\n",
                   faults.Usage().c_str());
      return 2;
    }
  }
  return sim::ServeOnPty(
      [&](const char* name) {
        std::printf("ktf1 %s\n", name);
      },
      [&](int master, const uint8_t* buf, size_t n) {
        const std::vector<uint8_t> out = board.Feed({buf, n});
        return out;
      });
}
