// Standalone ФНВ-М controller (a site of connection kind 5) with a LoRa
// radio block (TDV-E through USB, LoRa) on its line, to try the LoRa
// workbench by hand: its line search reads the block's sub-variants, which
// lead to the LoRa workbench.
//
//   lora_block_sim [--address N] [--firmware MAJOR.MINOR]
//                  [--fault WORD[:COUNT]] [--late-ms MS]
//
//   --address N    line address of the block (default 5)
//   --firmware V   firmware version (default 1.4)
//   --fault F      silent (no answer), late (--late-ms MS, default 700),
//                  wrong-checksum and wrong-address (a frame answer with a
//                  bad check byte or another request's sequence number),
//                  short (the last answer byte missing), garbled (the first
//                  answer byte inverted); COUNT times (default for ever)
//   --fault-on-load  the fault only in the answers to the loads of the
//                  transmitter (block command 54), every other answer whole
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
#include <vector>

#include "sim/controller_sim.h"
#include "sim/fnv_m_sim.h"
#include "sim/line_blocks_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/lora_block_sim.h"
#include "sim/sim_program.h"

namespace {

int LoraSimUsage() {
  std::fprintf(stderr,
               "usage: lora_block_sim [--address N] [--firmware MAJOR.MINOR]\n"
               "                      [--fault %s[:COUNT]] [--late-ms MS] [--fault-on-load]\n",
               sim::ControllerFaultWords().Usage().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long address = 5;
  int major = 1, minor = 4;
  sim::ControllerFaultOptions faults;
  bool on_load = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--address") {
      if (i + 1 >= argc || !sim::ParseNumber(argv[++i], 1, 255, &address)) return LoraSimUsage();
    } else if (a == "--firmware") {
      if (i + 1 >= argc || std::sscanf(argv[++i], "%d.%d", &major, &minor) != 2 || major < 0 || major > 255 ||
          minor < 0 || minor > 255)
        return LoraSimUsage();
    } else if (a == "--fault-on-load") {
      on_load = true;
    } else if (sim::TakeControllerFaultOption(argc, argv, i, faults) != sim::OptionResult::kTaken) {
      return LoraSimUsage();
    }
  }
  sim::LineBusSim line;
  auto model = std::make_shared<sim::LoraModel>();
  model->firmware_major = static_cast<uint8_t>(major);
  model->firmware_minor = static_cast<uint8_t>(minor);
  auto block = sim::LoraBlock(static_cast<uint8_t>(address), model);
  // The block answers both line protocols: the ФНВ-М searches in the CRC one.
  line.SetDevice(static_cast<uint8_t>(address), sim::SpeakingCrc(sim::BlockDevice(block), true));
  sim::FnvMSim controller(line);
  controller.SetBlockDevice(static_cast<uint8_t>(address), sim::LoraBlockInterface(block, model));
  using F = sim::Fault;
  if (on_load) controller.SetFaultCommands({54});
  if (faults.fault == F::kBadSum) controller.SetFault(sim::FnvMSim::Fault::kBadSum, static_cast<int>(faults.count));
  if (faults.fault == F::kWrongRow)
    controller.SetFault(sim::FnvMSim::Fault::kWrongSequence, static_cast<int>(faults.count));
  long left = faults.count;
  std::atomic<bool> stop{false};
  std::thread air([&model, &stop] {
    for (int n = 1; !stop; ++n) {
      const std::string text = "LORA " + std::to_string(n);
      model->Hear(std::vector<uint8_t>(text.begin(), text.end()), 100, 7);
      for (int t = 0; t < 20 && !stop; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const int result = sim::ServeOnPty(
      [](const char*) { std::printf("ФНВ-М with a LoRa block (site of connection kind 5)\n"); },
      [&](int, const uint8_t* data, size_t size) {
        std::vector<uint8_t> answer = controller.Feed(std::vector<uint8_t>(data, data + size));
        const F fault = faults.fault;
        if (answer.empty() || left == 0 || fault == F::kNone || fault == F::kBadSum || fault == F::kWrongRow)
          return answer;
        // A load comes as one frame: 0x1B, 4, sequence, address, 54, ...
        if (on_load && !(size > 4 && data[0] == 0x1B && data[1] == 4 && data[4] == 54)) return answer;
        if (left > 0) --left;
        switch (fault) {
          case F::kNoReply: return std::vector<uint8_t>();
          case F::kLateReply: std::this_thread::sleep_for(std::chrono::milliseconds(faults.late_ms)); break;
          case F::kDroppedByte: answer.pop_back(); break;
          case F::kWrongEcho: answer[0] = static_cast<uint8_t>(~answer[0]); break;
          default: break;
        }
        return answer;
      });
  stop = true;
  air.join();
  return result;
}
