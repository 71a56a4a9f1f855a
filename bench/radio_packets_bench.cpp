// Radio packets as the receiving windows see them: the one-line text of a
// mixed stream of packet types, the parameter read of a meter packet, and
// the ring a receiver thread hands packets through. Each benchmark reports
// the resident-set growth over its run (rss_growth_kb): a window that shows
// packets for a whole shift must not grow with them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "radio/counter_params.h"
#include "radio/packet_format.h"
#include "radio/packet_text.h"
#include "radio/received_packet.h"
#include "resident_set.h"

namespace {

BUFFER_PACKET Packet(std::vector<uint8_t> body) {
  std::vector<uint8_t> area(BUFFER_PACKET::kAreaSize, 0);
  for (size_t i = 0; i < body.size() && i < area.size(); ++i) area[i] = body[i];
  area[0] = static_cast<uint8_t>(body.size() + 1);
  radio::SetPacketCrc(area);
  BUFFER_PACKET packet;
  packet.SetPacket(area);
  return packet;
}

// A stream of the kinds a receiver sees on a working site: meter readings,
// key fobs, temperatures, relay exchanges, flash writes and an unknown type.
std::vector<BUFFER_PACKET> MixedStream() {
  return {
      Packet({0, '5', 1, 0, 21, 0, 0, 0, 0, 0, 11, 36, 0x78, 0x56, 0x34, 0x12, 0, 0}),
      Packet({0, ';', 1, 0, 0, 0, 0xFE, 0x02, 0x40}),
      Packet({0, 'T', 1, 0, 21, 0, 0, 0, 0, 0, 0xFE, 0x90}),
      Packet({0, 254, 1, 0, 21, 0, 7, 0, 19, 3, 113, 1}),
      Packet({0, 'F', 1, 0, 21, 0, 0, 0, 0, 0, 0xE0, 0x40}),
      Packet({0, '1', 1, 0, 21, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
      Packet({0, 199, 1, 0, 21, 0, 0, 0, 0, 0, 0, 0xC1}),
      Packet({0, 0x30, 1, 2}),
  };
}

void BM_RadioPacketText(benchmark::State& state) {
  const std::vector<BUFFER_PACKET> stream = MixedStream();
  size_t chars = 0;
  // The decoder table and the texts' first use are set up once per program.
  for (const BUFFER_PACKET& packet : stream) chars += radio::RadioPacketToText(packet.Area()).size();
  const long before = ResidentKb();
  size_t i = 0;
  for (auto _ : state) {
    const std::string text = radio::RadioPacketToText(stream[i++ % stream.size()].Area());
    chars += text.size();
    benchmark::DoNotOptimize(chars);
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
}
BENCHMARK(BM_RadioPacketText)->Iterations(10000);
BENCHMARK(BM_RadioPacketText)->Iterations(100000);

void BM_MeterPacketParam(benchmark::State& state) {
  const BUFFER_PACKET meter = Packet({0, '5', 1, 0, 21, 0, 0, 0, 0, 0, 11, 36, 0x78, 0x56, 0x34, 0x12, 0, 0});
  double sum = 0;
  for (auto _ : state) {
    double value = 0;
    if (radio::GetPacketParam(meter, 11, value)) sum += value;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_MeterPacketParam)->Iterations(10000);

// A receiver pushing and a window popping in turn, as the timer of a
// listening window drains what arrived.
void BM_ReceivedPacketRing(benchmark::State& state) {
  RECEIVED_PACKETS ring;
  const std::vector<BUFFER_PACKET> stream = MixedStream();
  BUFFER_PACKET out;
  const long before = ResidentKb();
  size_t i = 0;
  for (auto _ : state) {
    ring.Push(stream[i++ % stream.size()]);
    benchmark::DoNotOptimize(ring.Pop(out));
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
}
BENCHMARK(BM_ReceivedPacketRing)->Iterations(10000);

}  // namespace

BENCHMARK_MAIN();
