// A standalone Mercury 225.11 concentrator on a pseudo-terminal, to open
// the concentrator window on by hand: prints the terminal's path (map it as
// a COM port in [PORTS] of "ormix.ini") and answers until Ctrl+C. Meters 1
// and 3 of its network have values (meter 3 a three-phase one), meter 1 a
// last packet.
//
//   merc225_plc_sim [--address HEX] [--size N] [--echo]
//                   [--fault silent|wrong-checksum|garbled|short|wrong-address[:COUNT]]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/merc225_plc_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::Merc225Plc::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
       {sim::FaultWord::kGarbled, Fault::kGarbled},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kWrongAddress, Fault::kWrongAddress}},
      {},
  };
  sim::Merc225Plc plc;
  auto records = sim::Merc225Plc::Record(0x00, 1234, 5);
  const auto t2 = sim::Merc225Plc::Record(0x01, 77, 25);
  records.insert(records.end(), t2.begin(), t2.end());
  plc.values[1] = records;
  plc.values[3] = sim::Merc225Plc::Record(0x10, 4321, 9);
  plc.last_packets[1] = sim::Merc225Plc::Record(0x0F, 1311, 30);
  for (int i = 1; i < argc; ++i) {
    std::string word;
    long count = -1;
    if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc) {
      plc.address = static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 16));
    } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      plc.network_size = static_cast<uint16_t>(std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--echo") == 0) {
      plc.echo = true;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
               sim::SplitFaultSwitch(argv[i + 1], &word, &count) && faults.Find(word)) {
      plc.fault = *faults.Find(word);
      plc.fault_count = static_cast<int>(count);
      ++i;
    } else {
      std::fprintf(stderr, "usage: merc225_plc_sim [--address HEX] [--size N] [--echo] [--fault %s[:COUNT]]\n",
                   faults.Usage().c_str());
      return 2;
    }
  }
  return sim::ServeOnPty(
      [&](const char* name) { std::printf("merc225 %s address %04X\n", name, static_cast<unsigned>(plc.address)); },
      [&](int, const uint8_t* buf, size_t n) { return plc.Take(std::vector<uint8_t>(buf, buf + n)); });
}
