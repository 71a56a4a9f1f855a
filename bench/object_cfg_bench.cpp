// Reading plus writing a site's "object.cfg" of 256 rows with 300 legends
// (from "object.leg") and 300 channels, as the main window's table read
// does around its controller exchange:
//   BM_ObjectCfgReadWrite    files in a temporary folder: ReadObjectCfg,
//                            LoadFromFile of the legends, WriteObjectCfg
//                            (temporary file, fsync, rename);
//   BM_ObjectCfgParseFormat  the same in memory (parse and format only).
//
//   ./object_cfg_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "platform/codepage.h"
#include "fixture_file.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"

namespace {

// Builds one synthetic site and holds it both as files and as bytes, so the two benchmarks work on
// the same content. The constructor fills a table, channels and legends, formats them once, and
// writes the results to the folder. The disk benchmark then reads and rewrites those files, while
// the in-memory one parses the kept strings.
struct SiteFiles {
  bench::TempFolder temp{"ormix_cfg_bench"};
  std::string folder;
  std::string cfg_bytes;
  std::string leg_bytes;

  SiteFiles() {
    // Without a temporary folder the files go to the working directory.
    folder = temp.ok() ? temp.slash() : std::string("./");
    TZVDList table(256);
    TChannelList channels(300);
    TLegendList legends(300);
    for (int r = 0; r < 256; ++r) {
      SZvdRow row;
      row.number = static_cast<uint8_t>(r);
      // Stays within 1 to 255, never 0: row 254 gets 255 and row 255 wraps to 1.
      row.ADDR = static_cast<uint8_t>(r % 255 + 1);
      row.TYPE = static_cast<uint8_t>(r % 34);
      row.STATE = static_cast<uint8_t>(r % 3 == 0 ? 0x30 : 0x10);
      row.TEMP = static_cast<int8_t>(r % 60 - 20);
      // The cast keeps the low eight bits, so row 37 gives 259 - 256 = 3.
      row.LEFT = static_cast<uint8_t>(r * 7);
      row.RIGHT = static_cast<uint8_t>(r * 13);
      table.SetRow(row);
    }
    for (int i = 0; i < 300; ++i) {
      const uint8_t row = static_cast<uint8_t>(i % 256);
      // The second argument keeps the pairs distinct once rows repeat: legend 44 is (44, 0) and
      // legend 300 - 1 is (43, 1).
      legends.Add(row, static_cast<uint8_t>(i / 256), "Подъезд " + std::to_string(i) + ", этаж 5, квартира 120 $196");
      channels.AddChannel(i % 16, 1, static_cast<uint16_t>(i / 100), static_cast<uint16_t>(i % 100), 1,
                          static_cast<uint8_t>(14 + i % 4), row, "Канал №" + std::to_string(i), "");
    }
    cfg_bytes = site::FormatObjectCfg(table, channels, &legends);
    for (int i = 0; i < legends.count(); ++i) leg_bytes += legends.at(i).Format() + "\r\n";
    bench::WriteFixtureFile(folder + "object.cfg", cfg_bytes);
    bench::WriteFixtureFile(folder + "object.leg", leg_bytes);
  }
};

SiteFiles& Files() {
  // Built on the first call, which both benchmarks make before their timed loops, so the setup is
  // not measured.
  static SiteFiles files;
  return files;
}

void BM_ObjectCfgReadWrite(benchmark::State& state) {
  SiteFiles& f = Files();
  TZVDList table(256);
  TChannelList channels(300);
  TLegendList legends(300);
  for (auto _ : state) {
    bool ok = legends.LoadFromFile(f.folder + "object.leg");
    // The call stands left of && so that it runs even when an earlier step has failed.
    ok = ReadObjectCfg(f.folder + "object.cfg", &table, &channels) && ok;
    // Replaces the file that the next iteration reads, so each pass depends on the previous write.
    ok = WriteObjectCfg(f.folder + "object.cfg", table, channels, &legends) && ok;
    // The containers are reused between iterations, so the counts also catch a read that adds to
    // old contents.
    if (!ok || table.count() != 256 || channels.count() != 300 || legends.count() != 300) {
      state.SkipWithError("object.cfg round trip failed");
      break;
    }
  }
  state.counters["rows"] = table.count();
  state.counters["bytes"] = static_cast<double>(f.cfg_bytes.size());
}
ORMIX_BENCHMARK(BM_ObjectCfgReadWrite)->Unit(benchmark::kMillisecond);

void BM_ObjectCfgParseFormat(benchmark::State& state) {
  SiteFiles& f = Files();
  TZVDList table(256);
  TChannelList channels(300);
  TLegendList legends(300);
  for (auto _ : state) {
    legends.LoadFromBytes(f.leg_bytes);
    if (!site::ParseObjectCfg(f.cfg_bytes, &table, &channels)) {
      state.SkipWithError("parse failed");
      break;
    }
    std::string out = site::FormatObjectCfg(table, channels, &legends);
    // Keeps the compiler from discarding the otherwise unused result.
    benchmark::DoNotOptimize(out);
  }
}
ORMIX_BENCHMARK(BM_ObjectCfgParseFormat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
