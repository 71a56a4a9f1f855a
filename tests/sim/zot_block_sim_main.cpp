// Standalone controller with a ZOT pump control block on its line, to open
// the block's window by hand through the line search.
//
//   zot_block_sim [--address N] [--version N] [--fault WORD[:COUNT]] [--late-ms MS]
//
//   --address N   the block's line address (default 40)
//   --version N   the controller's 16-bit version number (default 250)
//   --fault F     the controller's faults, as controller_sim takes them
//
// The path of the pseudo-terminal is printed (map a COM number to it in the
// [PORTS] section of ormix.ini). Stops on Ctrl+C.

#include <cstdio>
#include <string>

#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/sim_program.h"
#include "sim/zot_block_sim.h"

namespace {

int ZotSimUsage() {
  std::fprintf(stderr, "usage: zot_block_sim [--address N] [--version N] [--fault %s[:COUNT]] [--late-ms MS]\n",
               sim::ControllerFaultWords().Usage().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long version = 250, address = 40;
  sim::ControllerFaultOptions faults;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--address") {
      if (i + 1 >= argc || !sim::ParseNumber(argv[++i], 1, 254, &address)) return ZotSimUsage();
    } else if (a == "--version") {
      if (i + 1 >= argc || !sim::ParseNumber(argv[++i], 0, 65535, &version)) return ZotSimUsage();
    } else if (sim::TakeControllerFaultOption(argc, argv, i, faults) != sim::OptionResult::kTaken) {
      return ZotSimUsage();
    }
  }
  sim::ControllerSim controller(static_cast<uint16_t>(version));
  sim::LineBusSim line;
  line.AttachTo(controller, false);
  line.SetDevice(static_cast<uint8_t>(address), sim::BlockDevice(sim::ZotBlock(static_cast<uint8_t>(address))));
  return sim::ServeControllerOnPty(controller, faults);
}
