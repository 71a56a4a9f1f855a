// Standalone M-Bus bus on a pseudo-terminal, to open the M-Bus window on by
// hand: prints the terminal's path (map it as a COM port in [PORTS] of
// "ormix.ini") and answers until Ctrl+C. Each --slave adds a slave by its
// primary address and identification number (the first replaces the
// default slave 5 / 12345678); --echo makes the line echo every byte.
//
//   mbus_slave_sim [--slave PRIMARY:NUMBER]... [--echo] [--fault WORD[:COUNT]]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/mbus_slave_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::MbusBus::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kLate, Fault::kLate},
       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled}},
      {},
  };
  sim::MbusBus bus;
  bool replaced = false;
  const auto usage = [&] {
    std::fprintf(stderr, "usage: mbus_slave_sim [--slave PRIMARY:NUMBER]... [--echo] [--fault %s[:COUNT]]\n",
                 faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--slave") == 0 && i + 1 < argc) {
      const std::string text = argv[++i];
      const size_t colon = text.find(':');
      if (colon == std::string::npos) return usage();
      sim::MbusSlave slave;
      slave.primary = static_cast<uint8_t>(std::strtoul(text.substr(0, colon).c_str(), nullptr, 10));
      slave.identification = static_cast<uint32_t>(std::strtoul(text.substr(colon + 1).c_str(), nullptr, 10) % 100000000);
      slave.telegrams.push_back(sim::MbusBus::DefaultRecords());
      if (!replaced) bus.slaves.clear();
      replaced = true;
      bus.slaves.push_back(slave);
    } else if (std::strcmp(argv[i], "--echo") == 0) {
      bus.echo = true;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      if (!sim::SetFaultFromSwitch(faults, argv[i + 1], bus)) return usage();
      ++i;
    } else {
      return usage();
    }
  }
  return sim::ServeOnPty([&](const char* name) { std::printf("mbus %s slaves %zu\n", name, bus.slaves.size()); },
                         [&](int, const uint8_t* buf, size_t n) { return bus.Take(std::vector<uint8_t>(buf, buf + n)); });
}
