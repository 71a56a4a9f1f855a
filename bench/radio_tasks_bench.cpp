// The workbench's radio task queue, without its window: a battery device's
// EPROM read from queueing to done, the time-out poll over a full queue,
// and the tiles' layout. The queue sends through a hook that takes the
// packet (the receivers' sockets are not measured here).
//
//   BM_RadioTaskCycle        one EPROM read to one of 20 blocks queued, sent
//                            when the block's service packet comes, completed
//                            by its 'O' answer and removed by the 3 s timer
//                            (every tenth cycle), beside 40 tasks that wait
//                            for other blocks; us_per_packet is per received
//                            packet (two a cycle), rss_growth_kb over 10,000;
//   BM_RadioTaskTimeoutPoll  the time-out check over 40 sent tasks whose
//                            devices always listen, the clock moving 100 ms a
//                            poll so that some are resent each time, until
//                            they fail and are queued again;
//   BM_RadioTaskTiles        the tiles laid out anew over 40 tasks.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "benchmark_flags.h"
#include "radio/packet_format.h"
#include "radio/received_packet.h"
#include "radio/send_path.h"
#include "radio/task_answers.h"
#include "radio/task_queue.h"
#include "resident_set.h"

namespace {

constexpr int kTaskBenchBlocks = 20;

uint32_t TaskBenchBlock(int n) { return static_cast<uint32_t>(300 + n) + (21u << 16); }

BUFFER_PACKET TaskBenchPacket(uint8_t type, uint32_t block, uint8_t length) {
  BUFFER_PACKET p;
  p.Packet[0] = length;
  p.Packet[1] = type;
  p.Packet[2] = static_cast<uint8_t>(block & 0xFF);
  p.Packet[3] = static_cast<uint8_t>(block >> 8 & 0xFF);
  p.Packet[4] = static_cast<uint8_t>(block >> 16);
  for (uint8_t i = 6; i + 1 < length; ++i) p.Packet[i] = static_cast<uint8_t>(i * 5);
  p.Info.Source = 1;
  p.Info.Level = 100;
  return p;
}

struct TaskBench {
  uint32_t now = 1000;
  uint64_t sent = 0;
  radio::RadioTaskQueue queue;
  radio::RadioSendPath sender;
  radio::RadioTaskAnswers answers{queue, sender};

  TaskBench() {
    queue.Tick = [this] { return now; };
    queue.SendPacket = [this](const TTDVE&, std::span<uint8_t>, uint8_t, const radio::RETRANS_ADDR&) {
      ++sent;
      return true;
    };
    sender.busy_countdown = 0;
    sender.FindReceiver = [](uint8_t) -> radio::TdveSender* { return nullptr; };
    answers.NowMs = [this] { return static_cast<int64_t>(now); };
  }
};

void BM_RadioTaskCycle(benchmark::State& state) {
  TaskBench b;
  // 40 reads waiting for blocks that are not heard in this run.
  for (int n = 0; n < 40; ++n) b.queue.QueueEpromRead(TTDVE{}, TaskBenchBlock(100 + n), 6, 10, radio::ClearRetransAddr());
  std::vector<BUFFER_PACKET> service, answer;
  for (int n = 0; n < kTaskBenchBlocks; ++n) {
    service.push_back(TaskBenchPacket('S', TaskBenchBlock(n), 20));
    answer.push_back(TaskBenchPacket('O', TaskBenchBlock(n), 20));
  }
  int done = 0;
  const auto cycle = [&](int i) {
    const int n = i % kTaskBenchBlocks;
    radio::RF_TASK* task = b.queue.QueueEpromRead(TTDVE{}, TaskBenchBlock(n), 6, 10, radio::ClearRetransAddr());
    b.answers.OnPacket(service[static_cast<size_t>(n)], radio::ClearRetransAddr());
    b.now += 50;
    b.answers.OnPacket(answer[static_cast<size_t>(n)], radio::ClearRetransAddr());
    if (task && task->state == radio::RF_TASK::kDone) ++done;
    if (i % 10 == 9) b.queue.Timer2Tick();
  };
  for (int i = 0; i < 100; ++i) cycle(i);
  done = 0;
  const long before = ResidentKb();
  int i = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) cycle(i++);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
  state.counters["tasks_left"] = b.queue.Count();
  if (done != i) {
    state.SkipWithError("a read was not completed by its answer");
    return;
  }
  state.counters["us_per_packet"] = wall / (2.0 * i) * 1e6;
}
ORMIX_BENCHMARK(BM_RadioTaskCycle)->Unit(benchmark::kMicrosecond)->Iterations(10000);
ORMIX_BENCHMARK(BM_RadioTaskCycle)->Unit(benchmark::kMicrosecond)->Iterations(100000);

void BM_RadioTaskTimeoutPoll(benchmark::State& state) {
  TaskBench b;
  std::vector<radio::RF_TASK*> tasks;
  for (int n = 0; n < 40; ++n) {
    radio::RF_TASK* t = b.queue.QueueEpromRead(TTDVE{}, TaskBenchBlock(n), 6, 10, radio::ClearRetransAddr());
    t->retryOnTimeout = true;
    t->answerTimeout = 500 + 100 * static_cast<uint32_t>(n % 10);
    tasks.push_back(t);
  }
  // A failed task is queued again and sent, as the operator's repeat does.
  const auto send_waiting = [&] {
    for (radio::RF_TASK* t : tasks)
      if (t->state == radio::RF_TASK::kFailed || t->tries == 0) {
        t->state = radio::RF_TASK::kQueued;
        t->tries = 0;
        b.queue.SendTaskPacket(*t, TTDVE{}, "");
      }
  };
  send_waiting();
  const long before = ResidentKb();
  const uint64_t sent_before = b.sent;
  for (auto _ : state) {
    b.now += 100;
    b.queue.CheckTaskTimeouts();
    send_waiting();
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
  state.counters["resent_per_poll"] =
      static_cast<double>(b.sent - sent_before) / static_cast<double>(state.iterations());
  // The longest time-out is 1.4 s: a run whose clock passed it (every timed
  // run; not the single iteration of ORMIX_BENCH_ONCE) has resent tasks.
  if (state.iterations() * 100 > 1400 && b.sent == sent_before) state.SkipWithError("no task was resent");
}
ORMIX_BENCHMARK(BM_RadioTaskTimeoutPoll)->Unit(benchmark::kMicrosecond)->Iterations(10000);

void BM_RadioTaskTiles(benchmark::State& state) {
  TaskBench b;
  for (int n = 0; n < 40; ++n) b.queue.QueueEpromRead(TTDVE{}, TaskBenchBlock(n), 6, 10, radio::ClearRetransAddr());
  for (auto _ : state) {
    ++b.now;
    b.queue.LayoutTaskTiles();
    benchmark::DoNotOptimize(b.queue.Tasks().back()->tile->top);
  }
}
ORMIX_BENCHMARK(BM_RadioTaskTiles)->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace

BENCHMARK_MAIN();
