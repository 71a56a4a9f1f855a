// The house recorder editor's FTP work against the simulated recorder
// (sim::RecorderFtpSim) in this process on loopback: one round trip is what
// a channel edit costs the editor on the wire, the recorder's DEVICE.INI
// fetched (foundation::FtpGetFile), one block's channel lines rewritten
// (recorder::RewriteBlock) and the file put back (foundation::FtpPutFile).
// The working-copy saves between are left out: they wait on the disk
// (recorder_bench has the file work). The simulator answers the
// passive-mode request after 0.5 ms, as a recorder across a network does:
// libcurl finds a reply already there when it first looks only at its next
// poll, up to 200 ms later, which no real link shows.
//   BM_DeviceIniRoundTrip/0  the recorder's small DEVICE.INI (two blocks);
//   BM_DeviceIniRoundTrip/1  256 blocks of 64 channel lines (about 1.2 MB);
//       wall time per round trip, the CPU time of the calling thread per
//       round trip (the program's own: the FTP client runs on the caller's
//       thread, the simulator on its own) and the process's CPU time (the
//       simulator's share included), and the slowest round trip;
//   BM_RoundTripMemoryOverTenThousandPolls  the resident set after 100 and
//       after 10,000 round trips of the small file (flat memory).
//
//   ./recorder_transfer_bench --benchmark_repetitions=3
//
// links: ormix_recorder ormix_foundation_https

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "foundation/https/ftp_transfer.h"
#include "recorder/block_rewrite.h"
#include "recorder/recorder_connections.h"
#include "resident_set.h"
#include "sim/recorder_ftp_sim.h"

namespace {

constexpr size_t kMaxIniBytes = 16 * 1024 * 1024;  // as the editor takes it
constexpr uint32_t kPassiveReplyPauseUs = 500;

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A DEVICE.INI of 256 blocks (every line address) of 64 channel lines and
// two parameter lines each.
std::string LargeDeviceIni() {
  std::string bytes = ";header\r\n<INCLUDE defines.inc>\r\n";
  for (int b = 0; b < 256; ++b) {
    bytes += "#FNV:" + std::to_string(b) + " ; block " + std::to_string(b) + "\r\nSPEED=9600\r\nMODE=1\r\n";
    for (int c = 1; c <= 64; ++c)
      bytes += ">        3.1." + std::to_string(b + 1) + "." + std::to_string(c) +
               ":            dtKD,             kd0  ;channel\r\n";
  }
  return bytes;
}

// One recorder and its file, and the channel edit made on each round trip.
struct Recorder {
  sim::RecorderFtpSim sim;
  foundation::SFtpConnection connection;
  recorder::BlockRow row;
  std::vector<std::string> channels[2];  // the edit toggles between two
  std::string put;                       // the latest file put

  explicit Recorder(bool large) {
    // The small file's first block "#FNV:5", the large file's 128th
    // "#FNV:127".
    if (large) sim.SetFile(recorder::kRecorderIniPath, LargeDeviceIni());
    row.ordinal = large ? 128 : 1;
    row.hidden_address = large ? 127 : 5;
    row.address_text = std::to_string(row.hidden_address);
    row.name = "FNV";
    const int count = large ? 64 : 2;
    for (int edit = 0; edit < 2; ++edit)
      for (int c = 1; c <= count; ++c)
        channels[edit].push_back(">4.1.1." + std::to_string(c) + ":dtKD,kd" + std::to_string(edit) + "  ;x");
    sim.SetPassiveReplyPauseUs(kPassiveReplyPauseUs);
    connection.host = "127.0.0.1:" + std::to_string(sim.FtpPort());
    connection.user = sim::RecorderFtpSim::kDefaultUser;
    connection.password = sim::RecorderFtpSim::kDefaultPassword;
    connection.timeout_ms = 30000;
  }

  // Fetch, edit, put; the error text when a step failed.
  std::optional<std::string> RoundTrip(int edit) {
    std::string bytes;
    const foundation::SFtpResult got =
        foundation::FtpGetFile(connection, recorder::kRecorderIniPath, kMaxIniBytes, bytes);
    if (!got.ok) return "fetch: " + got.error;
    const recorder::BlockRewrite rewrite = recorder::RewriteBlock(bytes, row, &channels[edit & 1], std::nullopt);
    if (!rewrite.found) return std::string("the block to edit is not in the file");
    const foundation::SFtpResult stored = foundation::FtpPutFile(connection, recorder::kRecorderIniPath, rewrite.text);
    if (!stored.ok) return "put: " + stored.error;
    put = rewrite.text;
    return std::nullopt;
  }
};

void BM_DeviceIniRoundTrip(benchmark::State& state) {
  Recorder house(state.range(0) != 0);
  if (!house.sim.ok()) {
    state.SkipWithError("no simulated recorder");
    return;
  }
  double wall = 0, own_cpu = 0, process_cpu = 0, slowest = 0;
  int edit = 0;
  for (auto _ : state) {
    const double w0 = WallSeconds(), t0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID),
                 p0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const std::optional<std::string> error = house.RoundTrip(edit++);
    const double took = WallSeconds() - w0;
    wall += took;
    slowest = std::max(slowest, took);
    own_cpu += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
    process_cpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0;
    if (error) {
      state.SkipWithError(error->c_str());
      return;
    }
  }
  if (house.sim.File(recorder::kRecorderIniPath) != house.put) {
    state.SkipWithError("the recorder does not hold the file put");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["wall_ms_per_rt"] = wall * 1e3 / n;
  state.counters["own_cpu_ms_per_rt"] = own_cpu * 1e3 / n;
  state.counters["process_cpu_ms_per_rt"] = process_cpu * 1e3 / n;
  state.counters["slowest_rt_ms"] = slowest * 1e3;
  state.counters["file_bytes"] = static_cast<double>(house.put.size());
}
ORMIX_BENCHMARK(BM_DeviceIniRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoundTripMemoryOverTenThousandPolls(benchmark::State& state) {
  Recorder house(false);
  if (!house.sim.ok()) {
    state.SkipWithError("no simulated recorder");
    return;
  }
  long before = 0, after = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      if (i == 100) before = ResidentKb();
      if (const std::optional<std::string> error = house.RoundTrip(i)) {
        state.SkipWithError(error->c_str());
        return;
      }
    }
    after = ResidentKb();
  }
  state.counters["rss_kb_after_100_rt"] = static_cast<double>(before);
  state.counters["rss_kb_after_10000_rt"] = static_cast<double>(after);
  state.counters["transfers_recorded"] = static_cast<double>(house.sim.Transfers().size());
}
ORMIX_BENCHMARK(BM_RoundTripMemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
