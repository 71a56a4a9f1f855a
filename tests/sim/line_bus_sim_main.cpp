// Standalone controller with devices on its line, to try the line tools of
// the program by hand.
//
//   line_bus_sim [--version N] [--master] [--mzr ADDRESS] [--blocks]
//                [--fault WORD[:COUNT]] [--late-ms MS]
//
//   --version N    the controller's 16-bit version number (default 250: a
//                  line-bus controller that speaks the CRC line protocol)
//   --master       an FNV-T line master instead of a classic controller: the
//                  port speaks only line-command triples
//   --mzr ADDRESS  an MZR at ADDRESS with a second classic controller behind
//                  it (noise-proof, ID 55)
//   --blocks       the line blocks with test windows as well: УО at 20,
//                  ЕГЗ5 at 21, ЕГЗ at 22, ЗСФ at 23, ЛБН8 at 24, ЗОД at 25
//                  and ЗОД-В at 26 (also answering at 1), ЗДТ at 27, ГПН at 28,
//                  НЗТ1 at 29, РВК at 30, the CO sensor at 31 and the ОКВ
//                  line units at 32 (ID 187), 33 (ID 188) and 34 (ID 150),
//                  the ЛБН of the thirties at 35 (ID 36), the АОЗ-Р at 36
//                  (ID 113), the ТУО-Р at 37 (ID 49) and the ОМВР at 38
//                  (its window from an equipment-table row of TYPE 9)
//   --fault F      the controller's faults, as controller_sim takes them
//                  (silent, late, wrong-checksum, wrong-address, short,
//                  garbled; sim/sim_fault.h); COUNT times (default for ever)
//   --late-ms MS   delay of the late fault (default 700)
//
// The line: an ID-45 device at 3, an SM line adapter at 7, an ID-200 device
// with the extension at 9, and a line adapter at 12 whose instrument echoes
// every byte it receives. The path of the pseudo-terminal is printed (map a
// COM number to it in the [PORTS] section of ormix.ini). Stops on Ctrl+C.

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "sim/controller_sim.h"
#include "sim/line_blocks_sim.h"
#include "sim/gas_sensor_sim.h"
#include "sim/gpn_block_sim.h"
#include "sim/zdt_block_sim.h"
#include "sim/zod_blocks_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/sim_program.h"

namespace {

using sim::ParseNumber;

int LineBusSimUsage() {
  std::fprintf(stderr,
               "usage: line_bus_sim [--version N] [--master] [--mzr ADDRESS] [--blocks]\n"
               "                    [--fault %s[:COUNT]] [--late-ms MS]\n",
               sim::ControllerFaultWords().Usage().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long version = 250, mzr = -1;
  sim::ControllerFaultOptions faults;
  bool master = false;
  bool blocks = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--version") {
      if (i + 1 >= argc || !ParseNumber(argv[++i], 0, 65535, &version)) return LineBusSimUsage();
    } else if (a == "--master") {
      master = true;
    } else if (a == "--blocks") {
      blocks = true;
    } else if (a == "--mzr") {
      if (i + 1 >= argc || !ParseNumber(argv[++i], 1, 255, &mzr)) return LineBusSimUsage();
    } else if (sim::TakeControllerFaultOption(argc, argv, i, faults) != sim::OptionResult::kTaken) {
      return LineBusSimUsage();
    }
  }

  sim::ControllerSim controller(static_cast<uint16_t>(version));
  sim::ControllerSim behind(250);
  sim::LineBusSim line;
  line.AttachTo(controller, master);
  line.SetDevice(3, sim::PlainDevice(45, 0x0304));
  line.SetDevice(7, sim::SmAdapter(50, "SM"));
  line.SetDevice(9, sim::Id200Device(1, 0x0210));
  auto port = std::make_shared<sim::AdapterPort>();
  port->instrument = [](uint8_t b) { return std::vector<uint8_t>{b}; };
  line.SetDevice(12, sim::PortAdapter(54, port));
  if (mzr > 0) line.SetDevice(static_cast<uint8_t>(mzr), sim::MzrDevice(55, &behind));
  if (blocks) {
    // Each with a line ID the line search tells its kind by (ЕГЗ5 18, ЗСФ
    // 170, ЛБН8 93; the УО's 150 and the ЕГЗ's 15 are their kinds' own).
    const std::pair<std::shared_ptr<sim::BlockState>, uint8_t> placed[] = {
        {sim::UoBlock(20), 150}, {sim::Egz5Block(21), 18}, {sim::EgzBlock(22, 99), 15},
        {sim::ZsfBlock(23), 170}, {sim::Lbn8Block(24), 93}};
    for (const auto& [state, id] : placed) {
      state->id = id;
      line.SetDevice(state->address, sim::BlockDevice(state));
    }
    line.SetDevice(25, sim::BlockDevice(sim::ZodBlock(25, std::make_shared<sim::ZodModel>())));
    const auto zodv = sim::ZodvBlock(26, std::make_shared<sim::ZodvModel>());
    line.SetDevice(26, sim::BlockDevice(zodv));
    line.SetDevice(1, sim::BlockDevice(zodv));
    line.SetDevice(27, sim::BlockDevice(sim::ZdtBlock(27, std::make_shared<sim::ZdtModel>())));
    line.SetDevice(28, sim::BlockDevice(sim::GpnBlock(28, std::make_shared<sim::GpnModel>())));
    line.SetDevice(29, sim::BlockDevice(sim::NztBlock(29, std::make_shared<sim::NztModel>())));
    line.SetDevice(30, sim::BlockDevice(sim::RvkBlock(30, std::make_shared<sim::RvkModel>())));
    line.SetDevice(31, sim::BlockDevice(sim::CoBlock(31, std::make_shared<sim::CoModel>())));
    line.SetDevice(32, sim::BlockDevice(sim::OkvBlock(32, 187)));
    line.SetDevice(33, sim::BlockDevice(sim::OkvBlock(33, 188)));
    line.SetDevice(34, sim::BlockDevice(sim::OkvBlock(34, 150)));
    line.SetDevice(35, sim::BlockDevice(sim::LbnBlock(35)));
    line.SetDevice(36, sim::BlockDevice(sim::AozrBlock(36)));
    line.SetDevice(37, sim::BlockDevice(sim::TuorBlock(37)));
    line.SetDevice(38, sim::BlockDevice(sim::OmvrBlock(38, std::make_shared<sim::OmvrUnit>())));
  }

  return sim::ServeControllerOnPty(controller, faults);
}
