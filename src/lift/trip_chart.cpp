#include "lift/trip_chart.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace lift {

namespace {

constexpr uint32_t kTripBlue = 0xFF0000, kTripPurple = 0x800080, kTripYellow = 0x00FFFF, kTripRed = 0x0000FF,
                   kTripGreen = 0x008000, kTripWhite = 0xFFFFFF, kTripAqua = 0xFFFF00;

struct TripSeriesLook {
  const char* title;
  uint32_t color;
};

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
  if (series >= kSeriesR4H && series <= kSeriesR0) return dotted_thresholds;
  return series >= kSeriesZeroRto;
}

TripChart BuildTripChart(const TripLog& log, bool ig, bool mode_line) {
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
  const bool zero_lines = recorder || (ig && log.settings_valid);
  const bool speed_bounds = !ig && recorder;
  auto add_bounds = [&](double x) {
    if (ig_bounds) {
      s[kSeriesR4H].points.push_back({x, double(log.settings[2]), kTripWhite});
      s[kSeriesR4L].points.push_back({x, double(log.settings[1]), kTripAqua});
      s[kSeriesR0].points.push_back({x, double(log.settings[0]), kTripRed});
    }
    if (zero_lines) {
      s[kSeriesZeroRto].points.push_back({x, 4, kTripBlue});
      s[kSeriesZeroRod].points.push_back({x, 19, kTripPurple});
    }
    if (speed_bounds) {
      s[kSeriesLowLow].points.push_back({x, 2.0 * log.settings[0], kTripYellow});
      s[kSeriesLowTop].points.push_back({x, 2.0 * log.settings[1], kTripRed});
      s[kSeriesHighLow].points.push_back({x, 2.0 * log.settings[2], kTripAqua});
      s[kSeriesHighTop].points.push_back({x, 2.0 * log.settings[3], kTripWhite});
    }
  };
  for (size_t i = 0; i < log.samples.size(); ++i) {
    const TripSample& p = log.samples[i];
    if (i == 0) add_bounds(p.time);
    s[kSeriesRto].points.push_back({p.time, p.signal_a ? 18.0 : 5.0, kTripBlue});
    s[kSeriesRod].points.push_back({p.time, p.signal_b ? 35.0 : 20.0, kTripPurple});
    if (ig) s[kSeriesMode].points.push_back({p.time, 10.0 * p.mode_code, kTripYellow});
    s[kSeriesValue].points.push_back({p.time, double(p.value), p.alarm ? kTripRed : kTripGreen});
  }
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

const char* TripModeName(bool ig) { return ig ? "ИГ" : "ИФГЗ"; }
const char* TripAxisTitle(bool ig) { return ig ? "Код устройства безопасности" : "Частота оптического датчика (Гц)"; }
const char* TripSignalALabel(bool ig) { return ig ? "РТО" : "Мал.скор."; }
const char* TripSignalBLabel(bool ig) { return ig ? "РОД" : "Бол.скор."; }

std::string TripPointHint(bool ig, double value, double date_time) {
  static const char* const kMonths[12] = {"янв", "февр", "мар", "апр", "мая", "июня",
                                          "июля", "авг", "сент", "окт", "нояб", "дек"};
  std::string out = (ig ? "Код: " : "Частота ") + std::to_string(static_cast<long long>(std::trunc(value)));
  if (!TripTimeUsable(date_time)) return out;
  const double days = std::floor(date_time);
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
  const QTime time = QTime(0, 0).addMSecs(static_cast<int>(std::llround((date_time - days) * 86400000.0)) % 86400000);
  if (!date.isValid()) return out;
  out += "\n" + std::to_string(date.day()) + " " + kMonths[date.month() - 1] + " " +
         time.toString("HH:mm:ss").toStdString();
  return out;
}

int TripHintLeft(int x, int width) {
  if (x < width / 2) return x + 4;
  if (x < width * 3 / 4) return x - 32;
  return x - 64;
}

}  // namespace lift
