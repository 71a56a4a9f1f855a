// The instrument list window with 2,000 registered instruments:
//   BM_OpenList2000       the window built and filled from the registry;
//   BM_SortList2000       one header click (sort by the last-error column,
//                         which toggles the direction and refills);
//   BM_RefillList2000     a refill keeping a selection of 100 rows, as after
//                         every change of the registry.
// Each should stay under 100 ms.
//
//   ./instrument_list_bench --benchmark_repetitions=3
//
// links: ormix_instruments_ui ormix_foundation_ui

#include <QHeaderView>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <string>

#include "benchmark_flags.h"
#include "instruments/device_factory.h"
#include "instruments/device_registry.h"
#include "instruments/ui/device_list_form.h"
#include "qt_bench_main.h"

namespace {

void FillRegistry(size_t count) {
  DeviceRegistry.devices.clear();
  const char* conns[] = {"com3,7:0:0", "rawtcp,10.0.0.7:4001", "udp,10.0.0.9:1030,250", "sudp,10.1.0.2:1030,6:0:0"};
  for (size_t i = 0; i < count; ++i) {
    std::unique_ptr<rs_device> d(CreateDevice(static_cast<uint32_t>(1 + i % 11)));
    d->set_name("Прибор кв. " + std::to_string((i * 7919) % count));
    d->set_conn(conns[i % 4]);
    d->set_dir("/srv/ormix/devices/" + std::to_string(i));
    d->set_addr(std::to_string(i % 90 + 1));
    d->set_lasterr(i % 3 ? "Нет ответа от прибора " + std::to_string(i % 17) : "");
    d->serial = std::to_string(100000 + i);
    DeviceRegistry.devices.push_back(std::move(d));
  }
}

// The window deletes the registry with itself: each window gets a fresh one.
std::unique_ptr<Tform_devices> OpenList(size_t count) {
  FillRegistry(count);
  auto list = std::make_unique<Tform_devices>();
  list->resize(1200, 800);
  list->show();
  return list;
}

void BM_OpenList2000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    FillRegistry(2000);
    state.ResumeTiming();
    Tform_devices list;
    list.resize(1200, 800);
    list.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(list.list_devices->topLevelItemCount());
  }
}
ORMIX_BENCHMARK(BM_OpenList2000)->Unit(benchmark::kMillisecond);

void BM_SortList2000(benchmark::State& state) {
  auto list = OpenList(2000);
  for (auto _ : state) {
    emit list->list_devices->header()->sectionClicked(7);
    QApplication::processEvents();
  }
}
ORMIX_BENCHMARK(BM_SortList2000)->Unit(benchmark::kMillisecond);

void BM_RefillList2000(benchmark::State& state) {
  auto list = OpenList(2000);
  for (int row = 0; row < 100; ++row) list->list_devices->topLevelItem(row * 20)->setSelected(true);
  for (auto _ : state) {
    list->RefillList();
    QApplication::processEvents();
  }
}
ORMIX_BENCHMARK(BM_RefillList2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
