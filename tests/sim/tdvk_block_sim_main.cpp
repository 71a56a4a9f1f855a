// Standalone TDV-K apartment radio block on a pseudo-terminal, to open the
// "ТДВ-К ..." window on by hand: prints the terminal's path (map it as a
// COM port in [PORTS] of "ormix.ini") and answers until Ctrl+C. The line
// runs at whatever rate the window sets (19200 8N1 by default).
//
//   tdvk_block_sim [--status HH] [--late-ms N]
//                  [--fault silent|late|wrong-checksum|wrong-address|short|garbled[:COUNT]]

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/sim_fault.h"
#include "sim/sim_program.h"
#include "sim/tdvk_block_sim.h"

int main(int argc, char** argv) {
  using Fault = sim::TdvkBlockSim::Fault;
  const sim::FaultWords<Fault> faults = sim::AllFaultWords<Fault>();
  sim::TdvkBlockSim block;
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    std::string word;
    long count = -1;
    if (std::strcmp(argv[i], "--status") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 255, &value)) {
      block.status = static_cast<uint8_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--late-ms") == 0 && i + 1 < argc &&
               sim::ParseNumber(argv[i + 1], 0, 60000, &value)) {
      block.late_ms = static_cast<int>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
               sim::SplitFaultSwitch(argv[i + 1], &word, &count) && faults.Find(word)) {
      block.fault = *faults.Find(word);
      block.fault_count = static_cast<int>(count);
      ++i;
    } else {
      std::fprintf(stderr, "usage: tdvk_block_sim [--status N] [--late-ms N] [--fault %s[:COUNT]]\n",
                   faults.Usage().c_str());
      return 2;
    }
  }
  return sim::ServeOnPty([](const char* name) { std::printf("tdvk %s\n", name); },
                         [&](int, const uint8_t* buf, size_t n) { return block.Feed({buf, n}); });
}
