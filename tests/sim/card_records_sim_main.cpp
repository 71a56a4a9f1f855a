// Standalone classic controller with an SDHC card of talk recordings behind
// it, on a pseudo-terminal: prints the terminal's path (map it as a COM
// port in [PORTS] of "ormix.ini", site kind 0) and serves until Ctrl+C. The
// card holds three records in slots 0..2.
//
//   card_records_sim [--sectors N] [--fault WORD[:COUNT]]
//
// WORD: silent, wrong-checksum, wrong-address, short, garbled (the card's
// answers).

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/card_records_sim.h"
#include "sim/controller_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::CardRecordsSim::Fault;
  const sim::FaultWords<Fault> faults{{{sim::FaultWord::kSilent, Fault::kSilent},
                                       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
                                       {sim::FaultWord::kWrongAddress, Fault::kWrongAddress},
                                       {sim::FaultWord::kShort, Fault::kShort},
                                       {sim::FaultWord::kGarbled, Fault::kGarbled}},
                                      {}};
  sim::ControllerSim controller;
  sim::CardRecordsSim card;
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    std::string word;
    long count = -1;
    if (std::strcmp(argv[i], "--sectors") == 0 && i + 1 < argc &&
        sim::ParseNumber(argv[i + 1], 0, 0x7FFFFFFF, &value)) {
      card.SetSize(static_cast<uint32_t>(value));
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
               sim::SplitFaultSwitch(argv[i + 1], &word, &count) && faults.Find(word)) {
      card.SetFault(*faults.Find(word), static_cast<int>(count));
      ++i;
    } else {
      std::fprintf(stderr, "usage: card_records_sim [--sectors N] [--fault %s[:COUNT]]\n", faults.Usage().c_str());
      return 2;
    }
  }
  card.Install(controller);
  card.SetCount(3);
  card.PutRecord(0, 150, 126230400 + 3600, "Dispatcher", "PU 1");
  card.PutRecord(1, 45, 130000000, "Lift 2", "PU 2");
  card.PutRecord(2, 30, 140000000, "A", "PU 3");
  return sim::ServeOnPty([](const char* name) { std::printf("card_records %s\n", name); },
                         [&](int, const uint8_t* buf, size_t n) {
                           return card.Feed(controller, std::vector<uint8_t>(buf, buf + n));
                         });
}
