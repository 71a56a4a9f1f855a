// The channel tree at the sizes a large server tree reaches:
//   BM_LoadChannelFile       A4_2.DAT of 20,000 channels (2.1 MB) loaded;
//   BM_ServerTreeArrives     the same 20,000 channel records taken off the
//                            receive queue and put into the table, as the
//                            client thread does when the tree arrives;
//   BM_SaveChannelFile       the table written back (temporary file, rename).
//
//   ./channel_tree_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "channels/channel_tree.h"
#include "channels/gk_thread.h"
#include "fixture_file.h"

namespace {

constexpr int kChannels = 20000;

std::string ChannelBytes() {
  std::string bytes;
  for (int i = 0; i < kChannels; ++i) {
    SConfigA4 r;
    r.A1 = static_cast<uint16_t>(1 + i / 4000);
    r.A2 = static_cast<uint16_t>(1 + (i / 400) % 10);
    r.A3 = static_cast<uint16_t>(1 + (i / 40) % 10);
    r.A4 = static_cast<uint16_t>(1 + i % 40);
    r.DTYPE = 11;
    channels::SetRecordName(r, "Канал " + std::to_string(i));
    bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  return bytes;
}

std::string Folder() {
  char name[] = "/tmp/channel_tree_bench_XXXXXX";
  const char* made = bench::MakeTempFolder(name);
  return std::string(made ? made : "/tmp") + "/";
}

void BM_LoadChannelFile(benchmark::State& state) {
  const std::string folder = Folder();
  bench::WriteFixtureFile(folder + "A4_2.DAT", ChannelBytes());
  channels::TA4List table;
  for (auto _ : state) {
    table.Clear();
    if (!table.LoadFromFile(folder)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(table.Count());
  }
}
ORMIX_BENCHMARK(BM_LoadChannelFile)->Unit(benchmark::kMillisecond);

void BM_ServerTreeArrives(benchmark::State& state) {
  const std::string bytes = ChannelBytes();
  channels::TA4List table;
  for (auto _ : state) {
    table.Clear();
    TCircleBuffer queue(4100, 0);
    queue.Add(bytes.data(), static_cast<int>(bytes.size()));
    TakeLanRecords(queue, [&](const uint8_t* record, int) {
      SConfigA4 r;
      std::memcpy(&r, record, sizeof r);
      return table.Put(r);
    });
    if (table.Count() != kChannels) state.SkipWithError("records lost");
  }
}
ORMIX_BENCHMARK(BM_ServerTreeArrives)->Unit(benchmark::kMillisecond);

void BM_SaveChannelFile(benchmark::State& state) {
  const std::string folder = Folder();
  bench::WriteFixtureFile(folder + "A4_2.DAT", ChannelBytes());
  channels::TA4List table;
  table.LoadFromFile(folder);
  for (auto _ : state) {
    if (!table.SaveToFile(folder, SData())) state.SkipWithError("save failed");
  }
}
ORMIX_BENCHMARK(BM_SaveChannelFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
