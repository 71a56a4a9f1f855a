/*
 * Turns a decoded trip log into the coloured point lists the viewer draws, and gives the texts
 * that go with them. ShownTripSamples can first thin the samples to those that matter at the
 * chart's pixel width; its index lists then go to BuildTripChart, while the shorter overload
 * passes every sample. BuildTripChart adds the threshold points before and after the sample points
 * and then sets visibility apart from them, so a series can hold points and stay hidden. The
 * result depends on the kind of device, `ig`, and on whether the log is a live record or a
 * recorder file.
 */
#include "lift/trip_chart.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <climits>
#include <cmath>

namespace lift {

namespace {

// Red is the lowest byte, so 0xFF0000 is blue and 0x0000FF is red, the reverse of the usual RGB
// notation.
constexpr uint32_t kTripBlue = 0xFF0000, kTripPurple = 0x800080, kTripYellow = 0x00FFFF, kTripRed = 0x0000FF,
                   kTripGreen = 0x008000, kTripWhite = 0xFFFFFF, kTripAqua = 0xFFFF00;

struct TripSeriesLook {
  const char* title;
  uint32_t color;
};

// The rows follow the order of TripSeries, and a new series needs its row at the same position.
// BuildTripChart sets the colours of the points itself, so a changed colour has to be changed
// there too.
constexpr TripSeriesLook kTripLooks[kTripSeriesCount] = {
    {"РТО", kTripBlue},       {"РОД", kTripPurple},     {"Режим", kTripYellow},  {"Сопротивление", kTripGreen},
    {"R4H", kTripWhite},      {"R4L", kTripAqua},       {"R0", kTripRed},        {"Ноль РТО", kTripBlue},
    {"Ноль РОД", kTripPurple}, {"Верх БС", kTripWhite}, {"Низ БС", kTripAqua},  {"Верх МС", kTripRed},
    {"Низ МС", kTripYellow},
};

}  // namespace

const char* TripSeriesTitle(int series) {
  return series >= 0 && series < kTripSeriesCount ? kTripLooks[series].title : "";
}
uint32_t TripSeriesColor(int series) {
  return series >= 0 && series < kTripSeriesCount ? kTripLooks[series].color : 0;
}
bool TripSeriesDotted(int series, bool dotted_thresholds) {
  // Series 4..6 follow the caller's choice; the zero lines and speed limits from 7 on are always
  // dotted, series 0..3 never.
  if (series >= kSeriesR4H && series <= kSeriesR0) return dotted_thresholds;
  return series >= kSeriesZeroRto;
}

TripChart BuildTripChart(const TripLog& log, bool ig, bool mode_line) {
  TripShownSamples all;
  all[0].resize(log.samples.size());
  for (size_t i = 0; i < all[0].size(); ++i) all[0][i] = i;
  for (size_t k = 1; k < all.size(); ++k) all[k] = all[0];
  return BuildTripChart(log, ig, mode_line, all);
}

TripChart BuildTripChart(const TripLog& log, bool ig, bool mode_line, const TripShownSamples& shown) {
  TripChart chart;
  auto& s = chart.series;
  const bool recorder = !log.live;
  if (log.has_settings) {
    chart.settings_shown = true;
    chart.settings_valid = log.settings_valid;
    chart.settings_text = log.settings_text;
  }
  // The threshold lines, each from the first sample's time to the end.
  const bool ig_bounds = ig && (recorder || log.settings_valid);
  // A live file gets limit points only with ИГ settings that passed their check. A recorder file
  // gets them even when the check failed; the resistance lines of ИГ then stay hidden by the
  // visibility step at the end.
  const bool zero_lines = recorder || (ig && log.settings_valid);
  const bool speed_bounds = !ig && recorder;
  auto add_bounds = [&](double x) {
    if (ig_bounds) {
      // CheckTripSettings has already complemented these three, so they are on the same scale as
      // the sample values.
      s[kSeriesR4H].points.push_back({x, double(log.settings[2]), kTripWhite});
      s[kSeriesR4L].points.push_back({x, double(log.settings[1]), kTripAqua});
      s[kSeriesR0].points.push_back({x, double(log.settings[0]), kTripRed});
    }
    if (zero_lines) {
      // The zero lines lie one unit under the low levels of their signals: 4 under 5 for РТО and
      // 19 under 20 for РОД.
      s[kSeriesZeroRto].points.push_back({x, 4, kTripBlue});
      s[kSeriesZeroRod].points.push_back({x, 19, kTripPurple});
    }
    if (speed_bounds) {
      // The limits are stored halved like the recorder's frequency: a stored 100 is drawn at 200,
      // where a sample with raw byte 100 lies too.
      s[kSeriesLowLow].points.push_back({x, 2.0 * log.settings[0], kTripYellow});
      s[kSeriesLowTop].points.push_back({x, 2.0 * log.settings[1], kTripRed});
      s[kSeriesHighLow].points.push_back({x, 2.0 * log.settings[2], kTripAqua});
      s[kSeriesHighTop].points.push_back({x, 2.0 * log.settings[3], kTripWhite});
    }
  };
  if (!log.samples.empty()) add_bounds(log.samples.front().time);
  auto add = [&](int series, auto point) {
    auto& points = s[static_cast<size_t>(series)].points;
    points.reserve(shown[static_cast<size_t>(series)].size());
    for (const size_t i : shown[static_cast<size_t>(series)])
      if (i < log.samples.size()) points.push_back(point(log.samples[i]));
  };
  add(kSeriesRto, [](const TripSample& p) { return TripPoint{p.time, p.signal_a ? 18.0 : 5.0, kTripBlue}; });
  add(kSeriesRod, [](const TripSample& p) { return TripPoint{p.time, p.signal_b ? 35.0 : 20.0, kTripPurple}; });
  // The mode code is the upper four bits of the flags, 0..15, so the line runs between 0 and 150;
  // code 9 lies at 90.
  if (ig) add(kSeriesMode, [](const TripSample& p) { return TripPoint{p.time, 10.0 * p.mode_code, kTripYellow}; });
  add(kSeriesValue, [](const TripSample& p) { return TripPoint{p.time, double(p.value), p.alarm ? kTripRed : kTripGreen}; });
  // After the last sample: for a recorder file at the trip's time, 0.1 s on.
  if (!log.samples.empty()) add_bounds(recorder ? log.trip_time : log.samples.back().time);
  s[kSeriesRto].visible = s[kSeriesRod].visible = s[kSeriesValue].visible = true;
  if (ig) {
    s[kSeriesZeroRto].visible = s[kSeriesZeroRod].visible = true;
    s[kSeriesMode].visible = mode_line;
    if (log.settings_valid) s[kSeriesR4H].visible = s[kSeriesR4L].visible = s[kSeriesR0].visible = true;
  } else if (recorder) {
    for (int k = kSeriesHighTop; k <= kSeriesLowLow; ++k) s[static_cast<size_t>(k)].visible = true;
  }
  return chart;
}

// Walks the samples once and cuts them into runs of neighbours in one pixel column; flush picks
// what each series keeps of a run. If x returns to an earlier column a new run begins, so the
// index lists rise even when the times do not.
TripShownSamples ShownTripSamples(const std::vector<TripSample>& samples, const std::vector<double>& xs,
                                  double first, double last, int columns) {
  TripShownSamples shown;
  const size_t count = std::min(samples.size(), xs.size());
  if (columns < 1) columns = 1;
  // Without a usable range every sample falls into column 0 and the log is thinned as one run.
  const bool span = std::isfinite(first) && std::isfinite(last) && last > first;
  const double scale = span ? columns / (last - first) : 0;
  // The column of x; -1 left of the view, `columns` right of it.
  auto column_of = [&](double x) -> long {
    if (!span) return 0;
    // The negated test also sends a NaN x to the left. With 100 columns over 0..10, x = 3.27 falls
    // into column 32, and x = 10 gives 100, which the last line brings back to 99.
    if (!(x >= first)) return -1;
    if (x > last) return columns;
    // A range too narrow for its width scales to infinity: its first x
    // (0 times infinity) goes to the first column, the others to the last.
    const double at = (x - first) * scale;
    if (std::isnan(at)) return 0;
    return at < columns ? static_cast<long>(at) : static_cast<long>(columns) - 1;
  };
  // A run of up to this many samples is kept whole.
  constexpr size_t kWholeRun = 4;
  constexpr size_t kNone = static_cast<size_t>(-1);
  struct Run {
    size_t start = 0;
    long column = 0;
    size_t low[2] = {kNone, kNone}, high[2] = {kNone, kNone};  // value, by alarm
    size_t signal_a[2] = {kNone, kNone}, signal_b[2] = {kNone, kNone};  // by level
    size_t mode_low = kNone, mode_high = kNone;
    // The extremes' levels so far (the first sample sets each).
    int low_value[2] = {INT_MAX, INT_MAX}, high_value[2] = {INT_MIN, INT_MIN};
    int mode_low_value = INT_MAX, mode_high_value = INT_MIN;
  } run;
  auto keep = [&](int series, std::initializer_list<size_t> indices) {
    // Six places hold the longest list passed below, which has five; a longer one needs a larger
    // array. Indices come unsorted and may repeat: 10, 14, 10, 19 is kept as 10, 14, 19.
    size_t sorted[6];
    size_t n = 0;
    for (const size_t i : indices)
      if (i != kNone) sorted[n++] = i;
    std::sort(sorted, sorted + n);
    auto& out = shown[static_cast<size_t>(series)];
    for (size_t j = 0; j < n; ++j)
      if (j == 0 || sorted[j] != sorted[j - 1]) out.push_back(sorted[j]);
  };
  // A step line covers in a column the levels from the one it comes in at
  // to those of the run's samples, and leaves at the last one's: the last
  // sample and the extremes draw the same. The mode's plain line also
  // needs the first sample for its slope into the column.
  auto flush = [&](size_t end) {
    if (end - run.start <= kWholeRun) {
      for (auto& out : shown)
        for (size_t i = run.start; i < end; ++i) out.push_back(i);
      return;
    }
    const size_t tail = end - 1;
    const TripSample& t = samples[tail];
    // The last sample shows its own level, so only the opposite one is looked up: after a high
    // last sample the first low one is added. If the level never changed the entry is kNone and
    // keep drops it.
    keep(kSeriesRto, {run.signal_a[t.signal_a ? 0 : 1], tail});
    keep(kSeriesRod, {run.signal_b[t.signal_b ? 0 : 1], tail});
    keep(kSeriesMode, {run.start, run.mode_low, run.mode_high, tail});
    keep(kSeriesValue, {run.low[0], run.high[0], run.low[1], run.high[1], tail});
  };
  for (size_t i = 0; i < count; ++i) {
    const long column = column_of(xs[i]);
    if (i == 0 || column != run.column) {
      // flush reads `run`, so it has to come before the reset.
      if (i != 0) flush(i);
      run = Run{};
      run.start = i;
      run.column = column;
    }
    const TripSample& p = samples[i];
    const int colour = p.alarm ? 1 : 0;
    // The strict comparison keeps the first of equal extremes. Values 10, 12, 9, 12, 11 without
    // alarm give the low at index 2 and the high at 1; with the last sample, 4, three of the five
    // stay.
    if (p.value < run.low_value[colour]) run.low_value[colour] = p.value, run.low[colour] = i;
    if (p.value > run.high_value[colour]) run.high_value[colour] = p.value, run.high[colour] = i;
    if (run.signal_a[p.signal_a ? 1 : 0] == kNone) run.signal_a[p.signal_a ? 1 : 0] = i;
    if (run.signal_b[p.signal_b ? 1 : 0] == kNone) run.signal_b[p.signal_b ? 1 : 0] = i;
    if (p.mode_code < run.mode_low_value) run.mode_low_value = p.mode_code, run.mode_low = i;
    if (p.mode_code > run.mode_high_value) run.mode_high_value = p.mode_code, run.mode_high = i;
  }
  // No change of column closes the last run, so it is flushed here.
  if (count > 0) flush(count);
  return shown;
}

const char* TripModeName(bool ig) { return ig ? "ИГ" : "ИФГЗ"; }
const char* TripAxisTitle(bool ig) { return ig ? "Код устройства безопасности" : "Частота оптического датчика (Гц)"; }
const char* TripSignalALabel(bool ig) { return ig ? "РТО" : "Мал.скор."; }
const char* TripSignalBLabel(bool ig) { return ig ? "РОД" : "Бол.скор."; }

std::string TripPointHint(bool ig, double value, double date_time) {
  static const char* const kMonths[12] = {"янв", "февр", "мар", "апр", "мая", "июня",
                                          "июля", "авг", "сент", "окт", "нояб", "дек"};
  std::string out = (ig ? "Код: " : "Частота ") + std::to_string(static_cast<long long>(std::trunc(value)));
  if (!TripTimeUsable(date_time)) return out;
  // Rounding down keeps the time of day positive before the epoch as well: -1.25 becomes day -2
  // and 0.75, shown as 28 дек 18:00:00.
  const double days = std::floor(date_time);
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
  const QTime time = QTime(0, 0).addMSecs(static_cast<int>(std::llround((date_time - days) * 86400000.0)) % 86400000);
  if (!date.isValid()) return out;
  out += "\n" + std::to_string(date.day()) + " " + kMonths[date.month() - 1] + " " +
         time.toString("HH:mm:ss").toStdString();
  return out;
}

// The nearer the click is to the right edge, the further left the hint starts: in a width of 800,
// clicks at 100, 500 and 700 give 104, 468 and 636.
int TripHintLeft(int x, int width) {
  if (x < width / 2) return x + 4;
  if (x < width * 3 / 4) return x - 32;
  return x - 64;
}

}  // namespace lift
