// The channel editor's own work between controller writes and on files:
// the live-write steps that bring a frame with all 512 channels changed to
// the controller (three steps), loading the largest ".frm" frame (512
// values, lamp marks and names), and making a full 64 KB Ethernet block
// firmware image ready (sum, split and move).
//
//   ./dmx_editor_bench [--benchmark_repetitions=5]
//
// links: ormix_lighting ormix_network

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "lighting/dmx_frame.h"
#include "lighting/dmx_live_write.h"
#include "network/eth_firmware_update.h"

namespace {

void BM_DmxLiveWriteWholeFrame(benchmark::State& state) {
  lighting::DMX512FRAME frame, sent;
  frame.Len = sent.Len = lighting::kDmxChannels;
  for (int i = 0; i < lighting::kDmxChannels; ++i) frame.Value[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
  size_t registers = 0;
  for (auto _ : state) {
    lighting::DMX512FRAME copy = sent;
    for (;;) {
      const lighting::DmxLiveWrite step = lighting::NextLiveWrite(frame, copy);
      if (step.kind == lighting::DmxLiveWrite::kNothing) break;
      registers += lighting::LiveWriteValues(frame, step).size();
      lighting::MarkLiveWriteSent(frame, step, copy);
    }
    benchmark::DoNotOptimize(copy);
  }
  state.counters["registers"] = static_cast<double>(registers) / static_cast<double>(state.iterations());
}
ORMIX_BENCHMARK(BM_DmxLiveWriteWholeFrame);

void BM_DmxLargestFrameFileLoad(benchmark::State& state) {
  const std::string path = "/tmp/ormix_dmx_bench_" + std::to_string(::getpid()) + ".frm";
  lighting::DMX512FRAME full;
  full.Len = lighting::kDmxChannels;
  for (int i = 0; i < lighting::kDmxChannels; ++i) {
    full.Value[static_cast<size_t>(i)] = static_cast<uint8_t>(i | 1);
    full.Lamp[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 3 + 1);
    full.SetName(i, "Прожектор " + std::to_string(i));
  }
  if (!lighting::SaveFrameFile(path, full)) {
    state.SkipWithError("the frame file could not be written");
    return;
  }
  for (auto _ : state) {
    lighting::DMX512FRAME frame;
    benchmark::DoNotOptimize(lighting::LoadFrameFile(path, &frame));
  }
  ::unlink(path.c_str());
}
ORMIX_BENCHMARK(BM_DmxLargestFrameFileLoad)->Unit(benchmark::kMillisecond);

void BM_BlockFirmwarePreparation(benchmark::State& state) {
  std::vector<uint8_t> file(network::kFwImageSize);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7);
  for (auto _ : state) {
    std::vector<uint8_t> image = file;
    benchmark::DoNotOptimize(network::PrepareBlockFirmware(image, 0x10000, 0x81));
  }
}
ORMIX_BENCHMARK(BM_BlockFirmwarePreparation)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
