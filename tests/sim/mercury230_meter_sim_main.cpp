// Standalone Mercury 230 meter on a pseudo-terminal, to open the meter
// window on by hand: prints the terminal's path (map it as a COM port in
// [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   mercury230_meter_sim [--address N] [--old] [--no-clock] [--silent]
//                        [--swapped-crc] [--fault silent|wrong-checksum|wrong-address]
//
// --fault takes the words of every simulator (sim/sim_fault.h): "silent" is
// --silent, "wrong-checksum" is --swapped-crc, "wrong-address" answers
// from the next address.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "sim/mercury230_meter_sim.h"
#include "sim/sim_program.h"

namespace {

enum class MeterFault { kNone, kSilent, kSwappedCrc, kForeignAddress };

}  // namespace

int main(int argc, char** argv) {
  const sim::FaultWords<MeterFault> faults{
      {{sim::FaultWord::kSilent, MeterFault::kSilent}, {sim::FaultWord::kWrongChecksum, MeterFault::kSwappedCrc},
       {sim::FaultWord::kWrongAddress, MeterFault::kForeignAddress}},
      {},
  };
  sim::Mercury230Meter meter;
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 255, &value)) {
      meter.address = static_cast<uint8_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--old") == 0) {
      meter.old_protocol = true;
    } else if (std::strcmp(argv[i], "--no-clock") == 0) {
      meter.has_clock = false;
    } else if (std::strcmp(argv[i], "--silent") == 0) {
      meter.silent = true;
    } else if (std::strcmp(argv[i], "--swapped-crc") == 0) {
      meter.swapped_crc = true;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc && faults.Find(argv[i + 1])) {
      const MeterFault fault = *faults.Find(argv[++i]);
      meter.silent = fault == MeterFault::kSilent;
      meter.swapped_crc = fault == MeterFault::kSwappedCrc;
      meter.foreign_address = fault == MeterFault::kForeignAddress;
    } else {
      std::fprintf(stderr,
                   "usage: mercury230_meter_sim [--address N] [--old] [--no-clock] [--silent] [--swapped-crc]\n"
                   "                            [--fault %s]\n",
                   faults.Usage().c_str());
      return 2;
    }
  }
  std::vector<uint8_t> pending;
  return sim::ServeOnPty(
      [&](const char* name) {
        std::printf("mercury230 %s address %u\n", name, meter.address);
      },
      [&](int master, const uint8_t* buf, size_t n) {
        pending.insert(pending.end(), buf, buf + n);
        if (pending.size() > 64) pending.erase(pending.begin(), pending.end() - 13);
        const size_t before = meter.requests.size();
        const std::vector<uint8_t> out = meter.Answer(pending);
        if (meter.requests.size() != before) pending.clear();
        return out;
      });
}
