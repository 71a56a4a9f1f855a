// Standalone AKRON-01 water meter on a pseudo-terminal, to open the meter's
// window on by hand: prints the terminal's path (map it as a COM port in
// [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   akron_meter_sim [--slave N] [--error CODE] [--late-ms MS] [--fault WORD[:COUNT]]

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/akron_meter_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::AkronMeter::Fault;
  const sim::FaultWords<Fault> faults = sim::AllFaultWords<Fault>();
  sim::AkronMeter meter;
  const auto usage = [&faults] {
    std::fprintf(stderr, "usage: akron_meter_sim [--slave N] [--error CODE] [--late-ms MS] [--fault %s[:COUNT]]\n",
                 faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    if (std::strcmp(argv[i], "--slave") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 255, &value)) {
      meter.slave = static_cast<uint8_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--error") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 255, &value)) {
      meter.error_code = static_cast<uint8_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--late-ms") == 0 && i + 1 < argc &&
               sim::ParseNumber(argv[i + 1], 0, 60000, &value)) {
      meter.late_ms = static_cast<int>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      std::string word;
      long count = 0;
      if (!sim::SplitFaultSwitch(argv[i + 1], &word, &count) || !faults.Find(word)) return usage();
      meter.fault = *faults.Find(word);
      meter.fault_count = static_cast<int>(count);
      ++i;
    } else {
      return usage();
    }
  }
  return sim::ServeOnPty(
      [&](const char* name) { std::printf("akron %s slave %u\n", name, meter.slave); },
      [&](int, const uint8_t* buf, size_t n) { return meter.Take(std::vector<uint8_t>(buf, buf + n)); });
}
