// The M-Bus read against a simulated slave on a pseudo-terminal: a link
// reset and a REQ_UD2 with its answer decoded into grid rows, with the wall
// time per exchange and the reading thread's own CPU time per exchange (the
// program's work beyond waiting for the slave: frames, checks, decoding,
// journal off, system calls of the exchange; target under 1 ms); the
// resident set before and after 10,000 reads (flat memory); and the
// decoding of the longest answer the frame allows.
//
// links: ormix_heat

#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <vector>

#include "benchmark_flags.h"
#include "echo_line.h"
#include "heat/mbus_exchange.h"
#include "heat/mbus_records.h"
#include "link/raw_serial_connection.h"
#include "meter_bench_line.h"
#include "platform/serial_device.h"
#include "sim/mbus_slave_sim.h"

namespace {

constexpr int kMbusBenchCom = 78;

class MbusBenchLine {
 public:
  MbusBenchLine() {
    if (!line_.ok()) return;
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kMbusBenchCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    bus_.heard.clear();
  }

 private:
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    return bus_.Take(std::vector<uint8_t>(bytes, bytes + count));
  }

  std::mutex mutex_;
  sim::MbusBus bus_;
  EchoLine line_{B9600, [this](const uint8_t* bytes, size_t count) { return Answer(bytes, count); }};
};

bool MbusBenchRead(heat::MbusLink& link) {
  heat::MBUS_FRAME reset = heat::MbusLinkReset(5);
  if (!link.Exchange(reset)) return false;
  heat::MBUS_FRAME request = heat::MbusReqUd2(5, true);
  if (!link.Exchange(request)) return false;
  benchmark::DoNotOptimize(heat::MbusTelegramRows(link.Answer));
  return true;
}

void BM_MbusRead(benchmark::State& state) {
  MbusBenchLine line;
  TRawRS232Connection connection;
  if (!line.ok() || !connection.AdapterOpen(kMbusBenchCom, 6, 0, 2, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::string error;
  heat::MbusLink link(&connection, nullptr, [&error](const std::string& text) { error = text; });
  link.TimeOut = 500;
  link.EchoDetermined = true;
  double cpu = 0, wall = 0;
  size_t exchanges = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (!MbusBenchRead(link)) {
      state.SkipWithError(error.c_str());
      return;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    exchanges += 2;
    line.Forget();
  }
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / static_cast<double>(exchanges);
  state.counters["own_cpu_ms_per_exchange"] = cpu * 1e3 / static_cast<double>(exchanges);
}
ORMIX_BENCHMARK(BM_MbusRead)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_MbusMemoryOverTenThousandReads(benchmark::State& state) {
  MbusBenchLine line;
  TRawRS232Connection connection;
  if (!line.ok() || !connection.AdapterOpen(kMbusBenchCom, 6, 0, 2, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::string error;
  heat::MbusLink link(&connection, nullptr, [&error](const std::string& text) { error = text; });
  link.TimeOut = 500;
  link.EchoDetermined = true;
  MemoryOverTenThousandPolls(
      state, [&] { return MbusBenchRead(link) ? std::string() : error; }, [&] { line.Forget(); });
}
ORMIX_BENCHMARK(BM_MbusMemoryOverTenThousandReads)->Unit(benchmark::kMillisecond)->Iterations(1);

// The longest answer: 240 bytes of 4-byte BCD volume records after the
// header.
void BM_MbusDecodeLongestAnswer(benchmark::State& state) {
  std::vector<uint8_t> data = {0x78, 0x56, 0x34, 0x12, 0x43, 0x04, 0x01, 0x07, 0x2A, 0x00, 0x00, 0x00};
  while (data.size() + 6 <= heat::kMbusMaxData) data.insert(data.end(), {0x0C, 0x13, 0x78, 0x56, 0x34, 0x12});
  const heat::MBUS_FRAME answer = heat::MbusLongRequest(0x08, 5, heat::kMbusVariableData, data);
  for (auto _ : state) {
    benchmark::DoNotOptimize(heat::MbusTelegramRows(answer));
    benchmark::DoNotOptimize(heat::MbusLogAnalysis(answer, 0x7B));
  }
}
ORMIX_BENCHMARK(BM_MbusDecodeLongestAnswer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
