// The MIPEX element's status poll against the simulated element on a
// pseudo-terminal at 9600 baud: "F" and its 72-byte record, checked and
// turned into the texts the window shows, timed as the program's own CPU
// time beside the wall time; the resident memory over 10,000 polls; and
// the same record fetched by radio through a GDU-31 sensor module's
// pass-through (segments out, acknowledgements and answer segments in),
// the program's own time per exchange with no line at all.
//
// links: ormix_gas

#include <benchmark/benchmark.h>

#include <termios.h>

#include <cstring>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "gas/gdu_radio_stream.h"
#include "gas/mipex.h"
#include "gas/mipex_link.h"
#include "link/raw_serial_connection.h"
#include "meter_bench_line.h"
#include "sim/controller_sim.h"
#include "sim/mipex_sim.h"

namespace {

constexpr int kMipexBenchCom = 243;

struct MipexBench {
  MipexBench() : line(kMipexBenchCom, B9600) { link.set_timeout_ms(static_cast<int>(sim::kLoadedMachineAnswerMs)); }
  bool Open() { return connection.AdapterOpen(kMipexBenchCom, 6, 0, 0, 0); }
  // One poll as the window makes it: the record and every text it shows.
  std::string Poll() {
    const auto record = link.Poll();
    if (!record) return link.error().empty() ? std::string("a spoiled record") : link.error();
    benchmark::DoNotOptimize(gas::MipexCaption(record->serial));
    benchmark::DoNotOptimize(gas::MipexStatusLine(record->status));
    benchmark::DoNotOptimize(gas::MipexPercentText(record->user_concentration));
    benchmark::DoNotOptimize(gas::MipexPercentText(record->factory_concentration));
    benchmark::DoNotOptimize(gas::MipexTemperatureText(record->temperature_code));
    return {};
  }
  void Forget() {
    line.With([](sim::MipexElement& element) { element.commands.clear(); });
  }
  MeterBenchLine<sim::MipexElement, std::string> line;
  TRawRS232Connection connection;
  gas::MipexLink link{&connection};
};

void BM_MipexPoll(benchmark::State& state) {
  MipexBench bench;
  if (!LineReady(state, bench.line)) return;
  TimeLinePolls(
      state, bench.line, [&] { return bench.Open() ? bench.Poll() : std::string("the port did not open"); },
      [&] {
        std::string error = bench.Poll();
        bench.Forget();
        return error;
      });
}
ORMIX_BENCHMARK(BM_MipexPoll)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_MipexMemoryOverTenThousandPolls(benchmark::State& state) {
  MipexBench bench;
  if (!LineReady(state, bench.line)) return;
  if (!bench.Open()) {
    state.SkipWithError("the port did not open");
    return;
  }
  ResidentOverPolls rss;
  if (PollsResident(state, 10000, [&] { return bench.Poll(); }, [&] { bench.Forget(); }, &rss))
    SetResidentGrowthCounters(state, rss);
}
ORMIX_BENCHMARK(BM_MipexMemoryOverTenThousandPolls)->Unit(benchmark::kMillisecond)->Iterations(1);

// An 'X' packet of the module: control code at 6, the data from 7.
std::vector<uint8_t> ModulePacket(BLOCK_ID id, uint8_t control, const uint8_t* data, size_t n) {
  std::vector<uint8_t> p(n + 8, 0);
  p[0] = static_cast<uint8_t>(p.size());
  p[1] = 'X';
  p[2] = id.Number & 0xFF, p[3] = id.Number >> 8, p[4] = id.Year;
  p[6] = control;
  if (n) std::memcpy(&p[7], data, n);
  return p;
}

// The "F" record by radio: the text out in one segment, its acknowledgement,
// three answer segments polled for, the exchange done.
void BM_GduPassThroughStatusRecord(benchmark::State& state) {
  const BLOCK_ID module{1077, 23};
  sim::MipexElement element;
  const std::vector<uint8_t> record = element.StatusRecord();
  std::vector<uint8_t> answer(record.begin(), record.end());
  gas::GD_STREAM stream;
  long sent = 0;
  stream.sender = [&sent](BLOCK_ID, uint8_t, std::span<const uint8_t>) { ++sent; };
  const auto ack = ModulePacket(module, 1, nullptr, 0);
  std::vector<std::vector<uint8_t>> segments;
  for (size_t at = 0, k = 0; at < answer.size(); at += gas::kGdStreamSegment, ++k)
    segments.push_back(ModulePacket(module, static_cast<uint8_t>(4 + (k & 1)), answer.data() + at,
                                    std::min(gas::kGdStreamSegment, answer.size() - at)));
  uint32_t now = 0;
  long done = 0;
  for (auto _ : state) {
    stream.StartText(module, "F\r", now);
    stream.HandlePacket(ack, now);
    for (const auto& segment : segments) stream.HandlePacket(segment, now);
    stream.Tick(now += 50);
    if (stream.state == gas::GD_STREAM::Done) ++done;
    benchmark::DoNotOptimize(gas::ReadMipexFields(
        std::span<const uint8_t>(stream.receive.data(), stream.receive_length)));
  }
  if (done != static_cast<long>(state.iterations())) state.SkipWithError("an exchange did not complete");
  state.counters["packets_per_exchange"] = static_cast<double>(sent) / static_cast<double>(state.iterations());
}
ORMIX_BENCHMARK(BM_GduPassThroughStatusRecord)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
