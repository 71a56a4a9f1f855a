// Standalone MAGIKA heat meter (protocol D2) on a pseudo-terminal, to open
// the meter window on by hand: prints the terminal's path (map it as a COM
// port in [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   magika_meter_sim [--flags N] [--records N] [--fault WORD]

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/magika_meter_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::MagikaMeter::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kLate, Fault::kLate},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled}},
      {},
  };
  sim::MagikaMeter meter;
  const auto usage = [&] {
    std::fprintf(stderr, "usage: magika_meter_sim [--flags N] [--records N] [--fault %s]\n", faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    if (std::strcmp(argv[i], "--flags") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 0xFFFF, &value)) {
      meter.flags = static_cast<uint32_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc &&
               sim::ParseNumber(argv[i + 1], 0, 200, &value)) {
      meter.records = static_cast<int>(value);
      ++i;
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
  return sim::ServeOnPty([&](const char* name) { std::printf("magika %s serial %s\n", name, meter.serial.c_str()); },
                         [&](int, const uint8_t* buf, size_t n) { return meter.Take(std::vector<uint8_t>(buf, buf + n)); });
}
