// Standalone Modbus TCP slave (libmodbus) for trying the Modbus tool by hand:
//   modbus_tcp_slave_sim [--port N] [--delay-us N] [--fault silent|short|garbled]
// (port 1502 by default; --delay-us delays every answer).
// --fault takes the words of every simulator (sim/sim_fault.h); this one
// plays "silent", "short" and "garbled".
#include <cstdio>
#include <cstring>
#include <optional>

#include "sim/modbus_tcp_slave_sim.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using F = sim::ModbusTcpSlaveSim::Fault;
  const sim::FaultWords<F> faults{
      {{sim::FaultWord::kSilent, F::kSilent}, {sim::FaultWord::kShort, F::kShort}, {sim::FaultWord::kGarbled, F::kGarbled}},
      {}};
  long port = 1502;
  F fault = F::kNone;
  long delay_us = 0;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--port") == 0 && has_value && sim::ParseNumber(argv[i + 1], 0, 65535, &port)) {
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--delay-us") == 0 && has_value &&
        sim::ParseNumber(argv[i + 1], 0, 10000000, &delay_us)) {
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--fault") == 0 && has_value && faults.Find(argv[i + 1])) {
      fault = *faults.Find(argv[++i]);
      continue;
    }
    std::fprintf(stderr, "usage: modbus_tcp_slave_sim [--port N] [--delay-us N] [--fault %s]\n", faults.Usage().c_str());
    return 2;
  }
  sim::ModbusTcpSlaveSim slave(static_cast<uint16_t>(port));
  if (!slave.ok()) {
    std::fprintf(stderr, "cannot listen on port %ld\n", port);
    return 1;
  }
  slave.SetFault(fault);
  slave.SetAnswerDelayUs(static_cast<uint32_t>(delay_us));
  std::printf("Modbus TCP slave on 127.0.0.1:%u\n", slave.port());
  std::fflush(stdout);
  slave.Wait();
  return 0;
}
