// Standalone RUF47GW gateway command port, to try the gateway's port list by
// hand (site kind "Шлюз RUF47GW", connection text "127.0.0.1:PORT").
//
//   gateway_sim [--tcp PORT] [--any] [--ports "1 2 5"] [--fault F]
//
//   --tcp PORT   the command port (default 4000; 0: a free port, printed)
//   --any        listen on every interface instead of 127.0.0.1
//   --ports T    the text of the "GETDL" reply (default "1 2 5")
//   --fault F    silent (sim/sim_fault.h), or nogreeting, bytewise or
//                split (each reply in three TCP segments)
// Stops on Ctrl+C.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "sim/gateway_sim.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  long port = 4000;
  bool any = false;
  std::string ports = "1 2 5";
  using F = sim::GatewaySim::Fault;
  const sim::FaultWords<F> faults{{{sim::FaultWord::kSilent, F::kSilent}},
                                  {{"nogreeting", F::kNoGreeting}, {"bytewise", F::kByteByByte}, {"split", F::kThreeSegments}}};
  auto fault = F::kNone;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (!std::strcmp(argv[i], "--tcp") && has_value && sim::ParseNumber(argv[i + 1], 0, 65535, &port)) {
      ++i;
    } else if (!std::strcmp(argv[i], "--any")) {
      any = true;
    } else if (!std::strcmp(argv[i], "--ports") && has_value) {
      ports = argv[++i];
    } else if (!std::strcmp(argv[i], "--fault") && has_value) {
      const std::optional<F> found = faults.Find(argv[++i]);
      if (found) fault = *found;
      else port = -1;
    } else {
      port = -1;
    }
    if (port < 0) {
      std::fprintf(stderr, "usage: gateway_sim [--tcp PORT] [--any] [--ports TEXT] [--fault %s]\n",
                   faults.Usage().c_str());
      return 2;
    }
  }
  sim::StopOnSignals();
  sim::GatewaySim gateway(static_cast<uint16_t>(port), any);
  if (!gateway.ok()) {
    std::fprintf(stderr, "gateway_sim: cannot listen on port %ld\n", port);
    return 1;
  }
  gateway.SetFault(fault);
  gateway.SetPortList(ports);
  std::printf("gateway %u\n", gateway.Port());
  std::fflush(stdout);
  sim::WaitForStop();
  return 0;
}
