// The key-fob tiles' own work per packet, without the window: status
// messages of 50 fobs (found by number among the tiles, decoded, their CSV
// line made) and EPROM data packets of 48 bytes turned into the panel's
// lines. The message benchmark reports the resident-set growth over its
// run (rss_growth_kb): the tiles must not grow with their fobs' messages.
//
// links: ormix_radio_fobs

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <vector>

#include "benchmark_flags.h"
#include "radio/fobs/key_fob_tile.h"
#include "resident_set.h"

namespace {

BUFFER_PACKET KeyFobBenchPacket(uint8_t type, uint32_t fob, size_t length) {
  BUFFER_PACKET p;
  p.Packet[0] = static_cast<uint8_t>(length);
  p.Packet[1] = type;
  for (int i = 0; i < 4; ++i) p.Packet[2 + i] = static_cast<uint8_t>(fob >> (8 * i));
  for (size_t i = 6; i + 1 < length; ++i) p.Packet[i] = static_cast<uint8_t>(i * 7);
  p.Info.Level = static_cast<uint8_t>(60 + fob % 60);
  return p;
}

void BM_KeyFobMessage(benchmark::State& state) {
  std::vector<radio_fobs::KeyFobTile> tiles(50);
  std::vector<BUFFER_PACKET> stream;
  for (uint32_t n = 0; n < 50; ++n) {
    tiles[n].number = 1000 + n;
    stream.push_back(KeyFobBenchPacket(static_cast<uint8_t>('8' + n % 4), 1000 + n, n % 2 ? 10 : 9));
  }
  const std::tm now{};
  // One round first, so that the texts' buffers exist before the count.
  for (const BUFFER_PACKET& p : stream) tiles[radio_fobs::KeyFobNumberOf(p.Bytes()) - 1000].ShowMessage(p, now);
  const long before = ResidentKb();
  size_t i = 0;
  for (auto _ : state) {
    const BUFFER_PACKET& p = stream[i++ % stream.size()];
    const uint32_t number = radio_fobs::KeyFobNumberOf(p.Bytes());
    for (radio_fobs::KeyFobTile& t : tiles) {
      if (t.number != number) continue;
      t.ShowMessage(p, now);
      t.ShowLevel(p.Info.Level);
      benchmark::DoNotOptimize(t.CsvLine());
      break;
    }
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
}
ORMIX_BENCHMARK(BM_KeyFobMessage)->Iterations(10000);

void BM_KeyFobEpromData(benchmark::State& state) {
  BUFFER_PACKET p = KeyFobBenchPacket('O', 1000, 57);
  p.Packet[6] = 0;
  p.Packet[7] = 48;
  radio_fobs::KeyFobTile tile;
  const std::tm now{};
  for (auto _ : state) {
    tile.ShowEpromData(p, now);
    benchmark::DoNotOptimize(tile.eprom.lines.size());
  }
}
ORMIX_BENCHMARK(BM_KeyFobEpromData);

}  // namespace

BENCHMARK_MAIN();
