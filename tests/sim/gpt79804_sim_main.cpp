// A standalone GPT79804 safety tester on a pseudo-terminal, to open the
// GPT79804 window on by hand: prints the terminal's path (map it as a COM
// port in [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   gpt79804_sim [--acknowledge] [--test-polls N]
//                [--fault silent|wrong-checksum|short|garbled|wrong-address[:COUNT]]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/gpt79804_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::Gpt79804Tester::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled},
       {sim::FaultWord::kWrongAddress, Fault::kWrongAddress}},
      {},
  };
  sim::Gpt79804Tester tester;
  for (int i = 1; i < argc; ++i) {
    std::string word;
    long count = -1;
    if (std::strcmp(argv[i], "--acknowledge") == 0) {
      tester.acknowledge = true;
    } else if (std::strcmp(argv[i], "--test-polls") == 0 && i + 1 < argc) {
      tester.test_polls = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
               sim::SplitFaultSwitch(argv[i + 1], &word, &count) && faults.Find(word)) {
      tester.fault = *faults.Find(word);
      ++i;
    } else {
      std::fprintf(stderr, "usage: gpt79804_sim [--acknowledge] [--test-polls N] [--fault %s[:COUNT]]\n",
                   faults.Usage().c_str());
      return 2;
    }
  }
  return sim::ServeOnPty([&](const char* name) { std::printf("gpt79804 %s\n", name); },
                         [&](int, const uint8_t* buf, size_t n) {
                           return tester.Take(std::vector<uint8_t>(buf, buf + n));
                         });
}
