// Standalone monitoring server for trying the channel tree by hand:
//   monitoring_server_sim [--port N] [--client-id N] [--demo] [--late-ms N]
//                         [--fault WORD[:COUNT]]              (default port 3000)
// --demo fills the server's tree with a small house (one level-1 group, two
// floors, a few channels). --fault takes the words of every simulator
// (sim/sim_fault.h) but wrong-checksum: the records carry no checksum.
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/monitoring_server_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_program.h"

namespace {

using Record = sim::MonitoringServerSim::Record;

// Builds a zero-filled record with the id first, then the numbers from byte 1, low byte first. The
// size must equal what the server's RecordSize gives for the id, because list replies join records
// with nothing between them. The name is copied without its terminator and must fit between
// name_at and the end; nothing here checks that.
Record Named(uint8_t id, std::initializer_list<uint16_t> numbers, size_t size, size_t name_at, const char* name) {
  Record r(size, 0);
  r[0] = id;
  size_t at = 1;
  for (uint16_t n : numbers) {
    r[at] = static_cast<uint8_t>(n & 0xFF);
    r[at + 1] = static_cast<uint8_t>(n >> 8);
    at += 2;
  }
  std::memcpy(r.data() + name_at, name, std::strlen(name));
  return r;
}

void FillDemo(sim::MonitoringServerSim& server) {
  // At these three levels the name follows the numbers directly, so it starts at byte 3, 5 or 7.
  // The numbers tie the tree together: floor 1, 2 belongs to house 1.
  server.AddTreeRecord(Named(7, {1}, 53, 3, "House 1"));
  server.AddTreeRecord(Named(8, {1, 1}, 55, 5, "Floor 1"));
  server.AddTreeRecord(Named(8, {1, 2}, 55, 5, "Floor 2"));
  server.AddTreeRecord(Named(9, {1, 1, 1}, 57, 7, "Entrance"));
  for (uint16_t n = 1; n <= 3; ++n) {
    // The temporary string lives until the end of this statement, long enough for Named to copy
    // the name out of it.
    Record channel = Named(34, {1, 1, 1, n}, 106, 18, ("Door " + std::to_string(n)).c_str());
    channel[9] = 11;  // contact
    server.AddTreeRecord(channel);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using F = sim::MonitoringServerSim::Fault;
  const sim::FaultWords<F> faults{{{sim::FaultWord::kSilent, F::kSilent},
                                   {sim::FaultWord::kLate, F::kLate},
                                   {sim::FaultWord::kWrongAddress, F::kWrongAddress},
                                   {sim::FaultWord::kShort, F::kShort},
                                   {sim::FaultWord::kGarbled, F::kGarbled}},
                                  {}};
  long port = 3000;
  long client_id = 1;
  long late_ms = 1000;
  long fault_count = -1;
  bool demo = false;
  F fault = F::kNone;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    // The value is skipped only once it has parsed. A missing or out-of-range value matches no
    // branch and falls through to the usage text and exit code 2.
    if (std::strcmp(argv[i], "--port") == 0 && has_value && sim::ParseNumber(argv[i + 1], 0, 65535, &port)) {
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--client-id") == 0 && has_value &&
        sim::ParseNumber(argv[i + 1], -1000000, 1000000, &client_id)) {
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--late-ms") == 0 && has_value && sim::ParseNumber(argv[i + 1], 0, 600000, &late_ms)) {
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--demo") == 0) {
      demo = true;
      continue;
    }
    if (std::strcmp(argv[i], "--fault") == 0 && has_value) {
      std::string word;
      // Starts at -1, which SetFault takes as every answer from now on.
      long count = -1;
      if (sim::SplitFaultSwitch(argv[i + 1], &word, &count) && faults.Find(word)) {
        fault = *faults.Find(word);
        fault_count = count;
        ++i;
        continue;
      }
    }
    std::fprintf(stderr,
                 "usage: monitoring_server_sim [--port N] [--client-id N] [--demo] [--late-ms N] "
                 "[--fault %s[:COUNT]]\n",
                 faults.Usage().c_str());
    return 2;
  }
  sim::MonitoringServerSim server(static_cast<uint16_t>(port));
  if (!server.ok()) {
    std::fprintf(stderr, "cannot listen on port %ld\n", port);
    return 1;
  }
  // The constructor has already started the serving thread, so these settings go through setters
  // that lock the shared state.
  server.SetClientId(static_cast<int32_t>(client_id));
  server.SetLateMs(static_cast<uint32_t>(late_ms));
  if (fault != F::kNone) server.SetFault(fault, fault_count);
  if (demo) FillDemo(server);
  std::printf("monitoring server on 127.0.0.1:%u\n", server.port());
  // Wait never returns, so without the flush the line could stay in the buffer when stdout is a
  // pipe or a file.
  std::fflush(stdout);
  server.Wait();
  return 0;
}
