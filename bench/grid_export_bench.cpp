// The grid exports on a grid of 10,000 rows by 20 columns (plus its heading
// row and column), the size of a long meter table:
//   BM_GridCsv10000x20    the CSV text of the grid written to a file;
//   BM_GridXlsx10000x20   the workbook built cell by cell and written as
//                         .xlsx (the desktop's program is replaced by
//                         `true`, so nothing is opened).
//
//   ./grid_export_bench --benchmark_repetitions=3
//
// links: ormix_foundation_ui ormix_foundation_excel

#include <QTableWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "benchmark_flags.h"
#include "foundation/ui/grid_export.h"
#include "qt_bench_main.h"

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 20;

std::unique_ptr<QTableWidget> MakeGrid() {
  auto grid = std::make_unique<QTableWidget>(kRows + 1, kColumns + 1);
  for (int c = 1; c <= kColumns; ++c) grid->setItem(0, c, new QTableWidgetItem(QString("Канал %1").arg(c)));
  for (int r = 1; r <= kRows; ++r) {
    grid->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
    for (int c = 1; c <= kColumns; ++c)
      grid->setItem(r, c, new QTableWidgetItem(QString::number((r * 37 + c * 11) % 100000 / 100.0, 'f', 2)));
  }
  return grid;
}

void BM_GridCsv10000x20(benchmark::State& state) {
  auto grid = MakeGrid();
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/grid_bench.csv";
  for (auto _ : state) {
    const std::string text = foundation::GridFileText(grid.get(), true);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
      state.SkipWithError("cannot write the CSV file");
      return;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    state.counters["bytes"] = static_cast<double>(text.size());
  }
  std::remove(path.c_str());
}

void BM_GridXlsx10000x20(benchmark::State& state) {
  ::setenv("ORMIX_OPENER", "true", 1);
  auto grid = MakeGrid();
  for (auto _ : state) benchmark::DoNotOptimize(ExportGridToExcel(nullptr, grid.get(), "Таблица"));
}

}  // namespace

ORMIX_BENCHMARK(BM_GridCsv10000x20)->Unit(benchmark::kMillisecond);
ORMIX_BENCHMARK(BM_GridXlsx10000x20)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
