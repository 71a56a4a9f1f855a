// Standalone CC101 meters on a pseudo-terminal, to open the meter window on
// by hand: prints the terminal's path (map it as a COM port in [PORTS] of
// "ormix.ini") and answers until Ctrl+C.
//
//   cc101_meter_sim [--address N]... [--echo] [--extra N]
//                   [--fault silent|wrong-checksum|short|garbled|wrong-address[:COUNT]]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/cc101_meter_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

// Sets up one meter from the switches, then leaves the serving to ServeOnPty, whose result becomes
// the exit status; a bad command line ends with status 2 before any serving starts.
int main(int argc, char** argv) {
  using Fault = sim::Cc101Meter::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled},
       {sim::FaultWord::kWrongAddress, Fault::kWrongAddress}},
      {},
  };
  sim::Cc101Meter meter;
  bool own_addresses = false;
  for (int i = 1; i < argc; ++i) {
    std::string word;
    long count = -1;
    if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc) {
      // The first --address drops the default 32, so that only the addresses given answer; later
      // ones add to them.
      if (!own_addresses) meter.addresses.clear();
      own_addresses = true;
      meter.addresses.insert(static_cast<uint8_t>(std::atoi(argv[++i])));
    } else if (std::strcmp(argv[i], "--echo") == 0) {
      meter.echo = true;
    } else if (std::strcmp(argv[i], "--extra") == 0 && i + 1 < argc) {
      meter.extra = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc &&
               sim::SplitFaultSwitch(argv[i + 1], &word, &count) && faults.Find(word)) {
      // The condition has already found the word, so this second Find holds a value. The argument
      // was only peeked at there, hence the ++i below.
      meter.fault = *faults.Find(word);
      meter.fault_count = static_cast<int>(count);
      ++i;
    } else {
      std::fprintf(stderr, "usage: cc101_meter_sim [--address N]... [--echo] [--extra N] [--fault %s[:COUNT]]\n",
                   faults.Usage().c_str());
      return 2;
    }
  }
  // Lives across the reads, so a request split over two of them is joined here.
  std::string pending;
  return sim::ServeOnPty(
      [&](const char* name) {
        std::printf("cc101 %s addresses", name);
        for (const uint8_t a : meter.addresses) std::printf(" %u", static_cast<unsigned>(a));
        std::printf("\n");
      },
      [&](int, const uint8_t* buf, size_t n) {
        pending.append(reinterpret_cast<const char*>(buf), n);
        // Take leaves at most 7 bytes behind, so this cut is reached only when a single read
        // brings about 2 KB.
        if (pending.size() > 2048) pending.erase(0, pending.size() - 256);
        return meter.Take(pending);
      });
}
