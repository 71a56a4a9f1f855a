// The radio counters window's own work per packet, without the window: a
// mixed stream of meter packets handed to the list of heard meters (each
// finds or admits its tile and is decoded there), the 49 parameter texts
// of a tile, and the packet history read from a store of 10,000 records.
// The packet benchmark reports the resident-set growth over its run
// (rss_growth_kb): the list must not grow with the packets of known meters.
//
// links: ormix_radio_counters

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "radio/counters/counter_list.h"
#include "radio/counters/counter_packet_store.h"
#include "radio/counters/counter_table.h"
#include "radio/counters/meter_tile.h"
#include "radio/receive_path.h"
#include "resident_set.h"

namespace {

BUFFER_PACKET CountersBenchPacket(uint8_t type, uint16_t number, std::vector<uint8_t> from10, uint8_t length) {
  BUFFER_PACKET p;
  p.Packet[0] = length;
  p.Packet[1] = type;
  p.Packet[2] = static_cast<uint8_t>(number & 0xFF);
  p.Packet[3] = static_cast<uint8_t>(number >> 8);
  p.Packet[4] = 21;
  p.Packet[5] = 30;
  for (size_t i = 0; i < from10.size(); ++i) p.Packet[10 + i] = from10[i];
  p.Info.Source = static_cast<uint8_t>(number % 3);
  p.Info.Level = 90;
  return p;
}

// 100 meters of five families, each sending its kind of packet.
std::vector<BUFFER_PACKET> CountersBenchStream() {
  std::vector<BUFFER_PACKET> stream;
  for (uint16_t n = 0; n < 100; ++n) {
    switch (n % 5) {
      case 0: stream.push_back(CountersBenchPacket('G', n, {0x39, 0x30, 0, 0, 6, 21, 36, 4, 0x10, 5, 0, 0}, 30)); break;
      case 1: stream.push_back(CountersBenchPacket('1', n, {100, 0, 0, 0, 3, 0, 0, 0, 0}, 20)); break;
      case 2: stream.push_back(CountersBenchPacket('S', n, {7, 2, 150, 0, 0x13, 6, 33, 1, 0}, 20)); break;
      case 3: stream.push_back(CountersBenchPacket('5', n, {0xDC, 0, 0, 1, 2, 0, 0, 0, 1, 0x23, 0x45}, 34)); break;
      default: stream.push_back(CountersBenchPacket('5', n, {0xDD, 1, 0, 0, 0, 1, 0, 0, 9, 0}, 22)); break;
    }
  }
  return stream;
}

void BM_CountersPacket(benchmark::State& state) {
  radio_counters::CounterList list;
  const std::vector<BUFFER_PACKET> stream = CountersBenchStream();
  for (const BUFFER_PACKET& p : stream) list.ProcessPacket(p, 45000, nullptr, true);
  const long before = ResidentKb();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.ProcessPacket(stream[i++ % stream.size()], 45000, nullptr, true).tile);
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
}
ORMIX_BENCHMARK(BM_CountersPacket)->Iterations(10000);

void BM_CountersParamTexts(benchmark::State& state) {
  radio_counters::CounterList list;
  for (const BUFFER_PACKET& p : CountersBenchStream()) list.ProcessPacket(p, 45000, nullptr, true);
  int i = 0;
  for (auto _ : state) {
    const radio_counters::MeterTile* tile = list.Get(i++ % list.Count());
    for (int k = 1; k < radio_counters::MeterTile::ParamCount(); ++k) benchmark::DoNotOptimize(tile->ParamText(k));
  }
}
ORMIX_BENCHMARK(BM_CountersParamTexts)->Iterations(1000);

std::string CountersBenchStore() {
  std::string store;
  const std::vector<BUFFER_PACKET> stream = CountersBenchStream();
  for (int r = 0; r < 10000; ++r) {
    const auto s = radio::MakeSavedPacket(stream[static_cast<size_t>(r) % stream.size()], 45000 + r / 86400.0);
    store.append(reinterpret_cast<const char*>(s.data()), s.size());
  }
  return store;
}

// The history of all meters from a store of 10,000 records.
void BM_CountersHistory(benchmark::State& state) {
  const std::string store = CountersBenchStore();
  for (auto _ : state) benchmark::DoNotOptimize(radio_counters::PacketHistory(store, 0).size());
}
ORMIX_BENCHMARK(BM_CountersHistory)->Iterations(20);

// A packet file of 10,000 records.
void BM_CountersPacketFile(benchmark::State& state) {
  const std::string file_bytes = std::string("RADIOPACKETS\0\0\0\0", 16) + CountersBenchStore();
  for (auto _ : state) {
    radio_counters::CounterPacketFile file;
    benchmark::DoNotOptimize(radio_counters::ParseCounterPacketFile(file_bytes, file));
  }
}
ORMIX_BENCHMARK(BM_CountersPacketFile)->Iterations(20);

// The counter table of 10,000 meters: every row filled with the default
// columns and the temperature, then sorted by the temperature both ways.
void BM_CounterTableLoadAndSort(benchmark::State& state) {
  radio_counters::CounterList list;
  for (uint16_t n = 0; n < 10000; ++n) {
    BUFFER_PACKET p = CountersBenchPacket('T', n, {static_cast<uint8_t>(n % 60 - 20), 5, 0, 0, 0, 0, 0, 1}, 20);
    p.Packet[4] = static_cast<uint8_t>(20 + n % 3);
    list.ProcessPacket(p, 45000, nullptr, true);
  }
  const std::vector<int> params = radio_counters::CounterTableParams(15 | 1u << 14, 0);
  for (auto _ : state) {
    std::vector<radio_counters::CounterTableRow> rows;
    rows.reserve(static_cast<size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i) rows.push_back(radio_counters::CounterTableFillRow(*list.Get(i), params));
    radio_counters::SortCounterTableRows(rows, 4, "Темпер. 1", true);
    radio_counters::SortCounterTableRows(rows, 4, "Темпер. 1", false);
    benchmark::DoNotOptimize(rows.front().cells.data());
  }
  state.counters["rows"] = list.Count();
}
ORMIX_BENCHMARK(BM_CounterTableLoadAndSort)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
