// The radio positions' own work, without windows or a line: one 2-s
// estimation of the radio device positions window (four floor blocks, 20
// devices all heard again since the last one, on a plan of 957 x 693
// pixels at 5 cm per pixel and cells of 0.5 m, and on the largest plan of
// a million cells), the object positions window's estimation at each
// paint (four blocks, a plan of 800 x 600 pixels at 2 cm per pixel, cells
// of 20 cm), a poll cycle's key-fob records, the load of a whole
// calibration file of 100 points, and the load and save of the largest
// settings sections (256 receivers, 4096 devices, 100 calibration
// points). The estimations report the resident-set growth over their runs
// (rss_growth_kb): grids are reused while their size stays.
//
// links: ormix_radionet_positions ormix_radio

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "benchmark_flags.h"
#include "foundation/fast_ini_file.h"
#include "radionet/positions/calibration_file.h"
#include "radionet/positions/object_positions.h"
#include "radionet/positions/position_map.h"
#include "resident_set.h"

namespace {

using namespace radionet_positions;

radio::LevelDistanceTable PositionsBenchCalibration() {
  radio::LevelDistanceTable t{};
  std::vector<CalibrationPoint> points;
  for (int i = 0; i < 10; ++i)
    points.push_back({static_cast<uint8_t>(130 - 8 * i), 2.0f + 3.0f * static_cast<float>(i), 0.5f + 0.1f * i, 1.0f});
  SetCalibrationPoints(t, points);
  return t;
}

void EstimationCycle(benchmark::State& state, float scale, float cell, int blocks_count) {
  MAP_TDVE_LIST receivers;
  const float xs[4] = {5, 40, 5, 40}, ys[4] = {5, 5, 30, 30};
  for (int i = 0; i < 4; ++i) {
    auto r = std::make_unique<MAP_TDVE>();
    r->info.Address = static_cast<uint8_t>(3 + i);
    r->x = xs[i] * scale / 0.05f;
    r->y = ys[i] * scale / 0.05f;
    receivers.Add(std::move(r));
  }
  MAP_BLOCK_LIST blocks;
  for (int b = 0; b < blocks_count; ++b) {
    auto block = std::make_unique<MAP_BLOCK>();
    block->id = BLOCK_ID::FromValue(static_cast<uint32_t>(1000 + b));
    blocks.Add(std::move(block));
    for (int i = 0; i < 4; ++i) {
      RADIOPOINT& p = receivers.Get(i)->points.FindOrAdd(1000u + b, 1.0);
      p.level = static_cast<uint8_t>(60 + (b * 7 + i * 13) % 60);
    }
  }
  const radio::LevelDistanceTable calibration = PositionsBenchCalibration();
  EstimationSettings s;
  s.scale = scale;
  s.cell = cell;
  s.width = 957;
  s.height = 693;
  s.selected = 0;
  const auto refresh = [&] {
    for (int i = 0; i < 4; ++i)
      for (int b = 0; b < blocks_count; ++b) receivers.Get(i)->points.Get(b)->fresh = 1;
  };
  refresh();
  EstimatePositions(receivers, blocks, calibration, s, 1.0);
  const long before = ResidentKb();
  for (auto _ : state) {
    refresh();
    benchmark::DoNotOptimize(EstimatePositions(receivers, blocks, calibration, s, 1.0));
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
  state.counters["cells"] = static_cast<double>(blocks.Get(0)->cols) * blocks.Get(0)->rows;
}

void BM_RadioPosEstimation(benchmark::State& state) { EstimationCycle(state, 0.05f, 0.5f, 20); }
ORMIX_BENCHMARK(BM_RadioPosEstimation)->Unit(benchmark::kMicrosecond);

void BM_RadioPosEstimationLargestPlan(benchmark::State& state) { EstimationCycle(state, 1.0f, 1.0f, 20); }
ORMIX_BENCHMARK(BM_RadioPosEstimationLargestPlan)->Unit(benchmark::kMillisecond);

void BM_RadioPosEstimationFlat(benchmark::State& state) { EstimationCycle(state, 0.05f, 0.5f, 20); }
ORMIX_BENCHMARK(BM_RadioPosEstimationFlat)->Iterations(10000)->Unit(benchmark::kMicrosecond);

void BM_ObjectEstimation(benchmark::State& state) {
  TDVE_LIST receivers;
  const double xs[4] = {2, 14, 2, 14}, ys[4] = {2, 2, 10, 10};
  for (int i = 0; i < 4; ++i) {
    TDVE r;
    r.address = static_cast<uint8_t>(3 + i);
    r.x = xs[i];
    r.y = ys[i];
    r.fob_level = static_cast<uint8_t>(90 + 5 * i);
    receivers.Add(r);
  }
  const radio::LevelDistanceTable calibration = PositionsBenchCalibration();
  ObjectEstimator e;
  int scale = 2, cell = 20;
  e.Estimate(receivers, calibration, 800, 600, scale, cell, 100, true);
  const long before = ResidentKb();
  for (auto _ : state) {
    e.Estimate(receivers, calibration, 800, 600, scale, cell, 100, true);
    benchmark::DoNotOptimize(e.point_x);
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
}
ORMIX_BENCHMARK(BM_ObjectEstimation)->Unit(benchmark::kMicrosecond);

void BM_KeyFobCycle(benchmark::State& state) {
  TDVE_LIST receivers;
  for (int i = 0; i < 4; ++i) receivers.Add(TDVE{});
  std::vector<uint32_t> listed;
  KeyFobRecord record;
  record.bytes = {10, '8', 210, 4, 15, 0, 5, 5, 5, 120};
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 8; ++k) receivers.Get(i)->PushKeyFobRecord(record);
    benchmark::DoNotOptimize(TakeKeyFobRecords(receivers, listed, record.Key()));
  }
}
ORMIX_BENCHMARK(BM_KeyFobCycle)->Unit(benchmark::kMicrosecond);

void BM_TdveFileLoad(benchmark::State& state) {
  const std::string path = "/tmp/ormix_positions_bench_" + std::to_string(::getpid()) + ".tdve";
  std::vector<CalibrationPoint> points;
  for (int i = 0; i < 100; ++i) points.push_back({static_cast<uint8_t>(250 - i), 0.5f * (i + 1), 0.25f, 0.75f});
  if (!SaveTdveFile(path, points, nullptr)) {
    state.SkipWithError("cannot write the calibration file");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(LoadTdveFile(path, nullptr));
  std::remove(path.c_str());
}
ORMIX_BENCHMARK(BM_TdveFileLoad)->Unit(benchmark::kMicrosecond);

// The largest settings the windows keep: 256 receivers, 4096 devices and
// 100 calibration points, read from the file's text as the window opens.
void BM_SettingsLoad(benchmark::State& state) {
  MAP_TDVE_LIST receivers;
  for (int i = 0; i < 256; ++i) {
    auto r = std::make_unique<MAP_TDVE>();
    r->info.Address = static_cast<uint8_t>(i);
    r->x = static_cast<float>(i);
    receivers.Add(std::move(r));
  }
  MAP_BLOCK_LIST blocks;
  for (int i = 0; i < 4096; ++i) {
    auto b = std::make_unique<MAP_BLOCK>();
    b->id = BLOCK_ID::FromValue(static_cast<uint32_t>(i));
    blocks.Add(std::move(b));
  }
  radio::LevelDistanceTable calibration{};
  std::vector<CalibrationPoint> points;
  for (int i = 0; i < 100; ++i) points.push_back({static_cast<uint8_t>(250 - i), 0.5f * (i + 1), 0.25f, 0.75f});
  SetCalibrationPoints(calibration, points);
  TFastIniFile out("", true);
  receivers.Save(out, kReceiversSection);
  blocks.Save(out, kBlocksSection);
  SaveCalibrationPoints(out, kRadioPosSection, calibration);
  const std::string bytes = out.ToFileBytes();
  out.LoadFromBytes({});
  for (auto _ : state) {
    TFastIniFile ini("", true);
    ini.LoadFromBytes(bytes);
    benchmark::DoNotOptimize(MAP_TDVE_LIST::Load(ini, kReceiversSection));
    benchmark::DoNotOptimize(MAP_BLOCK_LIST::Load(ini, kBlocksSection));
    radio::LevelDistanceTable back{};
    LoadCalibrationPoints(ini, kRadioPosSection, back);
    ini.LoadFromBytes({});
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
ORMIX_BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMillisecond);

// The same written back over the section as the window closes.
void BM_SettingsSave(benchmark::State& state) {
  MAP_TDVE_LIST receivers;
  for (int i = 0; i < 256; ++i) {
    auto r = std::make_unique<MAP_TDVE>();
    r->x = static_cast<float>(i);
    receivers.Add(std::move(r));
  }
  MAP_BLOCK_LIST blocks;
  for (int i = 0; i < 4096; ++i) {
    auto b = std::make_unique<MAP_BLOCK>();
    b->id = BLOCK_ID::FromValue(static_cast<uint32_t>(i));
    blocks.Add(std::move(b));
  }
  TFastIniFile ini("", true);
  receivers.Save(ini, kReceiversSection);
  blocks.Save(ini, kBlocksSection);
  float x = 0;
  for (auto _ : state) {
    x += 0.5f;
    receivers.Get(0)->x = x;
    receivers.Save(ini, kReceiversSection);
    blocks.Save(ini, kBlocksSection);
  }
  ini.LoadFromBytes({});
}
ORMIX_BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
