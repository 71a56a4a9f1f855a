// Standalone controller with a production test stand on its line, to try
// the stand windows by hand from the line search.
//
//   line_stands_sim [--stand dimel|turon|safety] [--address N] [--model N]
//                   [--fault WORD[:COUNT]] [--late-ms MS]
//
//   --stand S      the stand: the DIMEL ballast tester, the TURON stand with
//                  two sensors on input 1 and one on input 2, or the
//                  electrical safety stand (default safety)
//   --address N    its line address (default 7)
//   --model N      the safety stand's model answer (default 204)
//   --fault F      the controller's faults (silent, late, wrong-checksum,
//                  wrong-address, short, garbled; sim/sim_fault.h), COUNT
//                  times (default for ever)
//   --late-ms MS   delay of the late fault (default 700)
//
// The path of the pseudo-terminal is printed (map a COM number to it in the
// [PORTS] section of ormix.ini). Stops on Ctrl+C.

#include <cstdio>
#include <memory>
#include <string>

#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/line_stands_sim.h"
#include "sim/sim_program.h"

namespace {

int LineStandsUsage() {
  std::fprintf(stderr,
               "usage: line_stands_sim [--stand dimel|turon|safety] [--address N] [--model N]\n"
               "                       [--fault %s[:COUNT]] [--late-ms MS]\n",
               sim::ControllerFaultWords().Usage().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long address = 7, model = 204;
  std::string stand = "safety";
  sim::ControllerFaultOptions faults;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--stand") {
      if (i + 1 >= argc) return LineStandsUsage();
      stand = argv[++i];
      if (stand != "dimel" && stand != "turon" && stand != "safety") return LineStandsUsage();
    } else if (a == "--address") {
      if (i + 1 >= argc || !sim::ParseNumber(argv[++i], 1, 255, &address)) return LineStandsUsage();
    } else if (a == "--model") {
      if (i + 1 >= argc || !sim::ParseNumber(argv[++i], 0, 255, &model)) return LineStandsUsage();
    } else if (sim::TakeControllerFaultOption(argc, argv, i, faults) != sim::OptionResult::kTaken) {
      return LineStandsUsage();
    }
  }
  sim::ControllerSim controller(250);
  sim::LineBusSim line;
  line.AttachTo(controller);
  const auto at = static_cast<uint8_t>(address);
  if (stand == "dimel") {
    auto dimel = std::make_shared<sim::DimelModel>();
    dimel->stage = 3;
    for (int s = 0; s < 16; ++s) {
      dimel->p[s] = static_cast<uint16_t>(4000 + 100 * s);
      dimel->q[s] = static_cast<uint16_t>(1500 + 50 * s);
    }
    line.SetDevice(at, sim::DimelDevice(dimel));
  } else if (stand == "turon") {
    auto turon = std::make_shared<sim::TuronModel>();
    turon->inputs[0] = {sim::Ds1820Code({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}),
                        sim::Ds1820Code({0x10, 0x11, 0x22, 0x33, 0x44, 0x55})};
    turon->inputs[1] = {sim::Ds1820Code({1, 2, 3, 4, 5, 6})};
    line.SetDevice(at, sim::TuronDevice(turon));
  } else {
    auto safety = std::make_shared<sim::SafetyStandModel>();
    safety->model = static_cast<uint8_t>(model);
    line.SetDevice(at, sim::SafetyStandDevice(safety));
  }
  return sim::ServeControllerOnPty(controller, faults);
}
