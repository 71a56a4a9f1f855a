// The TNZ controller window's exchanges on a pseudo-terminal at 38400 baud
// against the controller simulator: the refresh as the worker runs it
// (identity and all 2048 temperatures, 33 requests) with the wall time per
// exchange and the program's own processor time per exchange measured on
// the bench's thread through the same Modbus master; the resident memory
// over 10,000 worker reads; and the line editor loading a full table of
// 128 sensors.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "benchmark_flags.h"
#include "echo_line.h"
#include "engineering/tnz_worker.h"
#include "engineering/ui/tnz_editor_form.h"
#include "link/raw_serial_connection.h"
#include "link/serial_modbus.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "services/current_connection.h"
#include "sim/tnz_sim.h"

namespace {

constexpr int kTnzBenchCom = 146;

// The simulated controller behind a pseudo-terminal, entered in the COM port map. Requests are
// answered through the line's callback while the benchmark calls Trim, so both take the mutex
// before touching the controller.
class TnzBenchLine {
 public:
  TnzBenchLine() {
    // 16 lines of 128 values make the 2048 temperatures that the refresh reads.
    for (int line = 0; line < 16; ++line) controller_.SetTemperatures(line, std::vector<int16_t>(128, 400));
    if (!line_.ok()) return;
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kTnzBenchCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  // Drops the simulator's log of requests, which would otherwise grow with each exchange and show
  // up as resident memory.
  void Trim() {
    std::lock_guard<std::mutex> lock(mutex_);
    controller_.ClearRequests();
  }

 private:
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    return controller_.Take(std::vector<uint8_t>(bytes, bytes + count));
  }
  std::mutex mutex_;
  sim::TnzController controller_;
  // Declared last because its callback uses the mutex and the controller: they are built before
  // the line and destroyed after it.
  EchoLine line_{B38400, [this](const uint8_t* bytes, size_t count) { return Answer(bytes, count); }};
};

void BM_TnzRefreshExchanges(benchmark::State& state) {
  TnzBenchLine line;
  TRawRS232Connection connection;
  if (!line.ok() || !connection.AdapterOpen(kTnzBenchCom, 8, 0, 0, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  COM_MODBUS master(1, 1000, &connection);
  std::vector<uint16_t> values(2048);
  double cpu = 0, wall = 0;
  size_t exchanges = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    // The six identity registers land at the start of values and are overwritten by the first
    // temperature read; the buffer is only scratch space.
    if (!master.read_holding_registers(8192, 6, values.data())) state.SkipWithError("identity read failed");
    // 2048 registers in blocks of 64 are 32 requests, the last at 1984; with the identity read
    // that makes the 33 counted below.
    for (uint16_t reg = 0; reg < 2048; reg += 64)
      if (!master.read_input_registers(reg, 64, values.data() + reg)) state.SkipWithError("temperature read failed");
    exchanges += 33;
    // Both clocks are read before Trim, which keeps the simulator's housekeeping out of the
    // per-exchange counters.
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    line.Trim();
  }
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / static_cast<double>(exchanges);
  state.counters["own_cpu_ms_per_exchange"] = cpu * 1e3 / static_cast<double>(exchanges);
}
ORMIX_BENCHMARK(BM_TnzRefreshExchanges)->Unit(benchmark::kMillisecond)->Iterations(20);

class TnzBenchCounter final : public engineering::TnzEvents {
 public:
  void OnInputRead(uint16_t, uint16_t, const std::vector<uint16_t>* data, uint8_t) override {
    // Only a read that delivered data counts. The memory benchmark waits on this number before it
    // queues the next read.
    if (data) ++reads;
  }
  // Atomic because the worker's events may raise it while the benchmark's thread polls it.
  std::atomic<int> reads{0};
};

void BM_TnzWorkerMemoryOverTenThousandReads(benchmark::State& state) {
  for (auto _ : state) {
    TnzBenchLine line;
    TRawRS232Connection connection;
    TZVDConnection* saved = CurrentConnection;
    CurrentConnection = &connection;
    TnzBenchCounter counter;
    long before = 0, after = 0;
    {
      // The last argument runs each call in place instead of posting it to a window's event loop,
      // since none is running here. The enclosing block destroys the worker before the global
      // connection is put back and before the counter and connection go.
      engineering::ThreadTnz worker(1000, kTnzBenchCom, &counter, [](std::function<void()> call) { call(); });
      worker.SetAddress(1);
      worker.Start();
      for (int i = 0; i < 10000; ++i) {
        if (i == 1000) before = ResidentKb();
        // The start register steps through the 32 blocks and wraps: i = 31 reads from 1984, i = 32
        // from 0 again.
        worker.tasks.AddReadInput(static_cast<uint16_t>((i % 32) * 64), 64);
        while (counter.reads.load() <= i) std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (i % 500 == 0) line.Trim();
      }
      after = ResidentKb();
    }
    CurrentConnection = saved;
    state.counters["rss_growth_kb"] = static_cast<double>(after - before);
  }
}
ORMIX_BENCHMARK(BM_TnzWorkerMemoryOverTenThousandReads)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TnzEditorFullTable(benchmark::State& state) {
  std::vector<uint16_t> words(512);
  for (int i = 0; i < 128; ++i) {
    uint8_t code[8] = {0x28, static_cast<uint8_t>(i), 0x10, 0x20, 0x30, 0x40, 0x50, 0};
    uint8_t crc = 0;
    // CRC-8 over the first seven bytes, lowest bit first, starting at 0 with the reflected
    // polynomial 0x8C, as 1-Wire codes carry it in their eighth byte.
    for (int k = 0; k < 7; ++k) {
      uint8_t byte = code[k];
      for (int b = 0; b < 8; ++b) {
        const bool mix = ((crc ^ byte) & 1) != 0;
        crc = static_cast<uint8_t>(crc >> 1);
        if (mix) crc ^= 0x8C;
        byte = static_cast<uint8_t>(byte >> 1);
      }
    }
    code[7] = crc;
    // Four words per sensor, low byte first: sensor 1 starts at words[4] with 0x0128, from the
    // bytes 28 01.
    for (int k = 0; k < 4; ++k) words[4 * i + k] = static_cast<uint16_t>(code[2 * k] | code[2 * k + 1] << 8);
  }
  engineering_ui::TFormDtEditor editor(nullptr, 0);
  for (auto _ : state) {
    editor.LoadTable(words);
    // The same editor is loaded each time, so the count of 128 also shows that a load replaces the
    // earlier tiles instead of adding to them.
    if (editor.Tiles().size() != 128) state.SkipWithError("table not loaded");
  }
}
ORMIX_BENCHMARK(BM_TnzEditorFullTable)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must be set before the QApplication is made, which picks its platform then; "offscreen" needs
  // no display. The application object has to exist before the editor benchmark creates its form,
  // hence a main of its own.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitializeBenchmarkFlags(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
