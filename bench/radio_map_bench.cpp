// The radio map's largest file: 255 TDV-E (every number a TDV-E can have),
// 245 retransmitters with tables of 32 entries and 1500 radio blocks with
// eight receivers and four channels each (2000 tiles); and a quarter of it. Measures reading the file,
// writing it, and loading it into the map window (tiles, labels, hints and
// links), with the resident-set growth over the repeated loads
// (rss_growth_kb): a load replaces the tiles, it does not add to them.
//
// links: ormix_radionet_map_ui ormix_radionet_map ormix_foundation_ui

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <string>
#include <vector>

#include "qt_bench_main.h"
#include "radionet/map/map_files.h"
#include "radionet/map/map_setup.h"
#include "radionet/map/ui/map_window.h"
#include "resident_set.h"

namespace {

// `quarter`: a quarter of each kind (500 tiles).
std::vector<radionet::RadioBlockRecord> MapBenchRecords(bool quarter) {
  const int tdve = quarter ? 64 : 255;
  const int rtr = quarter ? 61 : 245;
  const int blocks = quarter ? 375 : 1500;
  std::vector<radionet::RadioBlockRecord> records;
  const QDateTime when(QDate(2026, 12, 1), QTime(10, 20, 30));
  for (int n = 1; n <= tdve; ++n) {
    radionet::RadioBlockRecord r;
    r.DeviceType = radionet::kKindTdve;
    r.MasterIndex = static_cast<uint8_t>(n);
    r.Adr = static_cast<uint8_t>(n);
    r.Vcc = 12.1f;
    r.PacketCnt = 100000 + n;
    r.MasterState = "Ok";
    records.push_back(std::move(r));
  }
  for (int n = 1; n <= rtr; ++n) {
    radionet::RadioBlockRecord r;
    r.DeviceType = radionet::kKindRetransmitter;
    r.BlockId = BLOCK_ID{static_cast<uint16_t>(n), 11};
    r.Zona = static_cast<uint8_t>(n % 16);
    r.RtrStatus = "Активен";
    r.RtrLevelText = "-60.5/-65.0/-70.5/-66.0";
    r.RtrLastTime = when;
    for (int e = 0; e < 32; ++e)
      r.RtrTable.Add({BLOCK_ID{static_cast<uint16_t>(1000 + e), 21}, static_cast<uint8_t>(e % 8), -60.0f - e});
    records.push_back(std::move(r));
  }
  for (int n = 1; n <= blocks; ++n) {
    radionet::RadioBlockRecord r;
    r.DeviceType = static_cast<uint8_t>(1 + n % 4);
    r.BlockId = BLOCK_ID{static_cast<uint16_t>(1000 + n), 21};
    r.Snr = 12.5f;
    for (int e = 0; e < 8; ++e) {
      FK_RECEIVER rec;
      if (e % 2)
        rec.MasterIndex = static_cast<uint8_t>(1 + (n + e) % 255);
      else
        rec.Retransmitter = BLOCK_ID{static_cast<uint16_t>(1 + (n + e) % 245), 11};
      rec.LevelText = "-61.5/-70.0/-80.5/-72.0";
      rec.Packets = 1234;
      rec.LastTime = when;
      r.Receivers.Add(rec);
    }
    for (int c = 0; c < 4; ++c) {
      CS_INFO ch;
      ch.Name = "K" + std::to_string(c + 1);
      ch.Type = "Счетчик";
      ch.Value = "123456.7";
      ch.Remark = "кв. " + std::to_string(n);
      ch.Active = 1;
      r.Channels.Add(ch);
    }
    records.push_back(std::move(r));
  }
  return records;
}

std::string MapBenchFile(bool quarter) {
  {
    const std::vector<radionet::RadioBlockRecord> records = MapBenchRecords(quarter);
    std::vector<radionet::MapTileRef> refs;
    int i = 0;
    for (const auto& r : records) {
      refs.push_back({&r, 54 * (i % 15) + 4, 47 * (i / 15) + 4});
      ++i;
    }
    return radionet::MapFileBytes(MAPSETUP{"", 0, 1, 0, 0, 0}, refs);
  }
}

const std::string& MapBenchBytes() {
  static const std::string bytes = MapBenchFile(false);
  return bytes;
}

void BM_MapFileRead(benchmark::State& state) {
  const std::string& bytes = MapBenchBytes();
  size_t tiles = 0;
  for (auto _ : state) {
    const radionet::MapFileContent content = radionet::ParseMapFile(bytes);
    tiles = content.tiles.size();
    benchmark::DoNotOptimize(tiles);
  }
  state.counters["tiles"] = static_cast<double>(tiles);
  state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024;
}
BENCHMARK(BM_MapFileRead)->Unit(benchmark::kMillisecond);

void BM_MapFileWrite(benchmark::State& state) {
  const radionet::MapFileContent content = radionet::ParseMapFile(MapBenchBytes());
  std::vector<radionet::MapTileRef> refs;
  for (const auto& t : content.tiles) refs.push_back({&t.record, t.left, t.top});
  for (auto _ : state) benchmark::DoNotOptimize(radionet::MapFileBytes(content.setup, refs).size());
}
BENCHMARK(BM_MapFileWrite)->Unit(benchmark::kMillisecond);

// The window's load of the file from disk: 2000 tiles (argument 0 = 0) or
// 500 (1), all links shown (argument 1 = 1) or none.
void BM_MapWindowLoad(benchmark::State& state) {
  const std::string file = MapBenchFile(state.range(0) != 0);
  const std::string path = QDir::tempPath().toStdString() + "/radio_map_bench.rmap";
  if (!radionet::WriteMapFile(path, MAPSETUP{}, {})) {
    state.SkipWithError("cannot write the map file");
    return;
  }
  {
    const radionet::MapFileContent content = radionet::ParseMapFile(file);
    std::vector<radionet::MapTileRef> refs;
    for (const auto& t : content.tiles) refs.push_back({&t.record, t.left, t.top});
    radionet::WriteMapFile(path, MAPSETUP{"", 0, state.range(1) ? uint8_t{1} : uint8_t{0}, 0, 0, 0}, refs);
  }
  TFormMap form(nullptr);
  FormMap = &form;
  form.MapFileName = path;
  form.LoadMap();
  QCoreApplication::sendPostedEvents();
  const long before = ResidentKb();
  // A load and the window's own events it leaves (polish, layout), which
  // the event loop runs before the operator sees the map.
  for (auto _ : state) {
    form.LoadMap();
    QCoreApplication::sendPostedEvents();
  }
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - before);
  state.counters["tiles"] = static_cast<double>(form.TileList.size());
  form.Modified = false;
  FormMap = nullptr;
  QFile::remove(QString::fromStdString(path));
}
BENCHMARK(BM_MapWindowLoad)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
