// The EZM-GSM logger's exchange against the simulated logger on a
// pseudo-terminal at 115200 baud: the pin-state poll (command S, 50 bytes
// back) with the wall time per exchange and the polling thread's own CPU
// time per exchange (frames, checksums, system calls of the exchange,
// journal off; target under 1 ms); the resident set before and after
// 10,000 polls (flat memory); and the largest ".uspd" file (sixteen
// channels with every text full) loaded into the record (target under
// 50 ms).

#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <vector>

#include "echo_line.h"
#include "link/raw_serial_connection.h"
#include "logger/kvf_config.h"
#include "logger/kvf_frames.h"
#include "logger/kvf_link.h"
#include "platform/serial_device.h"
#include "resident_set.h"
#include "sim/kvf_logger_sim.h"

namespace {

constexpr int kKvfBenchCom = 79;

class KvfBenchLine {
 public:
  KvfBenchLine() {
    if (!line_.ok()) return;
    std::map<int, std::string> map = sys::GetComPortMap();
    map[kKvfBenchCom] = line_.path();
    sys::SetComPortMap(map);
  }
  bool ok() const { return line_.ok(); }
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    logger_.heard.clear();
  }

 private:
  std::vector<uint8_t> Answer(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    return logger_.Take(std::vector<uint8_t>(bytes, bytes + count));
  }

  std::mutex mutex_;
  sim::KvfLogger logger_;
  EchoLine line_{B115200, [this](const uint8_t* bytes, size_t count) { return Answer(bytes, count); }};
};

bool KvfBenchPoll(logger::KvfLink& link, std::string& error) {
  std::vector<uint8_t> answer(logger::kKvfStateAnswerLength);
  return link.Exchange(logger::KvfBareRequest('S'), answer, error);
}

void BM_KvfStatePoll(benchmark::State& state) {
  KvfBenchLine line;
  TRawRS232Connection connection;
  if (!line.ok() || !connection.AdapterOpen(kKvfBenchCom, 11, 0, 0, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  logger::KvfLink link(&connection, nullptr);
  std::string error;
  double cpu = 0, wall = 0;
  size_t exchanges = 0;
  for (auto _ : state) {
    const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
    if (!KvfBenchPoll(link, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    cpu += ThreadCpuSeconds() - c0;
    wall += WallSeconds() - w0;
    ++exchanges;
    line.Forget();
  }
  state.counters["wall_ms_per_exchange"] = wall * 1e3 / static_cast<double>(exchanges);
  state.counters["own_cpu_ms_per_exchange"] = cpu * 1e3 / static_cast<double>(exchanges);
}
BENCHMARK(BM_KvfStatePoll)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_KvfMemoryOverTenThousandPolls(benchmark::State& state) {
  KvfBenchLine line;
  TRawRS232Connection connection;
  if (!line.ok() || !connection.AdapterOpen(kKvfBenchCom, 11, 0, 0, 0)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  logger::KvfLink link(&connection, nullptr);
  std::string error;
  long before = 0, after = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      if (i == 100) before = ResidentKb();
      if (!KvfBenchPoll(link, error)) {
        state.SkipWithError(error.c_str());
        return;
      }
      line.Forget();
    }
    after = ResidentKb();
  }
  state.counters["rss_kb_after_100"] = static_cast<double>(before);
  state.counters["rss_kb_after_10000"] = static_cast<double>(after);
}
BENCHMARK(BM_KvfMemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KvfLoadLargestSettingsFile(benchmark::State& state) {
  logger::KVF_CONFIG full{};
  full.SetPrefix(std::string(15, 'P'));
  full.SetSrvName(std::string(63, 's'));
  full.SetLogin(std::string(39, 'l'));
  full.SetPassword(std::string(19, 'p'));
  full.SetDevicePassword(std::string(31, 'd'));
  for (uint8_t& b : full.DeviceData) b = 0xAB;
  for (size_t n = 0; n < logger::kKvfChannelCount; ++n) {
    full.Channels[n].SetName("channel" + std::to_string(n % 10));
    full.Channels[n].SetComments(std::string(31, 'c'));
    full.Channels[n].SetUnit(std::string(7, 'u'));
    full.Channels[n].SetFormat(std::string(15, 'f'));
    full.Channels[n].Mul = 0.125;
  }
  const std::string bytes = full.SettingsFileBytes();
  for (auto _ : state) {
    logger::KVF_CONFIG loaded{};
    loaded.LoadSettingsBytes(bytes);
    benchmark::DoNotOptimize(loaded.Channels[15].Mul);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_KvfLoadLargestSettingsFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
