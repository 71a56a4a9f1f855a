// Standalone ELSI-T-2000 heat meter on a pseudo-terminal, to open the
// window on by hand: prints the terminal's path (map it as a COM port in
// [PORTS] of "ormix.ini") and sends its block every two seconds at the pace
// of 1200 Bd until Ctrl+C.
//
//   elsi_meter_sim [--fault WORD[:COUNT]]

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/elsi_meter_sim.h"
#include "sim/sim_fault.h"

namespace {
volatile std::sig_atomic_t elsi_sim_stop = 0;
void ElsiSimOnSignal(int) { elsi_sim_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  using Fault = sim::ElsiMeter::Fault;
  const sim::FaultWords<Fault> faults = sim::AllFaultWords<Fault>();
  sim::ElsiMeter meter;
  for (int i = 1; i < argc; ++i) {
    std::string word;
    long count = -1;
    if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc && sim::SplitFaultSwitch(argv[i + 1], &word, &count) &&
        faults.Find(word)) {
      meter.fault = *faults.Find(word);
      meter.fault_count = static_cast<int>(count);
      ++i;
      continue;
    }
    std::fprintf(stderr, "usage: elsi_meter_sim [--fault %s[:COUNT]]\n", faults.Usage().c_str());
    return 2;
  }
  termios raw{};
  cfmakeraw(&raw);
  int master = -1, slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  std::printf("%s\nelsi %s\n", name, name);
  std::fflush(stdout);
  std::signal(SIGINT, ElsiSimOnSignal);
  std::signal(SIGTERM, ElsiSimOnSignal);
  while (!elsi_sim_stop) {
    sim::ElsiMeter::Talk(meter.Block(), [&](const std::vector<uint8_t>& bytes) {
      return !elsi_sim_stop && ::write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    });
    for (int i = 0; i < 20 && !elsi_sim_stop; ++i) ::usleep(100 * 1000);
  }
  ::close(slave);
  ::close(master);
  return 0;
}
