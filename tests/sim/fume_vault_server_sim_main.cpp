// Standalone fume vault archive server, to try the archive upload window by
// hand (its address 127.0.0.1, its port the one printed):
//
//   fume_vault_server_sim [--port N] [--any] [--salt TEXT] [--key TEXT]
//                         [--late-ms N] [--fault WORD[:COUNT]]
//
//   --port N     the server port (default 1338; 0: a free port, printed)
//   --salt TEXT  the salt of the greeting (default "abc")
//   --key TEXT   the key shared with the program (default the simulator's)
//   --fault      silent, late, wrong-address, short, garbled (sim/sim_fault.h)
//                or the own words flood (an over-long greeting) and drop (no
//                status answer); COUNT: the first COUNT connections only
// Each finished connection prints one line: the login's verdict and the
// length of the data received.

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/fume_vault_server_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using F = sim::FumeVaultServerSim::Fault;
  const sim::FaultWords<F> faults{{{sim::FaultWord::kSilent, F::kSilent},
                                   {sim::FaultWord::kLate, F::kLate},
                                   {sim::FaultWord::kWrongAddress, F::kWrongAddress},
                                   {sim::FaultWord::kShort, F::kShort},
                                   {sim::FaultWord::kGarbled, F::kGarbled}},
                                  {{"flood", F::kFlood}, {"drop", F::kDrop}}};
  long port = 1338;
  long late_ms = 1000;
  long fault_count = -1;
  bool any = false;
  std::string salt = "abc";
  std::string key = sim::FumeVaultServerSim::kDefaultKey;
  F fault = F::kNone;
  bool bad = false;
  for (int i = 1; i < argc && !bad; ++i) {
    const bool has_value = i + 1 < argc;
    if (!std::strcmp(argv[i], "--port") && has_value) {
      bad = !sim::ParseNumber(argv[++i], 0, 65535, &port);
    } else if (!std::strcmp(argv[i], "--late-ms") && has_value) {
      bad = !sim::ParseNumber(argv[++i], 0, 600000, &late_ms);
    } else if (!std::strcmp(argv[i], "--any")) {
      any = true;
    } else if (!std::strcmp(argv[i], "--salt") && has_value) {
      salt = argv[++i];
      bad = salt.empty();
    } else if (!std::strcmp(argv[i], "--key") && has_value) {
      key = argv[++i];
    } else if (!std::strcmp(argv[i], "--fault") && has_value) {
      std::string word;
      bad = !sim::SplitFaultSwitch(argv[++i], &word, &fault_count) || !faults.Find(word);
      if (!bad) fault = *faults.Find(word);
    } else {
      bad = true;
    }
  }
  if (bad) {
    std::fprintf(stderr,
                 "usage: fume_vault_server_sim [--port N] [--any] [--salt TEXT] [--key TEXT] [--late-ms N] "
                 "[--fault %s[:COUNT]]\n",
                 faults.Usage().c_str());
    return 2;
  }
  sim::FumeVaultServerSim server(static_cast<uint16_t>(port), any);
  if (!server.ok()) {
    std::fprintf(stderr, "fume_vault_server_sim: cannot listen on port %ld\n", port);
    return 1;
  }
  server.SetSalt(salt);
  server.SetKey(key);
  server.SetLateMs(static_cast<uint32_t>(late_ms));
  if (fault != F::kNone) server.SetFault(fault, fault_count);
  server.SetUploadHook([](const sim::FumeVaultServerSim::Upload& u) {
    if (u.request.empty())
      std::printf("connection ended without a request\n");
    else
      std::printf("request: login %s, %zu bytes of data%s\n", u.auth_ok ? "right" : "wrong", u.data.size(),
                  u.closing.empty() ? ", no closing" : "");
    std::fflush(stdout);
  });
  std::printf("fume vault server on %s:%u\n", any ? "0.0.0.0" : "127.0.0.1", server.Port());
  std::fflush(stdout);
  sim::WaitForStopSignal();
  return 0;
}
