// Standalone ROMB4 lift program device over Modbus TCP for trying the
// Modbus tool's lift views by hand:
//   romb4_tcp_sim [--port N] [--entries N] [--fault silent|short|garbled[:COUNT]]
// (default port 1503, 3 entries).
#include <cstdio>
#include <cstring>

#include "sim/romb4_tcp_sim.h"
#include "sim/sim_program.h"

// Both numbers are parsed with the limits 0 to 65535, the range of uint16_t, so the casts further
// down keep their value.
int main(int argc, char** argv) {
  using F = sim::Romb4TcpSim::Fault;
  const sim::FaultWords<F> faults{
      {{sim::FaultWord::kSilent, F::kSilent}, {sim::FaultWord::kShort, F::kShort}, {sim::FaultWord::kGarbled, F::kGarbled}},
      {}};
  long port = 1503;
  long entries = 3;
  F fault = F::kNone;
  long fault_count = -1;
  // A switch that is understood skips its value with the extra increment and continues. Whatever
  // falls through, be it an unknown word, a missing value or a refused one, reaches the usage text
  // and exit code 2 before a device is made.
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--port") == 0 && has_value && sim::ParseNumber(argv[i + 1], 0, 65535, &port)) {
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--entries") == 0 && has_value && sim::ParseNumber(argv[i + 1], 0, 65535, &entries)) {
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--fault") == 0 && has_value) {
      std::string word;
      long count = -1;
      if (sim::SplitFaultSwitch(argv[i + 1], &word, &count) && faults.Find(word)) {
        fault = *faults.Find(word);
        fault_count = count;
        ++i;
        continue;
      }
    }
    std::fprintf(stderr, "usage: romb4_tcp_sim [--port N] [--entries N] [--fault %s]\n", faults.Usage().c_str());
    return 2;
  }
  sim::Romb4TcpSim device(static_cast<uint16_t>(port));
  if (!device.ok()) {
    std::fprintf(stderr, "cannot listen on port %ld\n", port);
    return 1;
  }
  device.SetEntries(static_cast<uint16_t>(entries), 1);
  device.SetFault(fault, fault_count);
  // Prints the port the device reports, not the argument. The flush matters because Wait blocks
  // and a piped stdout would hold the line back.
  std::printf("ROMB4 Modbus TCP device on 127.0.0.1:%u\n", device.port());
  std::fflush(stdout);
  device.Wait();
  return 0;
}
