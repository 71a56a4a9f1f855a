// What a broken byte costs a block of the serial controller connection,
// with the controller simulator on a pseudo-terminal, next to the same
// block on a clean line:
//   BM_CleanBlock        a read of the device count (command, data, sum) on
//                        a clean line: the floor;
//   BM_LostByte          the same read whose data answer is lost on the way
//                        (the controller drops the block): one try given up,
//                        the next one goes through;
//   BM_LateAnswer        the data answer comes 1000 ms late (a controller
//                        busy with its own work): the late answer must not
//                        be taken for the next try's, every block still
//                        reads the right count;
//   BM_WrongChecksum     the sum answer is wrong once: the next try goes
//                        through;
//   BM_LateAnswerBlocks  row reads and writes (ten tries each, as the table
//                        transfers run them), each with one answer 650 to
//                        1500 ms late at any place of the block, on
//                        controllers whose block pause is anywhere from 200
//                        to 300 ms (a fixed random draw): the share of
//                        blocks that failed ("failed_pct") or moved wrong
//                        data ("wrong_pct"), and the mean time a late answer
//                        cost ("late_s").
// Every iteration checks the count read. The last lines give the ratio of
// the medians of each broken block to the clean one.
//
//   ./controller_recovery_bench [--benchmark_repetitions=9]

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "controller_sim_line.h"
#include "paired_main.h"
#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "platform/ticks.h"
#include "support/ask_flag.h"

namespace {

constexpr uint8_t kReadCount = 50;
constexpr uint8_t kDeviceCount = 7;

struct SimLine : ControllerSimLine<232> {
  SimLine() { controller.WithState([](sim::ControllerState& s) { return s.device_count = kDeviceCount; }); }
};

// One read of the device count per iteration, the fault set before each.
void ReadWithFault(benchmark::State& state, sim::Fault fault, uint32_t late_ms, int after) {
  testsupport::AskFlag off(0);
  SimLine line;
  TRS232Connection c(std::to_string(SimLine::kCom));
  if (!line.pty.ok() || !c.Open() || !c.Connect()) {
    state.SkipWithError(c.GetLastErrorText().c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // The previous block's line settles outside the measured time.
    uint8_t settle = 0;
    c.ReadBlock(kReadCount, &settle, 1, 10);
    if (fault != sim::Fault::kNone) line.controller.SetFault(fault, 1, late_ms, after);
    line.controller.ClearTranscript();
    state.ResumeTiming();
    uint8_t count = 0;
    if (!c.ReadBlock(kReadCount, &count, 1, 10)) {
      state.SkipWithError(c.GetLastErrorText().c_str());
      break;
    }
    if (count != kDeviceCount) {
      state.SkipWithError("a wrong count was taken");
      break;
    }
  }
}

// Blocks with one late answer each, on controllers of every block pause.
void BM_LateAnswerBlocks(benchmark::State& state) {
  constexpr int kBlocks = 80;
  testsupport::AskFlag off(0);
  SimLine line;
  TRS232Connection c(std::to_string(SimLine::kCom));
  if (!line.pty.ok() || !c.Open() || !c.Connect()) {
    state.SkipWithError(c.GetLastErrorText().c_str());
    return;
  }
  const sim::Row stored{3, 4, 3, 0, 0, 0, 1, 0};
  std::mt19937 draw(20261215);
  int failed = 0, wrong = 0, blocks = 0;
  double late_ms_total = 0;
  for (auto _ : state) {
    for (int k = 0; k < kBlocks; ++k) {
      const bool write = draw() % 2 == 1;
      const uint32_t pause_ms = 200 + draw() % 101;
      const uint32_t late_ms = 650 + draw() % 851;
      const int after = static_cast<int>(draw() % 10);  // the echo, one of 8 bytes, the sum
      uint8_t row[8] = {3, static_cast<uint8_t>(draw() % 50), 3, 0, static_cast<uint8_t>(k), 0, 1, 0};
      state.PauseTiming();
      line.controller.resync_gap_ms = pause_ms;
      line.controller.WithState([&](sim::ControllerState& s) {
        s.rows[3] = stored;
        s.selected = 3;
        return 0;
      });
      // The line settles: the controller listens, whatever came before.
      uint8_t settle = 0;
      c.ReadBlock(kReadCount, &settle, 1, 10);
      line.controller.SetFault(sim::Fault::kLateReply, 1, late_ms, after);
      state.ResumeTiming();
      const uint64_t start = sys::GetTickCount64();
      bool done = false, right = false;
      if (write) {
        done = c.WriteBlock(51, row, 8, 10);
        const sim::Row now = line.controller.WithState([](sim::ControllerState& s) { return s.rows[3]; });
        right = std::memcmp(now.data(), row, 8) == 0;
      } else {
        uint8_t got[8] = {};
        done = c.ReadBlock(52, got, 8, 10);
        right = std::memcmp(got, stored.data(), 8) == 0;
      }
      late_ms_total += static_cast<double>(sys::GetTickCount64() - start);
      failed += !done;
      wrong += done && !right;
      ++blocks;
      line.controller.SetFault(sim::Fault::kNone);
    }
  }
  state.counters["failed_pct"] = 100.0 * failed / blocks;
  state.counters["wrong_pct"] = 100.0 * wrong / blocks;
  state.counters["late_s"] = late_ms_total / blocks / 1000.0;
}

void BM_CleanBlock(benchmark::State& state) { ReadWithFault(state, sim::Fault::kNone, 0, 0); }
void BM_LostByte(benchmark::State& state) { ReadWithFault(state, sim::Fault::kDroppedByte, 0, 0); }
void BM_LateAnswer(benchmark::State& state) { ReadWithFault(state, sim::Fault::kLateReply, 1000, 1); }
void BM_WrongChecksum(benchmark::State& state) { ReadWithFault(state, sim::Fault::kBadSum, 0, 0); }

}  // namespace

ORMIX_BENCHMARK(BM_CleanBlock)->UseRealTime()->Iterations(20)->Unit(benchmark::kMillisecond);
ORMIX_BENCHMARK(BM_LostByte)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
ORMIX_BENCHMARK(BM_LateAnswer)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
ORMIX_BENCHMARK(BM_WrongChecksum)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
// Minutes of late answers: one run is the measure.
ORMIX_BENCHMARK(BM_LateAnswerBlocks)->UseRealTime()->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  return paired::RunPaired(argc, argv,
                           {{"BM_LostByte", "BM_CleanBlock"},
                            {"BM_LateAnswer", "BM_CleanBlock"},
                            {"BM_WrongChecksum", "BM_CleanBlock"}});
}
