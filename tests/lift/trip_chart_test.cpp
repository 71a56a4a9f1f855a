// The trip-log viewer's thinning of long live records: the series drawn
// from the samples kept for a view cover, pixel column by pixel column,
// what the series drawn from every sample cover (the lines' extent in each
// column and the markers' extent in each colour), while a day's worth of
// samples shrinks to a few points a column; short logs are drawn whole.

#include "lift/trip_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace {

// Samples with a time step of one second (a clock put back an hour at
// `back_at` if given), noisy values with runs, sparse alarms and signal
// levels that change now and then.
lift::TripLog ChartLog(size_t count, size_t back_at = 0) {
  lift::TripLog log;
  log.live = true;
  log.has_settings = true;
  log.settings = {223, 191, 207, 0, 0};
  log.settings_valid = true;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  double time = 45358.0;
  int value = 100;
  for (size_t i = 0; i < count; ++i) {
    if (back_at != 0 && i == back_at) time -= 1.0 / 24;
    lift::TripSample s;
    s.time = time;
    value = std::clamp(value + static_cast<int>(next() % 41) - 20, 0, 255);
    s.value = value;
    s.alarm = next() % 97 == 0;
    s.signal_a = (i / 37) % 3 == 0;
    s.signal_b = next() % 211 == 0;
    s.mode_code = (i / 500) % 16;
    log.samples.push_back(s);
    time += 1.0 / 86400;
  }
  return log;
}

std::vector<double> ChartXs(const lift::TripLog& log) {
  std::vector<double> xs;
  for (const auto& s : log.samples) xs.push_back(s.time);
  return xs;
}

// What one series covers in each pixel column of a view: the lowest and
// highest y its line reaches there, and per point colour the lowest and
// highest marker.
struct Cover {
  std::map<int, std::pair<double, double>> line;
  std::map<std::pair<int, uint32_t>, std::pair<double, double>> markers;
  bool operator==(const Cover&) const = default;
};

Cover Raster(const lift::TripSeriesData& series, bool steps, double first, double last, int columns) {
  Cover cover;
  const double scale = columns / (last - first);
  auto column = [&](double x) { return std::min(static_cast<int>(std::floor((x - first) * scale)), columns - 1); };
  auto reach = [&](int c, double lo, double hi) {
    if (c < 0 || c >= columns) return;
    auto [it, added] = cover.line.try_emplace(c, lo, hi);
    if (!added) it->second = {std::min(it->second.first, lo), std::max(it->second.second, hi)};
  };
  auto segment = [&](double xa, double ya, double xb, double yb) {
    if (xb < xa) std::swap(xa, xb), std::swap(ya, yb);
    if (xb < first || xa > last) return;
    const int ca = std::max(column(std::max(xa, first)), 0), cb = column(std::min(xb, last));
    for (int c = ca; c <= cb; ++c) {
      // The line's y at both edges of the column's part of the segment.
      const double left = std::max(xa, first + c / scale), right = std::min(xb, first + (c + 1) / scale);
      auto at = [&](double x) { return xb == xa ? ya : ya + (yb - ya) * (x - xa) / (xb - xa); };
      const double y0 = xb == xa ? ya : at(left), y1 = xb == xa ? yb : at(right);
      reach(c, std::min(y0, y1), std::max(y0, y1));
    }
  };
  const auto& p = series.points;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i].x >= first && p[i].x <= last) {
      auto [it, added] = cover.markers.try_emplace({column(p[i].x), p[i].color}, p[i].y, p[i].y);
      if (!added) it->second = {std::min(it->second.first, p[i].y), std::max(it->second.second, p[i].y)};
    }
    if (i == 0) continue;
    if (steps) {
      segment(p[i - 1].x, p[i - 1].y, p[i].x, p[i - 1].y);
      segment(p[i].x, p[i - 1].y, p[i].x, p[i].y);
    } else {
      segment(p[i - 1].x, p[i - 1].y, p[i].x, p[i].y);
    }
  }
  return cover;
}

TEST(TripChartThinning, KeptSamplesCoverEveryColumnAsAllSamplesDo) {
  struct Case {
    const char* name;
    size_t count;
    size_t back_at;
    double from, to;  // the view as parts of the log's span
    int columns;
  };
  const Case cases[] = {
      {"whole day-like log", 40000, 0, 0.0, 1.0, 300},
      {"zoomed to a tenth", 40000, 0, 0.45, 0.55, 257},
      {"clock put back an hour", 40000, 25000, 0.0, 1.0, 311},
      {"zoom across the clock's step", 40000, 25000, 0.40, 0.70, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lift::TripLog log = ChartLog(c.count, c.back_at);
    const std::vector<double> xs = ChartXs(log);
    const double lo = *std::min_element(xs.begin(), xs.end()), hi = *std::max_element(xs.begin(), xs.end());
    const double first = lo + (hi - lo) * c.from, last = lo + (hi - lo) * c.to;
    const lift::TripShownSamples shown = lift::ShownTripSamples(log.samples, xs, first, last, c.columns);
    for (const auto& series : shown) {
      ASSERT_TRUE(std::adjacent_find(series.begin(), series.end(), std::greater_equal<>()) == series.end());
      // A few points a column, the view's edges included.
      EXPECT_LT(series.size(), 5u * (c.columns + 4)) << series.size();
    }
    const lift::TripChart all = lift::BuildTripChart(log, true, true);
    const lift::TripChart thin = lift::BuildTripChart(log, true, true, shown);
    for (int k : {lift::kSeriesRto, lift::kSeriesRod, lift::kSeriesMode, lift::kSeriesValue}) {
      const bool steps = k != lift::kSeriesMode;
      const Cover want = Raster(all.series[static_cast<size_t>(k)], steps, first, last, c.columns);
      const Cover got = Raster(thin.series[static_cast<size_t>(k)], steps, first, last, c.columns);
      EXPECT_EQ(got.line.size(), want.line.size()) << k;
      EXPECT_TRUE(got == want) << "series " << k;
    }
    // The threshold lines still span the whole log.
    ASSERT_EQ(thin.series[lift::kSeriesR0].points.size(), 2u);
    EXPECT_EQ(thin.series[lift::kSeriesR0].points[0].x, log.samples.front().time);
    EXPECT_EQ(thin.series[lift::kSeriesR0].points[1].x, log.samples.back().time);
  }
}

TEST(TripChartThinning, SparseSamplesAreAllKept) {
  // A recorder-sized log on a wide chart, and a long log zoomed in to a
  // hundred samples: every sample in view is drawn.
  const lift::TripLog small = ChartLog(96);
  const std::vector<double> small_xs = ChartXs(small);
  for (const auto& series : lift::ShownTripSamples(small.samples, small_xs, small_xs.front(), small_xs.back(), 800))
    EXPECT_EQ(series.size(), 96u);

  const lift::TripLog log = ChartLog(40000);
  const std::vector<double> xs = ChartXs(log);
  for (const auto& series : lift::ShownTripSamples(log.samples, xs, xs[20000], xs[20099], 800)) {
    for (size_t i = 20000; i < 20100; ++i) EXPECT_TRUE(std::binary_search(series.begin(), series.end(), i)) << i;
    // Outside the view only a run's last sample and its extremes remain.
    EXPECT_LE(series.size(), 100u + 10u);
  }
  // No view (an empty range) and no columns still give a drawable set.
  EXPECT_FALSE(lift::ShownTripSamples(log.samples, xs, 1, 1, 0)[lift::kSeriesValue].empty());
  for (const auto& series : lift::ShownTripSamples({}, {}, 0, 1, 100)) EXPECT_TRUE(series.empty());
}

}  // namespace
