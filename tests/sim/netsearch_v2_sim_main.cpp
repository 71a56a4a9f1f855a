// Standalone network search v2 device simulator: N sample devices answering
// on a UDP port (1030 by default), until Ctrl+C.
//   netsearch_v2_sim [--udp PORT] [--devices N] [--password TEXT] [--bind ADDRESS]
//                    [--fault short|garbled|direction]
// --fault takes the words of every simulator (sim/sim_fault.h): "short" cuts
// a record short, "garbled" gives a wrong length field; "direction" answers
// with the direction of a request.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "sim/netsearch_v2_sim.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  long port = 1030;
  long devices = 2;
  std::string password;
  std::string bind = "0.0.0.0";
  using F = sim::NetSearchV2Sim::Fault;
  const sim::FaultWords<F> faults{{{sim::FaultWord::kShort, F::kTruncated}, {sim::FaultWord::kGarbled, F::kBadLength}},
                                  {{"direction", F::kWrongDirection}}};
  F fault = F::kNone;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--udp") == 0 && has_value && sim::ParseNumber(argv[++i], 0, 65535, &port)) continue;
    if (std::strcmp(argv[i], "--devices") == 0 && has_value && sim::ParseNumber(argv[++i], 1, 1000, &devices))
      continue;
    if (std::strcmp(argv[i], "--password") == 0 && has_value) {
      password = argv[++i];
      continue;
    }
    if (std::strcmp(argv[i], "--bind") == 0 && has_value) {
      bind = argv[++i];
      continue;
    }
    if (std::strcmp(argv[i], "--fault") == 0 && has_value) {
      const std::optional<F> found = faults.Find(argv[++i]);
      if (found) {
        fault = *found;
        continue;
      }
    }
    std::fprintf(stderr,
                 "usage: netsearch_v2_sim [--udp PORT] [--devices N] [--password TEXT] [--bind ADDRESS]\n"
                 "                        [--fault %s]\n",
                 faults.Usage().c_str());
    return 2;
  }
  sim::NetSearchV2Sim simulator(bind, static_cast<uint16_t>(port));
  if (!simulator.ok()) {
    std::fprintf(stderr, "cannot bind UDP %s:%ld\n", bind.c_str(), port);
    return 1;
  }
  for (long i = 0; i < devices; ++i) {
    sim::NetSearchDevice d = sim::SampleNetSearchDevice(static_cast<int>(i));
    if (!password.empty()) {
      d.password_needed = true;
      d.password = password;
    }
    simulator.AddDevice(d);
  }
  simulator.SetFault(fault);
  std::printf("search v2 devices: %ld on UDP %s:%u\n", devices, bind.c_str(), simulator.Port());
  std::fflush(stdout);
  sim::StopOnSignals();
  sim::WaitForStop();
  return 0;
}
