// The collector source table and the channel-list generator at the largest
// site the equipment table holds (256 devices, each a ЛБН-С with eight loop
// rows: 2,304 table rows):
//   BM_LoadSourceTable   "object.txt" (Windows Cyrillic) read and checked;
//   BM_GenerateChannels  one generator run without the server (A1 = 0):
//                        equipment rows, legends, bindings, "Zivodeve.tr"
//                        and "GorKev.map" written.
//
//   ./channel_generator_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "channels/gen/channel_generator.h"
#include "channels/source_table_list.h"
#include "platform/codepage.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"

namespace {

std::string GenBenchLine(std::vector<std::string> cells) {
  cells.resize(14);
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += (i ? "\t" : "") + cells[i];
  return line + "\r\n";
}

std::string GenBenchTable() {
  std::string text = "КОЛЛЕКТОР: Корпус 2\r\nПОРОГ = 40\r\nБорт\tТип\r\n";
  for (int d = 0; d < 256; ++d) {
    text += GenBenchLine({"", std::to_string(d + 1), "5", "Блок " + std::to_string(d), std::to_string(d + 1), "ЛБН-С"});
    for (int ch = 1; ch <= 8; ++ch)
      text += GenBenchLine({"", "", "", "Шлейф " + std::to_string(ch) + " подъезда " + std::to_string(d), "",
                            ch % 2 ? "К" : "Т", "", "", "1", std::to_string(ch), "1,2"});
  }
  return cp::Utf8ToCp1251(text);
}

void BM_LoadSourceTable(benchmark::State& state) {
  const std::string bytes = GenBenchTable();
  TVirovList list;
  for (auto _ : state) benchmark::DoNotOptimize(list.LoadFromBytes(bytes, false));
  state.counters["rows"] = list.count;
}
ORMIX_BENCHMARK(BM_LoadSourceTable)->Unit(benchmark::kMillisecond);

void BM_GenerateChannels(benchmark::State& state) {
  char name[] = "/tmp/channel_generator_bench_XXXXXX";
  const char* made = bench::MakeTempFolder(name);
  SGkGeneratorOptions options;
  options.folder = std::string(made ? made : "/tmp") + "/";
  TVirovList list;
  list.LoadFromBytes(GenBenchTable(), false);
  for (auto _ : state) {
    TZVDList table(256);
    TLegendList legends(300);
    TChannelList bindings(300);
    TStringList messages;
    benchmark::DoNotOptimize(MakeGkChannels(list, options, &messages, table, legends, bindings, SGkTreeSink()));
  }
}
ORMIX_BENCHMARK(BM_GenerateChannels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
