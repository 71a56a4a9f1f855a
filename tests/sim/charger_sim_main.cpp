// Standalone radio-card charger on a pseudo-terminal, to open the charger
// window ("Окно ГФА" of the TDV-E workbench, "Доступ через COM порт") on by
// hand: prints the terminal's path (map it as a COM port in [PORTS] of
// "ormix.ini") and answers until Ctrl+C.
//
//   charger_sim [--late-ms N] [--fault silent|late|wrong-address|short|garbled[:COUNT]]

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/charger_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::ChargerSim::Fault;
  const sim::FaultWords<Fault> faults{{{sim::FaultWord::kSilent, Fault::kSilent},
                                       {sim::FaultWord::kLate, Fault::kLate},
                                       {sim::FaultWord::kWrongAddress, Fault::kWrongAddress},
                                       {sim::FaultWord::kShort, Fault::kShort},
                                       {sim::FaultWord::kGarbled, Fault::kGarbled}},
                                      {}};
  sim::ChargerSim charger;
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    std::string word;
    long count = -1;
    if (std::strcmp(argv[i], "--late-ms") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 60000, &value)) {
      charger.late_ms = static_cast<int>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
               sim::SplitFaultSwitch(argv[i + 1], &word, &count) && faults.Find(word)) {
      charger.fault = *faults.Find(word);
      charger.fault_count = static_cast<int>(count);
      ++i;
    } else {
      std::fprintf(stderr, "usage: charger_sim [--late-ms N] [--fault %s[:COUNT]]\n", faults.Usage().c_str());
      return 2;
    }
  }
  return sim::ServeOnPty([](const char* name) { std::printf("charger %s\n", name); },
                         [&](int, const uint8_t* buf, size_t n) { return charger.Feed({buf, n}); });
}
