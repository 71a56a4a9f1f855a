// Standalone ZIB-5XX controller on a pseudo-terminal (Modbus RTU), or on a
// loopback TCP port (Modbus TCP, as behind a TCP serial converter), to open
// the controller window on by hand: prints the terminal's path (map it as a
// COM port in [PORTS] of "ormix.ini") or the port, and answers until Ctrl+C.
//
//   zib5xx_sim [--slave N] [--scheme1 N] [--scheme2 N] [--tcp PORT] [--fault WORD]

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_fault.h"
#include "sim/sim_program.h"
#include "sim/zib5xx_sim.h"

int main(int argc, char** argv) {
  using Fault = sim::Zib5xxController::Fault;
  const sim::FaultWords<Fault> faults = sim::AllFaultWords<Fault>();
  sim::Zib5xxController controller;
  long scheme1 = 9, scheme2 = 0, tcp_port = -1;
  const auto usage = [&] {
    std::fprintf(stderr, "usage: zib5xx_sim [--slave N] [--scheme1 N] [--scheme2 N] [--tcp PORT] [--fault %s]\n",
                 faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--slave") == 0 && has_value && sim::ParseNumber(argv[i + 1], 1, 247, &value)) {
      controller.slave = static_cast<uint8_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--scheme1") == 0 && has_value && sim::ParseNumber(argv[i + 1], 0, 65535, &scheme1)) {
      ++i;
    } else if (std::strcmp(argv[i], "--scheme2") == 0 && has_value && sim::ParseNumber(argv[i + 1], 0, 65535, &scheme2)) {
      ++i;
    } else if (std::strcmp(argv[i], "--tcp") == 0 && has_value && sim::ParseNumber(argv[i + 1], 1, 65535, &tcp_port)) {
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && has_value) {
      std::string word;
      long count = 0;
      if (!sim::SplitFaultSwitch(argv[i + 1], &word, &count) || !faults.Find(word)) return usage();
      controller.fault = *faults.Find(word);
      ++i;
    } else {
      return usage();
    }
  }
  controller.LoadRegulator(static_cast<uint16_t>(scheme1), static_cast<uint16_t>(scheme2));
  if (tcp_port > 0) {
    return sim::ServeTcpUntilStopped(controller, "zib5xx_sim", tcp_port, [&] {
      std::printf("zib5xx tcp 127.0.0.1:%u slave %u\n", controller.TcpPort(), controller.slave);
    });
  }
  return sim::ServeOnPty([&](const char* name) { std::printf("zib5xx %s slave %u\n", name, controller.slave); },
                         [&](int, const uint8_t* buf, size_t n) { return controller.Take(std::vector<uint8_t>(buf, buf + n)); });
}
