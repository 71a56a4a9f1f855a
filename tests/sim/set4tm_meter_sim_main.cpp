// Standalone SET-4TM02.2 meter on a pseudo-terminal, to open the meter
// window on by hand: prints the terminal's path (map it as a COM port in
// [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   set4tm_meter_sim [--address N] [--baud B] [--no-clock]
//                    [--fault silent|wrong-checksum|wrong-address|short|garbled]
//
// --baud makes the meter answer at that speed only (the speed the window
// sets on the terminal). A pseudo-terminal does not keep the parity-enable
// flag, so the meter here answers at every parity.

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "sim/set4tm_meter_sim.h"
#include "sim/sim_program.h"

namespace {

int BaudOf(speed_t speed) {
  switch (speed) {
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    default: return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using Fault = sim::Set4TmMeter::Fault;
  const sim::FaultWords<Fault> faults{
      {{sim::FaultWord::kSilent, Fault::kSilent},
       {sim::FaultWord::kWrongChecksum, Fault::kWrongChecksum},
       {sim::FaultWord::kWrongAddress, Fault::kWrongAddress},
       {sim::FaultWord::kShort, Fault::kShort},
       {sim::FaultWord::kGarbled, Fault::kGarbled}},
      {},
  };
  sim::Set4TmMeter meter;
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 255, &value)) {
      meter.address = static_cast<uint8_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--baud") == 0 && i + 1 < argc &&
               sim::ParseNumber(argv[i + 1], 300, 9600, &value)) {
      meter.line_baud = static_cast<int>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--no-clock") == 0) {
      meter.has_clock = false;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc && faults.Find(argv[i + 1])) {
      meter.fault = *faults.Find(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: set4tm_meter_sim [--address N] [--baud B] [--no-clock] [--fault %s]\n",
                   faults.Usage().c_str());
      return 2;
    }
  }
  std::vector<uint8_t> pending;
  return sim::ServeOnPty(
      [&](const char* name) {
        std::printf("set4tm %s address %u\n", name, meter.address);
      },
      [&](int master, const uint8_t* buf, size_t n) {
        pending.insert(pending.end(), buf, buf + n);
        if (pending.size() > 64) pending.erase(pending.begin(), pending.end() - 16);
        termios line{};
        int baud = 0;
        if (::tcgetattr(master, &line) == 0) baud = BaudOf(cfgetospeed(&line));
        bool taken = false;
        const std::vector<uint8_t> out = meter.Answer(pending, baud, -1, &taken);
        if (taken) pending.clear();
        return out;
      });
}
