// Standalone controller with a ЛБН-С block on its line, to try the
// block's test window by hand.
//
//   lbns_sim [--address N] [--fault WORD[:COUNT]] [--late-ms MS]
//
//   --address N   the block's line address (default 40)
//   --fault F     the controller's faults (silent, late, wrong-checksum,
//                 wrong-address, short, garbled; sim/sim_fault.h); COUNT
//                 times (default for ever)
//   --late-ms MS  delay of the late fault (default 700)
//
// The block (version 111) has its loops in mode 1, supply code 193, 23 °C
// and no serial number; its key table holds two flash keys (slots 25 and
// 26). The path of the pseudo-terminal is printed (map a
// COM number to it in the [PORTS] section of ormix.ini). Stops on Ctrl+C.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/controller_sim.h"
#include "sim/lbns_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/sim_program.h"

namespace {

int LbnsSimUsage() {
  std::fprintf(stderr, "usage: lbns_sim [--address N] [--fault %s[:COUNT]] [--late-ms MS]\n",
               sim::ControllerFaultWords().Usage().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long address = 40;
  sim::ControllerFaultOptions faults;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--address") {
      if (i + 1 >= argc || !sim::ParseNumber(argv[++i], 1, 255, &address)) return LbnsSimUsage();
    } else if (sim::TakeControllerFaultOption(argc, argv, i, faults) != sim::OptionResult::kTaken) {
      return LbnsSimUsage();
    }
  }

  sim::ControllerSim controller(250);
  sim::LineBusSim line;
  line.AttachTo(controller, false);
  sim::LbnsBlock block = sim::MakeLbnsBlock(static_cast<uint8_t>(address));
  const std::array<uint8_t, 8> keys[2] = {{0x01, 0xAB, 0x45, 0x23, 0x01, 0x00, 0x00, 0xF1},
                                          {0x01, 0x10, 0x32, 0x54, 0x76, 0x00, 0x00, 0x89}};
  block.live->flash[0] = keys[0];
  block.live->flash[1] = keys[1];
  line.SetDevice(block.state->address, sim::BlockDevice(block.state));
  return sim::ServeControllerOnPty(controller, faults);
}
