// Standalone controller with a LoRa radio block (TDV-E through USB, LoRa)
// on its line, to try the LoRa workbench by hand.
//
//   lora_block_sim [--address N] [--firmware MAJOR.MINOR]
//                  [--fault WORD[:COUNT]] [--late-ms MS]
//
//   --address N    line address of the block (default 5)
//   --firmware V   firmware version (default 1.4)
//   --fault F      the controller's faults (silent, late, wrong-checksum,
//                  wrong-address, short, garbled; sim/sim_fault.h);
//                  COUNT times (default for ever)
//   --late-ms MS   delay of the late fault (default 700)
//
// The block hears a text packet "LORA <n>" every two seconds (RSSI code
// 100, SNR 7), which it gives out through line commands 42 and 43. The path
// of the pseudo-terminal is printed (map a COM number to it in the [PORTS]
// section of ormix.ini). Stops on Ctrl+C.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/lora_block_sim.h"
#include "sim/sim_program.h"

namespace {

int LoraSimUsage() {
  std::fprintf(stderr,
               "usage: lora_block_sim [--address N] [--firmware MAJOR.MINOR]\n"
               "                      [--fault %s[:COUNT]] [--late-ms MS]\n",
               sim::ControllerFaultWords().Usage().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long address = 5;
  int major = 1, minor = 4;
  sim::ControllerFaultOptions faults;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--address") {
      if (i + 1 >= argc || !sim::ParseNumber(argv[++i], 1, 255, &address)) return LoraSimUsage();
    } else if (a == "--firmware") {
      if (i + 1 >= argc || std::sscanf(argv[++i], "%d.%d", &major, &minor) != 2 || major < 0 || major > 255 ||
          minor < 0 || minor > 255)
        return LoraSimUsage();
    } else if (sim::TakeControllerFaultOption(argc, argv, i, faults) != sim::OptionResult::kTaken) {
      return LoraSimUsage();
    }
  }
  sim::ControllerSim controller(250);
  sim::LineBusSim line;
  line.AttachTo(controller, false);
  auto model = std::make_shared<sim::LoraModel>();
  model->firmware_major = static_cast<uint8_t>(major);
  model->firmware_minor = static_cast<uint8_t>(minor);
  line.SetDevice(static_cast<uint8_t>(address), sim::BlockDevice(sim::LoraBlock(static_cast<uint8_t>(address), model)));
  std::atomic<bool> stop{false};
  std::thread air([&model, &stop] {
    for (int n = 1; !stop; ++n) {
      const std::string text = "LORA " + std::to_string(n);
      model->Hear(std::vector<uint8_t>(text.begin(), text.end()), 100, 7);
      for (int t = 0; t < 20 && !stop; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const int result = sim::ServeControllerOnPty(controller, faults);
  stop = true;
  air.join();
  return result;
}
