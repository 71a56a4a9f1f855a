// Standalone TEM-106 heat meter on a pseudo-terminal, to open the meter
// window on by hand: prints the terminal's path (map it as a COM port in
// [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   tem106_meter_sim [--address N] [--1m] [--fault WORD[:COUNT]]

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_fault.h"
#include "sim/sim_program.h"
#include "sim/tem106_meter_sim.h"

int main(int argc, char** argv) {
  using Fault = sim::Tem106Meter::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kLate, Fault::kLate},
       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled}},
      {{"long-len", Fault::kLongLen}},
  };
  sim::Tem106Meter meter;
  const auto usage = [&] {
    std::fprintf(stderr, "usage: tem106_meter_sim [--address N] [--1m] [--fault %s[:COUNT]]\n",
                 faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 255, &value)) {
      meter.address = static_cast<uint8_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--1m") == 0) {
      meter.variant = 7973;
      meter.Build();
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      if (!sim::SetFaultFromSwitch(faults, argv[i + 1], meter)) return usage();
      ++i;
    } else {
      return usage();
    }
  }
  return sim::ServeOnPty([&](const char* name) { std::printf("tem106 %s address %u\n", name, meter.address); },
                         [&](int, const uint8_t* buf, size_t n) { return meter.Take(std::vector<uint8_t>(buf, buf + n)); });
}
