// The radio packet viewer's decoding of one packet, without its window:
// a stream of one packet of every type the viewer knows (each filled to
// its type's length with changing bytes), decoded to its title and
// parameter rows, and the byte list with the header texts the viewer shows
// beside them.
//
//   BM_ViewerDecode     title and rows of one packet; rows_per_packet;
//   BM_ViewerByteList   the byte list, "IB:" and "Идентификатор:" texts;
//   both report the resident-set growth over 10,000 packets (rss_growth_kb).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "benchmark_flags.h"
#include "radio/packet_format.h"
#include "radio/viewer/packet_view.h"
#include "resident_set.h"

namespace {

// One area a known type, 48 bytes long, identifier 21-300; bytes from 6 on
// differ by type so that values, flags and alarms take several branches.
std::vector<std::vector<uint8_t>> ViewerBenchStream() {
  std::vector<std::vector<uint8_t>> stream;
  for (int type = 0; type < 256; ++type) {
    if (!radio_view::IsViewedPacketType(static_cast<uint8_t>(type))) continue;
    std::vector<uint8_t> area(128, 0);
    area[0] = 48;
    area[1] = static_cast<uint8_t>(type);
    area[2] = 300 & 0xFF;
    area[3] = 300 >> 8;
    area[4] = 21;
    area[5] = 3;
    for (size_t i = 6; i < 47; ++i) area[i] = static_cast<uint8_t>(type * 31 + i * 7);
    radio::SetPacketCrc(area);
    stream.push_back(std::move(area));
  }
  return stream;
}

void BM_ViewerDecode(benchmark::State& state) {
  const std::vector<std::vector<uint8_t>> stream = ViewerBenchStream();
  if (stream.empty()) {
    state.SkipWithError("the viewer knows no packet type");
    return;
  }
  // The table and the texts' first use are set up once per program.
  for (const auto& area : stream) benchmark::DoNotOptimize(radio_view::DecodePacketView(area).rows.size());
  const long before = ResidentKb();
  size_t i = 0, rows = 0;
  for (auto _ : state) {
    const radio_view::PacketView view = radio_view::DecodePacketView(stream[i++ % stream.size()]);
    rows += view.rows.size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
  state.counters["types"] = static_cast<double>(stream.size());
  state.counters["rows_per_packet"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
ORMIX_BENCHMARK(BM_ViewerDecode)->Unit(benchmark::kMicrosecond)->Iterations(10000);
ORMIX_BENCHMARK(BM_ViewerDecode)->Unit(benchmark::kMicrosecond)->Iterations(100000);

void BM_ViewerByteList(benchmark::State& state) {
  const std::vector<std::vector<uint8_t>> stream = ViewerBenchStream();
  if (stream.empty()) {
    state.SkipWithError("the viewer knows no packet type");
    return;
  }
  const long before = ResidentKb();
  size_t i = 0, chars = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& area = stream[i++ % stream.size()];
    for (const std::string& line : radio_view::PacketByteLines(area)) chars += line.size();
    chars += radio_view::PacketIbText(area[1]).size() + radio_view::PacketIdLabelText(area).size();
    benchmark::DoNotOptimize(chars);
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
}
ORMIX_BENCHMARK(BM_ViewerByteList)->Unit(benchmark::kMicrosecond)->Iterations(10000);

}  // namespace

BENCHMARK_MAIN();
