// The frequency scanner's own work per step, without the window and the
// radio: one whole step of 20 acknowledgements with 3 levels dropped at each
// end (the block's frequency write and its '+', the TDV-E's divider, the
// requests, the rows and the trimmed means, the protocol's three lines) on
// a band of 152 steps, scan after scan. Reports the resident-set growth
// over the run (rss_growth_kb): the scanner must not grow with its steps.
//
// links: ormix_radionet_scanner

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "radionet/scanner/scan_machine.h"
#include "resident_set.h"

namespace {

struct ScanBenchBlock {
  std::deque<char> due;
  int answer = 0;
  size_t log_bytes = 0;
};

radionet_scanner::ScanSetup ScanBenchSetup() {
  radionet_scanner::ScanSetup s;
  s.start = 97;
  s.end = 3902;
  s.step = 25;
  s.block = BLOCK_ID{123, 9};
  s.packets = 20;
  s.discard = 3;
  return s;
}

void BM_FrequencyScanStep(benchmark::State& state) {
  ScanBenchBlock block;
  radionet_scanner::ScanHooks hooks;
  hooks.RequestAnswer = [&block](const BLOCK_ID&) { block.due.push_back('A'); };
  hooks.QueueBlockFrequency = [&block](const BLOCK_ID&, uint16_t, uint8_t, bool) { block.due.push_back('F'); };
  hooks.SetTdveDivider = [](uint16_t) { return true; };
  hooks.AppendLog = [&block](const std::string& text) { block.log_bytes += text.size(); };
  radionet_scanner::FrequencyScan scan(hooks);
  std::vector<uint8_t> ack{10, '+', 123, 0, 9, 0, 0, 0, 0, 0};
  const auto step = [&] {
    const int index = scan.StepIndex();
    while (scan.Running() && scan.StepIndex() == index) {
      scan.Tick();
      while (!block.due.empty() && scan.Running()) {
        const char kind = block.due.front();
        block.due.pop_front();
        if (kind == 'F') block.answer = 0;
        ack[7] = static_cast<uint8_t>(40 + block.answer * 7 % 90);
        scan.OnPacket(ack, static_cast<uint8_t>(60 + block.answer++ * 5 % 70), false, BLOCK_ID{});
      }
    }
  };
  const auto restart = [&] {
    block.due.clear();
    scan.Begin(ScanBenchSetup());
    scan.StartNow();
  };
  restart();
  for (int i = 0; i < 152; ++i) step();  // one whole scan first
  restart();
  const long before = ResidentKb();
  for (auto _ : state) {
    if (!scan.Running()) restart();
    step();
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
  benchmark::DoNotOptimize(block.log_bytes);
}
ORMIX_BENCHMARK(BM_FrequencyScanStep)->Iterations(3000);

}  // namespace

BENCHMARK_MAIN();
