// Trip-log files and signal files of the lift windows on arbitrary bytes:
// the first byte picks the file (bit 2: a signal file) and for trip logs
// the layout (bit 0: live records) and the device (bit 1: ИГ); the rest is
// the file. Nothing may read outside the input; the viewer's thinning of
// the samples keeps indices in order and within the log.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lift/sig_monitor.h"
#include "lift/trip_chart.h"
#include "lift/trip_log.h"
#include "lift/trip_transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::span<const uint8_t> file(data + 1, size - 1);
  if (data[0] & 4) {
    lift::SigMonitor monitor(5, 0);
    monitor.ReadFile(file);
    (void)monitor.FileBytes();
    // The same bytes as a server's name listing.
    const std::string text(file.begin(), file.end());
    lift::FilterTripListing({text});
    return 0;
  }
  const bool live = data[0] & 1;
  const bool ig = data[0] & 2;
  lift::TripLog log;
  if (lift::ReadTripLog(file, live, ig, log)) {
    const lift::TripChart chart = lift::BuildTripChart(log, ig, true);
    if (!log.samples.empty()) (void)lift::TripPointHint(ig, chart.series[lift::kSeriesValue].points[0].y, log.samples[0].time);
    // The viewer's thinning for a view between the first and the last
    // sample's times (any doubles the file holds) at a width from the file.
    if (!log.samples.empty()) {
      std::vector<double> xs;
      for (const auto& s : log.samples) xs.push_back(s.time);
      const int columns = file.empty() ? 1 : file[0] * 4 - 100;
      const auto shown = lift::ShownTripSamples(log.samples, xs, xs.front(), xs.back(), columns);
      for (const auto& series : shown)
        for (size_t i = 0; i < series.size(); ++i)
          if ((i > 0 && series[i] <= series[i - 1]) || series[i] >= log.samples.size()) __builtin_trap();
      (void)lift::BuildTripChart(log, ig, true, shown);
    }
  }
  return 0;
}
