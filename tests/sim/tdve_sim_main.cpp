// Standalone controller with a TDV-E floor radio block on its line, to try
// the radio workbench by hand.
//
//   tdve_sim [--address N] [--variant N] [--firmware MAJOR.MINOR]
//            [--fault WORD[:COUNT]] [--late-ms MS]
//
//   --address N    line address of the TDV-E (default 5)
//   --variant N    answer to line command 240 (default 1; 10 is the
//                  FNV-PK-RF radio variant)
//   --firmware V   firmware version (default 5.6, the USB model)
//   --fault F      the controller's faults (silent, late, wrong-checksum,
//                  wrong-address, short, garbled; sim/sim_fault.h);
//                  COUNT times (default for ever)
//   --late-ms MS   delay of the late fault (default 700)
//   --fault-on-load  the fault only in the status reads that carry the
//                  block's answer to a load of its transmitter (line
//                  command 37), every other answer whole
//   --battery YY-NNN  a battery radio device of that number in the block's
//                  air: it reports once at the start (its 'S') and then
//                  listens only after its own packets, takes firmware by
//                  radio and restarts (sim/radio_air_sim.h)
//   --retrans YY-NNN  an always-listening retransmitter of that number in
//                  the block's air: it takes EPROM writes and reads and
//                  parameter commands wrapped for it and answers them
//                  wrapped (sim/radio_air_sim.h)
//   --master A.B.C.D  a master device of that IPv4 address in the block's
//                  air: it answers searches, asks and switches addressed
//                  to it (sim/radio_master_sim.h)
//   --fob NUMBER   a key fob with an accelerometer of that number in the
//                  block's air: a status message every 5 s, every third
//                  one with both buttons pressed, after which it takes a
//                  command (sim/key_fob_sim.h)
//
// The block has heard three packets when it starts (a counter 'g', a
// service 'S' and an 'O'), which it gives out through line command 33. The
// path of the pseudo-terminal is printed (map a COM number to it in the
// [PORTS] section of ormix.ini). Stops on Ctrl+C.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "sim/controller_sim.h"
#include "sim/key_fob_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/radio_air_sim.h"
#include "sim/radio_master_sim.h"
#include "sim/sim_program.h"
#include "sim/tdve_block_sim.h"

namespace {

// CRC-8/MAXIM over all but the last byte, stored in the last byte.
std::vector<uint8_t> TdveSimWithCrc(std::vector<uint8_t> p) {
  uint8_t crc = 0;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C) : static_cast<uint8_t>(crc >> 1);
  }
  p.back() = crc;
  return p;
}

int TdveSimUsage() {
  std::fprintf(stderr,
               "usage: tdve_sim [--address N] [--variant N] [--firmware MAJOR.MINOR]\n"
               "                [--fault %s[:COUNT]] [--late-ms MS] [--fault-on-load] [--battery YY-NNN]\n"
               "                [--retrans YY-NNN] [--master A.B.C.D] [--fob NUMBER]\n",
               sim::ControllerFaultWords().Usage().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long address = 5, variant = 1;
  int major = 5, minor = 6;
  int battery_year = -1, battery_number = -1;
  int retrans_year = -1, retrans_number = -1;
  int master_ip[4] = {-1, -1, -1, -1};
  long fob_number = -1;
  sim::ControllerFaultOptions faults;
  bool on_load = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--address") {
      if (i + 1 >= argc || !sim::ParseNumber(argv[++i], 1, 255, &address)) return TdveSimUsage();
    } else if (a == "--variant") {
      if (i + 1 >= argc || !sim::ParseNumber(argv[++i], 0, 255, &variant)) return TdveSimUsage();
    } else if (a == "--firmware") {
      if (i + 1 >= argc || std::sscanf(argv[++i], "%d.%d", &major, &minor) != 2) return TdveSimUsage();
    } else if (a == "--battery") {
      if (i + 1 >= argc || std::sscanf(argv[++i], "%d-%d", &battery_year, &battery_number) != 2 ||
          battery_year < 0 || battery_year > 255 || battery_number < 0 || battery_number > 65535)
        return TdveSimUsage();
    } else if (a == "--retrans") {
      if (i + 1 >= argc || std::sscanf(argv[++i], "%d-%d", &retrans_year, &retrans_number) != 2 ||
          retrans_year < 0 || retrans_year > 255 || retrans_number < 0 || retrans_number > 65535)
        return TdveSimUsage();
    } else if (a == "--master") {
      if (i + 1 >= argc ||
          std::sscanf(argv[++i], "%d.%d.%d.%d", &master_ip[0], &master_ip[1], &master_ip[2], &master_ip[3]) != 4)
        return TdveSimUsage();
      for (int b : master_ip)
        if (b < 0 || b > 255) return TdveSimUsage();
    } else if (a == "--fob") {
      if (i + 1 >= argc || !sim::ParseNumber(argv[++i], 1, 0xFFFFFF, &fob_number)) return TdveSimUsage();
    } else if (a == "--fault-on-load") {
      on_load = true;
    } else if (sim::TakeControllerFaultOption(argc, argv, i, faults) != sim::OptionResult::kTaken) {
      return TdveSimUsage();
    }
  }
  sim::ControllerSim controller(250);
  sim::LineBusSim line;
  line.AttachTo(controller, false);
  if (on_load) line.KeepFaultToAnswersOf(controller, 37);
  auto model = std::make_shared<sim::TdveModel>();
  model->variant = static_cast<uint8_t>(variant);
  model->firmware_major = static_cast<uint8_t>(major);
  model->firmware_minor = static_cast<uint8_t>(minor);
  model->Hear(TdveSimWithCrc({7, 'g', 0x2C, 0x01, 21, 0, 0}), 90);
  model->Hear(TdveSimWithCrc({7, 'S', 0x2C, 0x01, 21, 0, 0}), 80);
  model->Hear(TdveSimWithCrc({7, 'O', 0x05, 0x00, 21, 0, 0}), 70);
  line.SetDevice(static_cast<uint8_t>(address), sim::BlockDevice(sim::TdveBlock(static_cast<uint8_t>(address), model)));
  std::shared_ptr<sim::BatteryRadioDevice> battery;
  if (battery_year >= 0) {
    battery = std::make_shared<sim::BatteryRadioDevice>(static_cast<uint16_t>(battery_number),
                                                        static_cast<uint8_t>(battery_year));
    battery->Attach(model);
    battery->Report();
  }
  std::shared_ptr<sim::RetransRadioDevice> retrans;
  if (retrans_year >= 0) {
    retrans = std::make_shared<sim::RetransRadioDevice>(static_cast<uint16_t>(retrans_number),
                                                        static_cast<uint8_t>(retrans_year));
    retrans->Attach(model);
  }
  std::shared_ptr<sim::MasterRadioDevice> master;
  if (master_ip[0] >= 0) {
    const std::array<uint8_t, 4> ip{static_cast<uint8_t>(master_ip[0]), static_cast<uint8_t>(master_ip[1]),
                                    static_cast<uint8_t>(master_ip[2]), static_cast<uint8_t>(master_ip[3])};
    master = std::make_shared<sim::MasterRadioDevice>(ip, "SIM-MASTER", "sim-master 1.0", 12);
    master->Attach(model);
  }
  std::shared_ptr<sim::KeyFobRadioDevice> fob;
  std::atomic<bool> fob_stop{false};
  std::thread fob_thread;
  if (fob_number > 0) {
    fob = std::make_shared<sim::KeyFobRadioDevice>(static_cast<uint32_t>(fob_number), true);
    fob->SetAcceleration(-32, 2, 64);
    fob->Attach(model);
    fob_thread = std::thread([&fob, &fob_stop] {
      for (int n = 0; !fob_stop; ++n) {
        fob->Press(n % 3 == 2 ? 3 : 0);
        for (int t = 0; t < 50 && !fob_stop; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  const int result = sim::ServeControllerOnPty(controller, faults);
  fob_stop = true;
  if (fob_thread.joinable()) fob_thread.join();
  return result;
}
