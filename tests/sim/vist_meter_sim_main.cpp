// Standalone VIST heat meter (ВИС.Т-НС) on a pseudo-terminal, to open the
// meter window on by hand: prints the terminal's path (map it as a COM port
// in [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   vist_meter_sim [--network N] [--big-endian] [--fault WORD]

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_fault.h"
#include "sim/sim_program.h"
#include "sim/vist_meter_sim.h"

int main(int argc, char** argv) {
  using Fault = sim::VistMeter::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kLate, Fault::kLate},
       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled}},
      {},
  };
  sim::VistMeter meter;
  const auto usage = [&] {
    std::fprintf(stderr, "usage: vist_meter_sim [--network N] [--big-endian] [--fault %s]\n", faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    if (std::strcmp(argv[i], "--network") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 254, &value)) {
      meter.network = static_cast<uint8_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--big-endian") == 0) {
      meter.little_endian = false;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      std::string word;
      long count = 0;
      if (!sim::SplitFaultSwitch(argv[i + 1], &word, &count) || !faults.Find(word)) return usage();
      meter.fault = *faults.Find(word);
      ++i;
    } else {
      return usage();
    }
  }
  return sim::ServeOnPty([&](const char* name) { std::printf("vist %s network %u\n", name, meter.network); },
                         [&](int, const uint8_t* buf, size_t n) { return meter.Take(std::vector<uint8_t>(buf, buf + n)); });
}
