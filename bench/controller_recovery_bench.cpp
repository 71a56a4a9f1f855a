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
//                        through.
// Every iteration checks the count read. The last lines give the ratio of
// the medians of each broken block to the clean one.
//
//   ./controller_recovery_bench [--benchmark_repetitions=9]

#include <benchmark/benchmark.h>

#include <string>

#include "controller_sim_line.h"
#include "paired_main.h"
#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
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

void BM_CleanBlock(benchmark::State& state) { ReadWithFault(state, sim::Fault::kNone, 0, 0); }
void BM_LostByte(benchmark::State& state) { ReadWithFault(state, sim::Fault::kDroppedByte, 0, 0); }
void BM_LateAnswer(benchmark::State& state) { ReadWithFault(state, sim::Fault::kLateReply, 1000, 1); }
void BM_WrongChecksum(benchmark::State& state) { ReadWithFault(state, sim::Fault::kBadSum, 0, 0); }

}  // namespace

BENCHMARK(BM_CleanBlock)->UseRealTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LostByte)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LateAnswer)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WrongChecksum)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return paired::RunPaired(argc, argv,
                           {{"BM_LostByte", "BM_CleanBlock"},
                            {"BM_LateAnswer", "BM_CleanBlock"},
                            {"BM_WrongChecksum", "BM_CleanBlock"}});
}
