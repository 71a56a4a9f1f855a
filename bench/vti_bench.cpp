// The talk-unit worker against the simulated ВТИ on a pseudo-terminal at
// 115200 baud: the information exchange (2 bytes out, 18 back) with the
// wall time and the worker's own CPU time per exchange (the program's work
// beyond waiting for the controller: frame, checksum, purge, queue polls),
// and the resident memory over 10,000 panel-change polls (job 13) with their
// row reports taken into the unit list; an SD card sector read (6 bytes out,
// 519 back) and a verified sector write (0xFE, the 513-byte frame, the read
// back) with the worker's own CPU time per sector.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "echo_line.h"
#include "intercom/vti_thread.h"
#include "intercom/vti_unit_list.h"
#include "link/raw_serial_connection.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "sim/vti_sim.h"

namespace {

constexpr int kVtiBenchCom = 79;

// Ties the simulator to a COM port number: bytes the worker writes to the port reach Answer
// through line_, and the bytes Answer returns go back as the reply. If no pseudo-terminal could be
// made, the constructor leaves the port map alone, so callers check ok() before opening the port.
class VtiBenchLine {
 public:
  VtiBenchLine() {
    if (!line_.ok()) return;
    // The whole map is fetched, extended and put back, so the other ports keep their entries.
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kVtiBenchCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  sim::VtiSim vti;

 private:
  // Input is gathered in pending_ because a request may arrive in pieces. The simulator's record
  // of heard requests is emptied after each call, so that it does not count as memory growth over
  // a long run.
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    pending_.insert(pending_.end(), bytes, bytes + count);
    std::vector<uint8_t> out = vti.Take(pending_);
    std::lock_guard<std::mutex> lock(vti.mutex);
    vti.heard.clear();
    return out;
  }
  std::vector<uint8_t> pending_;
  // Declared last, so it is built after vti and pending_, which its callback uses through this,
  // and destroyed before them.
  EchoLine line_{B115200, [this](const uint8_t* bytes, size_t count) { return Answer(bytes, count); }};
};

// Takes the row reports into a unit list, as the window does.
class VtiBenchWindow final : public intercom::VtiWindow {
 public:
  // Runs the call at once on the caller's thread; the bench has no separate window thread to hand
  // it to.
  void Synchronize(const std::function<void()>& call) override { call(); }
  void PostLinkState(int) override {}
  void ShowPanelRow(uint8_t row, const uint8_t* state4, uint8_t extra) override {
    uint8_t row0 = 0;
    list.ShowPanelRow(row, state4, extra, row0, false, "00:00:00");
  }
  intercom::VtiUnitList list;
};

void BM_VtiInformationExchange(benchmark::State& state) {
  VtiBenchLine line;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  if (!connection.AdapterOpen(kVtiBenchCom, 11, 0, 0, 0)) {
    state.SkipWithError("the port does not open");
    return;
  }
  VtiBenchWindow window;
  // The benchmark calls the worker's methods directly on its own thread, which is why
  // ThreadCpuSeconds covers the worker's work. The connection and window are declared earlier and
  // so outlive the worker that points to them.
  intercom::ThreadVti worker(300, kVtiBenchCom);
  worker.connection = &connection;
  worker.window = &window;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    // The frame is rebuilt on every pass to keep its checksum within the measured cost.
    worker.request[0] = 0xE0;
    worker.SetChecksum(2);
    if (!worker.Command(2, 18, true)) {
      state.SkipWithError("no answer");
      return;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
  }
  // Totals are in seconds: 0.4 s of wall time over 200 exchanges gives 2 ms each.
  const auto n = static_cast<double>(state.iterations());
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / n;
  state.counters["own_cpu_ms_per_exchange"] = cpu * 1e3 / n;
}
ORMIX_BENCHMARK(BM_VtiInformationExchange)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_VtiMemoryOverTenThousandPolls(benchmark::State& state) {
  VtiBenchLine line;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  if (!connection.AdapterOpen(kVtiBenchCom, 11, 0, 0, 0)) {
    state.SkipWithError("the port does not open");
    return;
  }
  VtiBenchWindow window;
  intercom::ThreadVti worker(300, kVtiBenchCom);
  worker.connection = &connection;
  worker.window = &window;
  for (auto _ : state) {
    long before = 0;
    for (int i = 0; i < 10000; ++i) {
      // The first 1,000 polls are warm-up, so the growth covers the remaining 9,000.
      if (i == 1000) before = ResidentKb();
      {
        // The lock must end with this block: Answer takes the same mutex before it returns a
        // reply, so holding it through RunTasks would block the reply.
        std::lock_guard<std::mutex> lock(line.vti.mutex);
        sim::VtiChange change;
        // Poll 70 gives row 6, state 0x22 and event 6. As 4 and 16 both divide 64, a given row
        // gets the same state and event each time it comes round.
        change.row = static_cast<uint8_t>(i % 64);
        change.state[0] = static_cast<uint8_t>(0x20 | (i & 3));
        change.event = static_cast<uint8_t>(i % 16);
        line.vti.changes.push_back(change);
      }
      worker.tasks.AddTask(13);
      worker.RunTasks();
    }
    state.counters["resident_growth_kb"] = static_cast<double>(ResidentKb() - before);
  }
}
// One iteration already makes all 10,000 polls.
ORMIX_BENCHMARK(BM_VtiMemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_VtiSdSectorJobs(benchmark::State& state) {
  VtiBenchLine line;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  if (!connection.AdapterOpen(kVtiBenchCom, 11, 0, 0, 0)) {
    state.SkipWithError("the port does not open");
    return;
  }
  {
    // The card is filled under the mutex the answering code also uses. Sector n holds 512 bytes of
    // value n.
    std::lock_guard<std::mutex> lock(line.vti.mutex);
    for (uint32_t n = 0; n < 64; ++n) line.vti.storage.PutSector(n, std::vector<uint8_t>(512, static_cast<uint8_t>(n)));
  }
  VtiBenchWindow window;
  intercom::ThreadVti worker(1000, kVtiBenchCom);
  worker.connection = &connection;
  worker.window = &window;
  // Argument 0 times reads and argument 1 times writes.
  const bool write = state.range(0) != 0;
  double cpu = 0, wall = 0;
  uint32_t n = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    // Filled in both modes, so this small cost is also part of the read figures.
    std::fill(std::begin(worker.sector_write), std::end(worker.sector_write), static_cast<uint8_t>(n));
    // The remainder keeps the sector number within the 64 sectors stored above.
    const bool ok = write ? worker.WriteSector(n % 64) : worker.ReadSector(n % 64);
    if (!ok) {
      state.SkipWithError("no answer");
      return;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    ++n;
  }
  const auto count = static_cast<double>(state.iterations());
  state.counters["wall_ms_per_sector"] = wall * 1e3 / count;
  state.counters["own_cpu_ms_per_sector"] = cpu * 1e3 / count;
  // The test avoids dividing by zero; 0.02 s of CPU time in 0.4 s of wall time gives 5.
  state.counters["own_share_of_wall_pct"] = wall > 0 ? cpu * 100 / wall : 0;
}
ORMIX_BENCHMARK(BM_VtiSdSectorJobs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
