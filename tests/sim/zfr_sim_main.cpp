// Standalone controller with a lift dispatch block on its line, to try the
// commissioning window by hand.
//
//   zfr_sim [--address N] [--ks-version N] [--id N] [--no-lk] [--fault WORD[:COUNT]] [--late-ms MS]
//
//   --address N     the block's line address (default 5)
//   --ks-version N  the communication controller's version (default 110)
//   --id N          the block's ID (default 24; 162 a ЗФР-2М)
//   --no-lk         the lift controller behind it does not answer
//   --fault F       the controller's faults (silent, late, wrong-checksum,
//                   wrong-address, short, garbled; sim/sim_fault.h), COUNT
//                   times (default for ever)
//   --late-ms MS    delay of the late fault (default 700)
//
// The path of the pseudo-terminal is printed (map a COM number to it in the
// [PORTS] section of ormix.ini). Stops on Ctrl+C.

#include <cstdio>
#include <string>

#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/sim_program.h"
#include "sim/zfr_sim.h"

namespace {

int ZfrSimUsage() {
  std::fprintf(stderr,
               "usage: zfr_sim [--address N] [--ks-version N] [--id N] [--no-lk] [--fault %s[:COUNT]] [--late-ms MS]\n",
               sim::ControllerFaultWords().Usage().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long address = 5, ks_version = 110, id = 24;
  bool no_lk = false;
  sim::ControllerFaultOptions faults;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--address") {
      if (i + 1 >= argc || !sim::ParseNumber(argv[++i], 1, 255, &address)) return ZfrSimUsage();
    } else if (a == "--ks-version") {
      if (i + 1 >= argc || !sim::ParseNumber(argv[++i], 0, 255, &ks_version)) return ZfrSimUsage();
    } else if (a == "--id") {
      if (i + 1 >= argc || !sim::ParseNumber(argv[++i], 0, 255, &id)) return ZfrSimUsage();
    } else if (a == "--no-lk") {
      no_lk = true;
    } else if (sim::TakeControllerFaultOption(argc, argv, i, faults) != sim::OptionResult::kTaken) {
      return ZfrSimUsage();
    }
  }
  sim::ControllerSim controller(250);
  sim::LineBusSim line;
  line.AttachTo(controller);
  auto block = sim::UsualZfr(static_cast<uint8_t>(address));
  block->ks_version = static_cast<uint8_t>(ks_version);
  block->lk_present = !no_lk;
  block->id = static_cast<uint8_t>(id);
  line.SetDevice(static_cast<uint8_t>(address), sim::ZfrDevice(block));
  return sim::ServeControllerOnPty(controller, faults);
}
