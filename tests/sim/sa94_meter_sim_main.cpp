// Standalone SA-94/2M heat meter on a pseudo-terminal, to open the meter
// window on by hand: prints the terminal's path (map it as a COM port in
// [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   sa94_meter_sim [--number N] [--fault silent|late|short|garbled]

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sa94_meter_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::Sa94Meter::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kLate, Fault::kLate},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled}},
      {},
  };
  sim::Sa94Meter meter;
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    if (std::strcmp(argv[i], "--number") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 999999, &value)) {
      meter.number = static_cast<uint32_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      std::string word;
      long count = 0;
      if (!sim::SplitFaultSwitch(argv[i + 1], &word, &count) || !faults.Find(word)) {
        std::fprintf(stderr, "usage: sa94_meter_sim [--number N] [--fault %s]\n", faults.Usage().c_str());
        return 2;
      }
      meter.fault = *faults.Find(word);
      ++i;
    } else {
      std::fprintf(stderr, "usage: sa94_meter_sim [--number N] [--fault %s]\n", faults.Usage().c_str());
      return 2;
    }
  }
  return sim::ServeOnPty(
      [&](const char* name) {
        std::printf("sa94 %s number %06u\n", name, meter.number);
      },
      [&](int master, const uint8_t* buf, size_t n) {
        const std::vector<uint8_t> out = meter.Take(std::vector<uint8_t>(buf, buf + n));
        return out;
      });
}
