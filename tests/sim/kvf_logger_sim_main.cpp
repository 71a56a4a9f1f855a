// Standalone EZM-GSM data logger (with its scripted modem and server) on a
// pseudo-terminal, to open the logger window on by hand: prints the
// terminal's path (map it as a COM port in [PORTS] of "ormix.ini") and
// answers until Ctrl+C.
//
//   kvf_logger_sim [--major N] [--fault WORD[:COUNT]]

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/kvf_logger_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using Fault = sim::KvfLogger::Fault;
  const sim::FaultWords<Fault> faults = sim::AllFaultWords<Fault>();
  sim::KvfLogger logger;
  const auto usage = [&faults] {
    std::fprintf(stderr, "usage: kvf_logger_sim [--major N] [--fault %s[:COUNT]]\n", faults.Usage().c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    long value = 0;
    if (std::strcmp(argv[i], "--major") == 0 && i + 1 < argc && sim::ParseNumber(argv[i + 1], 0, 255, &value)) {
      logger.ver_major = static_cast<uint8_t>(value);
      ++i;
    } else if (std::strcmp(argv[i], "--fault") == 0 && i + 1 < argc) {
      std::string word;
      long count = 0;
      if (!sim::SplitFaultSwitch(argv[i + 1], &word, &count) || !faults.Find(word)) return usage();
      logger.fault = *faults.Find(word);
      logger.fault_count = static_cast<int>(count);
      ++i;
    } else {
      return usage();
    }
  }
  return sim::ServeOnPty(
      [&](const char* name) { std::printf("kvf %s firmware %u.%u\n", name, logger.ver_major, logger.ver_minor); },
      [&](int, const uint8_t* buf, size_t n) { return logger.Take(std::vector<uint8_t>(buf, buf + n)); });
}
