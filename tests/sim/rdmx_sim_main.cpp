// Standalone R-DMX controllers on a pseudo-terminal (Modbus RTU), to open
// the DMX-512 module window on by hand: prints the terminal's path (map it
// as a COM port in [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   rdmx_sim [--address N]... [--fault WORD]

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/rdmx_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::RdmxLine::Fault;
  const sim::FaultWords<Fault> faults = sim::AllFaultWords<Fault>();
  sim::RdmxLine line;
  bool any = false;
  const auto usage = [&] {
    std::fprintf(stderr, "usage: rdmx_sim [--address N]... [--fault %s]\n", faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 1, 247, &value)) {
      line.AddController(static_cast<uint8_t>(value));
      any = true;
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      std::string word;
      long count = 0;
      if (!sim::SplitFaultSwitch(argv[i + 1], &word, &count) || !faults.Find(word)) return usage();
      line.fault = *faults.Find(word);
      ++i;
    } else {
      return usage();
    }
  }
  if (!any) line.AddController(1);
  return sim::ServeOnPty([&](const char* name) { std::printf("rdmx %s\n", name); },
                         [&](int, const uint8_t* buf, size_t n) { return line.Take(std::vector<uint8_t>(buf, buf + n)); });
}
