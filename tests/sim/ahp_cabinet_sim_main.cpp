// Standalone lighting cabinet on a pseudo-terminal (Modbus TCP frames on a
// serial line), or on a loopback TCP port (as behind a TCP serial
// converter), to open the "Шкаф АХП" window on by hand: prints the
// terminal's path (map it as a COM port in [PORTS] of "ormix.ini") or the
// port, and answers until Ctrl+C.
//
//   ahp_cabinet_sim [--slave N] [--contactors N] [--tcp PORT] [--fault WORD]

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/ahp_cabinet_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::AhpCabinet::Fault;
  const sim::FaultWords<Fault> faults = sim::AllFaultWords<Fault>();
  sim::AhpCabinet cabinet;
  long contactors = 3, tcp_port = -1;
  const auto usage = [&] {
    std::fprintf(stderr, "usage: ahp_cabinet_sim [--slave N] [--contactors N] [--tcp PORT] [--fault %s]\n",
                 faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--slave") == 0 && has_value && sim::ParseNumber(argv[i + 1], 0, 247, &value)) {
      cabinet.slave = static_cast<uint8_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--contactors") == 0 && has_value &&
               sim::ParseNumber(argv[i + 1], 0, 40, &contactors)) {
      ++i;
    } else if (std::strcmp(argv[i], "--tcp") == 0 && has_value && sim::ParseNumber(argv[i + 1], 1, 65535, &tcp_port)) {
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && has_value) {
      std::string word;
      long count = 0;
      if (!sim::SplitFaultSwitch(argv[i + 1], &word, &count) || !faults.Find(word)) return usage();
      cabinet.fault = *faults.Find(word);
      ++i;
    } else {
      return usage();
    }
  }
  cabinet.LoadDefault(static_cast<int>(contactors));
  if (tcp_port > 0) {
    return sim::ServeTcpUntilStopped(cabinet, "ahp_cabinet_sim", tcp_port, [&] {
      std::printf("ahp cabinet tcp 127.0.0.1:%u slave %u\n", cabinet.TcpPort(), cabinet.slave);
    });
  }
  return sim::ServeOnPty([&](const char* name) { std::printf("ahp cabinet %s slave %u\n", name, cabinet.slave); },
                         [&](int, const uint8_t* buf, size_t n) { return cabinet.Take(std::vector<uint8_t>(buf, buf + n)); });
}
