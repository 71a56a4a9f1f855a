// Radio packets as the receiving windows see them: the one-line text of a
// mixed stream of packet types, the parameter read of a meter packet, the
// ring a receiver thread hands packets through, the workbench's whole
// receive path of one packet and the fan-out to the listening windows.
// Each benchmark reports the resident-set growth over its run
// (rss_growth_kb): a window that shows packets for a whole shift must not
// grow with them.
//
//   BM_RadioReceivePath  a packet from the receiver's ring through the
//                        workbench's path: appended to Packets.dat, its grid
//                        row written, handed to the open counters and key-fob
//                        windows and to the task answers, its server line
//                        made; us_per_packet, store_us (the Packets.dat
//                        append alone, the same number of times) and
//                        beyond_store_us (the rest: the program's own work);
//   BM_RadioPacketFanOut one packet published to five listening windows'
//                        rings and each ring drained, as their timers do.
//
// links: ormix_radio

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "echo_line.h"
#include "radio/counter_params.h"
#include "radio/packet_fanout.h"
#include "radio/packet_format.h"
#include "radio/packet_text.h"
#include "radio/receive_path.h"
#include "radio/received_packet.h"
#include "radio/send_path.h"
#include "radio/task_answers.h"
#include "radio/task_queue.h"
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
ORMIX_BENCHMARK(BM_RadioPacketText)->Iterations(10000);
ORMIX_BENCHMARK(BM_RadioPacketText)->Iterations(100000);

void BM_MeterPacketParam(benchmark::State& state) {
  const BUFFER_PACKET meter = Packet({0, '5', 1, 0, 21, 0, 0, 0, 0, 0, 11, 36, 0x78, 0x56, 0x34, 0x12, 0, 0});
  double sum = 0;
  for (auto _ : state) {
    double value = 0;
    if (radio::GetPacketParam(meter, 11, value)) sum += value;
    benchmark::DoNotOptimize(sum);
  }
}
ORMIX_BENCHMARK(BM_MeterPacketParam)->Iterations(10000);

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
ORMIX_BENCHMARK(BM_ReceivedPacketRing)->Iterations(10000);


// A folder of its own for the packet store, gone with the benchmark.
struct StoreFolder {
  bench::TempFolder temp{"radio_packets_bench"};
  std::string folder = temp.path();
  std::string store = folder + "/Packets.dat";
  long StoreKb() const {
    long size = 0;
    if (std::FILE* f = std::fopen(store.c_str(), "rb")) {
      std::fseek(f, 0, SEEK_END);
      size = std::ftell(f);
      std::fclose(f);
    }
    return size / 1024;
  }
};

// The workbench's receive path with the windows a working shift has open:
// the radio counters and the key fobs take their packets into rings of
// their own, the task answers look for a waiting task, the packet server
// is running (its line is made; the sockets are measured by
// radio_server_bench).
void BM_RadioReceivePath(benchmark::State& state) {
  StoreFolder folder;
  std::vector<BUFFER_PACKET> stream = MixedStream();
  for (size_t i = 0; i < stream.size(); ++i) {
    stream[i].Info.Source = static_cast<uint8_t>(i % 3);
    stream[i].Info.Level = static_cast<uint8_t>(70 + 9 * i);
  }
  radio::RadioTaskQueue tasks;
  radio::RadioSendPath sender;
  radio::RadioTaskAnswers answers{tasks, sender};
  uint32_t tick = 1000;
  tasks.Tick = [&tick] { return tick; };
  tasks.SendPacket = [](const TTDVE&, std::span<uint8_t>, uint8_t, const radio::RETRANS_ADDR&) { return true; };
  sender.busy_countdown = 0;
  sender.FindReceiver = [](uint8_t) -> radio::TdveSender* { return nullptr; };

  RECEIVED_PACKETS receiver_ring, counters_ring, fobs_ring;
  radio::RadioReceivePath path;
  path.store_path = folder.store;
  path.site_names = {"Дом", "Котельная"};
  path.tasks = &tasks;
  path.sender = &sender;
  path.Now = [] { return 45000.5; };
  path.LevelText = [](uint8_t level) { return radio::RssiToText(level, true); };
  path.windows.Counters = [&counters_ring](const BUFFER_PACKET& p) { counters_ring.Push(p); };
  path.windows.KeyFobs = [&fobs_ring](const BUFFER_PACKET& p) { fobs_ring.Push(p); };
  path.windows.TaskAnswer = [&answers](const BUFFER_PACKET& p, bool, const radio::RETRANS_ADDR& via) {
    answers.OnPacket(p, via);
  };
  size_t server_bytes = 0;
  path.ServerRunning = [] { return true; };
  path.SendToAll = [&server_bytes](const std::string& line) { server_bytes += line.size(); };

  BUFFER_PACKET taken;
  const auto one = [&](size_t i) {
    receiver_ring.Push(stream[i % stream.size()]);
    while (receiver_ring.Pop(taken)) path.ReceivePacket(taken, 45000.5 + static_cast<double>(i) / 86400.0);
    while (counters_ring.Pop(taken)) {
    }
    while (fobs_ring.Pop(taken)) {
    }
  };
  // The grid's 100 rows filled once, so that the count sees rows rewritten.
  for (size_t i = 0; i < 2 * static_cast<size_t>(radio::RadioReceivePath::kRows); ++i) one(i);
  const long before = ResidentKb();
  size_t i = 0;
  double wall = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const double w0 = WallSeconds();
    one(i++);
    wall += WallSeconds() - w0;
    ++n;
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
  state.counters["packets_dat_kb"] = static_cast<double>(folder.StoreKb());
  benchmark::DoNotOptimize(server_bytes);
  if (n == 0 || path.received_count() == 0) {
    state.SkipWithError("no packet went through the receive path");
    return;
  }
  // The Packets.dat append alone, as many times.
  const double s0 = WallSeconds();
  for (int64_t k = 0; k < n; ++k) radio::AppendSavedPacket(folder.store, stream[k % stream.size()], 45000.5);
  const double store = WallSeconds() - s0;
  state.counters["us_per_packet"] = wall / n * 1e6;
  state.counters["store_us"] = store / n * 1e6;
  state.counters["beyond_store_us"] = (wall - store) / n * 1e6;
}
ORMIX_BENCHMARK(BM_RadioReceivePath)->Unit(benchmark::kMicrosecond)->Iterations(10000);

// Five listening windows (the workbench, key fobs, positions, radio
// counters, calibration), each with its ring and its announcement.
void BM_RadioPacketFanOut(benchmark::State& state) {
  radio::PacketFanOut fan_out;
  std::array<RECEIVED_PACKETS, 5> rings;
  int announced = 0;
  std::vector<radio::PacketSubscription> listening;
  for (RECEIVED_PACKETS& ring : rings) listening.push_back(fan_out.Subscribe(ring, [&announced] { ++announced; }));
  const std::vector<BUFFER_PACKET> stream = MixedStream();
  BUFFER_PACKET taken;
  const long before = ResidentKb();
  size_t i = 0;
  for (auto _ : state) {
    fan_out.Publish(stream[i++ % stream.size()]);
    for (RECEIVED_PACKETS& ring : rings)
      while (ring.Pop(taken)) benchmark::DoNotOptimize(taken.Packet[1]);
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
  if (announced != static_cast<int>(5 * state.iterations())) state.SkipWithError("a window missed a packet");
}
ORMIX_BENCHMARK(BM_RadioPacketFanOut)->Unit(benchmark::kMicrosecond)->Iterations(10000);

}  // namespace

BENCHMARK_MAIN();
