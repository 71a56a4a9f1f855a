// Network search v2 answered by 200 simulated devices at once (on the
// loopback interface, the searches pointed at the simulator's port):
//  - the search thread alone: the time until all 200 answers came, how many
//    were lost at the socket, and the socket's receive buffer;
//  - the search window: the time to a full list of 200 rows;
//  - the window's cost per added row (answers handed to it directly).
//
// links: ormix_network_ui ormix_network

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "benchmark_flags.h"
#include "network/eth_search_thread.h"
#include "network/ui/eth_find_form.h"
#include "qt_bench_main.h"
#include "sim/netsearch_v2_sim.h"

namespace {

constexpr int kDevices = 200;

bool PumpUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  }
  return true;
}

void FillSimulator(sim::NetSearchV2Sim& simulator) {
  for (int i = 0; i < kDevices; ++i) simulator.AddDevice(sim::SampleNetSearchDevice(i));
}

void BM_SearchThread200Answers(benchmark::State& state) {
  sim::NetSearchV2Sim simulator("127.0.0.1", 0);
  FillSimulator(simulator);
  network::SetSearchRoute({{"127.0.0.1"}, "127.0.0.1", simulator.Port()});
  std::set<std::vector<uint8_t>> heard;
  size_t datagrams = 0;
  EthSearchThreadList threads;
  EthSearchThread* thread = threads.Add("127.0.0.1", [&](EthSearchThread* t) {
    t->OnReceive = [&](EthSearchThread*, const uint8_t* data, int length) {
      ++datagrams;
      heard.insert(std::vector<uint8_t>(data + 3, data + 9));
    };
  });
  PumpUntil([&] { return heard.size() == kDevices; }, 5000);
  int64_t lost = 0;
  for (auto _ : state) {
    heard.clear();
    datagrams = 0;
    threads.SearchAll();
    PumpUntil([&] { return heard.size() == kDevices; }, 3000);
    // A late answer would still come within the wait; what is missing is lost.
    lost += kDevices - static_cast<int64_t>(heard.size());
  }
  state.counters["rows"] = static_cast<double>(heard.size());
  state.counters["lost_total"] = static_cast<double>(lost);
  state.counters["rcvbuf_bytes"] = thread->ReceiveBufferSize();
  state.counters["answer_bytes"] = static_cast<double>(simulator.Answer(0, 0).size());
  threads.Clear();
  network::SetSearchRoute(network::SearchRoute());
}

void BM_WindowFullList200(benchmark::State& state) {
  sim::NetSearchV2Sim simulator("127.0.0.1", 0);
  FillSimulator(simulator);
  network::SetSearchRoute({{"127.0.0.1"}, "127.0.0.1", simulator.Port()});
  TFormEthFind form(nullptr);
  PumpUntil([&] { return form.ListView1->topLevelItemCount() == kDevices; }, 5000);
  int rows = 0;
  for (auto _ : state) {
    form.mStartSearchClick();
    PumpUntil([&] { return form.ListView1->topLevelItemCount() == kDevices; }, 3000);
    rows = form.ListView1->topLevelItemCount();
  }
  state.counters["rows"] = rows;
  network::SetSearchRoute(network::SearchRoute());
}

void BM_WindowCostPerAddedRow(benchmark::State& state) {
  sim::NetSearchV2Sim simulator("127.0.0.1", 0);
  FillSimulator(simulator);
  std::vector<std::vector<uint8_t>> answers;
  for (int i = 0; i < kDevices; ++i) answers.push_back(simulator.Answer(i, 0));
  network::SetSearchRoute({{"127.0.0.2"}, "127.0.0.2", 9});  // a search nobody answers
  TFormEthFind form(nullptr);
  for (auto _ : state) {
    form.mClearClick();
    for (const auto& a : answers) form.OnDeviceAnswer(nullptr, a.data(), static_cast<int>(a.size()));
  }
  state.SetItemsProcessed(state.iterations() * kDevices);
  state.counters["rows"] = form.ListView1->topLevelItemCount();
  network::SetSearchRoute(network::SearchRoute());
}

ORMIX_BENCHMARK(BM_SearchThread200Answers)->Unit(benchmark::kMillisecond)->Iterations(20);
ORMIX_BENCHMARK(BM_WindowFullList200)->Unit(benchmark::kMillisecond)->Iterations(10);
ORMIX_BENCHMARK(BM_WindowCostPerAddedRow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
