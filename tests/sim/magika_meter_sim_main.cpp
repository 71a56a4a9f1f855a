// Standalone MAGIKA heat meter (protocol D2) on a pseudo-terminal, to open
// the meter window on by hand: prints the terminal's path (map it as a COM
// port in [PORTS] of "ormix.ini") and answers until Ctrl+C. With --gateway
// it is a meter behind the RS232-RS232 gateway (register requests).
//
//   magika_meter_sim [--flags N] [--records N] [--fault WORD]
//   magika_meter_sim --gateway [--fault WORD[:COUNT]]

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
    std::fprintf(stderr, "       magika_meter_sim --gateway [--fault WORD[:COUNT]]\n");
    return 2;
  };
  if (argc > 1 && std::strcmp(argv[1], "--gateway") == 0) {
    using GateFault = sim::MagikaGateway::Fault;
    const sim::FaultWords<GateFault> gate_faults{
        {{sim::FaultWord::kSilent, GateFault::kSilent},
         {sim::FaultWord::kLate, GateFault::kLate},
         {sim::FaultWord::kShort, GateFault::kShort},
         {sim::FaultWord::kWrongChecksum, GateFault::kWrongChecksum},
         {sim::FaultWord::kWrongAddress, GateFault::kWrongAddress},
         {sim::FaultWord::kGarbled, GateFault::kGarbled}},
        {},
    };
    sim::MagikaGateway gateway;
    // Each switch is "--fault" and its word.
    for (int i = 2; i < argc; i += 2) {
      std::string word;
      long count = 0;
      if (std::strcmp(argv[i], "--fault") != 0 || i + 1 >= argc || !sim::SplitFaultSwitch(argv[i + 1], &word, &count) ||
          !gate_faults.Find(word))
        return usage();
      gateway.fault = *gate_faults.Find(word);
      gateway.fault_count = count > 0 ? static_cast<int>(count) : -1;
    }
    return sim::ServeOnPty([&](const char* name) { std::printf("magika gateway %s\n", name); },
                           [&](int, const uint8_t* buf, size_t n) {
                             return gateway.Take(std::vector<uint8_t>(buf, buf + n));
                           });
  }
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
