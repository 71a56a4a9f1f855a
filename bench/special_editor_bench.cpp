// The controller and panel editor and the panel transfers:
//   BM_OpenSpecialEditor256   the editor on a 256-row site with 300 legends
//                             and 64 zones of 4 members each, built, filled
//                             and shown until idle (the budget is 150 ms);
//   BM_PanelReadFireTable     a full read of the panel's fire table (256
//                             rows) on the transfer's own code against the
//                             panel simulator in process: the counter gives
//                             the program's own time per row.
//
//   ./special_editor_bench [--benchmark_repetitions=9]
//
// links: ormix_editors_ui ormix_panels

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "editors/ui/special_edit_form.h"
#include "foundation/program_globals.h"
#include "instruments/device_transceiver.h"
#include "panels/uvl_transfer.h"
#include "qt_bench_main.h"
#include "sim/uvl_panel_sim.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/ohr_zones.h"
#include "site/site_list.h"

namespace {

// Times the opening of the special editor on a prepared site, and a fire table transfer against a
// simulated panel. BenchSite writes the site's files and points the program's globals at them, and
// the editor is then opened on that site. The transfer needs no site: RunUvlTransfer gets its
// transceiver from a factory, SimTransceiver passes each request straight to the simulator, and
// CountingSink counts the rows that come back.
constexpr int kRows = 256;
// With four members each, 64 zones use 256 members, one for each row; z * 4 + m ends at 255 and so
// still fits the eight-bit device field.
constexpr int kZones = 64;

struct BenchSite {
  bench::TempFolder temp{"ormix-special-bench"};
  // Initialised from temp, so it must stay declared after it.
  std::string folder = temp.slash();
  BenchSite() {
    DataFolder = folder;
    OperatorLogFileName = folder + "operator.log";
    TZVDList table(kRows);
    for (int i = 0; i < kRows; ++i) {
      int number = 0;
      // Even rows get 29 and odd rows 3 as the first value; the second runs from 1 to 250 and
      // starts over, so row 250 has 1 again.
      table.AddDevice(static_cast<uint8_t>(i % 2 ? 3 : 29), static_cast<uint8_t>(1 + i % 250), 0x1F, 0x03, &number);
    }
    TChannelList channels(300);
    TLegendList legends(300);
    // Gives 300 different pairs: entries 0 to 255 are rows 0 to 255 with 0, entries 256 to 299 are
    // rows 0 to 43 with 1.
    for (int i = 0; i < 300; ++i)
      legends.Add(static_cast<uint8_t>(i % kRows), static_cast<uint8_t>(i / kRows), "Квартира " + std::to_string(i));
    WriteObjectCfg(folder + "object.cfg", table, channels, &legends);
    legends.SaveToFile(folder + "object.leg");
    TOhrZoneList zones(256);
    TOhrZoneItemList members(1024);
    for (int z = 0; z < kZones; ++z) {
      SOhrZone zone;
      zone.number = static_cast<uint8_t>(z);
      zone.SetName("Зона " + std::to_string(z));
      zones.Add(zone, false);
      for (int m = 0; m < 4; ++m) {
        SOhrZoneItem item;
        item.device = static_cast<uint8_t>(z * 4 + m);
        item.channel = 1;
        item.zone = static_cast<uint8_t>(z);
        members.Add(item, false);
      }
    }
    WriteObjectOhr(folder + "object.ohr", &zones, &members, &legends);
    // The reset comes first, as the name and folder are set on top of it.
    ResetObjectSetup(SiteRecords[0]);
    SiteRecords[0].Name = "Дом";
    SiteRecords[0].Folder = folder;
    SiteCount = 1;
  }
};

void BM_OpenSpecialEditor256(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count; the site is written once, before the timed loop.
  static BenchSite site;
  for (auto _ : state) {
    auto* form = new TSpecialEditForm(nullptr, false, 0);
    // The form is deleted by hand below, so closing it must not delete it too.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->show();
    // Handles the events that show() has queued, so their cost falls within the timing, while the
    // deletion is kept out of it.
    QApplication::processEvents();
    state.PauseTiming();
    delete form;
    state.ResumeTiming();
  }
}

class SimTransceiver : public device_transceiver {
 public:
  explicit SimTransceiver(sim::UvlPanelSim& panel) : panel_(panel) {}
  // Asks the panel once and ignores the unnamed arguments.
  int32_t retry(int32_t, const uint8_t* request, int32_t length, uint8_t* answer, int32_t expected, answer_check,
                int32_t) override {
    const std::vector<uint8_t> reply = panel_.Answer(std::vector<uint8_t>(request, request + length));
    // Copies no more than the caller expects: of a 40-byte reply with 10 expected, 10 bytes are
    // copied and returned; a 5-byte reply returns 5 and leaves the rest of the buffer untouched.
    const auto got = static_cast<int32_t>(std::min<size_t>(reply.size(), static_cast<size_t>(expected)));
    std::memcpy(answer, reply.data(), static_cast<size_t>(got));
    return got;
  }

 private:
  // Not owned: the panel must outlive each transceiver made for it.
  sim::UvlPanelSim& panel_;
};

struct CountingSink : panels::UvlTransferSink {
  void Status(const std::string&) override {}
  void Progress(int) override {}
  void RowRead(int, const std::vector<uint8_t>&) override { ++rows; }
  // Adds up over all iterations, as the rate counter needs: 10 passes of 256 rows in 20 ms give
  // 2560 rows, or about 7.8 microseconds per row.
  int rows = 0;
};

void BM_PanelReadFireTable(benchmark::State& state) {
  // The argument sets both the simulator and job.variant, and the two have to agree: 0 is direct,
  // 1 is framed.
  sim::UvlPanelSim panel(state.range(0) != 0);
  panels::UvlTransferJob job;
  job.page = panels::UvlPage::kFire;
  job.variant = state.range(0) ? panels::UvlVariant::kFramed : panels::UvlVariant::kDirect;
  // Stays false, so no transfer is asked to stop early.
  const std::atomic<bool> stop{false};
  CountingSink sink;
  for (auto _ : state) {
    panels::RunUvlTransfer(job, [&panel](std::string*) { return std::make_unique<SimTransceiver>(panel); }, sink,
                           stop);
  }
  // Rows per microsecond, inverted: microseconds per row.
  state.counters["us_per_row"] = benchmark::Counter(static_cast<double>(sink.rows) / 1e6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

ORMIX_BENCHMARK(BM_OpenSpecialEditor256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
ORMIX_BENCHMARK(BM_PanelReadFireTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The editor benchmark builds widgets, which Qt allows only once a QApplication exists, so a plain
// BENCHMARK_MAIN would not do here.
int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
