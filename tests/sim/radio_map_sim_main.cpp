// Standalone polling server's statistics page, to get the radio map's
// statistics by hand (its address 127.0.0.1, its port the one printed):
//
//   radio_map_sim [--port N] [--blocks N | --page FILE] [--late-ms N]
//                 [--fault WORD[:COUNT]]
//
//   --port N     the server port (default 81, the port of the map's second
//                port choice; ports under 1024 may need privileges; 0: a
//                free port, printed)
//   --blocks N   the sample site's radio blocks, 0 to 50 (default 3): one
//                TDV-E, the blocks and a retransmitter hearing the even
//                blocks (sim/radio_map_stats_sim.h)
//   --page FILE  serve this file as it is instead (the reader takes a page
//                whole only when it ends in "</dout>" and one byte more)
//   --fault      silent, late, short, garbled (sim/sim_fault.h); COUNT: the
//                first COUNT requests only
// Prints "radio map statistics page on 127.0.0.1:PORT", then a line for
// each request, and serves until Ctrl+C.

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/safe_file.h"
#include "sim/radio_map_stats_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  using F = sim::RadioMapStatsSim::Fault;
  const sim::FaultWords<F> faults{{{sim::FaultWord::kSilent, F::kSilent},
                                   {sim::FaultWord::kLate, F::kLate},
                                   {sim::FaultWord::kShort, F::kShort},
                                   {sim::FaultWord::kGarbled, F::kGarbled}},
                                  {}};
  long port = 81;
  long blocks = 3;
  long late_ms = 1000;
  long fault_count = -1;
  std::string page_file;
  F fault = F::kNone;
  bool bad = false;
  for (int i = 1; i < argc && !bad; ++i) {
    const bool has_value = i + 1 < argc;
    if (!std::strcmp(argv[i], "--port") && has_value) {
      bad = !sim::ParseNumber(argv[++i], 0, 65535, &port);
    } else if (!std::strcmp(argv[i], "--blocks") && has_value) {
      bad = !sim::ParseNumber(argv[++i], 0, 50, &blocks);
    } else if (!std::strcmp(argv[i], "--page") && has_value) {
      page_file = argv[++i];
      bad = page_file.empty();
    } else if (!std::strcmp(argv[i], "--late-ms") && has_value) {
      bad = !sim::ParseNumber(argv[++i], 0, 600000, &late_ms);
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
                 "usage: radio_map_sim [--port N] [--blocks N | --page FILE] [--late-ms N] [--fault %s[:COUNT]]\n",
                 faults.Usage().c_str());
    return 2;
  }
  std::string page;
  if (page_file.empty()) {
    sim::StatsPageOptions options;
    options.blocks = static_cast<int>(blocks);
    page = sim::BuildStatsPage(options);
  } else if (!sys::ReadWholeFile(page_file, sys::kArchiveFileLimit, page)) {
    std::fprintf(stderr, "radio_map_sim: cannot read %s\n", page_file.c_str());
    return 1;
  }
  sim::RadioMapStatsSim server(page);
  server.SetLateMs(static_cast<uint32_t>(late_ms));
  if (fault != F::kNone) server.SetFault(fault, fault_count);
  server.SetRequestHook([](const std::string& line, const std::string& outcome) {
    std::printf("\"%s\": %s\n", line.c_str(), outcome.c_str());
    std::fflush(stdout);
  });
  return sim::ServeTcpUntilStopped(server, "radio_map_sim", port, [&] {
    std::printf("radio map statistics page on 127.0.0.1:%u\n", static_cast<unsigned>(server.TcpPort()));
  });
}
