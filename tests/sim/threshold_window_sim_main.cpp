// Standalone controller with one block on its line that is heard only while
// the controller's line receive threshold lies inside a window, to try the
// line threshold scanner by hand.
//
//   threshold_window_sim [--address N] [--id N] [--lo T] [--hi T]
//                        [--fault WORD[:COUNT]] [--late-ms MS]
//
//   --address N   the block's line address (default 12)
//   --id N        the ID the block answers (default 77)
//   --lo, --hi    the thresholds the block is heard at (default 40..201)
//   --fault F     the controller's faults (silent, late, wrong-checksum,
//                 wrong-address, short, garbled; sim/sim_fault.h); COUNT
//                 times (default for ever)
//   --late-ms MS  delay of the late fault (default 700)
//
// The controller's threshold starts inside the window (the middle of it),
// so the block answers when the scanner opens. The path of the
// pseudo-terminal is printed (map a COM number to it in the [PORTS]
// section of ormix.ini). Stops on Ctrl+C.

#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/sim_program.h"
#include "sim/threshold_window_sim.h"

namespace {

int ThresholdSimUsage() {
  std::fprintf(stderr,
               "usage: threshold_window_sim [--address N] [--id N] [--lo T] [--hi T] [--fault %s[:COUNT]] "
               "[--late-ms MS]\n",
               sim::ControllerFaultWords().Usage().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long address = 12, id = 77, lo = 40, hi = 201;
  sim::ControllerFaultOptions faults;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    long* target = a == "--address" ? &address : a == "--id" ? &id : a == "--lo" ? &lo : a == "--hi" ? &hi : nullptr;
    if (target != nullptr) {
      const long low = target == &address ? 1 : 0;
      if (i + 1 >= argc || !sim::ParseNumber(argv[++i], low, 255, target)) return ThresholdSimUsage();
    } else if (sim::TakeControllerFaultOption(argc, argv, i, faults) != sim::OptionResult::kTaken) {
      return ThresholdSimUsage();
    }
  }
  if (lo > hi) return ThresholdSimUsage();

  sim::ControllerSim controller(250);
  sim::LineBusSim line;
  line.AttachTo(controller, false);
  auto window = sim::HearOnlyInside(controller, line, static_cast<uint8_t>(address), static_cast<uint8_t>(id),
                                    static_cast<uint8_t>(lo), static_cast<uint8_t>(hi));
  const int middle = static_cast<int>((lo + hi) / 2);
  window->threshold = middle;
  controller.WithState([middle](sim::ControllerState& s) { s.threshold = static_cast<uint8_t>(middle); });
  return sim::ServeControllerOnPty(controller, faults);
}
