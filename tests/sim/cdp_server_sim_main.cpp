// Standalone central dispatch server, to try the talk-unit window's
// dispatch link by hand (setting "IP" of the remote-talk settings:
// 127.0.0.1).
//
//   cdp_server_sim [--tcp PORT] [--udp PORT] [--any] [--pass TEXT] [--fault F]
//
//   --tcp PORT   the line port (default 3600; 0: a free port, printed)
//   --udp PORT   the talk audio port (default 3601)
//   --pass TEXT  the login password (default "qzv")
//   --fault F    silent (no challenge), short (a 31-character challenge),
//                garbled (the login answer "200 ok"), or flood (3000 bytes
//                in place of the challenge)
// Lines typed on the standard input go to the connected client.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "sim/cdp_server_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  long tcp = 3600, udp = 3601;
  bool any = false;
  std::string pass = "qzv";
  using F = sim::CdpServerSim::Fault;
  const sim::FaultWords<F> faults{{{sim::FaultWord::kSilent, F::kSilent},
                                   {sim::FaultWord::kShort, F::kShortChallenge},
                                   {sim::FaultWord::kGarbled, F::kGarbledLogin}},
                                  {{"flood", F::kFlood}}};
  auto fault = F::kNone;
  bool bad = false;
  for (int i = 1; i < argc && !bad; ++i) {
    const bool has_value = i + 1 < argc;
    if (!std::strcmp(argv[i], "--tcp") && has_value) {
      bad = !sim::ParseNumber(argv[++i], 0, 65535, &tcp);
    } else if (!std::strcmp(argv[i], "--udp") && has_value) {
      bad = !sim::ParseNumber(argv[++i], 0, 65535, &udp);
    } else if (!std::strcmp(argv[i], "--any")) {
      any = true;
    } else if (!std::strcmp(argv[i], "--pass") && has_value) {
      pass = argv[++i];
    } else if (!std::strcmp(argv[i], "--fault") && has_value) {
      const std::optional<F> found = faults.Find(argv[++i]);
      if (found) fault = *found;
      else bad = true;
    } else {
      bad = true;
    }
  }
  if (bad) {
    std::fprintf(stderr, "usage: cdp_server_sim [--tcp PORT] [--udp PORT] [--any] [--pass TEXT] [--fault %s]\n",
                 faults.Usage().c_str());
    return 2;
  }
  sim::StopOnSignals();
  sim::CdpServerSim server(static_cast<uint16_t>(tcp), static_cast<uint16_t>(udp), any);
  if (!server.ok()) {
    std::fprintf(stderr, "cdp_server_sim: cannot listen on %ld/%ld\n", tcp, udp);
    return 1;
  }
  server.SetFault(fault);
  server.SetPassword(pass);
  std::printf("cdp %u %u\n", server.TcpPort(), server.UdpPort());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) server.Send(line + "\r\n");
  sim::WaitForStop();
  return 0;
}
