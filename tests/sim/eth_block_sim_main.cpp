// Standalone Ethernet block simulator: sample line adapters, I/O controllers,
// code-reader blocks and ФНВ-ПК controllers (family 5) answering on a UDP
// port (1030 by default) until Ctrl+C.
//   eth_block_sim [--udp PORT] [--bind ADDRESS] [--family 1|2|3|5] [--blocks N]
//                 [--version MAJOR.MINOR] [--din] [--fault WORD[:COUNT]]
// Families: 1 line adapters ДРБФ-Е, 2 I/O controllers ЛБН-Е and БНМ-Е,
// 3 code-reader blocks ЗДТ2-Е, 5 ФНВ-ПК controllers.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "sim/eth_block_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

// Reads the switches, binds one EthBlockSim to the address and port, fills it with sample blocks
// and leaves it answering until a stop signal. In the switch loop an accepted switch goes on with
// the next argument, and whatever falls through to the end prints the usage and exits with 2. A
// failed bind exits with 1. Blocks and fault are set after the loop, so the family, version and
// count may come in a different order on the command line.
int main(int argc, char** argv) {
  long port = 1030, family = 1, blocks = 2, major = 2, minor = 18, count = -1;
  bool din = false;
  std::string bind = "0.0.0.0";
  using F = sim::EthBlockSim::Fault;
  // The same table finds the fault for a typed word and lists the words in the usage text, so a
  // word added here appears in both.
  const sim::FaultWords<F> faults{{{sim::FaultWord::kSilent, F::kSilent},
                                   {sim::FaultWord::kLate, F::kLate},
                                   {sim::FaultWord::kWrongChecksum, F::kWrongChecksum},
                                   {sim::FaultWord::kWrongAddress, F::kWrongAddress},
                                   {sim::FaultWord::kShort, F::kShort},
                                   {sim::FaultWord::kGarbled, F::kGarbled}},
                                  {}};
  F fault = F::kNone;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    // The name and has_value are tested first, so the index moves to the value only when there is
    // one to read. Port 0 is accepted: binding to it lets the system pick a free port.
    if (std::strcmp(argv[i], "--udp") == 0 && has_value && sim::ParseNumber(argv[++i], 0, 65535, &port)) continue;
    // The range 1 to 5 lets 4 through, so it is excluded separately and ends at the usage text.
    if (std::strcmp(argv[i], "--family") == 0 && has_value && sim::ParseNumber(argv[++i], 1, 5, &family) &&
        family != 4)
      continue;
    if (std::strcmp(argv[i], "--blocks") == 0 && has_value && sim::ParseNumber(argv[++i], 1, 250, &blocks))
      continue;
    if (std::strcmp(argv[i], "--din") == 0) {
      din = true;
      continue;
    }
    if (std::strcmp(argv[i], "--bind") == 0 && has_value) {
      bind = argv[++i];
      continue;
    }
    // Both numbers must be read: "2.18" gives 2 and 18, while "2" alone converts one field and is
    // refused. Each part must fit a byte.
    if (std::strcmp(argv[i], "--version") == 0 && has_value &&
        std::sscanf(argv[++i], "%ld.%ld", &major, &minor) == 2 && major >= 0 && major < 256 && minor >= 0 &&
        minor < 256)
      continue;
    if (std::strcmp(argv[i], "--fault") == 0 && has_value) {
      std::string word;
      if (sim::SplitFaultSwitch(argv[++i], &word, &count)) {
        // An unknown word leaves both conditions without a continue and so reaches the usage text.
        if (const std::optional<F> found = faults.Find(word)) {
          fault = *found;
          continue;
        }
      }
    }
    std::fprintf(stderr,
                 "usage: eth_block_sim [--udp PORT] [--bind ADDRESS] [--family 1|2|3|5] [--blocks N]\n"
                 "                     [--version MAJOR.MINOR] [--din] [--fault %s[:COUNT]]\n"
                 "  --family 1  line adapters ДРБФ-Е (\"Поиск ДРБФ-Е ...\"; default)\n"
                 "           2  I/O controllers ЛБН-Е, БНМ-Е (\"Поиск ЛБН-Е ...\", \"Поиск БНМ-Е ...\")\n"
                 "           3  code-reader blocks ЗДТ2-Е (\"Поиск ЗДТ2-Е ...\")\n"
                 "           5  ФНВ-ПК controllers (\"ФНВ-ПК ...\")\n",
                 faults.Usage().c_str());
    return 2;
  }
  sim::EthBlockSim simulator(bind, static_cast<uint16_t>(port));
  if (!simulator.ok()) {
    std::fprintf(stderr, "cannot bind UDP %s:%ld\n", bind.c_str(), port);
    return 1;
  }
  // Block numbers start at 1. Family 5 blocks get a name such as "FNV-PK 1" and take no version,
  // so --version has no effect on them.
  for (long i = 1; i <= blocks; ++i)
    simulator.AddBlock(family == 5 ? sim::SampleFnvPk(static_cast<int>(i), "FNV-PK " + std::to_string(i))
                                   : sim::SampleEthBlock(static_cast<int>(family), static_cast<int>(i),
                                                         static_cast<int>(major), static_cast<int>(minor)));
  // This block comes on top of --blocks and is not in the number printed below.
  if (din) simulator.AddBlock(sim::SampleDinBlock(1));
  if (fault != F::kNone) simulator.SetFault(fault, static_cast<int>(count));
  std::printf("Ethernet blocks of family %ld: %ld on UDP %s:%u\n", family, blocks, bind.c_str(), simulator.Port());
  // Output to a pipe or file is buffered, so without the flush a script waiting for this line
  // would not see it while the program runs.
  std::fflush(stdout);
  sim::StopOnSignals();
  sim::WaitForStop();
  return 0;
}
