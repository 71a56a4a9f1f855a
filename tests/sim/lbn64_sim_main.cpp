// Standalone controller with a ЛБН-64 concentrator on its line, to try the
// concentrator's test window by hand.
//
//   lbn64_sim [--address N] [--fault WORD[:COUNT]] [--late-ms MS]
//
//   --address N   the block's line address (default 30)
//   --fault F     the controller's faults (silent, late, wrong-checksum,
//                 wrong-address, short, garbled; sim/sim_fault.h); COUNT
//                 times (default for ever)
//   --late-ms MS  delay of the late fault (default 700)
//
// Channels 1..16 are security loops (channel 2 in alarm), 17..32 fire
// loops, 33..48 NAMUR circuits and 49..64 reed relays. The path of the
// pseudo-terminal is printed (map a COM number to it in the [PORTS] section
// of ormix.ini). Stops on Ctrl+C.

#include <cstdio>
#include <string>

#include "sim/controller_sim.h"
#include "sim/lbn64_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/sim_program.h"

namespace {

int Lbn64SimUsage() {
  std::fprintf(stderr, "usage: lbn64_sim [--address N] [--fault %s[:COUNT]] [--late-ms MS]\n",
               sim::ControllerFaultWords().Usage().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long address = 30;
  sim::ControllerFaultOptions faults;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--address") {
      if (i + 1 >= argc || !sim::ParseNumber(argv[++i], 1, 255, &address)) return Lbn64SimUsage();
    } else if (sim::TakeControllerFaultOption(argc, argv, i, faults) != sim::OptionResult::kTaken) {
      return Lbn64SimUsage();
    }
  }

  sim::ControllerSim controller(250);
  sim::LineBusSim line;
  line.AttachTo(controller, false);
  sim::Lbn64Block block = sim::MakeLbn64Block(static_cast<uint8_t>(address));
  for (int cell = 14; cell <= 17; ++cell) block.state->memory[cell] = 0x55;  // fire
  for (int cell = 18; cell <= 21; ++cell) block.state->memory[cell] = 0xAA;  // NAMUR
  for (int cell = 22; cell <= 25; ++cell) block.state->memory[cell] = 0xFF;  // reed
  block.live->security[0] = 0x02;
  for (int c = 48; c < 64; ++c) block.live->reading[c] = c % 2 ? 74 : 75;
  line.SetDevice(block.state->address, sim::BlockDevice(block.state));
  return sim::ServeControllerOnPty(controller, faults);
}
