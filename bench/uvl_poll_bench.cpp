// The panel (УВЛ) window's page transfers against the simulated panel on a
// pseudo-terminal, for a panel on a COM port at its first mode (19200 baud,
// the direct variant): the window has no timer poll, it reads and writes
// whole pages row by row, so the row exchange is what is measured. Each
// transfer runs as the window runs it (RunUvlTransfer with the instrument's
// own transceiver maker: the port opened for the transfer, the pass-through
// transceiver, the rows taken into the page's store), on the bench's thread
// instead of the window's worker; the panel answers from its own thread, so
// its work is not counted.
//
//   BM_UvlReadFirePage        full reads of the fire table (256 rows; 3 bytes
//                             out, 9 back per row);
//   BM_UvlWriteGuardPage      full writes of the guard table (256 rows; 12
//                             bytes out, 1 back per row), checked in the panel;
//   BM_UvlBareRowExchange     the fire row's request and answer made bare on
//                             the raw port (write, poll, read): the least a
//                             program can do per row;
//   BM_UvlMemoryOverTenThousandRowReads
//                             40 reads of 250 fire rows; the growth of the
//                             resident set from the 1,000th row on
//                             (resident_growth_kb), the simulator's record of
//                             requests emptied between the transfers.
//
// Per row:
//   wall_us_per_row      wall time (the pass-through transceiver looks at the
//                        input queue every 10 ms, so this is its pace more
//                        than the line's);
//   own_cpu_us_per_row   CPU time of the thread that runs the transfer.
//
//   ./uvl_poll_bench

#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "echo_line.h"
#include "instruments/device.h"
#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "panels/uvl_pages.h"
#include "panels/uvl_transfer.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "round_trips.h"
#include "sim/uvl_panel_sim.h"

namespace {

constexpr int kUvlBenchCom = 81;
// The registry's type of the panel.
constexpr uint32_t kUvlType = 12;
constexpr int kPageRows = 256;
constexpr int kMemoryTransfers = 40;
constexpr int kMemoryRowsPerTransfer = 250;
constexpr int kWarmRows = 1000;

// The panel behind the master side of a pty, its slave mapped as the COM
// port; the panel's tables filled.
class PanelOnPort {
 public:
  PanelOnPort() {
    Fill(*panel_);
    if (!line_.ok()) return;
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kUvlBenchCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  const std::string& path() const { return line_.path(); }
  // A panel with the same tables and no record of requests; only between
  // transfers.
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    auto fresh = std::make_unique<sim::UvlPanelSim>(false);
    fresh->fire = panel_->fire;
    fresh->guard = panel_->guard;
    fresh->messages = panel_->messages;
    fresh->journal = panel_->journal;
    panel_ = std::move(fresh);
  }
  bool GuardRowIs(int row, const uint8_t* bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::memcmp(panel_->guard[static_cast<size_t>(row)].data(), bytes, 7) == 0;
  }

 private:
  static void Fill(sim::UvlPanelSim& panel) {
    for (int i = 0; i < kPageRows; ++i) {
      const auto r = static_cast<uint8_t>(i);
      panel.fire[static_cast<size_t>(i)] = {1, r, 0x0F, 2, r, 9, 0x7C, 0};
      panel.guard[static_cast<size_t>(i)] = {2, static_cast<uint8_t>(255 - i), 0, 3, 1, 0, 4, 0};
    }
  }
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.insert(pending_.end(), bytes, bytes + count);
    std::vector<uint8_t> out;
    while (!pending_.empty()) {
      const size_t need = sim::UvlPanelSim::DirectRequestLength(pending_[0]);
      if (pending_.size() < need) break;
      const std::vector<uint8_t> request(pending_.begin(), pending_.begin() + static_cast<long>(need));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(need));
      const std::vector<uint8_t> answer = panel_->Answer(request);
      out.insert(out.end(), answer.begin(), answer.end());
    }
    return out;
  }
  std::mutex mutex_;
  std::unique_ptr<sim::UvlPanelSim> panel_ = std::make_unique<sim::UvlPanelSim>(false);
  std::vector<uint8_t> pending_;
  // Last: its thread ends before the panel goes.
  EchoLine line_{B19200, [this](const uint8_t* bytes, size_t count) { return Answer(bytes, count); }};
};

// Takes the rows into the page's store, as the window does, and keeps the
// last status text and the number of rows done.
struct StoreSink : panels::UvlTransferSink {
  explicit StoreSink(panels::UvlPage page) : store(page) {}
  void Status(const std::string& text) override { last = text; }
  void Progress(int) override { ++done; }
  void RowRead(int row, const std::vector<uint8_t>& bytes) override {
    store.SetRow(row, bytes);
    ++rows;
  }
  panels::UvlPageStore store;
  std::string last;
  int64_t rows = 0;
  int64_t done = 0;
};

// The panel instrument on the bench's COM port and its transceiver maker,
// as the window gets it.
struct Site {
  PanelOnPort port;
  std::unique_ptr<rs_device> uvl{CreateDevice(kUvlType)};
  panels::TransceiverMaker make;
  const std::atomic<bool> stop{false};
  Site() {
    uvl->set_conn("com" + std::to_string(kUvlBenchCom));
    rs_device* instrument = uvl.get();
    make = [instrument](std::string* text) {
      return std::unique_ptr<device_transceiver>(instrument->create_transceiver(text));
    };
  }
  // One transfer; true when every row was done and the transfer ended
  // with its success text.
  bool Run(const panels::UvlTransferJob& job, StoreSink& sink) {
    const int64_t before = sink.done;
    panels::RunUvlTransfer(job, make, sink, stop);
    const int rows = job.rows.empty() ? panels::RowCount(job.page) : static_cast<int>(job.rows.size());
    return sink.done - before == rows && sink.last.rfind("Успешно", 0) == 0;
  }
};

panels::UvlTransferJob FireRead() {
  panels::UvlTransferJob job;
  job.page = panels::UvlPage::kFire;
  job.variant = panels::UvlVariant::kDirect;
  job.genitive = "списка пожарных датчиков";
  return job;
}

void SetPerRow(benchmark::State& state, double rows, double wall, double cpu) {
  if (rows <= 0) return;
  state.counters["wall_us_per_row"] = wall / rows * 1e6;
  state.counters["own_cpu_us_per_row"] = cpu / rows * 1e6;
}

void BM_UvlReadFirePage(benchmark::State& state) {
  Site site;
  if (!site.port.ok()) return state.SkipWithError("no pseudo-terminal");
  StoreSink sink(panels::UvlPage::kFire);
  const panels::UvlTransferJob job = FireRead();
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    const double w0 = WallSeconds(), c0 = ThreadCpuSeconds();
    const bool ok = site.Run(job, sink);
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    if (!ok) return state.SkipWithError(sink.last.c_str());
    site.port.Forget();
  }
  SetPerRow(state, static_cast<double>(sink.rows), wall, cpu);
  state.counters["rows_per_page"] = static_cast<double>(sink.rows) / static_cast<double>(state.iterations());
}

void BM_UvlWriteGuardPage(benchmark::State& state) {
  Site site;
  if (!site.port.ok()) return state.SkipWithError("no pseudo-terminal");
  StoreSink sink(panels::UvlPage::kGuard);
  panels::UvlTransferJob job;
  job.write = true;
  job.page = panels::UvlPage::kGuard;
  job.variant = panels::UvlVariant::kDirect;
  job.store.resize(static_cast<size_t>(kPageRows) * 7);
  for (size_t i = 0; i < job.store.size(); ++i) job.store[i] = static_cast<uint8_t>(i * 7 + 1);
  double wall = 0, cpu = 0, rows = 0;
  for (auto _ : state) {
    const double w0 = WallSeconds(), c0 = ThreadCpuSeconds();
    const bool ok = site.Run(job, sink);
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    if (!ok) return state.SkipWithError(sink.last.c_str());
    rows += kPageRows;
    site.port.Forget();
  }
  for (int row : {0, 128, 255})
    if (!site.port.GuardRowIs(row, job.store.data() + row * 7)) return state.SkipWithError("a row did not arrive");
  SetPerRow(state, rows, wall, cpu);
}

void BM_UvlBareRowExchange(benchmark::State& state) {
  PanelOnPort port;
  if (!port.ok()) return state.SkipWithError("no pseudo-terminal");
  const int fd = OpenRawSlave(port.path());
  if (fd < 0) return state.SkipWithError("cannot open the slave");
  const panels::UvlFrame frame = panels::ReadFrame(panels::UvlVariant::kDirect, panels::UvlPage::kFire, 3);
  std::vector<uint8_t> answer(static_cast<size_t>(frame.answer_length));
  double wall = 0, cpu = 0, rows = 0;
  for (auto _ : state) {
    const double w0 = WallSeconds(), c0 = ThreadCpuSeconds();
    if (::write(fd, frame.request.data(), frame.request.size()) != static_cast<ssize_t>(frame.request.size()))
      return state.SkipWithError("the request was not sent");
    size_t got = 0;
    while (got < answer.size()) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) {
        ::close(fd);
        return state.SkipWithError("no answer");
      }
      const ssize_t n = ::read(fd, answer.data() + got, answer.size() - got);
      if (n > 0) got += static_cast<size_t>(n);
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    ++rows;
    if (static_cast<int>(rows) % 256 == 0) port.Forget();
  }
  ::close(fd);
  SetPerRow(state, rows, wall, cpu);
}

void BM_UvlMemoryOverTenThousandRowReads(benchmark::State& state) {
  Site site;
  if (!site.port.ok()) return state.SkipWithError("no pseudo-terminal");
  StoreSink sink(panels::UvlPage::kFire);
  panels::UvlTransferJob job = FireRead();
  for (int i = 0; i < kMemoryRowsPerTransfer; ++i) job.rows.push_back(i);
  for (auto _ : state) {
    long before = 0;
    for (int t = 0; t < kMemoryTransfers; ++t) {
      if (t * kMemoryRowsPerTransfer == kWarmRows) before = ResidentKb();
      if (!site.Run(job, sink)) return state.SkipWithError(sink.last.c_str());
      site.port.Forget();
    }
    state.counters["resident_growth_kb"] = static_cast<double>(ResidentKb() - before);
    state.counters["rows"] = static_cast<double>(sink.rows);
  }
}

}  // namespace

ORMIX_BENCHMARK(BM_UvlReadFirePage)->Unit(benchmark::kMillisecond)->Iterations(4);
ORMIX_BENCHMARK(BM_UvlWriteGuardPage)->Unit(benchmark::kMillisecond)->Iterations(4);
ORMIX_BENCHMARK(BM_UvlBareRowExchange)->Unit(benchmark::kMicrosecond)->Iterations(1024);
ORMIX_BENCHMARK(BM_UvlMemoryOverTenThousandRowReads)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
