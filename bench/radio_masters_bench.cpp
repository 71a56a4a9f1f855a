// Master messages as the workbench meets them on a busy radio network:
// each is read, its answer updates the master tiles, a command for this
// station gets its step and answer built. Reports the resident-set growth
// over the run (rss_growth_kb): the tiles grow with masters, not messages.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "benchmark_flags.h"
#include "radio/masters/master_messages.h"
#include "radio/packet_format.h"
#include "resident_set.h"

namespace {

std::vector<uint8_t> MastersBenchMessage(uint8_t command, uint8_t argument, uint8_t sender_last,
                                         std::vector<uint8_t> field) {
  std::vector<uint8_t> p(20, 0);
  p[1] = 1;
  p[10] = command;
  p[11] = argument;
  p[12] = 10, p[13] = 255, p[14] = 255, p[15] = 255;
  p[16] = 10, p[17] = 1, p[18] = 2, p[19] = sender_last;
  p.insert(p.end(), field.begin(), field.end());
  p.push_back(0);
  p[0] = static_cast<uint8_t>(p.size());
  radio::SetPacketCrc(p);
  return p;
}

void BM_MasterMessageHandling(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> stream;
  for (uint8_t m = 0; m < 16; ++m) {
    stream.push_back(MastersBenchMessage(1, 0, static_cast<uint8_t>(50 + m), {'T', 7, 'K', 'O', 'T', 'E', 'L', '-', '1'}));
    stream.push_back(MastersBenchMessage(3, 30, static_cast<uint8_t>(50 + m), {'C', 2, 12, 0}));
    stream.push_back(MastersBenchMessage(0, 'T', static_cast<uint8_t>(50 + m), {}));
  }
  radio_masters::MasterTiles tiles;
  const uint32_t local = 0x0302010Au;
  const std::string name(30, 'h');
  radio::RequestArea answer{};
  size_t i = 0, sent = 0;
  const long before = ResidentKb();
  for (auto _ : state) {
    const auto m = radio_masters::ReadMasterMessage(stream[i++ % stream.size()]);
    if (!m) continue;
    tiles.OnAnswer(*m);
    if (const auto step = radio_masters::StationStepFor(*m, local))
      sent += static_cast<size_t>(radio_masters::BuildStationAnswer(answer, *m, step->kind, true, local, name, "58302947"));
    benchmark::DoNotOptimize(sent);
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
  state.counters["tiles"] = static_cast<double>(tiles.tiles().size());
}
ORMIX_BENCHMARK(BM_MasterMessageHandling)->Iterations(10000);
ORMIX_BENCHMARK(BM_MasterMessageHandling)->Iterations(100000);

}  // namespace

BENCHMARK_MAIN();
