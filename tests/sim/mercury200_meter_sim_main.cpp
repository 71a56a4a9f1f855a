// Standalone Mercury 200/203 meter on a pseudo-terminal, to open the meter
// windows on by hand: prints the terminal's path (map it as a COM port in
// [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   mercury200_meter_sim [--address N] [--model 200|203] [--echo]
//                        [--unknown 0xCC] [--fault WORD[:COUNT]]
//
// The windows' default serial number 26241929 is the address 26241929 for
// the Mercury 203 window and 241929 for the Mercury 200 window.

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/mercury200_meter_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::Merc200Meter::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
       {sim::FaultWord::kWrongAddress, Fault::kWrongAddress},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled}},
      {},
  };
  sim::Merc200Meter meter;
  meter.address = 26241929;
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    long value = 0;
    std::string word;
    long count = -1;
    if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc &&
        sim::ParseNumber(argv[i + 1], 1, 4294967294L, &value)) {
      meter.address = static_cast<uint32_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--model") == 0 && i + 1 < argc) {
      const std::string model = argv[++i];
      ok = model == "200" || model == "203";
      meter.is203 = model == "203";
    } else if (std::strcmp(argv[i], "--echo") == 0) {
      meter.echo = true;
    } else if (std::strcmp(argv[i], "--unknown") == 0 && i + 1 < argc &&
               sim::ParseNumber(argv[i + 1], 0, 255, &value)) {
      meter.unknown.insert(static_cast<uint8_t>(value));
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
               sim::SplitFaultSwitch(argv[i + 1], &word, &count) && faults.Find(word)) {
      meter.fault = *faults.Find(word);
      meter.fault_count = static_cast<int>(count);
      ++i;
    } else {
      ok = false;
    }
  }
  if (!ok) {
    std::fprintf(stderr,
                 "usage: mercury200_meter_sim [--address N] [--model 200|203] [--echo] [--unknown CODE] "
                 "[--fault %s[:COUNT]]\n",
                 faults.Usage().c_str());
    return 2;
  }
  std::vector<uint8_t> pending;
  return sim::ServeOnPty(
      [&](const char* name) {
        std::printf("mercury%s %s address %u\n", meter.is203 ? "203" : "200", name, meter.address);
      },
      [&](int master, const uint8_t* buf, size_t n) {
        pending.insert(pending.end(), buf, buf + n);
        if (pending.size() > 256) pending.erase(pending.begin(), pending.end() - 64);
        const std::vector<uint8_t> out = meter.Take(pending);
        meter.heard.clear();
        return out;
      });
}
