// Standalone SPT941 or SPT943 heat calculator on a pseudo-terminal, to open
// the meter window on by hand: prints the terminal's path (map it as a COM
// port in [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   spt94x_meter_sim [--spt943] [--number N]
//                    [--fault silent|late|wrong-checksum|wrong-address|short|garbled]

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_fault.h"
#include "sim/sim_program.h"
#include "sim/spt94x_meter_sim.h"

int main(int argc, char** argv) {
  using Fault = sim::Spt94xMeter::Fault;
  const sim::FaultWords<Fault> faults = sim::AllFaultWords<Fault>();
  bool spt943 = false;
  long number = 1;
  Fault fault = Fault::kNone;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--spt943") == 0) {
      spt943 = true;
    } else if (std::strcmp(argv[i], "--number") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 255, &number)) {
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      std::string word;
      long count = 0;
      if (!sim::SplitFaultSwitch(argv[i + 1], &word, &count) || !faults.Find(word)) {
        std::fprintf(stderr, "usage: spt94x_meter_sim [--spt943] [--number N] [--fault %s]\n", faults.Usage().c_str());
        return 2;
      }
      fault = *faults.Find(word);
      ++i;
    } else {
      std::fprintf(stderr, "usage: spt94x_meter_sim [--spt943] [--number N] [--fault %s]\n", faults.Usage().c_str());
      return 2;
    }
  }
  sim::Spt94xMeter meter(spt943);
  meter.number = static_cast<uint8_t>(number);
  meter.fault = fault;
  return sim::ServeOnPty(
      [&](const char* name) {
        std::printf("%s %s number %ld\n", spt943 ? "spt943" : "spt941", name, number);
      },
      [&](int master, const uint8_t* buf, size_t n) {
        const std::vector<uint8_t> out = meter.Take(std::vector<uint8_t>(buf, buf + n));
        return out;
      });
}
