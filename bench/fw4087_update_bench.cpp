// The firmware update of the 4087-protocol modules (LRG-DIN, ZB-BUS,
// R-DMX) against the simulated module on a pseudo-terminal at 19200 baud:
// the program's own time per 64-byte block (32 register writes with their
// frames, answer checks and the engine's step; the calling thread's CPU
// time) against the block's line time at 19200 baud (32 writes of 8 bytes
// out and 8 back, 10 bits a byte: 266.7 ms); target under 5 %. Also the
// preparation of the largest image (E at 0x7FFF) and the resident set over
// the blocks sent.

#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "devkit/fw4087_update.h"
#include "echo_line.h"
#include "engineering/lrg_io_module.h"
#include "link/raw_serial_connection.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "sim/io_module_sim.h"

namespace {

constexpr int kFwBenchCom = 147;
constexpr double kBlockLineSeconds = 32.0 * 16.0 * 10.0 / 19200.0;

class FwBenchLine {
 public:
  FwBenchLine() : line_(B19200, [this](const uint8_t* b, size_t n) { return Answer(b, n); }) {
    module_.address = 5;
    module_.SetHolding(4096, 0x8000);
    if (!line_.ok()) return;
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kFwBenchCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }

 private:
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    return module_.Take(std::vector<uint8_t>(bytes, bytes + count));
  }
  std::mutex mutex_;
  sim::IoModuleLine module_;
  EchoLine line_;
};

devkit::Fw4087Image FwBenchImage(int32_t last) {
  devkit::Fw4087Image image;
  image.fill(0xFF);
  for (int32_t i = 0x208; i <= last; ++i) image[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
  return image;
}

void BM_Fw4087Block(benchmark::State& state) {
  FwBenchLine line;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  TRawRS232Connection connection;
  if (!connection.AdapterOpen(kFwBenchCom, engineering::kLrgBaudIndex, 0, 0, 0)) {
    state.SkipWithError("port");
    return;
  }
  engineering::LrgSession session;
  session.connection = &connection;
  session.port = kFwBenchCom;
  session.address = 5;
  session.timeout = 1000;
  session.port_open = true;
  const devkit::Fw4087Image image = FwBenchImage(0x7F80);
  int64_t clock = 0;
  devkit::Fw4087Update update(devkit::LrgDinFw4087Profile(), image, 0x7F81, session.UpdatePort(), {},
                              [&clock] { return clock += 20; });
  if (update.Step() != devkit::Fw4087Update::Outcome::kRunning) {
    state.SkipWithError("preparation");
    return;
  }
  const long rss_before = ResidentKb();
  double cpu = 0, wall = 0;
  size_t blocks = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (update.Step() != devkit::Fw4087Update::Outcome::kRunning) {
      state.SkipWithError("block");
      break;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    ++blocks;
  }
  if (!blocks) return;
  state.counters["own_cpu_ms_per_block"] = cpu * 1e3 / static_cast<double>(blocks);
  state.counters["wall_ms_per_block_on_pty"] = wall * 1e3 / static_cast<double>(blocks);
  state.counters["own_share_of_19200_line_pct"] = cpu / static_cast<double>(blocks) / kBlockLineSeconds * 100.0;
  state.counters["rss_growth_kib"] = static_cast<double>(ResidentKb() - rss_before);
}
ORMIX_BENCHMARK(BM_Fw4087Block)->Iterations(400)->Unit(benchmark::kMillisecond);

void BM_Fw4087PrepareLargestImage(benchmark::State& state) {
  const devkit::Fw4087Image source = FwBenchImage(0x7FF0);
  for (auto _ : state) {
    devkit::Fw4087Image image = source;
    const devkit::Fw4087Plan plan = devkit::PlanFw4087Image(image, devkit::Fw4087End(image, 0x8000));
    benchmark::DoNotOptimize(plan);
  }
}
ORMIX_BENCHMARK(BM_Fw4087PrepareLargestImage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
