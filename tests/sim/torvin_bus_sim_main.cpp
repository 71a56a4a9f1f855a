// Standalone line of ТОРВИН-Д sensors over Modbus RTU on a pseudo-terminal:
// prints the terminal's path (map it as a COM port in [PORTS] of
// "ormix.ini") and answers until Ctrl+C.
//
//   torvin_bus_sim [--sensor ADDRESS:SERIAL]... [--fault WORD[:COUNT]]
//                  [--late-word N[:MS]]
//
// --fault lose:N: every Nth request is lost on the line.
// --late-word: the answer to the Nth access of the firmware data (4088 and
// 4089 counted together) comes MS late (1500 unless given).
//
// Without --sensor the line holds one sensor at address 5 with the serial
// 00000123.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_fault.h"
#include "sim/sim_program.h"
#include "sim/torvin_bus_sim.h"

int main(int argc, char** argv) {
  using Fault = sim::TorvinBus::Fault;
  const sim::FaultWords<Fault> faults = sim::AllFaultWords<Fault>();
  sim::TorvinBus bus;
  const auto usage = [&] {
    std::fprintf(stderr,
                 "usage: torvin_bus_sim [--sensor ADDRESS:SERIAL]... [--fault %s[:COUNT]|lose:N] [--late-word N[:MS]]\n",
                 faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sensor") == 0 && i + 1 < argc) {
      unsigned address = 0, serial = 0;
      if (std::sscanf(argv[i + 1], "%u:%u", &address, &serial) != 2 || address > 247 || serial > 99999999u)
        return usage();
      bus.sensors.push_back(sim::TorvinSensor::Make(static_cast<uint8_t>(address), serial));
      ++i;
    } else if (std::strcmp(argv[i], "--late-word") == 0 && i + 1 < argc) {
      unsigned word = 0, ms = 1500;
      const int got = std::sscanf(argv[i + 1], "%u:%u", &word, &ms);
      if (got < 1 || word < 1 || word > 1000000 || ms > 60000) return usage();
      bus.late_word = static_cast<int>(word);
      bus.late_word_ms = static_cast<int>(ms);
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      if (!sim::LoseFromSwitch(argv[i + 1], &bus.lose_every) && !sim::SetFaultFromSwitch(faults, argv[i + 1], bus))
        return usage();
      ++i;
    } else {
      return usage();
    }
  }
  if (bus.sensors.empty()) bus.sensors.push_back(sim::TorvinSensor::Make(5, 123));
  return sim::ServeOnPty([&](const char* name) { std::printf("torvin-bus %s sensors %zu\n", name, bus.sensors.size()); },
                         [&](int, const uint8_t* buf, size_t n) { return bus.Take(std::vector<uint8_t>(buf, buf + n)); });
}
