// Standalone ECL Comfort 210 regulator on a pseudo-terminal, to open the
// window on by hand: prints the terminal's path (map it as a COM port in
// [PORTS] of "ormix.ini") and answers until Ctrl+C.
//
//   ecl_regulator_sim [--address N] [--tcp] [--fault WORD[:COUNT]]
//
// The regulator holds every parameter of the A230.1 and A266.2 tables and
// its clock; --tcp takes Modbus TCP frames on the serial line.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/ecl_regulator_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::EclRegulator::Fault;
  const sim::FaultWords<Fault> faults = sim::AllFaultWords<Fault>();
  sim::EclRegulator regulator;
  const auto usage = [&] {
    std::fprintf(stderr, "usage: ecl_regulator_sim [--address N] [--tcp] [--fault %s[:COUNT]]\n",
                 faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc) {
      regulator.slave = static_cast<uint8_t>(std::strtoul(argv[i + 1], nullptr, 10));
      ++i;
    } else if (std::strcmp(argv[i], "--tcp") == 0) {
      regulator.tcp_framing = true;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      if (!sim::SetFaultFromSwitch(faults, argv[i + 1], regulator)) return usage();
      ++i;
    } else {
      return usage();
    }
  }
  // A heating circuit's parameters (11000..12999) and the common settings.
  for (uint16_t a = 10999; a < 13000; ++a) regulator.registers[a] = static_cast<uint16_t>(a % 97);
  for (uint16_t a : {37, 2047, 2049, 2149, 2150, 60057, 60058}) regulator.registers[a] = 1;
  regulator.SetClock(12, 30, 14, 12, 2026, 1);
  return sim::ServeOnPty(
      [&](const char* name) { std::printf("ecl-regulator %s address %d\n", name, regulator.slave); },
      [&](int, const uint8_t* buf, size_t n) { return regulator.Take(std::vector<uint8_t>(buf, buf + n)); });
}
