// The temperature test files at their largest: a test of 150 meters, every
// one with a reading, a time and a value, saved to a ".tpr" file and read
// back as the window opens it (target: a load under 50 ms), and the grid
// rows and summary of those 150 meters.
//
// links: ormix_gasverify

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "benchmark_flags.h"
#include "gasverify/tpr_file.h"

namespace {

gasverify::TemperatureTest FullTest() {
  gasverify::TemperatureTest test;
  test.SetTemperatureText("20,0");
  for (int n = 1; n <= gasverify::kTemperatureTestLimit; ++n) {
    gasverify::RADIOINFO& r = test.FindOrAddTestMeter(static_cast<uint32_t>(10 * 65536 + n));
    r.has_temperature = true;
    r.temperature = 19.0f + static_cast<float>(n % 20) * 0.1f;
    r.has_time = true;
    r.time = 0.58 + n * 0.0001;
    r.has_value = true;
    r.value = n * 1000;
  }
  return test;
}

std::string FilePath() { return "/tmp/ormix_temperature_bench_" + std::to_string(getpid()) + ".tpr"; }

void BM_LoadTemperatureFile150(benchmark::State& state) {
  const std::string path = FilePath();
  if (!gasverify::SaveTemperatureFile(FullTest(), path)) {
    state.SkipWithError("cannot write the file");
    return;
  }
  for (auto _ : state) {
    gasverify::TemperatureTest test;
    if (!gasverify::LoadTemperatureFile(test, path) || test.tests.size() != 150) state.SkipWithError("not read");
    benchmark::DoNotOptimize(test.tests.data());
  }
  std::remove(path.c_str());
}
ORMIX_BENCHMARK(BM_LoadTemperatureFile150)->Unit(benchmark::kMillisecond);

void BM_SaveTemperatureFile150(benchmark::State& state) {
  const std::string path = FilePath();
  const gasverify::TemperatureTest test = FullTest();
  for (auto _ : state) {
    if (!gasverify::SaveTemperatureFile(test, path)) state.SkipWithError("not written");
  }
  std::remove(path.c_str());
}
ORMIX_BENCHMARK(BM_SaveTemperatureFile150)->Unit(benchmark::kMillisecond);

void BM_TemperatureRows150(benchmark::State& state) {
  const gasverify::TemperatureTest test = FullTest();
  for (auto _ : state) {
    benchmark::DoNotOptimize(test.Rows());
    benchmark::DoNotOptimize(test.Summary());
  }
}
ORMIX_BENCHMARK(BM_TemperatureRows150)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
